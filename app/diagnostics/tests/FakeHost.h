/*
 * Gives the tests a window they can steer and read back without the real application. Calls that
 * stage something set flags on the root or the host; the next paint turns the root's flags into
 * fixed pixels, and the probes build their answers from the host's state. Most calls also append a
 * short text to a list, so a test can compare the order of events as one string. Recorder wraps a
 * host in a SnapshotContext and collects its output, while GuiTest supplies JUCE, the message
 * thread and a temporary folder.
 */
#pragma once
// A small stand-in for the main component: a root that paints a background
// per view, a marker square, and the overlays the modes stage, so captures
// can be probed pixel by pixel.

#include "diagnostics/SnapshotContext.h"

#include <gtest/gtest.h>

#include <map>

namespace veskdaw::testing
{

// All colours are opaque and differ from each other, so one exact pixel comparison tells which
// element was painted there.
inline const juce::Colour arrangeBg { 0xff102030 };
inline const juce::Colour mixBg { 0xff204010 };
inline const juce::Colour marker { 0xffff0000 };
inline const juce::Colour errorCard { 0xffffa000 };
inline const juce::Colour focusRing { 0xff00c0ff };
inline const juce::Colour helpCard { 0xffe0e0e0 };

struct FakeRoot : juce::Component
{
    juce::String view = "arrange";
    bool errors = false, ring = false, flat = false, help = false;
    int layouts = 0;

    void resized() override { ++layouts; }
    void paint (juce::Graphics& g) override
    {
        // Every view but "mix" shares one background, so pixels alone cannot tell "live" from
        // "arrange"; use viewsAsked for that.
        g.fillAll (view == "mix" ? mixBg : arrangeBg);
        // Leaving before the marker and the overlays keeps the whole picture one colour, whatever
        // other flags are set.
        if (flat)
            return;
        g.setColour (marker);
        g.fillRect (10, 10, 20, 20);
        if (errors)
        {
            g.setColour (errorCard);
            // Anchored to the bottom right corner, so the card moves with the root's size: at
            // 320x200 it starts at (260, 160).
            g.fillRect (getWidth() - 60, getHeight() - 40, 50, 30);
        }
        if (help)
        {
            g.setColour (helpCard);
            g.fillRect (100, 60, 80, 50);
        }
        if (ring)
        {
            g.setColour (focusRing);
            // Just a 2 px outline is drawn. A probe has to hit the edge, such as (40, 45); the
            // middle at (55, 50) still shows the background.
            g.drawRect (40, 40, 30, 20, 2);
        }
    }
};

// One object plays both interfaces, so a test can see everything a run did to the window in one
// place.
struct FakeHost : SnapshotHost, CaptureRunHost
{
    FakeRoot root;
    juce::StringArray viewsAsked;

    // Setting the bounds calls resized(), so layouts is already 1 before a test begins, except for
    // a 0x0 root, whose bounds do not change.
    FakeHost (int w = 320, int h = 200) { root.setBounds (0, 0, w, h); }
    juce::Component& snapshotRoot() override { return root; }
    CaptureRunHost& captureRun() override { return *this; }
    void snapSetView (const juce::String& v) override
    {
        viewsAsked.add (v);
        root.view = v;
    }
    // staged content shows in the list as "+view", before its view
    void snapStageContent (const juce::String& v) override { viewsAsked.add ("+" + v); }
    // Nothing here clears the errors or ring flag again, so use a fresh host for each overlay.
    void snapPushErrors() override { root.errors = true; }
    void snapFocusRing() override { root.ring = true; }
    void keyboardSelfTest (const juce::File& folder) override { keyTestFolders.add (folder.getFullPathName()); }
    void handsSelfTest (const juce::File& folder) override { handsTestFolders.add (folder.getFullPathName()); }
    void rigPlayBench (bool play, const juce::String& state) override
    {
        // benchCalls keeps the state of a play call, while rigCalls gets the bare word so that it
        // lines up with the other rig calls.
        benchCalls.add (play ? "play:" + state : "stop");
        rigCalls.add (play ? "play" : "stop");
    }
    void rigChronicle (const juce::String& name) override { rigCalls.add ("chronicle:" + name); }
    void rigBlindStage (int stage) override { rigCalls.add ("blind:" + juce::String (stage)); }
    void ghostE2EStage (int stage) override
    {
        // Written to both lists, so a test can check its order against rig calls and against
        // staging steps.
        rigCalls.add ("ghost:" + juce::String (stage));
        steps.add ("ghost:" + juce::String (stage));
    }

    // The tempo-link rigs' road: no engine, a song at 120 bpm, Play and Link pressed.
    double snapSongBpm() const override { return 120.0; }
    bool snapPlaying() const override { return playing; }
    void snapTogglePlay() override
    {
        // Toggled before logging, so the list names the state reached: the first call on a fresh
        // host records "play", the second "stop".
        playing = ! playing;
        rigCalls.add (playing ? "play" : "stop");
    }
    void snapLinkOn() override { rigCalls.add ("link on"); }
    bool playing = false;
    void rigRecAudioArm() override { rigCalls.add ("rec arm"); }
    void rigRecAudioStop() override { rigCalls.add ("rec stop"); }
    void rigPunchPlay() override { rigCalls.add ("punch"); }

    // The default run's staging steps and probes: each call is written to
    // steps; the probes answer with the state the calls left.
    // A zoom past beat 100 is clamped back; 0 px a beat fits the song.
    ShownZoom snapZoom (double start, double ppb) override
    {
        // The log keeps the zoom asked for and the return value gives the one shown: (140, 8) is
        // logged as "zoom:140.00,8.00" and answers 100 and 8.
        steps.add ("zoom:" + num (start) + "," + num (ppb));
        return ppb > 0.0 ? ShownZoom { juce::jmin (start, 100.0), ppb } : ShownZoom { 0.0, 10.0 };
    }
    void snapShowHelp (bool shown) override
    {
        root.help = shown;
        steps.add (shown ? "help:on" : "help:off");
    }
    bool snapTrackColour (int track, const juce::String& colour) override
    {
        steps.add ("colour:" + juce::String (track) + "," + colour);
        // With the default 3 tracks, 0 to 2 are accepted. A refused call is still logged.
        return track >= 0 && track < tracks;
    }
    void snapRowDensity (float d) override
    {
        density = d;
        steps.add ("density:" + num (d));
    }
    void snapScrollLanes (double fraction) override { steps.add ("scroll:" + num (fraction)); }
    juce::String snapOverflowCensus() override
    {
        return "lanes=8 vis=4 off=4 banded=1 bleed=" + juce::String (bleed) + " barbleed=0 hist=" + juce::String ((int) historyOpen)
               + " scale=" + juce::String (density, 2);
    }
    juce::String snapF4History() override
    {
        steps.add ("history:" + root.view);
        // With historyOpens false the panel stays shut despite the request, and both this answer
        // and the overflow census then report 0.
        historyOpen = historyOpens;
        return "agentMode=1 vis=" + juce::String ((int) historyOpen) + " z_ok=1 clearRoom=1 bounds=10 20 300 400";
    }
    juce::String snapLaneCensus() override { return "lanes=" + juce::String (tracks) + " auditioning=" + juce::String ((int) auditioning); }
    void snapAuditionOn() override
    {
        auditioning = true;
        steps.add ("audition");
    }
    juce::String snapDeckLayout() override { return "deck ears=" + ears; }
    void snapDeckEars (double peak, int clips, double lufs) override
    {
        // The step list gets just "ears"; the values come back through snapDeckLayout, so (0.5, 2,
        // -14) reads "0.50/2/-14.00".
        ears = num (peak) + "/" + juce::String (clips) + "/" + num (lufs);
        steps.add ("ears");
    }
    juce::String snapManyDump() const override
    {
        // Lanes disappear when the fold was asked for and foldHides is on: 13 of 16 hidden leaves
        // 3. Turning foldHides off imitates a fold that has no effect.
        return folded && foldHides ? "groups=1 kit:13(folded) lanes=16 vis=3 hidden=13" : "groups=1 kit:13 lanes=16 vis=16 hidden=0";
    }
    void snapFoldAllGroups (bool f) override
    {
        folded = f;
        steps.add (f ? "fold" : "unfold");
    }
    bool snapEditAutomation (int track, int lane, int point, double beat, double value) override
    {
        steps.add ("auto:" + juce::String (track) + "," + juce::String (lane) + "," + juce::String (point) + ","
                   + num (beat) + "," + num (value));
        // The track alone is range checked; lane, point, beat and value are accepted as given and
        // can be checked in steps.
        return track >= 0 && track < tracks;
    }
    int snapAlive() override
    {
        steps.add ("alive");
        return tracks;
    }
    void snapPromptText (const juce::String& text) override { steps.add ("prompt:" + text); }
    int snapMarquee (juce::Rectangle<int> r) override
    {
        steps.add ("marquee:" + r.toString());
        // A rectangle narrower than 4 px counts as a click and picks nothing; its height plays no
        // part. Each call replaces the selection that snapNoteToggle reads.
        picked = r.getWidth() >= 4 ? 3 : 0;
        return picked;
    }
    NoteToggle snapNoteToggle() override
    {
        NoteToggle t;
        t.before = picked;
        // With 3 picked the result is { true, 3, 2, 3, 0, 0 }, or 2 in fourth place when
        // toggleSticks is set. With none picked the defaults stay, and picked itself is not
        // changed either way.
        if (picked > 0)
            t = { true, picked, picked - 1, toggleSticks ? picked - 1 : picked, 0, 0 };
        return t;
    }
    bool snapReorder (int from, int to) override
    {
        steps.add ("reorder:" + juce::String (from) + "," + juce::String (to));
        // A move onto the same place is refused just like one out of range.
        return from != to && from >= 0 && to >= 0 && from < tracks && to < tracks;
    }
    int snapRailFilter (const juce::String& text) override
    {
        steps.add ("rail:" + text);
        return railRows;
    }
    // The status line as the window's: the job's line, cut when it is long.
    StatusShown snapImportDock (const juce::String& file, const juce::String& stage, float progress, int seconds) override
    {
        steps.add ("import");
        if (! statusShows)
            return {};
        // For example "split", 12 s, 0.25 and "a.wav" give "split  12s  25%  a.wav", 22
        // characters, which fits the default width of 80.
        const auto text = stage + "  " + juce::String (seconds) + "s  " + juce::String (juce::roundToInt (progress * 100.0f)) + "%  " + file;
        return { text, text.length() <= statusWidth };
    }
    int snapLab() override
    {
        steps.add ("lab");
        return labCards;
    }
    bool snapPreviewHistory (const juce::String& version) override
    {
        steps.add ("timemachine:" + version);
        return version.isNotEmpty();
    }
    juce::String snapSongPickReopen() override { return songPickLine; }
    void snapOpenSongPicker (const std::optional<juce::String>& filter) override
    {
        // An absent filter logs "(none)", so it can be told from an empty one, which logs nothing
        // after the colon.
        steps.add ("songpick:" + filter.value_or ("(none)"));
    }
    // The views' panel regions: the whole root unless a view is given one.
    juce::Rectangle<int> snapViewRegion (const juce::String& view) override
    {
        // An entry holding an empty rectangle is still found and returned as empty, which is how a
        // test stages a view with no panel. Just a view without an entry falls back to the whole
        // root.
        const auto it = regions.find (view);
        return it != regions.end() ? it->second : root.getLocalBounds();
    }
    std::map<juce::String, juce::Rectangle<int>> regions;

    // Two fixed decimals keep the logged texts predictable: 0.5 is written "0.50".
    static juce::String num (double v) { return juce::String (v, 2); }

    juce::StringArray keyTestFolders, handsTestFolders, benchCalls, rigCalls, steps;
    int tracks = 3, picked = 0;
    // What the probes answer, for steps that do nothing.
    int railRows = 2, labCards = 4, statusWidth = 80;
    bool statusShows = true, toggleSticks = false, historyOpens = true, historyOpen = false, foldHides = true;
    int bleed = 0;
    juce::String songPickLine = "SONGPICK first=1 latch1=0 second=1 latch2=0";
    float density = 1.0f;
    bool auditioning = false, folded = false;
    juce::String ears = "-";
};

// A context on a fake host that records its lines and quit requests.
struct Recorder
{
    juce::StringArray out, err;
    int quits = 0;

    // The callbacks hold raw pointers to this Recorder and to the host, so both must outlive the
    // context and any delayed quit. A null host stands for a main component that is gone.
    SnapshotContext context (SnapshotHost* host, const juce::File& folder)
    {
        SnapshotContext ctx;
        ctx.host = [host] { return host; };
        ctx.folder = folder;
        ctx.print = [this] (const juce::String& l) { out.add (l); };
        ctx.warn = [this] (const juce::String& l) { err.add (l); };
        ctx.quit = [this] { ++quits; };
        return ctx;
    }
};

// Runs the message loop until done() or the time is up; returns done().
template <typename Pred>
bool runLoopUntil (Pred done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // A condition that already holds returns without dispatching anything. Otherwise messages run
    // in 10 ms slices, with the condition tested between them.
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked once more, so a condition met in the last slice still counts. The predicate therefore
    // has to bear repeated calls.
    return done();
}

// Every test here works on the message thread of an initialised GUI.
class GuiTest : public ::testing::Test
{
protected:
    // Declared first so that JUCE is initialised before the other members and shut down after
    // them.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile tempDir { "snaptest" };
    juce::File folder;

    void SetUp() override
    {
        folder = tempDir.getFile();
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without its folder.
        ASSERT_TRUE (folder.createDirectory());
    }
    // Runs before the members are destroyed; the pictures and verdicts inside mean the folder has
    // to be deleted recursively.
    void TearDown() override { folder.deleteRecursively(); }
};

} // namespace veskdaw::testing
