// The help card's model: groups merge across the keymap and the gesture
// table, aliases never show, columns and sizes follow the window.

#include "shell/HelpOverlay.h"

#include "commands/Keymap.h"

#include <gtest/gtest.h>

using veskdaw::HelpOverlay;

namespace
{
std::vector<HelpOverlay::Action> keymap()
{
    return {
        { "play / stop", "TRANSPORT + VIEW", 0, "space", false },
        { "play / stop (alias)", "TRANSPORT + VIEW", 0, "enter", true },
        { "undo", "ARRANGE", 0, "ctrl+Z", false },       // the keymap puts ARRANGE in column 0
        { "only an alias", "HIDDEN GROUP", 1, "F9", true },
        { "ask", "AGENT", 1, "ctrl+K", false },
    };
}

std::vector<HelpOverlay::Row> rowsOfGroup (const HelpOverlay::Model& m, const juce::String& group)
{
    std::vector<HelpOverlay::Row> out;
    bool in = false;
    for (const auto& r : m.rows)
    {
        if (r.isHeader())
            in = r.text == group;
        if (in)
            out.push_back (r);
    }
    return out;
}
} // namespace

TEST (HelpOverlayModel, KeymapGroupsAbsorbGestureRowsOfTheSameName)
{
    const auto m = HelpOverlay::build (keymap(), 1680, 1020);

    // groups: the keymap's first, in its order, then the table's new ones
    ASSERT_GE (m.groups.size(), 6u);
    EXPECT_EQ (m.groups[0], "TRANSPORT + VIEW");
    EXPECT_EQ (m.groups[1], "ARRANGE");
    EXPECT_EQ (m.groups[2], "AGENT");
    EXPECT_EQ (m.groups[3], "MIXER");
    EXPECT_EQ (std::count (m.groups.begin(), m.groups.end(), "ARRANGE"), 1);
    EXPECT_EQ (std::count (m.groups.begin(), m.groups.end(), "HIDDEN GROUP"), 0) << "an alias-only group never shows";

    const auto arrange = rowsOfGroup (m, "ARRANGE");
    ASSERT_EQ (arrange.size(), 1u + 1u + 21u); // header, the keymap's row, 21 gestures
    EXPECT_EQ (arrange[1].key, "ctrl+Z");
    EXPECT_EQ (arrange[2].key, "shift+drag");
    for (const auto& r : arrange)
        EXPECT_EQ (r.column, 0) << "the keymap's column wins over the table's";

    const auto agent = rowsOfGroup (m, "AGENT");
    EXPECT_EQ (agent.front().column, 1);
    EXPECT_EQ (agent[1].key, "ctrl+K");

    for (const auto& r : m.rows)
        EXPECT_FALSE (r.text.contains ("alias"));
}

TEST (HelpOverlayModel, ColumnHeightsCountHeadersAndRows)
{
    const auto m = HelpOverlay::build ({}, 1680, 1020);
    // column 2 holds PIANO ROLL alone: 10 for its first header + 21 rows
    EXPECT_FLOAT_EQ (m.columnHeight[2], 10 + 21 * 22);
    // column 0: TRANSPORT + VIEW (10 + 3 rows), AGENT (22 + 4), MIXER (22 + 3)
    EXPECT_FLOAT_EQ (m.columnHeight[0], 10 + 3 * 22 + 22 + 4 * 22 + 22 + 3 * 22);
    EXPECT_FLOAT_EQ (m.hmax, m.columnHeight[1]);
    int rows = 0;
    for (const auto& r : m.rows)
        rows += r.isHeader() ? 0 : 1;
    EXPECT_EQ (rows, (int) HelpOverlay::gestures().size());
    EXPECT_EQ (HelpOverlay::gestures().size(), 57u);
}

TEST (HelpOverlayModel, SizesFollowTheWindow)
{
    struct Case { int w, columnWidth, cardWidth; };
    for (auto c : { Case { 2000, 356, 1136 }, Case { 1268, 356, 1136 }, Case { 1100, 300, 968 }, Case { 956, 252, 824 }, Case { 600, 252, 824 } })
    {
        const auto m = HelpOverlay::build ({}, c.w, 1020);
        EXPECT_EQ (m.columnWidth, c.columnWidth) << c.w;
        EXPECT_FLOAT_EQ (m.card.getWidth(), (float) c.cardWidth) << c.w;
        EXPECT_FLOAT_EQ (m.card.getCentreX(), c.w / 2.0f) << c.w;
    }

    // Tall window: scale 1, the card fits the rows.
    const auto tall = HelpOverlay::build ({}, 1680, 1400);
    EXPECT_FLOAT_EQ (tall.scale, 1.0f);
    EXPECT_FLOAT_EQ (tall.card.getHeight(), tall.hmax + 92);

    // Short window: scale stops at 0.68, the card is H - 40 high, never below 360.
    const auto short1 = HelpOverlay::build ({}, 1680, 500);
    EXPECT_FLOAT_EQ (short1.scale, 0.68f);
    EXPECT_FLOAT_EQ (short1.fontFactor, 0.84f);
    EXPECT_FLOAT_EQ (short1.card.getHeight(), 460);
    EXPECT_FLOAT_EQ (HelpOverlay::build ({}, 1680, 300).card.getHeight(), 360);
}

TEST (HelpOverlayModel, ReadsTheKeymapsActions)
{
    Keymap keymap;
    const auto runs = [] {};
    keymap.add ("play", "play / stop", "TRANSPORT + VIEW", 0, juce::KeyPress (juce::KeyPress::spaceKey), 0, "space", {}, runs);
    keymap.add ("play2", "play / stop", "TRANSPORT + VIEW", 0, juce::KeyPress (juce::KeyPress::returnKey), 0, "enter", {}, runs)
        .hidden = true;
    keymap.add ("ask", "ask the producer", "PRODUCER", 1, {}, 'k', "K", {}, runs);
    // a key whose command is not part of this build is left off the card
    keymap.add ("jam", "jam", "LIVE", 1, {}, 'j', "J", {}, {});
    const auto actions = HelpOverlay::actionsFrom (keymap);
    ASSERT_EQ (actions.size(), 3u);
    EXPECT_EQ (actions[0].keyLabel, "space");
    EXPECT_TRUE (actions[1].alias);
    EXPECT_EQ (actions[2].section, 1);

    const auto m = HelpOverlay::build (actions, 1680, 1020);
    const auto producer = rowsOfGroup (m, "PRODUCER");
    ASSERT_EQ (producer.size(), 2u);
    EXPECT_EQ (producer[0].column, 1);
    EXPECT_EQ (producer[1].key, "K");
    EXPECT_EQ (rowsOfGroup (m, "TRANSPORT + VIEW").size(), 1u + 1u + 3u) << "the alias is left out";
}
