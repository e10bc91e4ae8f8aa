/*
 * Checks the content of the lane and clip menus as plain data, without showing a menu. laneMenu
 * builds its items from a LaneMenuState and clipMenu from a track, a clip index and the playhead.
 * The tests look items up by their visible text, then check the enabled and ticked flags and the
 * values an item carries. Changing a label therefore breaks these tests even when the behaviour
 * stays the same.
 */
#include <edits/tests/EditFixture.h>
#include "arrange/LaneMenus.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Searches depth first, an item before its submenu, and returns the first exact match or null. The
// pointer leads into the list passed in, so that list must outlive it.
const MenuItem* find (const std::vector<MenuItem>& items, const juce::String& text)
{
    for (const auto& i : items)
    {
        if (i.text == text)
            return &i;
        if (auto* s = find (i.sub, text))
            return s;
    }
    return nullptr;
}
} // namespace

TEST (LaneMenus, LaneMenuFollowsTheLanesCallbacks)
{
    auto t = edits::track ("Bass");
    t.source.id = "";
    t.source.kind = "faust";
    t.fx.resize (2);
    t.fx[0].type = "comp";
    t.fx[1].id = "verb1";
    LaneMenuState st;
    st.track = &t;
    st.soundMenu = true;
    st.canSelectNotes = true;
    st.canColour = true;
    st.muted = true;
    st.canRack = st.canFace = true;
    const auto m = laneMenu (st);
    EXPECT_EQ (m.front().text, "Open piano roll");
    EXPECT_EQ (m.back().text, "Delete track");
    EXPECT_NE (find (m, "Change sound (faust)"), nullptr);
    EXPECT_NE (find (m, "Face: comp"), nullptr);
    // The argument is the effect's index in the chain, so the second effect carries 1.
    EXPECT_EQ (find (m, "Face: verb1")->arg, 1);
    EXPECT_EQ (find (m, "Selection"), nullptr) << "no block menu callback";
    EXPECT_FALSE (find (m, "Select all notes on this track")->enabled) << "the track has no notes";
    // An action that isn't available may stay in the menu as a disabled item, unlike "Selection"
    // above, which is left out altogether.
    EXPECT_FALSE (find (m, "Duplicate track")->enabled);
    EXPECT_TRUE (find (m, "Mute")->ticked);
    const auto* colours = find (m, "Channel colour");
    ASSERT_NE (colours, nullptr);
    EXPECT_EQ (colours->sub.size(), 12u);
    EXPECT_TRUE (colours->sub[0].textArg.startsWith ("#"));
    // A "#" and six hex digits, the form a track's colour is written in.
    EXPECT_EQ (colours->sub[0].textArg.length(), 7);
    EXPECT_EQ (colours->sub.back().textArg, "");

    EXPECT_TRUE (find (m, "FX Rack (chain)")->enabled);

    // Without the rack and the faces their items say why and cannot be chosen;
    // the roll and deletion follow their callbacks.
    st.canRack = st.canFace = st.canOpenRoll = st.canDelete = false;
    const auto lacking = laneMenu (st);
    for (const char* text : { "FX Rack (chain) - not part of this build yet", "Face: faust - not part of this build yet",
                              "Face: verb1 - not part of this build yet", "Open piano roll", "Delete track" })
    {
        const auto* it = find (lacking, text);
        ASSERT_NE (it, nullptr) << text;
        EXPECT_FALSE (it->enabled) << text;
    }

    // Items that need a track are absent here, not merely disabled.
    LaneMenuState bare; // a lane without a track
    const auto b = laneMenu (bare);
    EXPECT_EQ (find (b, "FX Rack (chain)"), nullptr);
    EXPECT_EQ (find (b, "Channel colour"), nullptr);
}

TEST (LaneMenus, ClipMenuTicksAndSplitWindow)
{
    auto t = edits::track ("Loop");
    auto c = edits::clip ("a.wav", 4, 4);
    c.gainDb = -6.0;
    c.fadeInBeats = 0.5;
    t.audioClips = { c };
    // The track has one clip, so index 3 is out of range and gives an empty menu.
    EXPECT_TRUE (clipMenu (t, 3, 64, 5).empty());
    // The clip covers beats 4 to 8. 4.05 and 7.95 are inside it but only 0.05 from an edge, too
    // close to split; -1 is outside.
    const std::pair<double, bool> playheads[] = { { -1, false }, { 4.05, false }, { 6, true }, { 7.95, false } };
    for (const auto& [ph, on] : playheads)
        EXPECT_EQ (find (clipMenu (t, 0, 64, ph), "Split at playhead")->enabled, on) << ph;
    const auto m = clipMenu (t, 0, 64, 6);
    EXPECT_TRUE (find (m, "-6 dB")->ticked);
    EXPECT_EQ (find (m, "Clip gain (-6.0 dB)")->sub.size(), 6u);
    // Half a beat of fade is an eighth note when a beat is a quarter.
    EXPECT_TRUE (find (m, "1/8")->ticked);
    EXPECT_TRUE (find (m, "linear")->ticked);
    // The copy goes where the clip ends, 4 + 4 = 8.
    EXPECT_DOUBLE_EQ (find (m, "Duplicate clip")->value, 8.0);
    EXPECT_EQ (find (m, "Remove clip")->arg, 8);
}
