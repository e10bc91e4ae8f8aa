// The piano roll on a heavy track: a full paint of the main window's roll
// (4,000 notes, with and without a take's ghosts, all in view or a quarter
// of the song in view) and one step of a move drag of many selected notes.
#include "commands/look/VeskLookAndFeel.h"
#include "pianoroll/PianoRollEditor.h"

#include <benchmark/benchmark.h>

namespace
{
struct Stage
{
    juce::ScopedJuceInitialiser_GUI gui;
    VeskLookAndFeel look;
    veskdaw::Song song;
    TrackDiff diff;
    PianoRollEditor roll;
    juce::Image canvas { juce::Image::ARGB, 1220, 640, true };

    // `bars` long; every note of the open track lies inside it.
    Stage (int notes, double bars, bool ghosts)
    {
        VeskLookAndFeel::install (&look);
        juce::Random rng (26);
        song.lengthBars = bars;
        song.key = "A minor";
        song.sections = { { "intro", 0 }, { "drop", bars / 2 } };
        song.chords = { { 1.0, 9, (1 << 9) | (1 << 0) | (1 << 4), "Am" }, { 2.0, 5, (1 << 5) | (1 << 9) | (1 << 0), "F" } };
        const double beats = 4.0 * bars;
        for (int t = 0; t < 4; ++t)
        {
            veskdaw::SongTrack tr;
            tr.name = "track " + juce::String (t);
            const int count = t == 0 ? notes : notes / 8;
            for (int i = 0; i < count; ++i)
                tr.notes.push_back ({ (beats - 1.0) * i / count + rng.nextInt (4) * 0.0625, 0.25 + rng.nextInt (4) * 0.25,
                                      36 + rng.nextInt (48), 0.3 + rng.nextInt (70) / 100.0, i % 7 == 0 ? 0.5 : 1.0 });
            song.tracks.push_back (std::move (tr));
        }
        for (size_t i = 0; i < song.tracks[0].notes.size(); i += 10)
        {
            auto n = song.tracks[0].notes[i];
            n.pitch += 2;
            diff.added.push_back (n);
            diff.removed.push_back (song.tracks[0].notes[i]);
        }
        roll.setSize (canvas.getWidth(), canvas.getHeight());
        roll.open (song, 0, false);
        if (ghosts)
        {
            roll.ghostDiff = &diff;
            for (unsigned i = 0; i < (unsigned) diff.added.size(); i += 3)
                roll.droppedGhosts.insert (i);
            roll.rebuildRows();
        }
        paint(); // frames the rows once, as the first paint after opening does
        roll.playheadBeat = 6.0;
    }
    ~Stage() { VeskLookAndFeel::install (nullptr); }

    void paint()
    {
        juce::Graphics g (canvas);
        roll.paint (g);
    }
};

juce::MouseEvent mouse (juce::Component& c, juce::Point<int> p, juce::Point<int> down)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, p.toFloat(), juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t,
                             down.toFloat(), t, 1, p != down);
}

// Arg 0: ghosts off or on; Arg 1: 16 bars (all 4,000 notes in view) or 64
// bars (64 of its 256 beats in view).
void BM_PaintRoll (benchmark::State& state)
{
    Stage s (4000, state.range (1), state.range (0) != 0);
    for (auto _ : state)
        s.paint();
    state.counters["notes"] = 4000;
}
BENCHMARK (BM_PaintRoll)->Args ({ 0, 16 })->Args ({ 1, 16 })->Args ({ 0, 64 })->Args ({ 1, 64 })->Unit (benchmark::kMillisecond);

// One drag step moving `selected` notes of the 4,000 (every k-th).
void BM_DragStep (benchmark::State& state)
{
    Stage s (4000, 16, false);
    auto& notes = s.song.tracks[0].notes;
    const auto selected = (size_t) state.range (0);
    const size_t step = notes.size() / selected;
    // Grab a note in view by its middle.
    notes[0] = { 4.0, 1.0, 100, 0.8, 1.0 }; // above the other notes, so nothing covers it
    s.roll.selection.clear();
    for (size_t i = 0; i < notes.size() && s.roll.selection.size() < selected; i += step)
        s.roll.selection.insert ((unsigned) i);
    s.roll.scrollPitchIntoView (100, 100);
    const auto r = s.roll.noteRect (notes[0]);
    const juce::Point<int> from ((int) r.getCentreX(), (int) r.getCentreY());
    bool end = false;
    if (s.roll.noteAt (from, end) != 0)
        state.SkipWithError ("the grabbed note is not under the pointer");
    s.roll.mouseDown (mouse (s.roll, from, from));
    int dx = 0;
    for (auto _ : state)
    {
        dx = (dx + 7) % 140;
        s.roll.mouseDrag (mouse (s.roll, from + juce::Point<int> (dx, dx % 3 * 10), from));
    }
    s.roll.mouseUp (mouse (s.roll, from, from));
}
BENCHMARK (BM_DragStep)->Arg (1)->Arg (400)->Arg (4000)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
