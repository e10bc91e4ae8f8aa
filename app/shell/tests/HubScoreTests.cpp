// The score view in the window: its preferences and toolbar clamps, each
// page gesture one undo step of the song, and the playhead and seek through
// the shown song's time map (the take's while it is auditioned, in 6/8).

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <engine/bridge/SongTime.h>
#include <engine/model/Edit.h>
#include <song/SongJson.h>

#include <gtest/gtest.h>

namespace
{
juce::File prefs (const HubEnvironment& env) { return env.home.getChildFile (".config/veskdaw/score_prefs.json"); }

const veskdaw::ScorePage::Chip* chip (const veskdaw::ScorePage& p, int id)
{
    for (const auto& c : p.chips)
        if (c.id == id)
            return &c;
    return nullptr;
}
} // namespace

TEST (HubScore, PreferencesAndToolbarZoomHoldTheirBounds)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    prefs (env).create();
    prefs (env).replaceWithText ("{\"scale\": 50, \"paper\": false}");
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& page = hub.getScorePage();
    EXPECT_FLOAT_EQ (page.scale, 10.0f); // held at the top
    EXPECT_FALSE (page.paper);

    hub.setView (3);
    ASSERT_TRUE (page.isVisible());
    (void) page.createComponentSnapshot (page.getLocalBounds()); // the toolbar lays out its chips
    const auto* plus = chip (page, 403);
    const auto* minus = chip (page, 402);
    juce::StringArray seen;
    for (const auto& c : page.chips)
        seen.add (c.label + "@" + juce::String (c.r.getRight()));
    ASSERT_TRUE (plus != nullptr && minus != nullptr) << seen.joinIntoString (" ") << " page " << page.getWidth();
    const auto plusAt = plus->r.getCentre(), minusAt = minus->r.getCentre();
    const auto written = prefs (env).loadFileAsString();
    page.press (plusAt, false, false, false);
    EXPECT_FLOAT_EQ (page.scale, 10.0f);
    EXPECT_EQ (prefs (env).loadFileAsString(), written) << "a zoom that changes nothing rewrites nothing";
    page.press (minusAt, false, false, false);
    EXPECT_NEAR (page.scale, 8.9f, 1e-4);
    juce::var v;
    ASSERT_TRUE (veskdaw::parseJsonText (prefs (env).loadFileAsString(), v));
    EXPECT_NEAR ((double) v.getProperty ("scale", 0), 8.9, 1e-4);
    hub.setView (0);
}

TEST (HubScore, EachPageGestureIsOneUndoStepOfTheSong)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    hub.setView (3);
    auto& page = hub.getScorePage();
    page.rebuildIfNeeded();
    const auto& song = hub.getStore().song;

    // a pitched note's head: drag it two staff steps up
    const score::Hit* h = nullptr;
    for (const auto& hit : page.geo().hits)
        if (! page.trackIsDrum (hit.src.track) && hit.box.w > 0 && hit.box.y - (float) page.scrollY > 60.0f)
        {
            h = &hit;
            break;
        }
    ASSERT_NE (h, nullptr);
    const auto src = h->src;
    const auto before = song.tracks[(size_t) src.track].notes[(size_t) src.note];
    const auto at = juce::Point<float> (h->box.x + h->box.w * 0.3f, h->box.y + h->box.h * 0.5f - (float) page.scrollY);
    const auto depth = hub.getStore().history.undoStack.size();
    page.press (at, false, false, false);
    page.drag (at.translated (0, -page.scale * 0.5f), false);
    page.drag (at.translated (0, -page.scale), false);
    page.release (at.translated (0, -page.scale));
    EXPECT_NE (song.tracks[(size_t) src.track].notes[(size_t) src.note].pitch, before.pitch);
    EXPECT_EQ (hub.getStore().history.undoStack.size(), depth + 1);

    // a keyboard gesture: one more step; undo takes back one gesture at a time
    page.selectedKeys.clear();
    page.selectedKeys[page.key (src)] = src;
    ASSERT_TRUE (page.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (hub.getStore().history.undoStack.size(), depth + 2);
    hub.undo();
    hub.undo();
    EXPECT_EQ (song.tracks[(size_t) src.track].notes[(size_t) src.note].pitch, before.pitch);
    EXPECT_DOUBLE_EQ (song.tracks[(size_t) src.track].notes[(size_t) src.note].start, before.start);
    hub.setView (0);
}

TEST (HubScore, PlayheadAndSeekFollowTheShownSongsMeter)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto* edit = hub.getEdit();
    ASSERT_NE (edit, nullptr);
    auto& page = hub.getScorePage();
    ASSERT_TRUE (page.seekTo && page.getPlayhead);

    // the live song: a seek and the playhead agree, beat for beat
    page.seekTo (6.0);
    EXPECT_NEAR (page.getPlayhead(), 6.0, 1e-6);

    // a take in 6/8 auditioned: the engine plays the take, and the page seeks by its meter
    auto take = hub.getStore().song;
    take.meterMap = { { 0.0, 6, 8 } };
    const auto name = "_prop_" + hub.getStore().songName;
    env.root.getChildFile ("songs").getChildFile (name + ".json").replaceWithText (veskdaw::songToJsonText (take));
    ASSERT_TRUE (hub.getReview().onProposal (name));
    hub.getReview().toggleAudition();
    ASSERT_TRUE (hub.getReview().take().auditionTake);
    edit = hub.getEdit();
    ASSERT_NE (edit, nullptr);
    const double bar3 = take.barStartBeat (2); // two 6/8 bars: three quarters each
    EXPECT_DOUBLE_EQ (bar3, 6.0);
    page.seekTo (bar3);
    const double at = edit->getTransport().getPosition();
    EXPECT_NEAR (veskdaw::quarterAtTime (take, edit, at), bar3, 1e-6);
    EXPECT_NEAR (page.getPlayhead(), bar3, 1e-6);
    EXPECT_NEAR (at, veskdaw::timeAtQuarter (take, edit, bar3), 1e-9);
    hub.getReview().toggleAudition();
}
