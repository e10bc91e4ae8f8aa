// The drop checks of the keyboard self-test: the drop protocol runs on the
// song as it is (never cut down to one track), and its checks fail when a
// drop does not land.

#include "diagnostics/KeyboardSelfTest.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// Drops land as the window's do: on the first lane the track's source
// swaps to the dropped sound, on the canvas a track with it is appended.
struct DropHost : KeyboardCheckHost
{
    Song song;
    int rebuilds = 0;
    bool canvasMints = true;

    // Scratch and restore do nothing, so after the checks the tests still see the song just as the
    // drops left it.
    void keysUseScratch() override {}
    void keysRestore() override {}
    Song& testSong() override { return song; }
    bool keysArrange (const juce::KeyPress&) override { return false; }
    bool keysPrompt (const juce::KeyPress&) override { return false; }
    void keysUndoPoint() override {}
    void keysClearUndo() override {}
    void keysClearSelection() override {}
    int keysSelectedTracks() const override { return 0; }
    int keysSelectedNotes (int) const override { return 0; }
    void keysHoldAutosave() override {}
    void testRebuildLanes() override { ++rebuilds; }

    // The sound's id is what follows the first line end of the description; without a line end it
    // is empty. A description of two lines ending in bass_warm gives bass_warm.
    static juce::String sound (const juce::String& description)
    {
        return description.fromFirstOccurrenceOf ("\n", false, false);
    }
    // The point is ignored: each drop goes to the first track, and with no track it is refused, so
    // the checks need a lane before they drop.
    bool keysDropOnLane (const juce::String& description, juce::Point<int>) override
    {
        if (song.tracks.empty())
            return false;
        song.tracks[0].source.kind = "faust";
        song.tracks[0].source.id = sound (description);
        return true;
    }
    void keysDropOnCanvas (const juce::String& description, juce::Point<int>) override
    {
        // Returning without adding a track is the failure the last test looks for.
        if (! canvasMints)
            return;
        SongTrack t;
        t.name = "minted";
        t.source.kind = "faust";
        t.source.id = sound (description);
        song.tracks.push_back (t);
    }
};

struct Run
{
    juce::StringArray lines;
    int failed = 0;
};

Run runChecks (DropHost& host)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Run run;
    // The log writes into run.lines by reference and lives only in this function, so its failure
    // count is copied into run before returning.
    CheckLog log ("keys", [&run] (const juce::String& line) { run.lines.add (line); });
    checkDrops (log, host);
    run.failed = log.failed();
    return run;
}
} // namespace

TEST (LiveSelfChecks, TheSongKeepsItsTracksAndGainsTheMintedOne)
{
    DropHost host;
    for (const char* name : { "drums", "bass", "keys" })
    {
        SongTrack t;
        t.name = name;
        host.song.tracks.push_back (t);
    }
    const auto run = runChecks (host);
    EXPECT_EQ (run.failed, 0) << run.lines.joinIntoString ("\n");
    // Three tracks and the minted one: the lane drop changes track 0 in place and the canvas drop
    // appends at index 3.
    ASSERT_EQ (host.song.tracks.size(), 4u);
    EXPECT_EQ (host.song.tracks[0].source.id, "bass_warm");
    EXPECT_EQ (host.song.tracks[1].name, "bass");
    EXPECT_EQ (host.song.tracks[2].name, "keys");
    EXPECT_EQ (host.song.tracks[3].source.id, "brass_stab");
    EXPECT_GE (host.rebuilds, 1);
    EXPECT_TRUE (run.lines.contains ("[keys] PASS drop a sound ON a lane = the track's source swaps (drop protocol)"));
}

TEST (LiveSelfChecks, AnEmptySongGetsTheOneLaneTheDropNeeds)
{
    DropHost host;
    const auto run = runChecks (host);
    EXPECT_EQ (run.failed, 0) << run.lines.joinIntoString ("\n");
    // One track the checks add for the lane drop, and one the canvas drop appends.
    ASSERT_EQ (host.song.tracks.size(), 2u);
    EXPECT_EQ (host.song.tracks[0].source.id, "bass_warm");
}

TEST (LiveSelfChecks, ACanvasDropThatMintsNothingFails)
{
    DropHost host;
    // One bare track gives the lane drop its target, so only the canvas check fails and the count
    // below is exactly 1.
    host.song.tracks.emplace_back();
    host.canvasMints = false;
    const auto run = runChecks (host);
    EXPECT_EQ (run.failed, 1);
    EXPECT_TRUE (run.lines.contains ("[keys] FAIL drop on the empty canvas = a NEW track minted (drop protocol)"))
        << run.lines.joinIntoString ("\n");
    EXPECT_EQ (host.song.tracks.size(), 1u);
}
