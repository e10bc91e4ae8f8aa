// One event poll of the producer link as the UI tick runs it: the new lines of
// events.jsonl (N streamed snapshots of a 100-track take plus a few other
// events), the batch rule, and the newest snapshot parsed and compared with
// the current song.
//   bench_producer                       1, 5 and 50 snapshots per poll

#include "producer/EventReader.h"
#include "song/SongDiff.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include "../BenchSong.h"

#include <benchmark/benchmark.h>

using namespace veskdaw;

namespace
{
// Times one poll from log file to song diff. The fixture keeps a temporary folder with an event
// log and a take file, plus the current song to compare against. Each pass appends a burst to the
// log untimed, then polls, parses the take named by each proposal_progress event returned, and
// counts the notes added and removed. The log keeps growing through the run and goes with the
// folder when the fixture is destroyed.
struct Fixture
{
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-producer", "");
    juce::File events = dir.getChildFile ("events.jsonl");
    juce::File ghost = dir.getChildFile ("_prop_bench.ghost.json");
    Song current = benchSong (100, 100, 1, -6.0);

    Fixture()
    {
        dir.createDirectory();
        Song take = current;
        // Halves the notes of tracks 0, 4, 8 and so on up to 96, 25 of the 100, so that the diff
        // has removals to find. The track pushed after the loop has no counterpart in current.
        for (size_t t = 0; t < take.tracks.size(); t += 4)
            take.tracks[t].notes.resize (take.tracks[t].notes.size() / 2);
        take.tracks.push_back (benchSong (1, 200, 2, -6.0).tracks[0]);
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
        // The null line ending keeps each \n as written, where JUCE's default would turn it into
        // \r\n. One call writes the whole burst of 2n + 1 lines: 11 for 5 snapshots.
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
            // The name comes from the log and becomes a file name below, so one that does not
            // belong to this song is dropped before a take is read.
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
