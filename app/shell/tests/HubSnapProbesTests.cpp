// The snapshot run's staging steps and probe lines on the real hub: the
// overflow census of tall rows (nothing painted outside the lane area), the
// lane group dump while folded, the playing look, and the index checks of
// the colour and automation steps.

#include "HubFixture.h"
#include "shell/MainComponent.h"
#include "diagnostics/DefaultCaptureRun.h"

#include <gtest/gtest.h>

namespace
{
// The field after label (" vis=") in a probe line, as a number.
int field (const juce::String& line, const juce::String& label)
{
    // The label carries its leading space and equals sign so that " bleed=" cannot match inside "
    // barbleed=". getIntValue stops at the first character that is no digit: " vis=" in "lanes=4
    // vis=4 off=0" gives 4. A missing label gives -1, so a renamed field fails a check for 0
    // instead of passing it. A fraction is cut off, which is why the scale is compared as text
    // below.
    const int at = line.indexOf (label);
    return at < 0 ? -1 : line.substring (at + label.length()).getIntValue();
}
} // namespace

TEST (HubSnapProbes, TallRowsOverflowTheLaneAreaButNoLanePaintsOutsideIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    const int lanes = hub.getNumLanes();
    ASSERT_GE (lanes, 4);

    // At the starting density every lane fits. The whole line is compared once, which pins the
    // field names and spacing that field() depends on in the later checks.
    const auto fit = hub.windowChecks().snapOverflowCensus();
    EXPECT_EQ (fit, "lanes=" + juce::String (lanes) + " vis=" + juce::String (lanes)
                        + " off=0 banded=0 bleed=0 barbleed=0 hist=0 scale=1.00");

    hub.windowChecks().snapRowDensity (2.2f);
    const auto top = hub.windowChecks().snapOverflowCensus();
    EXPECT_TRUE (top.endsWith (" scale=2.20")) << top;
    EXPECT_GT (field (top, " off="), 0) << top;
    EXPECT_GT (field (top, " banded="), 0) << "the lane cut by the area's bottom paints a band: " << top;
    EXPECT_EQ (field (top, " bleed="), 0) << top;

    // Scrolled part way down (the scroll reaches the layout on its
    // notification): lanes cut at the top paint only their visible band.
    hub.windowChecks().snapScrollLanes (0.45);
    // The scroll is applied by a message, so the loop has to run before the census; read at once,
    // the line would still describe the unscrolled rows.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto mid = hub.windowChecks().snapOverflowCensus();
    EXPECT_EQ (field (mid, " bleed="), 0) << mid;
    EXPECT_EQ (field (mid, " barbleed="), 0) << mid;
    // Two outcomes count as moved: lane 0 has no width left, or its top edge lies above the
    // viewport's. Lane 0 exists because at least four lanes were asserted above.
    EXPECT_TRUE (hub.getLane (0)->getWidth() == 0 || hub.getLane (0)->getY() < hub.getLayout().arrangement.lanesViewport.getY())
        << "the scroll moved the lanes";

    // Every visible control of every visible lane lies inside the lane area,
    // at the top of the stack and scrolled.
    auto controlsOutside = [&hub] {
        int n = 0;
        // Read afresh on each call, since the lambda runs at three scroll positions. A child's
        // bounds are relative to its lane, so they are shifted by the lane's position first: a
        // control at y 10 in a lane at y 300 is tested at y 310.
        const auto area = hub.getLayout().arrangement.lanesViewport;
        for (int i = 0; i < hub.getNumLanes(); ++i)
            if (auto* lane = hub.getLane (i); lane != nullptr && lane->isVisible() && ! lane->getBounds().isEmpty())
                for (auto* c : lane->getChildren())
                    if (c->isVisible() && ! area.contains (c->getBounds().translated (lane->getX(), lane->getY())))
                        ++n;
        return n;
    };
    // This first count still runs at the 0.45 scroll set above; the top and the bottom of the
    // stack follow, each after its own turn of the message loop.
    EXPECT_EQ (controlsOutside(), 0);
    hub.windowChecks().snapScrollLanes (0.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (controlsOutside(), 0);
    hub.windowChecks().snapScrollLanes (1.0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (controlsOutside(), 0);
    EXPECT_EQ (field (hub.windowChecks().snapOverflowCensus(), " bleed="), 0);
}

TEST (HubSnapProbes, ManyDumpCountsGroupsFoldedAndHiddenLanes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    auto& song = hub.getStore().song;
    EXPECT_EQ (hub.windowChecks().snapManyDump(), "groups=0 lanes=" + juce::String (hub.getNumLanes()) + " vis="
                                       + juce::String (hub.getNumLanes()) + " hidden=0");

    // Thirteen kit lanes and one other: one group of thirteen.
    const auto proto = song.tracks.front();
    // proto is a copy, not a reference, so it outlives the clearing of the list it came from.
    song.tracks.clear();
    song.buses.clear();
    for (auto* name : { "kick", "snare", "hat", "clap", "perc", "tom", "ride", "crash", "rim", "shaker", "conga", "bongo",
                        "cowbell", "bass" })
    {
        // The tracks differ in nothing but their names, so the names alone decide which lanes form
        // the kit group and that "bass" stays out of it.
        auto t = proto;
        t.name = name;
        song.tracks.push_back (t);
    }
    // The tracks were replaced directly in the store, so the lanes must be rebuilt before the dump
    // can count them.
    hub.rebuildLanes();
    EXPECT_EQ (hub.windowChecks().snapManyDump(), "groups=1 kit:13 lanes=14 vis=14 hidden=0");

    hub.windowChecks().snapFoldAllGroups (true);
    // Folding hides lanes but does not remove them: the total stays 14, split into 1 visible and
    // 13 hidden.
    EXPECT_EQ (hub.windowChecks().snapManyDump(), "groups=1 kit:13(folded) lanes=14 vis=1 hidden=13");
    hub.windowChecks().snapFoldAllGroups (false);
    EXPECT_EQ (hub.windowChecks().snapManyDump(), "groups=1 kit:13 lanes=14 vis=14 hidden=0");
}

TEST (HubSnapProbes, ThePlayingLookSetsMetersPlayheadsAndThePlayButton)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    auto& song = hub.getStore().song;
    // With no meter map the expected beats work out at four to a bar.
    song.meterMap.clear();
    // Lane 6 is the highest one read below, so seven lanes are needed.
    ASSERT_GE (hub.getNumLanes(), 7);

    struct Case { double bars; double playhead; };
    // The expected playhead is 0.35 of the song's length in beats, but not less than beat 4. Four
    // bars are 16 beats and give 5.6, forty bars are 160 and give 56; two bars are 8 beats and
    // would give 2.8, so 4.0 is expected.
    for (auto c : { Case { 4.0, 5.6 }, Case { 2.0, 4.0 }, Case { 40.0, 56.0 } })
    {
        song.lengthBars = c.bars;
        hub.windowChecks().snapAlive();
        EXPECT_NEAR (hub.getLane (0)->playheadBeat, c.playhead, 1e-9) << c.bars;
    }
    EXPECT_FLOAT_EQ (hub.getLane (0)->meterLevels.meterDb, -4.0f);
    EXPECT_FLOAT_EQ (hub.getLane (4)->meterLevels.meterDb, -24.0f);
    EXPECT_FLOAT_EQ (hub.getLane (6)->meterLevels.meterDb, -9.0f);
    EXPECT_FLOAT_EQ (hub.getLane (6)->meterLevels.holdDb, -6.5f);

    // Found by its component name, because the button's text reads "Stop" in the playing look.
    IconButton* play = nullptr;
    for (auto* c : hub.getTopBarGroup().getChildren())
        if (auto* b = dynamic_cast<IconButton*> (c); b != nullptr && b->getName() == "Play")
            play = b;
    ASSERT_NE (play, nullptr);
    EXPECT_EQ (play->getButtonText(), "Stop");
    EXPECT_TRUE (play->isLit());
    // Stops the test before an unset callback would be called on the next line.
    ASSERT_TRUE (play->beatPhase);
    EXPECT_FLOAT_EQ (play->beatPhase(), 0.22f);
}

TEST (HubSnapProbes, ColourAndAutomationStepsChangeNothingOutOfRange)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    auto& song = hub.getStore().song;
    const int tracks = (int) song.tracks.size();
    // Looks for the first track whose first automation lane has at least two points, because point
    // 1 of that lane is read and edited below.
    int withAuto = -1;
    for (int i = 0; i < tracks && withAuto < 0; ++i)
        if (! song.tracks[(size_t) i].automation.empty() && song.tracks[(size_t) i].automation[0].points.size() >= 2)
            withAuto = i;
    ASSERT_GE (withAuto, 0) << "the demo song has an automated track";
    // A full copy: song refers to the live store, so without it the comparisons would set the song
    // against itself.
    const auto before = song.tracks;

    EXPECT_FALSE (hub.windowChecks().snapTrackColour (-1, "#ffffff"));
    EXPECT_FALSE (hub.windowChecks().snapTrackColour (tracks, "#ffffff"));
    struct Case { int track, lane, point; };
    // Each case has one bad index and two plausible ones, so each of the three checks is tried on
    // its own, below zero and past the end.
    for (auto c : { Case { -1, 0, 0 }, Case { tracks, 0, 0 }, Case { withAuto, -1, 0 }, Case { withAuto, 9, 0 },
                    Case { withAuto, 0, -1 }, Case { withAuto, 0, 99 } })
        EXPECT_FALSE (hub.windowChecks().snapEditAutomation (c.track, c.lane, c.point, 3.0, 0.5)) << c.track << " " << c.lane << " " << c.point;
    for (int i = 0; i < tracks; ++i)
    {
        EXPECT_EQ (song.tracks[(size_t) i].color, before[(size_t) i].color);
        // An assertion, because the automation of this track is indexed after the loop.
        ASSERT_EQ (song.tracks[(size_t) i].automation.size(), before[(size_t) i].automation.size());
    }
    EXPECT_DOUBLE_EQ (song.tracks[(size_t) withAuto].automation[0].points[1].beat,
                      before[(size_t) withAuto].automation[0].points[1].beat);

    // In range: taken as given, with no check of the colour text.
    EXPECT_TRUE (hub.windowChecks().snapTrackColour (0, "not a colour"));
    EXPECT_EQ (song.tracks[0].color, "not a colour");
    EXPECT_TRUE (hub.windowChecks().snapEditAutomation (withAuto, 0, 1, 24.0, 0.2));
    EXPECT_DOUBLE_EQ (song.tracks[(size_t) withAuto].automation[0].points[1].beat, 24.0);
    EXPECT_DOUBLE_EQ (song.tracks[(size_t) withAuto].automation[0].points[1].v, 0.2);
}

TEST (HubSnapProbes, CensusLinesReadTheWindowNotFixedValues)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);

    // The overflow census's history field follows the history panel.
    EXPECT_EQ (field (hub.windowChecks().snapOverflowCensus(), " hist="), 0);
    hub.setHistoryOpen (true);
    hub.resized();
    EXPECT_EQ (field (hub.windowChecks().snapOverflowCensus(), " hist="), 1) << hub.windowChecks().snapOverflowCensus();
    hub.setHistoryOpen (false);
    hub.resized();
    EXPECT_EQ (field (hub.windowChecks().snapOverflowCensus(), " hist="), 0);

    // The ghost census's agent-mode field follows agent mode.
    EXPECT_TRUE (hub.windowChecks().ghostCensus (1).contains (" agentMode=0 ")) << hub.windowChecks().ghostCensus (1);
    // The spaces around the field make the match cover the whole value, so 1 could not match the
    // start of a longer number.
    hub.setAgentMode (true);
    EXPECT_TRUE (hub.windowChecks().ghostCensus (1).contains (" agentMode=1 ")) << hub.windowChecks().ghostCensus (1);
    hub.setAgentMode (false);
}

TEST (HubSnapProbes, TheGrownPromptRowIsLaidOutBeforeTheCapture)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    // The height is taken as a number before the text changes, so the later layout cannot alter
    // it.
    const int before = hub.getLayout().promptStrip.getHeight();
    hub.windowChecks().snapPromptText (veskdaw::grownPromptText);
    // No message loop in between: the capture that follows must see the row grown.
    hub.resized();
    EXPECT_GT (hub.getLayout().promptStrip.getHeight(), before);
    EXPECT_EQ (hub.getPromptText(), juce::String (veskdaw::grownPromptText));
}

TEST (HubSnapProbes, TheAgentViewPlantsItsTakeAndVeilAndTheNextViewClearsThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    ::unsetenv ("VESKDAW_SNAP_AGENTMODE");
    // Built after the variable is cleared, so a value inherited from the calling shell cannot keep
    // agent mode on in the first half of the test.
    MainComponent hub;
    hub.setSize (1680, 1020);
    ASSERT_GT (hub.getStore().song.tracks.size(), 0u);

    hub.snapSetView ("agent");
    EXPECT_TRUE (hub.isAgentMode());
    EXPECT_TRUE (hub.getReview().take().ghostShown) << "a demonstration take streams in";
    // A copy of the take's tracks, despite the name; only their number is compared after the
    // second agent view.
    const auto takeNotes = hub.getTake().tracks;
    // A second agent view plants nothing new over the streaming take.
    hub.snapSetView ("agent");
    EXPECT_EQ (hub.getTake().tracks.size(), takeNotes.size());

    hub.snapSetView ("morph");
    EXPECT_FALSE (hub.isAgentMode());
    EXPECT_FALSE (hub.getReview().take().ghostShown);
    EXPECT_GT (hub.getLayout().stageVeil.getWidth(), 0) << "the veil stays part way over the arrangement";

    hub.snapSetView ("arrange");
    EXPECT_FALSE (hub.isAgentMode());

    // With VESKDAW_SNAP_AGENTMODE agent mode stays over the other views; the
    // planted take still goes.
    HubEnvironment::set ("VESKDAW_SNAP_AGENTMODE", "1");
    // The variable was set after the hub was built, so it has to be read when the view changes,
    // not once at construction.
    hub.snapSetView ("agent");
    hub.snapSetView ("arrange");
    EXPECT_TRUE (hub.isAgentMode());
    EXPECT_FALSE (hub.getReview().take().ghostShown);
    ::unsetenv ("VESKDAW_SNAP_AGENTMODE");
}

TEST (HubSnapProbes, EveryViewOfTheRunHasItsOwnPanelRegion)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto whole = hub.getLocalBounds();
    // All views run through one hub, so each starts from the state the previous one left, and
    // "morph" has to follow "agent".
    for (auto* view : { "arrange", "agent", "morph", "live", "mix", "score", "roll", "rack", "rackmaster", "tune", "sounds", "bay" })
    {
        hub.snapSetView (view);
        const auto region = hub.windowChecks().snapViewRegion (view);
        // Checked apart from the containment below, which an empty rectangle at the origin would
        // also pass.
        EXPECT_FALSE (region.isEmpty()) << view;
        EXPECT_TRUE (whole.contains (region)) << view << ": " << region.toString();
        // The connector bay is an overlay over the whole window.
        if (juce::String (view) != "bay")
        {
            // The whole window contains itself, so only this check catches a view whose region is
            // simply the window.
            EXPECT_NE (region, whole) << view << ": the panel, not the window";
        }
    }
    hub.snapSetView ("arrange");
}
