/*
 * Checks which actions the command palette offers for typed text, in what order, and how clicks in
 * its drop-down list map to rows. The matches point to entries of a keymap, and the same list then
 * fills the drop-down.
 */
#include "RecordedCommands.h"
#include "commands/Palette.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray ids (const std::vector<const KeymapAction*>& hits)
{
    juce::StringArray out;
    for (auto* a : hits)
        out.add (a->id);
    return out;
}
} // namespace

TEST (Palette, RanksByWordsAndLabelPrefixes)
{
    RecordedCommands rc;
    const auto& km = rc.km;
    EXPECT_EQ (ids (paletteMatchList (km, "/", 6)),
               (juce::StringArray { "transport.play", "transport.loop", "transport.loopSelection", "transport.home",
                                    "agent.fable", "agent.voice" }));
    EXPECT_EQ (ids (paletteMatchList (km, "/zoom", 6)), juce::StringArray { "view.zoomIn" });
    // Spaces after the slash are ignored.
    EXPECT_EQ (ids (paletteMatchList (km, "/ undo", 6)), ids (paletteMatchList (km, "/undo", 6)));
    // The second word narrows the result: "loop" alone also fits other actions, while both words
    // leave one.
    EXPECT_EQ (ids (paletteMatchList (km, "/loop sel", 6)), juce::StringArray { "transport.loopSelection" });
    const auto play = ids (paletteMatchList (km, "/play", 6));
    ASSERT_GE (play.size(), 2);
    EXPECT_EQ (play[0], "transport.play");
    EXPECT_EQ (play[1], "transport.loop");
    EXPECT_EQ (ids (paletteMatchList (km, "/lane", 6)), juce::StringArray { "track.selectNotes" });
    EXPECT_TRUE (paletteMatchList (km, "/nothing like this", 6).empty());
}

TEST (Palette, UnwiredActionsAreNotOffered)
{
    RecordedCommands none ([] (const veskdaw::Command&) { return false; });
    EXPECT_TRUE (paletteMatchList (none.km, "/", 6).empty());
    // Only what this build carries out is offered.
    RecordedCommands some ([] (const veskdaw::Command& c) { return c.id != "transport.play"; });
    const auto hits = ids (paletteMatchList (some.km, "/pl", 6));
    EXPECT_FALSE (hits.contains ("transport.play"));
    EXPECT_TRUE (hits.contains ("transport.loop"));
}

TEST (Palette, DropRowsAndClicks)
{
    // Declared before the drop-down so that JUCE's GUI is set up first and shut down last.
    juce::ScopedJuceInitialiser_GUI gui;
    RecordedCommands rc;
    const auto& km = rc.km;
    PaletteDrop drop;
    const auto hits = paletteMatchList (km, "/", 6);
    drop.setRows (hits);
    drop.setBounds (PaletteDrop::boundsAbove ({ 100, 600, 200, 50 }, drop.getNumRows()));
    // Six rows of 24 plus a margin of 4 above and below give 152. The list ends 4 above the field
    // at y 600, and the field's width of 200 is raised to 240.
    EXPECT_EQ (drop.getBounds(), juce::Rectangle<int> (100, 600 - 4 - 152, 240, 152));
    int picked = -1;
    drop.onPick = [&] (int row) { picked = row; };
    drop.pickAt (2);          // the top margin counts as the first row
    EXPECT_EQ (picked, 0);
    // 57 less the margin is 53, and 53 / 24 gives row 2.
    drop.pickAt (4 + 24 * 2 + 5);
    EXPECT_EQ (picked, 2);
    // 149 less the margin is 145, which would be row 6 of rows 0 to 5. No callback comes, so the
    // earlier pick of 2 remains.
    drop.pickAt (4 + 24 * 6 + 1);   // below the last row
    EXPECT_EQ (picked, 2);
}
