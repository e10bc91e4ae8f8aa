// Chat note card and note operation costs on the message thread:
//   BM_CardRetarget      retarget of a card on a 4,000-note track with 400
//                        added and 100 removed notes (the card copies both)
//   BM_CardPaint         one full paint of that card at the widest chat size
//                        (574 x 178), header, roll and flashes
//   BM_OpHumanize4000    humanize of a 4,000-note track (nothing selected)
//   BM_OpArp4000         arpeggio of 1,000 four-note chords at a 16th grid

#include "pianoroll/MidiCard.h"
#include "pianoroll/NoteOps.h"

#include "../BenchSong.h"

#include <benchmark/benchmark.h>

using namespace veskdaw;

namespace
{
struct CardRig
{
    Song song = benchSong (1, 4000, 7);
    TrackDiff diff;

    CardRig()
    {
        song.lengthBars = 2000;
        for (int i = 0; i < 400; ++i)
            diff.added.push_back ({ i * 5.0 + 0.5, 0.5, 50 + i % 20, 0.8, 1.0 });
        for (int i = 0; i < 100; ++i)
            diff.removed.push_back (song.tracks[0].notes[(size_t) i * 7]);
        diff.changes.add ("gain -3 dB");
    }
};

void BM_CardRetarget (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CardRig rig;
    MidiCard card;
    card.setSize (574, 178);
    for (auto _ : state)
        card.retarget (rig.song, 0, &rig.diff, 2);
}
BENCHMARK (BM_CardRetarget)->Unit (benchmark::kMicrosecond);

void BM_CardPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    CardRig rig;
    MidiCard card;
    card.setSize (574, 178);
    card.retarget (rig.song, 0, &rig.diff, 1);
    card.setDrops ({ 1, 2, 3 });
    juce::Image img (juce::Image::ARGB, 574, 178, true);
    for (auto _ : state)
    {
        juce::Graphics g (img);
        card.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_CardPaint)->Unit (benchmark::kMillisecond);

void BM_OpHumanize4000 (benchmark::State& state)
{
    auto notes = benchSong (1, 4000, 3).tracks[0].notes;
    noteops::Selection sel;
    int focus = -1;
    noteops::NoteTarget t { notes, sel, focus };
    t.totalBeats = 9000;
    for (auto _ : state)
        noteops::humanize (t);
}
BENCHMARK (BM_OpHumanize4000)->Unit (benchmark::kMicrosecond);

void BM_OpArp4000 (benchmark::State& state)
{
    std::vector<SongNote> chords;
    for (int c = 0; c < 1000; ++c)
        for (int p : { 60, 64, 67, 71 })
            chords.push_back ({ c * 4.0, 1.0, p, 0.8, 1.0 });
    for (auto _ : state)
    {
        state.PauseTiming();
        auto notes = chords;
        noteops::Selection sel;
        int focus = -1;
        noteops::NoteTarget t { notes, sel, focus };
        t.totalBeats = 4000;
        state.ResumeTiming();
        noteops::arpeggiate (t, noteops::arpUpDown);
        benchmark::DoNotOptimize (notes.data());
    }
}
BENCHMARK (BM_OpArp4000)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
