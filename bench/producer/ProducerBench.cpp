// One event poll of the producer link as the UI tick runs it: the new lines of
// events.jsonl (N streamed snapshots of a 100-track take plus a few other
// events), the batch rule, and the newest snapshot parsed and compared with
// the current song.
//   bench_producer                       1, 5 and 50 snapshots per poll

#include "producer/EventReader.h"
#include "song/SongDiff.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include <benchmark/benchmark.h>

using namespace veskdaw;

namespace
{
Song makeSong (int numTracks, int notesPerTrack, int seed)
{
    juce::Random rng (seed);
    Song s;
    s.key = "A minor";
    s.lengthBars = 64;
    for (int t = 0; t < numTracks; ++t)
    {
        SongTrack tr;
        tr.name = "track " + juce::String (t);
        tr.source.id = "rhodes";
        tr.gainDb = -6.0;
        for (int n = 0; n < notesPerTrack; ++n)
        {
            SongNote note;
            note.start = n * 2.0 + rng.nextInt (4) * 0.25;
            note.len = 0.5;
            note.pitch = 40 + rng.nextInt (40);
            note.vel = 0.5 + rng.nextInt (40) / 100.0;
            tr.notes.push_back (note);
        }
        s.tracks.push_back (std::move (tr));
    }
    return s;
}

struct Fixture
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-producer", "");
    juce::File events = dir.getChildFile ("events.jsonl");
    juce::File ghost = dir.getChildFile ("_prop_bench.ghost.json");
    Song current = makeSong (100, 100, 1);

    Fixture()
    {
        dir.createDirectory();
        Song take = current;
        for (size_t t = 0; t < take.tracks.size(); t += 4)
            take.tracks[t].notes.resize (take.tracks[t].notes.size() / 2);
        take.tracks.push_back (makeSong (1, 200, 2).tracks[0]);
        auto text = songToJsonUtf8 (take);
        ghost.replaceWithData (text.data(), text.size());
    }
    ~Fixture() { dir.deleteRecursively(); }

    void appendBurst (int snapshots)
    {
        juce::String lines;
        lines << "{\"kind\": \"progress\", \"pct\": 40, \"text\": \"writing\", \"song\": \"bench\", \"t\": 1}\n";
        for (int i = 0; i < snapshots; ++i)
            lines << "{\"kind\": \"action\", \"tool\": \"add_track\", \"family\": \"compose\", \"summary\": \"added track " << i
                  << "\", \"track\": \"track " << i << "\", \"song\": \"bench\", \"t\": 1}\n"
                  << "{\"kind\": \"proposal_progress\", \"ghost\": \"_prop_bench.ghost\", \"proposal\": \"_prop_bench\", \"song\": \"bench\", \"t\": 1}\n";
        events.appendText (lines, false, false, nullptr);
    }
};

void pollEvents (benchmark::State& state)
{
    Fixture fx;
    EventReader reader (fx.events);
    const int snapshots = (int) state.range (0);
    size_t totalAdded = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        fx.appendBurst (snapshots);
        state.ResumeTiming();

        juce::StringArray notices;
        auto evs = reader.poll ("bench", notices);
        for (const auto& ev : evs)
        {
            if (ev.kind != "proposal_progress")
                continue;
            auto name = ev.text ("ghost");
            if (! takeNameBelongsTo (name, "bench"))
                continue;
            Song take;
            if (! parseSong (fx.dir.getChildFile (name + ".json"), take))
                continue;
            auto diff = diffSongs (fx.current, take);
            for (const auto& td : diff.tracks)
                totalAdded += td.added.size() + td.removed.size();
        }
        benchmark::DoNotOptimize (totalAdded);
    }
    state.counters["snapshots"] = snapshots;
}

BENCHMARK (pollEvents)->Arg (1)->Arg (5)->Arg (50)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
