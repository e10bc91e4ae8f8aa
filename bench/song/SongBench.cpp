// Reading, writing and comparing large songs.
//   bench_song                      all
//   bench_song --benchmark_filter=20k

#include "song/SongDiff.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include <benchmark/benchmark.h>

using namespace veskdaw;

namespace
{
Song makeSong (int numTracks, int notesPerTrack)
{
    // The fixed seed makes every run build the same song. Each note takes four draws in turn
    // (start, length, pitch, velocity), so an extra draw or a new order changes the notes after it
    // and spoils comparison with earlier figures.
    juce::Random rng (1234);
    Song s;
    s.key = "A minor";
    // Starts step by 0.5, so eight notes advance 4.0 and count as one bar: 2000 notes give 250
    // bars.
    s.lengthBars = notesPerTrack / 8.0;
    s.sections = { { "intro", 0 }, { "verse", 8 }, { "chorus", 24 } };
    s.buses.push_back ({ "verb", -4.0, {} });

    for (int t = 0; t < numTracks; ++t)
    {
        SongTrack tr;
        tr.name = "track " + juce::String (t);
        tr.source.id = "lead_saw";
        tr.source.params["cutoff"] = 0.5f + 0.01f * (float) t;
        tr.gainDb = -3.0 - 0.1 * t;
        tr.sends.push_back ({ "verb", -12.0 });
        SongFx fx;
        fx.id = "fx_delay";
        fx.params["time"] = 0.375f;
        tr.fx.push_back (fx);
        tr.notes.reserve ((size_t) notesPerTrack);

        for (int n = 0; n < notesPerTrack; ++n)
        {
            SongNote note;
            // The offset is 0 to 0.375, less than the 0.5 step, so starts rise strictly through
            // the track without a sort.
            note.start = n * 0.5 + (rng.nextInt (4)) * 0.125;
            note.len = 0.25 * (1 + rng.nextInt (4));
            note.pitch = 36 + rng.nextInt (48);
            note.vel = 0.4 + rng.nextInt (60) / 100.0;
            if (n % 7 == 0)
                note.chance = 0.75;
            tr.notes.push_back (note);
        }

        s.tracks.push_back (std::move (tr));
    }

    return s;
}

// A take that moves a few notes on some tracks and changes one mix value.
Song makeTake (const Song& s)
{
    Song take = s;
    // Tracks 0, 3, 6 and so on: 22 of 64, or 4 of 10. In each, notes 0, 97, ... 1940 move, which
    // is 21 of 2000. The notes are not sorted again, so a moved one can start after the one that
    // follows it.
    for (size_t t = 0; t < take.tracks.size(); t += 3)
    {
        auto& notes = take.tracks[t].notes;
        for (size_t i = 0; i < notes.size(); i += 97)
            notes[i].start += 0.25;
    }
    take.tracks[0].gainDb -= 2.0;
    take.bpm = 124;
    return take;
}

struct Fixture
{
    Fixture (int tracks, int notes) : song (makeSong (tracks, notes)), take (makeTake (song))
    {
        text = songToJsonText (song).toStdString();
    }

    // song must stay declared before take: members are initialised in this order, and take is
    // built from song.
    Song song, take;
    std::string text;
};

// Builds 64 x 2000 = 128,000 notes on the first call and keeps them for later ones. The wrappers
// call this as an argument, before the timed loop starts, so the building is not measured, and a
// filtered run builds only the fixtures it uses.
const Fixture& large()
{
    static const Fixture f (64, 2000);
    return f;
}

const Fixture& twentyK()
{
    static const Fixture f (10, 2000);
    return f;
}

void parse (benchmark::State& state, const Fixture& f)
{
    for (auto _ : state)
    {
        // A new Song each pass keeps one read from meeting another's result; making and destroying
        // it counts in the time.
        Song s;
        benchmark::DoNotOptimize (parseSongText (f.text.data(), f.text.size(), s));
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.text.size());
}

void write (benchmark::State& state, const Fixture& f)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (songToJsonText (f.song));
    // The rate uses the fixture's stored text size, which keeps the loop to the write alone.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.text.size());
}

// The same text as bytes, without the framework string.
void writeUtf8 (benchmark::State& state, const Fixture& f)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (songToJsonUtf8 (f.song));
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.text.size());
}

void diff (benchmark::State& state, const Fixture& f)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (diffSongs (f.song, f.take));
}

void parseAndDiff (benchmark::State& state, const Fixture& f)
{
    for (auto _ : state)
    {
        Song s;
        parseSongText (f.text.data(), f.text.size(), s);
        benchmark::DoNotOptimize (diffSongs (s, f.take)); // the read song against a take that moved notes
    }
    // The rate divides the text bytes by the time of read and diff together, so it is lower than
    // that of the read alone.
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) f.text.size());
}

void BM_Parse_128k (benchmark::State& s) { parse (s, large()); }
void BM_Write_128k (benchmark::State& s) { write (s, large()); }
void BM_WriteUtf8_128k (benchmark::State& s) { writeUtf8 (s, large()); }
void BM_Diff_128k (benchmark::State& s) { diff (s, large()); }
void BM_Parse_20k (benchmark::State& s) { parse (s, twentyK()); }
void BM_Write_20k (benchmark::State& s) { write (s, twentyK()); }
void BM_WriteUtf8_20k (benchmark::State& s) { writeUtf8 (s, twentyK()); }
void BM_Diff_20k (benchmark::State& s) { diff (s, twentyK()); }
void BM_ParseAndDiff_20k (benchmark::State& s) { parseAndDiff (s, twentyK()); }
} // namespace

BENCHMARK (BM_Parse_128k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Write_128k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteUtf8_128k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Diff_128k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Parse_20k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Write_20k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteUtf8_20k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Diff_20k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseAndDiff_20k)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
