// Jam mode's controls as a group: the pure placement of the boxes, JAM, MIC,
// the level and "-> Song" in their region, and the component that places its
// own controls there (what they do: JamDockTests).

#include "jam/JamControls.h"

#include <gtest/gtest.h>

using veskdaw::JamControls;
using veskdaw::JamControlsLayout;
using Rect = juce::Rectangle<int>;

namespace
{
std::vector<std::pair<const char*, Rect>> shown (const JamControlsLayout::Result& r)
{
    std::vector<std::pair<const char*, Rect>> out { { "genre", r.genre }, { "vibe", r.vibe }, { "jam", r.jam },
                                                    { "mic", r.mic }, { "level", r.level } };
    if (! r.toSong.isEmpty())
        out.push_back ({ "toSong", r.toSong });
    return out;
}
} // namespace

TEST (JamControlsLayout, TheRowsAtTheGroupsSize)
{
    const auto r = JamControlsLayout::place (JamControlsLayout::width, JamControlsLayout::height, false);
    EXPECT_EQ (r.genre, Rect (2, 0, 106, 18));
    EXPECT_EQ (r.vibe, Rect (112, 0, 86, 18));
    EXPECT_EQ (r.jam, Rect (2, 20, 196, 30));
    EXPECT_EQ (r.mic, Rect (2, 52, 48, 16));
    EXPECT_TRUE (r.toSong.isEmpty());
    EXPECT_EQ (r.level, Rect (54, 53, 144, 14)) << "the level takes the rest of MIC's row";

    const auto kept = JamControlsLayout::place (JamControlsLayout::width, JamControlsLayout::height, true);
    EXPECT_EQ (kept.toSong, Rect (134, 52, 64, 16));
    EXPECT_EQ (kept.level, Rect (54, 53, 74, 14)) << "\"-> Song\" takes the row's right end from the level";
    EXPECT_EQ (kept.jam, r.jam);
}

// At the group's own size, wider, and squeezed down to nothing: every control
// inside the group, none over another, no negative size; a group too short
// for all its rows gives up the bottom ones first.
TEST (JamControlsLayout, ControlsStayInsideAndApartAtEverySize)
{
    const struct
    {
        int w, h;
        bool allRows;
    } cases[] = { { 200, 78, true }, { 320, 90, true }, { 130, 78, true }, { 200, 40, false }, { 60, 10, false }, { 0, 0, false } };
    for (const auto& c : cases)
        for (const bool toSong : { false, true })
        {
            const auto r = JamControlsLayout::place (c.w, c.h, toSong);
            const Rect area (0, 0, c.w, c.h);
            const auto controls = shown (r);
            const juce::String where = juce::String (c.w) + "x" + juce::String (c.h) + (toSong ? " kept" : "");
            for (size_t i = 0; i < controls.size(); ++i)
            {
                const auto& [name, rect] = controls[i];
                EXPECT_GE (rect.getWidth(), 0) << where << ": " << name;
                EXPECT_GE (rect.getHeight(), 0) << where << ": " << name;
                EXPECT_TRUE (area.contains (rect) || rect.isEmpty()) << where << ": " << name << " " << rect.toString();
                for (size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE (rect.intersects (controls[j].second)) << where << ": " << name << " over " << controls[j].first;
            }
            EXPECT_EQ (! r.mic.isEmpty() && ! r.level.isEmpty(), c.allRows) << where;
            if (c.allRows)
            {
                EXPECT_EQ (r.toSong.isEmpty(), ! toSong) << where;
            }
        }
}

// The component places its own controls in its bounds, shows them as told
// and makes room for "-> Song" when a take is kept.
TEST (JamControls, PlacesAndShowsItsOwnControls)
{
    juce::ScopedJuceInitialiser_GUI gui;
    JamControls group;
    group.setBounds (40, 300, JamControlsLayout::width, JamControlsLayout::height);
    EXPECT_FALSE (group.isVisible()) << "hidden until the live view shows it";

    group.show (true, false);
    EXPECT_TRUE (group.isVisible());
    EXPECT_TRUE (group.jamBtn.isVisible());
    EXPECT_FALSE (group.toSongBtn.isVisible());
    const auto expected = JamControlsLayout::place (group.getWidth(), group.getHeight(), false);
    EXPECT_EQ (group.jamBtn.getBounds(), expected.jam) << "in the group's own coordinates";
    EXPECT_EQ (group.gain.getBounds(), expected.level);
    const int wideLevel = group.gain.getWidth();

    group.show (true, true);
    EXPECT_TRUE (group.toSongBtn.isVisible());
    EXPECT_TRUE (group.getLocalBounds().contains (group.toSongBtn.getBounds()));
    EXPECT_FALSE (group.toSongBtn.getBounds().intersects (group.gain.getBounds()));
    EXPECT_LT (group.gain.getWidth(), wideLevel);

    group.show (false, true);
    EXPECT_FALSE (group.isVisible());
    for (auto* c : std::initializer_list<juce::Component*> { &group.genreBox, &group.vibeBox, &group.jamBtn, &group.micBtn,
                                                              &group.toSongBtn, &group.gain })
        EXPECT_FALSE (c->isVisible());
}
