// Engine updates: rebuild, delta and their fallback, what each does around
// the Edit (hooks, mute and solo sets, timing lines), VESKDAW_NO_DELTA.
#include "DeltaTestUtil.h"

#include <engine/bridge/EngineUpdater.h>

#include <song/SongFile.h>
#include <song/SongJson.h>

#include <cstdlib>

using namespace deltatest;

namespace
{
// Sets an environment variable for the length of a scope and puts the former state back at its
// end, so that one test cannot influence the next.
struct EnvVar
{
    EnvVar (const char* n, const char* value) : name (n)
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. The
        // comma puts both assignments under the if.
        if (auto* old = std::getenv (n))
            previous = old, had = true;
        setenv (n, value, 1);
    }
    ~EnvVar()
    {
        if (had)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name;
    std::string previous;
    // Tells a variable that was set but empty from one that was not set, which previous alone
    // cannot.
    bool had = false;
};

// The reverse of EnvVar: removes a variable for a scope. If there was none before, the destructor
// has no value to restore and leaves the environment alone.
struct Unset
{
    explicit Unset (const char* n) : name (n)
    {
        if (auto* old = std::getenv (n))
            previous = old, had = true;
        unsetenv (n);
    }
    ~Unset()
    {
        if (had)
            setenv (name, previous.c_str(), 1);
    }
    const char* name;
    std::string previous;
    bool had = false;
};

Song twoTracks()
{
    // A new generator with a fixed seed on each call makes all calls return the same song, which
    // lets tests compare an engine's song with a fresh twoTracks().
    SongGen gen (7);
    Song s;
    s.bpm = 120;
    s.lengthBars = 1;
    s.buses = { { "b", 0.0, {} } };
    for (int i = 0; i < 2; ++i)
    {
        SongTrack t;
        t.name = "t" + juce::String (i);
        t.source = { "faust", i == 0 ? "kick_808" : "hat", {}, {} };
        t.notes = { gen.note (4.0) };
        t.sends = { { "b", -6.0 } };
        s.tracks.push_back (t);
    }
    return s;
}

// An updater on its own engine, with hooks and timing lines recorded. Member order matters: the
// variables are cleared before the engine exists, and calls must exist before up, whose hooks
// refer to it. Destruction runs backwards, so up goes before the engine it refers to.
struct Updater
{
    Unset noDelta { "VESKDAW_NO_DELTA" };
    Unset perf { "VESKDAW_PERF" };
    std::unique_ptr<engine::Engine> eng = makeEngine();
    juce::StringArray calls;
    juce::StringArray perfLines;
    veskdaw::EngineUpdater up { *eng, hooksLoggingTo (calls) };

    Updater()
    {
        up.attachPlayback = false;
        // Captures this, so an Updater must stay where it was made and not be copied or moved.
        up.perfLine = [this] (const juce::String& l) { perfLines.add (l); };
    }

    static veskdaw::EngineUpdateHooks hooksLoggingTo (juce::StringArray& log)
    {
        veskdaw::EngineUpdateHooks h;
        // Makes a hook that appends its own name. The log is held by reference, so entries land in
        // the Updater's list. attachLink is written out separately because it takes an argument.
        auto note = [&log] (const char* what) { return [&log, what] { log.add (what); }; };
        h.detachMeters = note ("detachMeters");
        h.closeFaceWindows = note ("closeFaceWindows");
        h.clearCcMap = note ("clearCcMap");
        h.attachLink = [&log] (engine::Edit&) { log.add ("attachLink"); };
        h.attachMeters = note ("attachMeters");
        h.applyLoop = note ("applyLoop");
        h.applyClick = note ("applyClick");
        h.rebuildCcMap = note ("rebuildCcMap");
        h.refreshFxRack = note ("refreshFxRack");
        return h;
    }
};

// Gives songs a text form so that two can be compared with EXPECT_EQ and a failure shows both.
juce::String songText (const Song& s) { return veskdaw::toJsonText (veskdaw::songToVar (s), true); }
} // namespace

TEST (DeltaUpdater, RebuildRunsTheWindowStepsInOrder)
{
    Updater u;
    EXPECT_FALSE (u.up.applyEngineDelta (twoTracks(), true)) << "no Edit yet";
    u.up.rebuildEngine (twoTracks());
    ASSERT_NE (u.up.getEdit(), nullptr);
    // The log was not cleared after the refused delta above, so this exact text also shows that
    // the refusal ran no hook.
    EXPECT_EQ (u.calls.joinIntoString (","),
               "detachMeters,closeFaceWindows,clearCcMap,attachLink,attachMeters,applyLoop,applyClick,rebuildCcMap,refreshFxRack");
    EXPECT_EQ (songText (u.up.getEngineSong()), songText (twoTracks()));
    EXPECT_EQ (u.up.getKitLayers().size(), 2u);
}

TEST (DeltaUpdater, DeltaClosesPluginWindowsOnlyWhenPluginsMayBeGone)
{
    Updater u;
    const auto a = twoTracks();
    u.up.rebuildEngine (a);
    // Kept to show later that the delta patched this very Edit and did not replace it.
    auto* edit = u.up.getEdit();

    auto b = a;
    b.tracks[0].gainDb = -3.0;
    b.tracks[1].sends[0].gainDb = -12.0;
    u.calls.clear();
    ASSERT_TRUE (u.up.applyEngineDelta (b, true));
    // The gain change accounts for "mix" and the send change for "send"; one delta carries both.
    EXPECT_EQ (u.up.getLastClasses(), "mix+send");
    EXPECT_EQ (u.calls.joinIntoString (","), "rebuildCcMap,refreshFxRack");
    EXPECT_EQ (u.up.getEdit(), edit);
    EXPECT_EQ (songText (u.up.getEngineSong()), songText (b));

    auto c = b;
    // Another source id replaces the track's instrument, so this time closeFaceWindows is expected
    // ahead of the two refresh steps.
    c.tracks[0].source.id = "snare";
    u.calls.clear();
    ASSERT_TRUE (u.up.applyEngineDelta (c, true));
    EXPECT_EQ (u.up.getLastClasses(), "srcswap");
    EXPECT_EQ (u.calls.joinIntoString (","), "closeFaceWindows,rebuildCcMap,refreshFxRack");
}

TEST (DeltaUpdater, DeclinedDeltaChangesNothingAndSwapRebuilds)
{
    Updater u;
    const auto a = twoTracks();
    u.up.rebuildEngine (a);
    auto* edit = u.up.getEdit();
    auto b = a;
    // A tempo change is one the delta declines, which makes it a handy trigger for the fallback.
    b.bpm = 100;
    u.calls.clear();
    EXPECT_FALSE (u.up.applyEngineDelta (b, true));
    EXPECT_TRUE (u.calls.isEmpty());
    EXPECT_EQ (u.up.getEdit(), edit);
    EXPECT_EQ (songText (u.up.getEngineSong()), songText (a));

    // False means the update went through a rebuild, not that it failed: the song and tempo below
    // are the new ones. The old edit pointer must not be used from here on.
    EXPECT_FALSE (u.up.swapEngine (b, true));
    EXPECT_NE (u.up.getEdit(), nullptr);
    EXPECT_EQ (songText (u.up.getEngineSong()), songText (b));
    EXPECT_DOUBLE_EQ (u.up.getEdit()->getTempoSequence().getTempo (0).bpm, 100.0);

    // track count changes only when allowed
    auto c = b;
    c.tracks.pop_back();
    // The same removed track is refused with false and patched with true, so the flag alone
    // decides.
    EXPECT_FALSE (u.up.applyEngineDelta (c, false));
    EXPECT_TRUE (u.up.swapEngine (c, true));
}

TEST (DeltaUpdater, NoDeltaEnvironmentMakesEveryUpdateARebuild)
{
    Updater u;
    const auto a = twoTracks();
    u.up.rebuildEngine (a);
    auto b = a;
    b.tracks[0].gainDb = -3.0;
    // Set after the Updater, whose own member has just cleared the variable. It is also destroyed
    // first, so the Updater then restores the state from before the test.
    EnvVar noDelta ("VESKDAW_NO_DELTA", "");
    EXPECT_FALSE (u.up.applyEngineDelta (b, true));
    EXPECT_FALSE (u.up.swapEngine (b, true));
    EXPECT_EQ (songText (u.up.getEngineSong()), songText (b));
}

TEST (DeltaUpdater, WindowMuteAndSoloSetsDecide)
{
    Updater u;
    auto a = twoTracks();
    // The song mutes track 1 while the window's set names track 0; the checks show that the set
    // wins in both directions.
    a.tracks[1].muted = true;
    u.up.mutedTracks = { 0 };
    u.up.soloTracks = { 2 };   // the bus track
    u.up.rebuildEngine (a);
    // These pointers are used again after the delta, which is possible because a delta keeps the
    // Edit; a rebuild would leave them dangling.
    auto tracks = u.up.getEdit()->getTracks();
    EXPECT_TRUE (tracks[0]->isMuted());
    EXPECT_FALSE (tracks[1]->isMuted());
    EXPECT_TRUE (tracks[2]->isSolo());

    // a delta that patches the song's mute is overruled by the sets as well
    auto b = a;
    b.tracks[0].muted = false;
    b.tracks[1].muted = false;
    b.tracks[0].gainDb = -1;
    ASSERT_TRUE (u.up.applyEngineDelta (b, true));
    EXPECT_TRUE (tracks[0]->isMuted());
    EXPECT_FALSE (tracks[1]->isMuted());
}

TEST (DeltaUpdater, TimingLinesWhenAsked)
{
    Updater u;
    // Must follow the Updater, which clears this variable when it is made.
    EnvVar perf ("VESKDAW_PERF", "1");
    const auto a = twoTracks();
    u.up.rebuildEngine (a);
    auto b = a;
    b.tracks[1].pan = 0.5;
    ASSERT_TRUE (u.up.applyEngineDelta (b, true));
    auto c = b;
    c.bpm = 90;
    EXPECT_FALSE (u.up.applyEngineDelta (c, true));   // a declined delta prints nothing
    ASSERT_EQ (u.perfLines.size(), 2);
    // Each question mark stands for one character: one decimal for a build, two for a delta, as in
    // ms=12.3 and ms=0.45. The false makes letter case count. Both lines say two tracks although
    // the song also has a bus.
    EXPECT_TRUE (u.perfLines[0].matchesWildcard ("PERF buildEdit ms=*.? tracks=2\n", false)) << u.perfLines[0];
    EXPECT_TRUE (u.perfLines[1].matchesWildcard ("PERF delta ms=*.?? class=mix tracks=2\n", false)) << u.perfLines[1];
}

TEST (DeltaUpdater, ForeignEditRefusesDeltasUntilTheNextRebuild)
{
    Updater u;
    const auto a = twoTracks();
    u.up.rebuildEngine (a);
    auto variant = a;
    variant.tracks.pop_back();
    // The adopted Edit comes from a song with one track fewer, so it does not match what the
    // updater built last.
    u.up.adoptForeignEdit (veskdaw::buildEdit (*u.eng, variant));
    auto b = a;
    b.tracks[0].gainDb = -2;
    EXPECT_FALSE (u.up.applyEngineDelta (b, true));
    // Rebuilding lifts the refusal: the same b that was turned down above is now accepted.
    u.up.rebuildEngine (a);
    EXPECT_TRUE (u.up.applyEngineDelta (b, true));
}

TEST (DeltaUpdater, PatchedAndRebuiltUpdatersRenderAlike)
{
    // the same sequence of edits through deltas and through rebuilds
    Updater patched, rebuilt;
    SongGen gen (99);
    Song s = gen.song();
    patched.up.rebuildEngine (s);
    int deltas = 0;
    // The edits pile up in s, and swapEngine rebuilds where a delta is declined, so the patched
    // side follows s through all six steps. The other side sees only the final song.
    for (int k = 0; k < 6; ++k)
    {
        gen.mutate (s);
        if (patched.up.swapEngine (s, true))
            ++deltas;
    }
    rebuilt.up.rebuildEngine (s);
    // Without this the test could pass with six rebuilds and no patch compared at all.
    EXPECT_GT (deltas, 0);
    EXPECT_EQ (structureOf (*patched.up.getEdit()), structureOf (*rebuilt.up.getEdit()));
    EXPECT_EQ (firstDifference (render (*patched.up.getEdit(), 2.0), render (*rebuilt.up.getEdit(), 2.0)), "");
}

TEST (DeltaUpdater, ReloadFollowsTheAuditionedTake)
{
    Updater u;
    const auto song = twoTracks();
    u.up.rebuildEngine (song);
    auto take = song;
    take.tracks[1].gainDb = -8.0;
    // With the flag true the take is loaded in place of the song. They differ only in one gain,
    // hence the class "mix" below. The second call passes the same take with false and returns to
    // the song.
    u.up.reloadEngineKeepUi (song, &take, true);
    EXPECT_EQ (songText (u.up.getEngineSong()), songText (take));
    EXPECT_EQ (u.up.getLastClasses(), "mix");
    u.up.reloadEngineKeepUi (song, &take, false);
    EXPECT_EQ (songText (u.up.getEngineSong()), songText (song));
}

TEST (DeltaUpdater, DeltasWhilePlayingKeepTheTransportRunning)
{
    Updater u;
    u.eng->getDeviceManager().initialise (false);   // the null device renders on a thread of its own
    u.up.attachPlayback = true;
    SongGen gen (2024);
    Song s = gen.song();
    u.up.rebuildEngine (s);
    auto* edit = u.up.getEdit();
    edit->getTransport().play();
    ASSERT_TRUE (edit->getTransport().isPlaying());

    int accepted = 0;
    // Forty rounds try all 29 kinds once and then kinds 0 to 10 again, since mutate() wraps the
    // counter.
    for (int k = 0; k < 40; ++k)
    {
        // The edit goes into a copy that replaces s only when accepted. That keeps s equal to the
        // song in the engine; otherwise a declined edit would stay in and be part of every later
        // delta.
        Song next = s;
        gen.mutate (next, k);
        if (u.up.applyEngineDelta (next, true))
        {
            ++accepted;
            s = next;
            EXPECT_EQ (u.up.getEdit(), edit);
            EXPECT_TRUE (edit->getTransport().isPlaying()) << u.up.getLastClasses();
        }
        // Leaves the render thread time to run between patches, at least 200 ms over the whole
        // loop.
        juce::Thread::sleep (5);
    }
    EXPECT_GT (accepted, 10);
    const auto position = edit->getTransport().getPosition();
    // A position past zero shows that the transport really advanced, beyond merely reporting that
    // it plays.
    EXPECT_GT (position, 0.0);
    // Playback is stopped and the devices closed before u is destroyed, so the render thread is
    // done with the Edit by then.
    edit->getTransport().stop();
    u.eng->getDeviceManager().closeDevices();
}
