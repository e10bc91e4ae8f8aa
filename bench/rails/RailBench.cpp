// The action rails and their patch cords at their fullest: 48 cards of every
// kind on a rail, ten cords (five routed from the left rail, four from the
// right, the prompt's hanging cord).
//   bench_rails                          layout, rail paint, cord feed, cord paint

#include "producer/ActionRail.h"
#include "producer/PatchCordsFeed.h"

#include <commands/look/Theme.h>
#include <commands/look/VeskLookAndFeel.h>

#include "../BenchSong.h"

#include <benchmark/benchmark.h>

using namespace veskdaw;

namespace
{
// Times the rails and the cords without a window: rails are resized and painted into an image, and
// cords are built from fixed jack rectangles, set on a field, ticked and painted. Each benchmark
// makes its fixture before the loop, so setup is untimed. Both fixtures hold this look as their
// first member: JUCE starts before their components exist, and since members are destroyed in
// reverse, the components go before the look is uninstalled and JUCE shuts down.
struct Look
{
    juce::ScopedJuceInitialiser_GUI gui;
    VeskLookAndFeel laf;
    Look() { VeskLookAndFeel::install (&laf); }
    ~Look() { VeskLookAndFeel::install (nullptr); }
};

Song richSong()
{
    Song s = benchSong (12, 400, 3, -3.0);
    for (auto& t : s.tracks)
    {
        for (int i = 0; i < 3; ++i)
        {
            SongFx f;
            f.id = "fx_eq" + juce::String (i);
            f.params = { { "gain", 1.0f }, { "freq", 800.0f }, { "q", 0.7f } };
            t.fx.push_back (f);
        }
        t.sends = { { "verb", -8.0 }, { "delay", -12.0 } };
        t.automation = { { "gain", { { 0.0, 0.2, 0.0 }, { 8.0, 0.9, 0.0 }, { 16.0, 0.4, 0.0 } } } };
        t.source.params = { { "cutoff", 1200.0f }, { "res", 0.3f }, { "attack", 0.01f } };
    }
    // The bus names match the sends set on each track. The bus and master effects are copied from
    // track 0, so this must come after the loop that fills them.
    s.buses = { { "verb", -6.0, { s.tracks[0].fx[0] } }, { "delay", -9.0, {} } };
    s.master = s.tracks[0].fx;
    return s;
}

// 48 cards cycling through the kinds, every one live.
void fill (ActionRail& rail, const Song& song)
{
    for (int i = 0; i < ActionRail::kMaxCards; ++i)
    {
        // The cast relies on kinds numbered 0 to 7, so 48 cards give each value six times. With 12
        // tracks, card 13 has kind 5 and track index 1; a Master card targets "master" instead.
        const auto kind = (ActionCard::Kind) (i % 8);
        const auto target = kind == ActionCard::Kind::Master ? juce::String ("master") : song.tracks[(size_t) i % song.tracks.size()].name;
        if (kind == ActionCard::Kind::Ears)
            rail.addEars ("mix", -1.2, i % 3, -12.5);
        else
            rail.addAction (kind, "tool_" + juce::String (i), target, "summary of change " + juce::String (i), song);
    }
}

struct Rails
{
    Look look;
    Song song = richSong();
    ActionRail left { ActionRail::left }, right { ActionRail::right };
    Rails()
    {
        left.setBounds (0, 0, 320, 900);
        right.setBounds (0, 0, 320, 900);
        fill (left, song);
        fill (right, song);
    }
};

void BM_RailLayout (benchmark::State& state)
{
    Rails r;
    // Starts at the width the rails already have, so the first pass goes to 300 and later ones
    // alternate. JUCE calls resized() only when the size really changes, so a repeated width would
    // time next to nothing.
    int w = 320;
    for (auto _ : state)
    {
        // A width change re-measures and moves every card.
        w = w == 320 ? 300 : 320;
        r.left.setSize (w, 900);
        r.right.setSize (w, 900);
    }
    state.SetLabel ("2 rails x 48 cards, resized");
}
BENCHMARK (BM_RailLayout)->Unit (benchmark::kMicrosecond);

void BM_RailPaint (benchmark::State& state)
{
    Rails r;
    juce::Image img (juce::Image::ARGB, 320, 900, true);
    for (auto _ : state)
    {
        juce::Graphics g (img);
        g.fillAll (theme::bg);
        r.left.paintEntireComponent (g, true);
        // paintEntireComponent draws from the component's own origin, so the right rail lands on
        // top of the left one and the image need be only one rail wide.
        r.right.paintEntireComponent (g, true);
    }
    state.SetLabel ("2 rails, 320 x 900, the visible cards of 48");
}
BENCHMARK (BM_RailPaint)->Unit (benchmark::kMillisecond);

// Every one of the 48 cards painted, scrolled out of view or not.
void BM_AllCardsPaint (benchmark::State& state)
{
    Rails r;
    juce::Image img (juce::Image::ARGB, 320, 200, true);
    for (auto _ : state)
        for (auto& c : r.left.getCards())
        {
            // A new context for each card carries over no clip or drawing state. The image is not
            // cleared between cards, and one iteration covers the whole set.
            juce::Graphics g (img);
            c->paintEntireComponent (g, true);
        }
    state.SetLabel ("48 cards");
}
BENCHMARK (BM_AllCardsPaint)->Unit (benchmark::kMillisecond);

struct Cords
{
    Look look;
    PatchField field;
    CordEnds ends;
    std::vector<CordJack> leftJacks, rightJacks;
    Cords()
    {
        field.setBounds (0, 0, 1600, 1000);
        field.setVisible (true);
        ends.port = { 300, 800, 1000, 190 };
        ends.fieldWidth = 1600;
        ends.fieldHeight = 1000;
        ends.masterPoint = [] { return std::optional<juce::Point<float>> ({ 1250.0f, 900.0f }); };
        // Places a row by the number that ends the name: "track 3" gives x = 320 + 40 x 3 = 440. A
        // name without one counts as 0, so this lookup never comes back empty.
        ends.trackRow = [] (const juce::String& name) -> std::optional<juce::Rectangle<float>> {
            return juce::Rectangle<float> (320.0f + 40.0f * (float) name.getTrailingIntValue(), 820.0f, 300.0f, 18.0f);
        };
        ends.trackColour = [] (const juce::String& name) -> std::optional<juce::Colour> {
            return theme::trackColour (name.getTrailingIntValue());
        };
        for (int i = 0; i < 5; ++i)
            leftJacks.push_back ({ { 40.0f, 700.0f - 110.0f * (float) i, 300.0f, 100.0f }, "track " + juce::String (i), 2, true, false });
        for (int i = 0; i < 4; ++i)
            rightJacks.push_back ({ { 1260.0f, 700.0f - 110.0f * (float) i, 300.0f, 100.0f }, "master", 5, true, false });
    }
    // Both rails share one fan-out, made anew for each build so that nothing carries over from the
    // last one. The prompt's cord is added only if promptCord returns one.
    std::vector<PatchWire> build()
    {
        CordFanOut fan;
        std::vector<PatchWire> wires;
        feedRailCords (leftJacks, true, { 40.0f, 10.0f, 300.0f, 780.0f }, ends, true, fan, wires);
        feedRailCords (rightJacks, false, { 1260.0f, 10.0f, 300.0f, 780.0f }, ends, true, fan, wires);
        if (auto p = promptCord (true, true, { 600.0f, 600.0f, 400.0f, 40.0f }, ends))
            wires.push_back (*p);
        return wires;
    }
};

void BM_CordFeedAndTick (benchmark::State& state)
{
    Cords c;
    for (auto _ : state)
    {
        c.field.setWires (c.build());
        c.field.tick();
    }
    state.SetLabel (juce::String ((int) c.field.getCords().size()).toStdString() + " cords");
}
BENCHMARK (BM_CordFeedAndTick)->Unit (benchmark::kMicrosecond);

void BM_CordPaint (benchmark::State& state)
{
    Cords c;
    c.field.setWires (c.build());
    juce::Image img (juce::Image::ARGB, 1600, 1000, true);
    for (auto _ : state)
    {
        // The tick is timed together with the paint, as one animation frame. The wires are set
        // once before the loop, which keeps the cost of the feed out.
        c.field.tick();
        juce::Graphics g (img);
        c.field.paintEntireComponent (g, true);
    }
    state.SetLabel (juce::String ((int) c.field.getCords().size()).toStdString() + " cords, 1600 x 1000");
}
BENCHMARK (BM_CordPaint)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
