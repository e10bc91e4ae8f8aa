#pragma once
// The song session an arrangement view reads in tests: its song (the test
// writes it in place), a take review whose take the test streams in, ends or
// proposes (the review's requests and window recorded, unused here) and, when
// asked for, an offline Edit of the song for a playhead; and a window that
// records what the view asks of it.

#include "arrange/ArrangementView.h"

#include <producer/tests/TakeFakes.h>
#include <session/SongSession.h>
#include <song/AtomicFile.h>
#include <song/SongJson.h>
#include <session/tests/SessionLines.h>
#include <song/tests/StoreTestUtil.h>

#include <engine/model/Engine.h>

#include <gtest/gtest.h>

namespace arrangetest
{
struct ViewSession
{
    veskdaw::testing::TempFolder songs;
    veskdaw::testing::RecordedTake takeSide;
    std::unique_ptr<engine::Engine> eng; // goes after the session and its Edit
    veskdaw::testing::RecordedLines said;
    juce::StringArray& statuses { said.statuses };
    veskdaw::SongSession session { said };
    veskdaw::Song& live { session.store.song };

    ViewSession()
    {
        session.makeReview (songs.dir, takeSide, takeSide);
        session.store.songName = "demo";
    }

    // A streamed ghost of `take`, its difference against the live song as it is now.
    void stream (const veskdaw::Song& take) { session.review->onGhost (take); }
    void endStreaming() { session.review->endStreaming(); }
    // An Edit of the song as it is now, not playing.
    void attachEngine()
    {
        eng = std::make_unique<engine::Engine> ("arrange-view-test");
        session.attachEngine (*eng, {});
        session.updater->attachPlayback = false;
        session.rebuildEngine (session.store.song);
    }
    // `take` offered for KEEP or PASS.
    void propose (const veskdaw::Song& take)
    {
        ASSERT_TRUE (veskdaw::writeTextAtomically (songs.dir.getChildFile ("_prop_demo.json"), veskdaw::songToJsonText (take)));
        ASSERT_TRUE (session.review->onProposal ("_prop_demo"));
    }
};

// The window's side, recorded: the mixer's flags of a lane are `flags`.
struct RecordedWindow : ArrangementView::Window
{
    std::function<void (TrackLane&, const LaneSpec&)> wire;
    juce::StringArray calls;
    int flags = 0, layouts = 0;

    void wireLane (TrackLane& lane, const LaneSpec& spec) override
    {
        if (wire)
            wire (lane, spec);
    }
    void layOut() override { ++layouts; }
    void viewMoved (double, double) override {}
    bool lanesInFront() override { return true; }
    void groupFlag (int first, int count, bool on, bool solo) override
    {
        calls.add ("group " + juce::String (first) + "+" + juce::String (count) + (solo ? " solo " : " mute ") + (on ? "on" : "off"));
    }
    void mixFlag (int track, int bus, bool on, bool solo) override
    {
        calls.add ("flag " + juce::String (track) + "/" + juce::String (bus) + (solo ? " solo " : " mute ") + (on ? "on" : "off"));
    }
    int mixFlags (int, int) override { return flags; }
    void mixGain (int track, int bus, double db) override
    {
        calls.add ("gain " + juce::String (track) + "/" + juce::String (bus) + " " + juce::String (db, 1));
    }
    void mixPan (int track, double pan) override { calls.add ("pan " + juce::String (track) + " " + juce::String (pan, 2)); }
    ArrangementView::KeptView loadView (const juce::String&) override { return {}; }
    void keepView (const juce::String&, const ArrangementView::KeptView&) override {}
    void later (int, std::function<void()>) override {}
    void panesLaid (const std::vector<juce::Rectangle<int>>&) override {}
};
} // namespace arrangetest
