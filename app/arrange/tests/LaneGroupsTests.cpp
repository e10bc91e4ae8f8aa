/*
 * Checks how neighbouring lanes are folded into groups and how the bar above a group behaves. A
 * track's name and kind give a family key, and adjacent lanes with the same key form a LaneGroup
 * of key, first lane index and lane count. The bar tests set its public fields by hand, then
 * either send it mouse releases and record the callbacks, or draw it to an image and inspect a row
 * of pixels.
 */
#include "arrange/LaneGroups.h"
#include "commands/look/Theme.h"

#include <gtest/gtest.h>

namespace
{
veskdaw::SongTrack named (const char* name, const char* kind = "faust")
{
    veskdaw::SongTrack t;
    t.name = name;
    t.source.kind = kind;
    return t;
}

// Fills the list up to padTo with "Pad" tracks, which belong to no family, so a test can reach the
// lane count that allows groups without adding one. The tracks sit in a static list and stay alive
// after the return, until the next call replaces them.
std::vector<LaneGroup> groupsOf (const std::vector<veskdaw::SongTrack>& tracks, int padTo)
{
    static std::vector<veskdaw::SongTrack> keep;
    keep = tracks;
    while ((int) keep.size() < padTo)
        keep.push_back (named ("Pad"));
    // The pointers are collected only once the padding is done, because push_back may move the
    // tracks in memory.
    std::vector<const veskdaw::SongTrack*> lanes;
    for (auto& t : keep)
        lanes.push_back (&t);
    return findLaneGroups (lanes);
}

// A release at the same place as its press, not marked as a drag; by default no button or key is
// reported.
juce::MouseEvent upAt (juce::Component& c, int x, int y, juce::ModifierKeys mods = {})
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    const juce::Point<float> p ((float) x, (float) y);
    return juce::MouseEvent (src, p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, p, t, 1, false);
}
} // namespace

TEST (LaneGroups, FamilyKeys)
{
    struct Case { const char* name; const char* kind; const char* key; };
    // The kind "spectral" gives no key by itself: "Pad (spectral)" has that kind and still gets
    // none. A bus stays out of the groups even when its name contains "kick".
    const Case cases[] = {
        { "Spectral Pad", "spectral", "spectral" }, { "Pad (spectral)", "spectral", "" },
        { "sketch 3", "faust", "sketches" },        { "Drum Kick", "faust", "kit" },
        { "Vox Chops", "faust", "vocals" },         { "Bass", "faust", "" },
        { "bus:kick", "bus", "" },                  { "Choir Ah", "faust", "vocals" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (laneFamilyKey (named (c.name, c.kind)), c.key) << c.name;
}

TEST (LaneGroups, RunsOfOneFamilyFromThirteenLanes)
{
    const std::vector<veskdaw::SongTrack> kit { named ("Kick"), named ("Snare"), named ("Hat") };
    EXPECT_TRUE (groupsOf (kit, 12).empty()); // 12 lanes: never
    EXPECT_EQ (groupsOf (kit, 13), (std::vector<LaneGroup> { { "kit", 0, 3 } }));

    const std::vector<veskdaw::SongTrack> mixed { named ("Drum Kick"), named ("Vocal Lead"), named ("Vocal Harmony"),
                                                  named ("Bass"), named ("Vox Chops") };
    // A run needs at least two lanes. The single kick at 0 and the single vocal at 4 form no
    // group, and the two vocals from index 1 do.
    EXPECT_EQ (groupsOf (mixed, 13), (std::vector<LaneGroup> { { "vocals", 1, 2 } }));

    // one family split by another lane forms two groups with one key
    const std::vector<veskdaw::SongTrack> split { named ("Kick"), named ("Snare"), named ("Bass"), named ("Hat"), named ("Clap") };
    EXPECT_EQ (groupsOf (split, 13), (std::vector<LaneGroup> { { "kit", 0, 2 }, { "kit", 3, 2 } }));

    // a lane without a track ends a run
    std::vector<veskdaw::SongTrack> tracks (13, named ("Kick"));
    std::vector<const veskdaw::SongTrack*> lanes;
    for (auto& t : tracks)
        lanes.push_back (&t);
    // The empty lane still counts towards the thirteen, so groups are allowed; it leaves lanes 0
    // to 1 and 3 to 12, runs of 2 and 10.
    lanes[2] = nullptr;
    EXPECT_EQ (findLaneGroups (lanes), (std::vector<LaneGroup> { { "kit", 0, 2 }, { "kit", 3, 10 } }));
}

TEST (LaneGroups, RowScaleSteps)
{
    float s = 1.0f;
    for (int i = 0; i < 3; ++i)
        s = stepRowScale (s, 1.0);
    // One step multiplies by 1.12, and 1.12 cubed is 1.404928. The 40 steps in each direction
    // below are more than enough to reach the limits, 3.2 and 0.55.
    EXPECT_NEAR (s, 1.404928f, 1e-4f);
    for (int i = 0; i < 40; ++i)
        s = stepRowScale (s, 1.0);
    EXPECT_FLOAT_EQ (s, 3.2f);
    for (int i = 0; i < 40; ++i)
        s = stepRowScale (s, -1.0);
    EXPECT_FLOAT_EQ (s, 0.55f);
}

TEST (LaneGroups, BarClicksMuteSoloOrFold)
{
    juce::ScopedJuceInitialiser_GUI gui;
    GroupBar bar;
    bar.setSize (800, 18);
    juce::StringArray seen;
    bar.onToggle = [&] { seen.add ("fold"); };
    bar.onMute = [&] (bool on) { seen.add (on ? "mute" : "unmute"); };
    bar.onSolo = [&] (bool on) { seen.add (on ? "solo" : "unsolo"); };
    bar.mouseUp (upAt (bar, 170, 9));
    // A click asks for the opposite of the state shown, so with everything muted it reports
    // "unmute". The handlers only record and nothing updates the bar, so the test sets its flags
    // itself.
    bar.allMuted = true;
    // 182 still belongs to mute and 183 already to solo, which pins down the border between the
    // two buttons.
    bar.mouseUp (upAt (bar, 182, 9));
    bar.anySoloed = true;
    bar.mouseUp (upAt (bar, 183, 9));
    bar.mouseUp (upAt (bar, 400, 9));
    bar.mouseUp (upAt (bar, 170, 9, juce::ModifierKeys::rightButtonModifier)); // menu click: ignored
    bar.mouseUp (upAt (bar, 170, 40));                                         // released outside
    EXPECT_EQ (seen, (juce::StringArray { "mute", "unmute", "unsolo", "fold" }));
}

TEST (LaneGroups, BarShowsDotsAndTheGhostChip)
{
    juce::ScopedJuceInitialiser_GUI gui;
    GroupBar bar;
    bar.setSize (800, 18);
    bar.key = "kit";
    bar.laneCount = 12;
    bar.laneColours = std::vector<juce::Colour> (12, juce::Colours::red);
    // Counts dots along the bar's middle row by their left edges: a red pixel adds one only if the
    // pixel before it is not red, so a dot's width doesn't matter. The scan stops at 160, short of
    // the mute button.
    auto redDots = [&] {
        const auto img = bar.createComponentSnapshot (bar.getLocalBounds());
        int n = 0;
        for (int x = 40; x < 160; ++x)
        {
            const auto c = img.getPixelAt (x, 9);
            const auto prev = img.getPixelAt (x - 1, 9);
            n += (c.getAlpha() > 200 && c.getGreen() < 80) && ! (prev.getAlpha() > 200 && prev.getGreen() < 80);
        }
        return n;
    };
    EXPECT_EQ (redDots(), 10); // at most ten dots
    // Counts pixels that are clearly more green than red, so the red lane dots add nothing. The
    // bar is drawn afresh on each call, which lets the same lambda see the change of takeChanges.
    auto greenPixels = [&] {
        const auto img = bar.createComponentSnapshot (bar.getLocalBounds());
        int n = 0;
        for (int x = 40; x < 165; ++x)
            {
            const auto c = img.getPixelAt (x, 9);
            n += c.getAlpha() > 60 && c.getGreen() > c.getRed() + 30;
        }
        return n;
    };
    EXPECT_EQ (greenPixels(), 0);
    bar.takeChanges = true;
    EXPECT_GT (greenPixels(), 20);
}
