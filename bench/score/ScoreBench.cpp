// The engraving model of a 200-bar, 16-track song: twelve pitched tracks of
// eighths, sixteenths, triplets and chords, and four drum tracks.

#include <score/Model.h>

#include <benchmark/benchmark.h>

namespace
{
// Makes the same dense song on each run, from a fixed seed, and times building the score model
// from it with the grid option at 0 and at 0.25. The random draws share one sequence, so adding,
// dropping or reordering one changes the notes that follow, and timings no longer compare with
// earlier ones.
veskdaw::Song busySong()
{
    veskdaw::Song s;
    s.lengthBars = 200;
    s.key = "Eb";
    s.meterMap = { { 0, 4, 4 }, { 64, 7, 8 }, { 96, 4, 4 } };
    juce::Random rng (7);
    const double total = s.barStartBeat (200);
    const char* pitched[] = { "Piano", "Bass", "Lead", "Pad", "Strings", "Keys", "Arp", "Pluck", "Organ", "Brass", "Flute", "Guitar" };
    const char* drums[] = { "Kick", "Snare", "Hat", "Perc" };

    for (int t = 0; t < 16; ++t)
    {
        veskdaw::SongTrack tr;
        tr.name = t < 12 ? pitched[t] : drums[t - 12];
        const bool drum = t >= 12;
        // Only the inner loop advances beat. A group has three steps for kind 2 and two otherwise,
        // so kind 2 covers 3 x 1/3 = 1 beat and kind 0 covers 0.5. The inner check also cuts a
        // group short at the song's end.
        for (double beat = 0; beat < total;)
        {
            const int kind = rng.nextInt (4);
            const double step = kind == 0 ? 0.25 : kind == 1 ? 0.5 : kind == 2 ? 1.0 / 3 : 1.0;
            for (int i = 0; i < (kind == 2 ? 3 : 2) && beat < total; ++i, beat += step)
            {
                veskdaw::SongNote n;
                n.start = beat + (rng.nextInt (3) - 1) * 0.01;
                n.len = step * (0.5 + rng.nextDouble());
                n.pitch = (drum ? 36 : 40 + t * 2) + rng.nextInt (24);
                n.vel = 0.3 + rng.nextDouble() * 0.7;
                tr.notes.push_back (n);
                if (! drum && rng.nextInt (3) == 0)
                {
                    // The track already holds its own copy of n, so n is reused as a chord note 3
                    // to 7 semitones higher, with the same start, length and velocity.
                    n.pitch += 3 + rng.nextInt (5);
                    tr.notes.push_back (n);
                }
            }
        }
        s.tracks.push_back (std::move (tr));
    }
    return s;
}

void BM_BuildModel (benchmark::State& state)
{
    const auto song = busySong();
    score::Options o;
    o.grid = state.range (0) == 0 ? 0.0 : 0.25;
    o.mergeDrums = true;
    size_t notes = 0;
    for (const auto& t : song.tracks)
        notes += t.notes.size();

    for (auto _ : state)
    {
        auto model = score::buildModel (song, o);
        benchmark::DoNotOptimize (model);
    }
    state.counters["notes"] = (double) notes;
}
BENCHMARK (BM_BuildModel)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
