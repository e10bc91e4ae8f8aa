// The main window's own painting at 1680 x 1020 (behind and over the
// children, with the toolbar widgets), cold (backdrop cache empty) and warm,
// and the layout pass with 200 lanes.
//
// VESKDAW_LOOK_PNG=<file> also writes one painted frame to that file.

#include "commands/look/IconButton.h"
#include "commands/look/Theme.h"
#include "commands/look/VeskLookAndFeel.h"
#include "topbar/TopBarLayout.h"
#include "commands/ViewSwitch.h"
#include "shell/ShellLayout.h"
#include "shell/ShellPaint.h"

#include <benchmark/benchmark.h>

using veskdaw::ShellLayout;
using veskdaw::ShellPaint;

namespace
{
constexpr int W = 1680, H = 1020;

// Builds the same busy layout input for any lane count, so the shared window (40 lanes) and the
// layout benchmark (200) differ only in their lanes and groups.
ShellLayout::Input windowInput (int lanes)
{
    ShellLayout::Input in;
    in.width = W;
    in.height = H;
    in.chatShown = true;
    in.moreOpen = true;
    in.deckVisible = true;
    in.propItemsVisible = true;
    in.errorCards = 2;
    in.labOn = true;
    in.labChipsHeight = [] (int) { return 52; }; // two rows of chips
    in.loopCardTextWidths = { 80, 96, 72 };
    // Lanes 0, 7, 14 and so on pass 90 and the rest -1; the flag is set on lanes 0, 11, 22 and so
    // on, so of 40 lanes only lane 0 has both.
    for (int i = 0; i < lanes; ++i)
        in.lanes.push_back ({ i % 7 == 0 ? 90 : -1, i % 11 == 0 });
    // A group starts at every eighth lane: 40 lanes give five (0, 8, 16, 24, 32) and 200 give 25,
    // with the flag set on groups 1, 4, 7 and so on.
    for (int g = 0; g * 8 < lanes; ++g)
        in.groups.push_back ({ g * 8, 8, g % 3 == 1 });
    in.vScrollStart = 400;
    return in;
}

struct Window
{
    // Declared first, so JUCE is up before the widgets and the image are made and shuts down after
    // they are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    VeskLookAndFeel laf;
    ShellLayout::Result layout;
    ShellPaint::State state;
    ShellPaint::Overlays overlays;
    ViewSwitch viewSwitch;
    IconButton play { "Play", 0 }, rec { "Rec", 1 }, loop { "Loop", 2 }, undo { "Undo", 3 }, redo { "Redo", 4 };
    // Cleared only when made; each frame is painted over the one before.
    juce::Image image { juce::Image::ARGB, W, H, true };

    Window()
    {
        VeskLookAndFeel::install (&laf);
        layout = ShellLayout::compute (windowInput (40));
        // Replaces the computed box; its top and height are fixed numbers and do not follow H or
        // the lane count.
        layout.addTrackHitBox = { layout.arrangement.lanesViewport.getX(), 700, layout.arrangement.lanesViewport.getWidth(), 140 };
        state.takePending = true;
        state.agentOn = true;
        state.master = { -8, -9, -3, -4, -8 };
        state.ears.cpu = 0.9f;
        state.job.running = true;
        state.job.label = "connector: drive/stems";
        state.job.progress = 0.4;
        // Needs the finished layout, since both arguments are results of compute().
        const auto bar = veskdaw::TopBarLayout::place (layout.topBar, layout.topBarFlags);
        overlays.focusTarget = bar.songBox;
        viewSwitch.setBounds (bar.viewSwitch);
        play.setButtonText ("Stop");
        // A constant phase, so the button gets the same value in every frame whatever the clock
        // says.
        play.beatPhase = [] { return 0.25f; };
        rec.setToggleState (true, juce::dontSendNotification);
        for (auto* b : { &play, &rec, &loop })
            b->setBounds (b == &play ? bar.play : b == &rec ? bar.rec : bar.loop);
        undo.setBounds (bar.undo);
        redo.setBounds (bar.redo);
    }

    // Runs before any member is destroyed, so laf still exists while it is being uninstalled.
    ~Window() { VeskLookAndFeel::install (nullptr); }

    // The widgets have no parent component to paint them, so they are drawn by hand between the
    // two shell passes, in the order a real window would use.
    void paint()
    {
        juce::Graphics g (image);
        ShellPaint::paint (g, layout, state);
        for (juce::Component* c : std::initializer_list<juce::Component*> { &viewSwitch, &play, &rec, &loop, &undo, &redo })
        {
            // setOrigin() moves relative to the current origin; without the restore at the end of
            // each turn the widgets' offsets would add up.
            juce::Graphics::ScopedSaveState save (g);
            g.setOrigin (c->getPosition());
            c->paintEntireComponent (g, false);
        }
        ShellPaint::paintOverChildren (g, layout, overlays);
    }
};

// Built on the first call and shared by the benchmarks, so a state change made by one carries over
// to the next unless it is undone.
Window& window()
{
    static Window w;
    return w;
}

void BM_WindowPaintCold (benchmark::State& st)
{
    auto& w = window();
    for (auto _ : st)
    {
        // Both caches are emptied inside the timed loop, so the clearing counts towards the cold
        // figure too.
        theme::clearBackdropCache();
        ShellPaint::clearChromeCache();
        w.paint();
        benchmark::DoNotOptimize (w.image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_WindowPaintCold)->Unit (benchmark::kMillisecond);

void BM_WindowPaintWarm (benchmark::State& st)
{
    auto& w = window();
    // Fills the caches outside the timing, so the result is warm even when a filter runs this
    // benchmark alone.
    w.paint();
    for (auto _ : st)
    {
        w.paint();
        benchmark::DoNotOptimize (w.image.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_WindowPaintWarm)->Unit (benchmark::kMillisecond);

void BM_WindowPaintWithHelpCard (benchmark::State& st)
{
    auto& w = window();
    w.overlays.helpShown = true;
    w.paint();
    for (auto _ : st)
    {
        w.paint();
        benchmark::DoNotOptimize (w.image.getPixelAt (10, 10));
    }
    // The window is shared; left on, the card would show up in whatever paints it next.
    w.overlays.helpShown = false;
}
BENCHMARK (BM_WindowPaintWithHelpCard)->Unit (benchmark::kMillisecond);

// What one backdrop cache miss costs (a new window size).
void BM_BackdropRender (benchmark::State& st)
{
    // Called only for its side effects: JUCE is initialised and the look installed before the
    // image is made.
    window();
    juce::Image img (juce::Image::ARGB, W, H, true);
    for (auto _ : st)
    {
        juce::Graphics g (img);
        theme::renderBackdrop (g, { 0, 0, W, H });
        benchmark::DoNotOptimize (img.getPixelAt (10, 10));
    }
}
BENCHMARK (BM_BackdropRender)->Unit (benchmark::kMillisecond);

void BM_LayoutPass (benchmark::State& st)
{
    // Built once outside the loop, so only compute() is timed.
    const auto in = windowInput ((int) st.range (0));
    for (auto _ : st)
    {
        auto r = ShellLayout::compute (in);
        benchmark::DoNotOptimize (r.arrangement.lanes.data());
    }
}
BENCHMARK (BM_LayoutPass)->Arg (200)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // Done before the benchmarks start, so the frame shows the window as constructed, and is
    // written even if a filter selects nothing.
    if (auto* png = std::getenv ("VESKDAW_LOOK_PNG"))
    {
        auto& w = window();
        w.paint();
        juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (png));
        // FileOutputStream appends to an existing file, so an old picture would otherwise stay in
        // front of the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (w.image, out);
    }
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
