// The connector bay: its geometry at small and large sizes, the hit areas,
// and the clicks and keys that pick a tile or close it.
#include "browser/ConnectorBay.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
juce::MouseEvent at (juce::Component& c, juce::Point<float> pos)
{
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos,
                             juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, pos, t, 1,
                             false);
}

struct Bay : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST (ConnectorBayLayout, CardSizeAndColumns)
{
    const auto small = ConnectorBay::layoutFor (700, 500);
    EXPECT_EQ (small.card, juce::Rectangle<float> (30, 30, 640, 440));

    const auto big = ConnectorBay::layoutFor (1600, 1000);
    EXPECT_EQ (big.card, juce::Rectangle<float> (420, 264, 760, 472));
    EXPECT_EQ (big.hits.size(), 1u + 7u + 5u);
    EXPECT_EQ (big.hits.front().id, "close");
    EXPECT_EQ (big.close, juce::Rectangle<float> (420 + 22 + 716 - 24, 264 + 16 - 2, 24, 24));
    // columns side by side with an 18 px gutter, no overlap
    EXPECT_FLOAT_EQ (big.importColumn.getWidth(), 716.0f / 2.0f - 9.0f);
    EXPECT_FLOAT_EQ (big.exportColumn.getX(), big.importColumn.getRight() + 18.0f);
    EXPECT_FLOAT_EQ (big.exportColumn.getRight(), big.inner.getRight());

    // A tiny window still gives sane (empty, not negative) areas.
    const auto tiny = ConnectorBay::layoutFor (40, 30);
    for (const auto& h : tiny.hits)
        EXPECT_GE (h.area.getHeight(), 0.0f) << h.id;
}

TEST (ConnectorBayLayout, TilesOfAColumn)
{
    // 5 tiles in a 300 px column: heading 20, gap 7, tiles of 48 px, 7 apart.
    const auto tiles = ConnectorBay::columnTiles ({ 0, 0, 200, 300 }, 5);
    ASSERT_EQ (tiles.size(), 5u);
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_FLOAT_EQ (tiles[i].getY(), 27.0f + 55.0f * (float) i);
        EXPECT_FLOAT_EQ (tiles[i].getHeight(), 48.0f);
    }

    // A short column shrinks the tiles and never runs past its bottom.
    const auto squeezed = ConnectorBay::columnTiles ({ 0, 0, 200, 100 }, 7);
    for (const auto& r : squeezed)
        EXPECT_LE (r.getBottom(), 100.0f + 1e-3f);
}

TEST (ConnectorBayLayout, HitsBetweenTilesAndEdges)
{
    const auto l = ConnectorBay::layoutFor (1600, 1000);
    const auto first = l.hits[1].area, second = l.hits[2].area;
    EXPECT_EQ (ConnectorBay::hitAt (l, first.getTopLeft()), "in_audio");         // inclusive
    EXPECT_EQ (ConnectorBay::hitAt (l, { first.getX() + 5, first.getBottom() }), ""); // exclusive
    EXPECT_EQ (ConnectorBay::hitAt (l, { first.getX() + 5, (first.getBottom() + second.getY()) / 2 }), "");
    EXPECT_EQ (ConnectorBay::hitAt (l, l.hits.back().area.getCentre()), "out_midi");
    EXPECT_EQ (ConnectorBay::hitAt (l, l.close.getCentre()), "close");
}

TEST_F (Bay, ClicksPickCloseOrDoNothing)
{
    ConnectorBay bay;
    bay.setSize (1600, 1000);
    juce::StringArray picked;
    int closed = 0;
    bay.onPick = [&] (const juce::String& id) { picked.add (id); };
    bay.onClose = [&] { ++closed; };

    juce::Image img (juce::Image::ARGB, 1600, 1000, true);
    juce::Graphics g (img);
    bay.paint (g); // the hit list comes from the last paint

    const auto l = ConnectorBay::layoutFor (1600, 1000);
    bay.mouseUp (at (bay, l.hits[4].area.getCentre()));                   // in_dawproject
    bay.mouseUp (at (bay, { l.card.getX() + 5, l.card.getY() + 5 }));      // inside the card, no tile
    EXPECT_EQ (picked.joinIntoString (","), "in_dawproject");
    EXPECT_EQ (closed, 0);
    bay.mouseUp (at (bay, { 5, 5 }));                                      // the dimmed area
    bay.mouseUp (at (bay, l.close.getCentre()));
    EXPECT_EQ (closed, 2);

    bay.mouseMove (at (bay, l.close.getCentre()));
    EXPECT_EQ (bay.hovered(), "close");
    bay.mouseExit (at (bay, { 0, 0 }));
    EXPECT_EQ (bay.hovered(), "");

    EXPECT_TRUE (bay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closed, 3);
    EXPECT_FALSE (bay.keyPressed (juce::KeyPress ('a')));
}

TEST (ConnectorBayTiles, EveryTileHasItsTexts)
{
    juce::StringArray ids;
    for (const auto* list : { &ConnectorBay::imports(), &ConnectorBay::exports() })
        for (const auto& t : *list)
        {
            EXPECT_FALSE (ids.contains (t.id)) << t.id;
            ids.add (t.id);
            EXPECT_EQ (juce::String (t.badge).length(), 3) << t.id;
        }
    EXPECT_EQ (ids.size(), 12);
}
