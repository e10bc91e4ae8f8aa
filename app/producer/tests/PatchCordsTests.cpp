#include "producer/PatchCordsFeed.h"

#include <commands/look/Theme.h>

#include <gtest/gtest.h>

using namespace veskdaw;
using Pt = juce::Point<float>;

namespace
{
struct Seg
{
    int type; // 0 start, 1 line, 2 quad, 3 cubic
    std::vector<Pt> pts;
};

std::vector<Seg> segments (const juce::Path& p)
{
    std::vector<Seg> out;
    juce::Path::Iterator it (p);
    while (it.next())
    {
        using E = juce::Path::Iterator::PathElementType;
        switch (it.elementType)
        {
            case E::startNewSubPath: out.push_back ({ 0, { { it.x1, it.y1 } } }); break;
            case E::lineTo: out.push_back ({ 1, { { it.x1, it.y1 } } }); break;
            case E::quadraticTo: out.push_back ({ 2, { { it.x1, it.y1 }, { it.x2, it.y2 } } }); break;
            case E::cubicTo: out.push_back ({ 3, { { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } } }); break;
            default: break;
        }
    }
    return out;
}

void expectPt (Pt a, Pt b, const char* what)
{
    EXPECT_NEAR (a.x, b.x, 1e-3) << what;
    EXPECT_NEAR (a.y, b.y, 1e-3) << what;
}

PatchWire wire (const juce::String& key, Pt from, Pt to)
{
    PatchWire w;
    w.key = key;
    w.from = from;
    w.to = to;
    w.fromDir = { -1.0f, 0.0f };
    w.toDir = { -1.0f, 0.0f };
    w.colour = juce::Colours::orange;
    return w;
}
} // namespace

TEST (PatchCords, AHangingCordDipsBelowTheLowerLeadPoint)
{
    // A at (100, 50) leaving left; B at (300, 80) leaving up.
    const auto segs = segments (cords::hangPath ({ 100, 50 }, { -1, 0 }, { 300, 80 }, { 0, -1 }, 20.0f, 3.0f, 24.0f));
    ASSERT_EQ (segs.size(), 5u);
    EXPECT_EQ (segs[0].type, 0);
    EXPECT_EQ (segs[1].type, 1);
    expectPt (segs[1].pts[0], { 76, 50 }, "lead a1");
    ASSERT_EQ (segs[2].type, 3);
    // b1 = (300, 56) lies lower than a1: the low point sits 0.58 of the way, sag below b1, plus sway.
    const Pt L (76 + 224 * 0.58f + 3.0f, 56 + 20);
    expectPt (segs[2].pts[2], L, "low point");
    expectPt (segs[2].pts[0], { 76 - 26.4f, 50 }, "first control");
    expectPt (segs[2].pts[1], { L.x - 0.45f * (L.x - 76), L.y }, "second control");
    ASSERT_EQ (segs[3].type, 3);
    expectPt (segs[3].pts[2], { 300, 56 }, "lead b1");
    expectPt (segs[3].pts[1], { 300, 56 - 26.4f }, "b1 control");
    expectPt (segs[4].pts[0], { 300, 80 }, "end");

    // The other way round the low point sits at 0.42; a tiny sag still hangs 2 px.
    const auto up = segments (cords::hangPath ({ 100, 200 }, { 0, 1 }, { 300, 50 }, { 0, 1 }, 0.0f, 0.0f, 10.0f));
    expectPt (up[2].pts[2], { 100 + 200 * 0.42f, 210 + 2 }, "low point of a rising cord");
}

TEST (PatchCords, RoutedCornersAreRoundedWithinTheirLegs)
{
    // Left-rail shape: out left, down a channel, in to the target.
    const std::vector<Pt> via { { 40, 100 }, { 40, 300 } };
    const auto segs = segments (cords::routedPath ({ 100, 100 }, { -1, 0 }, { 200, 300 }, { -1, 0 }, via, 24.0f, 0.0f));
    // start, lead, then per corner (entry + curve) for the three corners, then the end.
    ASSERT_EQ (segs.size(), 2u + 3u * 2u + 1u);
    expectPt (segs[1].pts[0], { 76, 100 }, "lead");
    // Corner 1 at (40, 100): leg in 36 px long -> r = min(0.42 x 36, 24) = 15.12.
    EXPECT_EQ (segs[2].type, 1);
    expectPt (segs[2].pts[0], { 40 + 15.12f, 100 }, "entry of the first corner");
    EXPECT_EQ (segs[3].type, 2);
    expectPt (segs[3].pts[0], { 40, 100 }, "corner control");
    expectPt (segs[3].pts[1], { 40, 100 + 15.12f }, "exit of the first corner");
    // Corner 2 at (40, 300): the long leg allows 24 but the next leg (136 px) allows 57 -> 24.
    expectPt (segs[4].pts[0], { 40, 276 }, "entry of the second corner");
    // The level run of 136 px into the lead point (176, 300) droops; the
    // 24 px lead leg limits that corner to 0.42 x 24.
    EXPECT_EQ (segs[6].type, 2) << "a long level run droops";
    const Pt F (176 - 10.08f, 300);
    expectPt (segs[6].pts[1], F, "entry of the third corner");
    expectPt (segs[6].pts[0], (Pt (40, 300) + F) * 0.5f + Pt (0, 8.16f), "droop control");
    expectPt (segs.back().pts[0], { 200, 300 }, "end");

    // A corner next to a leg shorter than 0.5 px stays sharp.
    const auto sharp = segments (cords::routedPath ({ 100, 100 }, { -1, 0 }, { 200, 300 }, { -1, 0 },
                                                    { { 76.2f, 100 }, { 76.2f, 300 } }, 24.0f, 0.0f));
    EXPECT_EQ (sharp[2].type, 1);
    expectPt (sharp[2].pts[0], { 76.2f, 100 }, "sharp corner");

    // Sway moves the via points, the middle ones most, the lead points not at all.
    const auto swayed = segments (cords::routedPath ({ 100, 100 }, { -1, 0 }, { 200, 300 }, { -1, 0 }, via, 24.0f, 10.0f));
    expectPt (swayed[1].pts[0], { 76, 100 }, "lead stays");
    expectPt (swayed[3].pts[0], { 40 + 10 * std::sin (juce::MathConstants<float>::pi / 3), 100 }, "via moved");
}

TEST (PatchCords, WobbleCarriesByKeyAndRestartsWhenAnEndMoves)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PatchField field;
    field.setBounds (0, 0, 800, 600);
    field.setVisible (true);
    field.setWires ({ wire ("a", { 100, 100 }, { 400, 300 }) });
    ASSERT_EQ (field.getCords().size(), 1u);
    EXPECT_FLOAT_EQ (field.getCords()[0].wobble, 8.0f);
    EXPECT_FLOAT_EQ (field.getCords()[0].phase, cords::phaseOf ("a"));
    for (int i = 0; i < 20; ++i)
        field.tick();
    const float calm = 8.0f * std::pow (0.94f, 20.0f);
    EXPECT_NEAR (field.getCords()[0].wobble, calm, 1e-4);
    EXPECT_NEAR (field.getClock(), 20 * 0.033f, 1e-4);

    field.setWires ({ wire ("a", { 110, 100 }, { 400, 314 }) }); // both ends within 14 px
    EXPECT_NEAR (field.getCords()[0].wobble, calm, 1e-4);
    field.setWires ({ wire ("a", { 110, 115 }, { 400, 314 }) }); // one end moved further
    EXPECT_FLOAT_EQ (field.getCords()[0].wobble, 5.0f);
    field.setWires ({ wire ("b", { 110, 115 }, { 400, 314 }), wire ("a", { 110, 115 }, { 400, 314 }) });
    EXPECT_FLOAT_EQ (field.getCords()[0].wobble, 8.0f);
    EXPECT_FLOAT_EQ (field.getCords()[1].wobble, 5.0f);

    field.setClock (6283.0f);
    field.tick();
    EXPECT_NEAR (field.getClock(), 0.033f, 1e-2);
}

TEST (PatchCords, PhasesAndHighlightsStayInStep)
{
    for (const char* key : { "prompt", "L:bass:2:0", "R:master:5:1", "" })
    {
        const float ph = cords::phaseOf (key);
        EXPECT_GE (ph, 0.0f);
        EXPECT_LT (ph, 6.28f);
        EXPECT_FLOAT_EQ (ph, cords::phaseOf (key));
    }
    for (float clock : { 0.0f, 3.3f, 100.0f })
    {
        const auto [a, b] = cords::flowFractions (clock, 0.45f, 1.0f);
        EXPECT_NEAR (std::fmod (b - a + 1.0f, 1.0f), 0.5f, 1e-4);
    }
    PatchWire w = wire ("x", { 0, 0 }, { 100, 40 });
    EXPECT_NEAR (cords::sagOf (w, 0.0f, 0.0f), 12.0f + 8.0f + 1.0f, 1e-4);
    w.to = { 1000, 0 };
    w.slack = 0.5f;
    EXPECT_NEAR (cords::sagOf (w, 0.0f, 0.0f), 23.0f, 1e-4); // capped at 46, then slack
}

TEST (PatchCords, TheFieldPaintsCordsButNotShortOnesAndRepaintsWhenTheLastGoes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PatchField field;
    field.setSize (400, 300);
    auto ink = [&field] {
        const auto img = field.createComponentSnapshot (field.getLocalBounds(), true, 1.0f);
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                n += img.getPixelAt (x, y).getAlpha() > 30 ? 1 : 0;
        return n;
    };
    field.setWires ({ wire ("short", { 100, 100 }, { 105, 104 }) });
    EXPECT_EQ (ink(), 0);
    auto hanging = wire ("long", { 300, 60 }, { 80, 100 });
    hanging.fromDir = { 1, 0 };
    field.setWires ({ hanging });
    const int full = ink();
    EXPECT_GT (full, 800);
    hanging.dim = true;
    field.setWires ({ hanging });
    EXPECT_LT (ink(), full);

    const auto box = PatchField::repaintBox (hanging);
    EXPECT_EQ (box, juce::Rectangle<int> (80 - 32, 60 - 32, 220 + 64, 40 + 64 + 54));
}

// The window draws the field from its kept frame, handed over only within
// the cords' boxes: what shows is exactly what a whole buffered image of the
// same cords, rendered afresh, shows, before and after the cords move.
TEST (PatchCords, TheKeptFrameShowsTheCordsAsAWholeBufferedImage)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff203040)); }
    } window, twinWindow;
    PatchField field, twin;
    twin.setCachedComponentImage (nullptr);
    twin.setBufferedToImage (true);
    for (auto [w, f] : { std::pair { &window, &field }, std::pair { &twinWindow, &twin } })
    {
        w->setSize (400, 300);
        w->addAndMakeVisible (*f);
        f->setBounds (w->getLocalBounds());
    }
    auto both = [&] (const std::vector<PatchWire>& wires) {
        for (auto* f : { &field, &twin })
        {
            f->setWires (wires);
            f->tick();
        }
    };
    auto mismatches = [&] {
        twin.repaint();
        const auto kept = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        const auto whole = twinWindow.createComponentSnapshot (twinWindow.getLocalBounds(), true, 1.0f);
        int n = 0, inked = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
            {
                n += kept.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
                inked += whole.getPixelAt (x, y) != juce::Colour (0xff203040) ? 1 : 0;
            }
        EXPECT_GT (inked, 500) << "the cords are drawn";
        return n;
    };
    auto left = wire ("left", { 30, 40 }, { 150, 120 });
    auto right = wire ("right", { 380, 30 }, { 250, 200 });
    left.fromDir = right.toDir = { 1, 0 };
    both ({ left, right });
    EXPECT_EQ (mismatches(), 0);

    right.from = { 300, 250 };
    right.to = { 200, 150 };
    both ({ left, right });
    EXPECT_EQ (mismatches(), 0) << "a moved cord shows where it is now and not where it was";
}

TEST (PatchCords, FeedFansOutAndRoutesByRail)
{
    CordEnds ends;
    ends.masterPoint = [] { return std::optional<Pt> (Pt (600, 500)); };
    ends.trackRow = [] (const juce::String& name) -> std::optional<juce::Rectangle<float>> {
        if (name == "bass")
            return juce::Rectangle<float> (300, 520, 200, 20);
        return std::nullopt;
    };
    ends.trackColour = [] (const juce::String& name) -> std::optional<juce::Colour> {
        if (name == "bass")
            return juce::Colours::red;
        return std::nullopt;
    };
    ends.port = { 200, 480, 800, 180 };
    ends.fieldWidth = 1200;
    ends.fieldHeight = 700;
    const juce::Rectangle<float> railL (100, 10, 220, 460), railR (880, 10, 220, 460);
    auto jack = [] (float y, const juce::String& target, int kind, bool live = true, bool pinned = false) {
        return CordJack { { 100, y, 212, 80 }, target, kind, live, pinned };
    };

    CordFanOut fan;
    std::vector<PatchWire> out;
    // Three cards for one track: y, y + 3, y; the fourth names a track the view does not show.
    feedRailCords ({ jack (300, "bass", 2), jack (200, "bass", 0), jack (100, "bass", 3, false, false), jack (10, "lead", 2) },
                   true, railL, ends, true, fan, out);
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[0].to, Pt (302.5f, 530));
    EXPECT_EQ (out[1].to, Pt (302.5f, 533));
    EXPECT_EQ (out[2].to, Pt (302.5f, 530));
    EXPECT_EQ (out[0].key, "L:bass:2:0");
    EXPECT_EQ (out[2].key, "L:bass:3:2");
    EXPECT_EQ (out[0].from, Pt (104, 368));
    EXPECT_EQ (out[0].fromDir, Pt (-1, 0));
    EXPECT_EQ (out[0].toDir, Pt (-1, 0));
    ASSERT_EQ (out[1].via.size(), 2u);
    EXPECT_EQ (out[1].via[0], Pt (100 - 22, 268));
    EXPECT_EQ (out[1].via[1], Pt (100 - 22, 533));
    EXPECT_EQ (out[0].colour, juce::Colours::red);
    EXPECT_FLOAT_EQ (out[0].flow, 0.45f);
    EXPECT_FLOAT_EQ (out[2].flow, 0.0f);
    EXPECT_FALSE (out[0].dim);
    EXPECT_TRUE (out[2].dim);
    EXPECT_TRUE (out[0].plugFrom);
    EXPECT_FALSE (out[0].plugTo);

    // Master cords from both rails share the count: x - 4.5, then x + 4.5.
    feedRailCords ({ jack (300, "master", 5) }, true, railL, ends, false, fan, out);
    std::vector<PatchWire> right;
    auto r = jack (300, "anything", 7, false, true);
    r.card = { 884, 300, 212, 80 };
    feedRailCords ({ r }, false, railR, ends, false, fan, right);
    EXPECT_EQ (out.back().to, Pt (595.5f, 500));
    ASSERT_EQ (right.size(), 1u);
    EXPECT_EQ (right[0].to, Pt (604.5f, 500));
    EXPECT_EQ (right[0].colour, theme::accent);
    EXPECT_EQ (right[0].from, Pt (1092, 368));
    EXPECT_EQ (right[0].toDir, Pt (0, -1));
    ASSERT_EQ (right[0].via.size(), 3u);
    EXPECT_EQ (right[0].via[0], Pt (1116, 368)); // rail right + 16
    EXPECT_EQ (right[0].via[1], Pt (1116, 472));
    EXPECT_EQ (right[0].via[2], Pt (604.5f, 472));
    EXPECT_FALSE (right[0].dim); // a selection card
    EXPECT_EQ (right[0].key, "R:anything:7:0");
}

TEST (PatchCords, WithoutAnEngineRoomCordsHangFreeOrAreLeftOut)
{
    CordEnds ends;
    ends.fieldWidth = 1000;
    ends.fieldHeight = 400;
    CordFanOut fan;
    std::vector<PatchWire> out;
    const std::vector<CordJack> jacks { { { 100, 300, 200, 80 }, "bass", 2, true, false },
                                        { { 100, 100, 200, 80 }, "master", 5, true, false } };
    feedRailCords (jacks, true, { 100, 0, 200, 400 }, ends, false, fan, out);
    EXPECT_TRUE (out.empty());

    ends.hangFree = true;
    feedRailCords (jacks, true, { 100, 0, 200, 400 }, ends, false, fan, out);
    ASSERT_EQ (out.size(), 2u);
    EXPECT_TRUE (out[0].via.empty());
    EXPECT_EQ (out[0].to, Pt (104 - 56, 400 - 16)); // kept inside the field
    EXPECT_EQ (out[1].to, Pt (104 - 56, 168 + 110));
    EXPECT_EQ (out[1].key, "L:master:5:1");
    EXPECT_TRUE (fan.empty());

    // A loose end at the field's right edge stays inside it.
    std::vector<PatchWire> right;
    feedRailCords ({ { { 700, 100, 296, 80 }, "master", 5, true, false } }, false, { 700, 0, 300, 400 }, ends, false, fan, right);
    ASSERT_EQ (right.size(), 1u);
    EXPECT_EQ (right[0].to, Pt (988, 278));
}

TEST (PatchCords, ThePromptCordOnlyWhileATakeStreams)
{
    CordEnds ends;
    ends.port = { 200, 480, 800, 180 };
    const juce::Rectangle<float> prompt (400, 300, 500, 40);
    EXPECT_FALSE (promptCord (false, true, prompt, ends));
    EXPECT_FALSE (promptCord (true, false, prompt, ends));
    auto w = promptCord (true, true, prompt, ends);
    ASSERT_TRUE (w);
    EXPECT_EQ (w->from, Pt (418, 342));
    EXPECT_EQ (w->to, Pt (440, 484));
    EXPECT_EQ (w->fromDir, Pt (0, 1));
    EXPECT_EQ (w->toDir, Pt (0, -1));
    EXPECT_FLOAT_EQ (w->flow, 0.7f);
    EXPECT_EQ (w->colour, theme::accentB);
    EXPECT_EQ (w->key, "prompt");
    EXPECT_TRUE (w->via.empty());
}
