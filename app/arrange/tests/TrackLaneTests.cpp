#include "arrange/PeakCache.h"
#include "arrange/TrackLane.h"
#include "commands/look/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace
{
veskdaw::SongNote note (double start, double len, int pitch, double vel = 0.8)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    n.vel = vel;
    return n;
}

bool greenish (juce::Colour c) { return c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue(); }
bool reddish (juce::Colour c) { return c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue(); }

struct LaneFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::uint32 now = 100000;
    veskdaw::SongTrack track;
    TrackDiff diff;
    TrackLane lane;

    void SetUp() override
    {
        TrackLane::setInstantForTesting (0);
        lane.clock = [this] { return now; };
        track.name = "Keys";
        track.source.id = "epiano";
    }
    void TearDown() override { TrackLane::setInstantForTesting (-1); }

    // A lane 1018 x 80 at 100 px per beat: the body starts at (214, 4).
    void bind (int width = 1018, int height = 80, double ppb = 100.0)
    {
        lane.setSize (width, height);
        lane.trackIndex = 0;
        lane.set (&track, 16.0);
        lane.setView (0.0, ppb);
    }
    juce::Colour at (double beat, double bodyY)
    {
        auto img = lane.createComponentSnapshot (lane.getLocalBounds());
        return img.getPixelAt (214 + (int) (beat * lane.effPpb()), 4 + (int) bodyY);
    }
};
} // namespace

TEST_F (LaneFixture, GhostsShowAddedNotesGreenAndRemovedNotesRedOutlined)
{
    track.notes = { note (0, 1, 60) };
    diff.added = { note (2, 1, 64) };
    diff.removed = { note (4, 1, 60) };
    bind();
    lane.setDiff (&diff);
    // pitch window 56..68 in a 72-px body: pitch 64 at y 23, pitch 60 at y 43
    EXPECT_TRUE (greenish (at (2.5, 27))) << at (2.5, 27).toString();
    EXPECT_TRUE (reddish (at (4.5, 43))) << at (4.5, 43).toString();   // outline
    EXPECT_FALSE (reddish (at (4.5, 47))) << at (4.5, 47).toString();  // hollow inside
    EXPECT_FALSE (greenish (at (0.5, 47)));                             // the track's own note
    lane.setDiff (nullptr);
    EXPECT_FALSE (greenish (at (2.5, 27)));
}

TEST_F (LaneFixture, GhostsFadeInOverTheirSpanOnTheLaneClock)
{
    track.notes = { note (0, 1, 60) };
    diff.added = { note (2, 1, 64) };
    bind();
    lane.getDiff = [this] { return &diff; };
    lane.tick(); // first tick: from here on ghosts animate
    const auto key = noteKey (diff.added[0]);
    EXPECT_FALSE (greenish (at (2.5, 27))); // just stamped: invisible
    EXPECT_FLOAT_EQ (lane.ghostA (key, now), 0.0f);
    EXPECT_FLOAT_EQ (lane.ghostA (key, now + 120), 0.5f);
    EXPECT_FLOAT_EQ (lane.ghostA (key, now + 240), 1.0f);
    EXPECT_EQ (lane.animateUntilMs, now + 240);
    now += 100;
    lane.cacheDirty = false;
    lane.tick();
    EXPECT_TRUE (lane.cacheDirty); // still fading: the body is drawn again
    now += 300;
    EXPECT_TRUE (greenish (at (2.5, 27)));

    // the own notes are dimmed at once on the first observation, and fade back
    // over 180 ms when the take goes
    EXPECT_FLOAT_EQ (lane.dimKAt (now), 1.0f);
    lane.getDiff = [] { return nullptr; };
    lane.tick();
    EXPECT_TRUE (lane.ghostStamps.empty());
    EXPECT_FLOAT_EQ (lane.dimKAt (now + 90), 0.5f);
    EXPECT_FLOAT_EQ (lane.dimKAt (now + 180), 0.0f);
    // a future stamp counts as very old (unsigned differences)
    lane.getDiff = [this] { return &diff; };
    lane.tick();
    lane.renderCache (10, 10);
    EXPECT_FLOAT_EQ (lane.ghostA (key, now - 5), 1.0f);
}

TEST_F (LaneFixture, InstantModeDrawsGhostsInPlaceWithoutTicks)
{
    TrackLane::setInstantForTesting (1);
    diff.added = { note (2, 1, 64) };
    bind();
    lane.setDiff (&diff);
    lane.tick();
    EXPECT_FLOAT_EQ (lane.ghostA (noteKey (diff.added[0]), now), 1.0f);
    EXPECT_FLOAT_EQ (lane.dimKAt (now), 1.0f);
    EXPECT_TRUE (greenish (at (2.5, 35))); // window 58..70: pitch 64 at y 33
}

TEST_F (LaneFixture, DrumLanesDrawStepsWithGhostsInside)
{
    track.name = "Kick";
    track.notes = { note (0, 0.25, 36, 1.0) };
    diff.added = { note (0.5, 0.25, 36, 1.0) };
    diff.removed = { note (0.75, 0.25, 36, 1.0) };
    bind (1018, 80, 40.0); // a sixteenth is 10 px: steps
    lane.setDiff (&diff);
    const auto hit = at (0.125, 36), empty = at (0.375, 36);
    EXPECT_GT (hit.getBrightness(), empty.getBrightness() + 0.1f);
    EXPECT_TRUE (greenish (at (0.625, 36))) << at (0.625, 36).toString();
    EXPECT_TRUE (reddish (at (0.775, 20))) << at (0.775, 20).toString(); // the removed step's outline
    // zoomed out (a sixteenth 5 px), the same lane draws note bars: no step cells
    lane.setView (0.0, 20.0);
    EXPECT_FALSE (reddish (at (0.775, 20)));
}

TEST_F (LaneFixture, HeaderChipsNeedRoomAndRecordTheEffectChip)
{
    bind (1018, 60);
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_FALSE (lane.fxChipBounds.isEmpty());
    EXPECT_EQ (lane.fxChipBounds.getY(), 22);
    lane.setSize (1018, 40);
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_TRUE (lane.fxChipBounds.isEmpty());
}

TEST_F (LaneFixture, ContentImageIsKeptUntilMarkedDirty)
{
    track.notes = { note (0, 1, 60) };
    bind();
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_FALSE (lane.cacheDirty);
    const auto first = lane.cache;
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_TRUE (lane.cache == first); // same image object, not rendered again
    lane.setView (0.0, 100.0);         // unchanged view: still clean
    EXPECT_FALSE (lane.cacheDirty);
    lane.setView (1.0, 100.0);
    EXPECT_TRUE (lane.cacheDirty);
    lane.setSize (300, 80);
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_EQ (lane.cache.getWidth(), 82);
    lane.setSize (211, 80); // body below 2 px: no image
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_FALSE (lane.cache.isValid());
}

TEST_F (LaneFixture, BackToTheSizeBeforeTakesItsImagesBackUnlessTheBodyChanged)
{
    // a rail shown and hidden beside the lanes flips them between two widths
    track.notes = { note (0, 1, 60) };
    bind (1018, 80);
    lane.createComponentSnapshot (lane.getLocalBounds());
    const auto wide = lane.cache, widePanel = lane.panel;
    lane.setSize (988, 80);
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_EQ (lane.cache.getWidth(), wide.getWidth() - 30);
    lane.setSize (1018, 80);
    const auto back = lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_TRUE (lane.cache == wide);        // the same images, not drawn again
    EXPECT_TRUE (lane.panel == widePanel);

    // a change at the other size: the kept image is stale and drawn anew
    lane.setSize (988, 80);
    lane.createComponentSnapshot (lane.getLocalBounds());
    lane.setView (1.0, 100.0);
    lane.createComponentSnapshot (lane.getLocalBounds());
    lane.setSize (1018, 80);
    const auto moved = lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_EQ (lane.cache.getWidth(), wide.getWidth());   // (drawn again, into the same image)
    auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };
    EXPECT_GT (differing (back, moved), 0);   // (the note moved a beat left)
    lane.setView (0.0, 100.0);
    EXPECT_EQ (differing (back, lane.createComponentSnapshot (lane.getLocalBounds())), 0);
}

// The size a rail's column would give the lane, drawn ahead in idle time:
// the paint at that size takes it as it is and shows what a lane drawn there
// on show would; a body changed after it is drawn again.
TEST_F (LaneFixture, ASizeDrawnAheadPaintsAsOneDrawnOnShowUntilTheBodyChanges)
{
    track.notes = { note (0, 1, 60), note (3, 2, 64), note (9.5, 0.5, 67) };
    bind (1018, 80, 0.0);   // fit: where the notes fall follows the width
    lane.createComponentSnapshot (lane.getLocalBounds());
    auto onShow = [this] (int width) {
        TrackLane fresh;
        fresh.clock = lane.clock;
        fresh.setSize (width, 80);
        fresh.trackIndex = 0;
        fresh.set (&track, 16.0);
        fresh.setView (0.0, 0.0);
        return fresh.createComponentSnapshot (fresh.getLocalBounds());
    };
    auto differing = [] (const juce::Image& a, const juce::Image& b) {
        if (a.getBounds() != b.getBounds())
            return -1;
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    const auto wide = lane.cache;
    lane.prepareSize (958, 80);
    EXPECT_TRUE (lane.cache == wide);   // the shown size untouched
    const auto ahead = lane.keptSize.cache, aheadPanel = lane.keptSize.panel;
    ASSERT_EQ (ahead.getWidth(), wide.getWidth() - 60);
    lane.prepareSize (958, 80);         // held already: not drawn again
    EXPECT_TRUE (lane.keptSize.cache == ahead);
    lane.setSize (958, 80);
    const auto shown = lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_TRUE (lane.cache == ahead);  // taken, not drawn
    EXPECT_TRUE (lane.panel == aheadPanel);
    EXPECT_EQ (differing (shown, onShow (958)), 0);
    // and back: the size before is the kept one now
    lane.setSize (1018, 80);
    lane.createComponentSnapshot (lane.getLocalBounds());
    EXPECT_TRUE (lane.cache == wide);

    // drawn ahead, then the track changed: the body is drawn anew there
    lane.prepareSize (958, 80);
    track.notes.push_back (note (12, 2, 62));
    lane.markDirty();
    lane.createComponentSnapshot (lane.getLocalBounds());
    lane.setSize (958, 80);
    EXPECT_EQ (differing (lane.createComponentSnapshot (lane.getLocalBounds()), onShow (958)), 0);

    // a body waiting to be drawn (changed while hidden) is drawn at the
    // lane's own size first, then ahead; both paint as drawn on show
    track.notes.push_back (note (6, 1, 72));
    lane.markDirty();
    const auto rendersBefore = lane.bodyRenders;
    lane.prepareSize (1018, 80);
    EXPECT_EQ (lane.bodyRenders, rendersBefore + 1);
    const auto own = lane.cache;
    EXPECT_EQ (differing (lane.createComponentSnapshot (lane.getLocalBounds()), onShow (958)), 0);
    EXPECT_TRUE (lane.cache == own);    // the paint drew nothing again
    lane.setSize (1018, 80);
    EXPECT_EQ (differing (lane.createComponentSnapshot (lane.getLocalBounds()), onShow (1018)), 0);
    EXPECT_EQ (lane.bodyRenders, rendersBefore + 1);
}

TEST_F (LaneFixture, MeterHoldsPeaksForThirtyTicksThenFalls)
{
    bind();
    float next = -6.0f;
    lane.takePeakDb = [&] { const float p = next; next = -100.0f; return p; };
    lane.tick();
    EXPECT_FLOAT_EQ (lane.meterLevels.meterDb, -6.0f);
    for (int i = 0; i < 30; ++i)
        lane.tick();
    EXPECT_FLOAT_EQ (lane.meterLevels.holdDb, -6.0f);
    lane.tick();
    EXPECT_FLOAT_EQ (lane.meterLevels.holdDb, -6.9f);
    EXPECT_LT (lane.meterLevels.meterDb, -50.0f); // the level itself has fallen
    // in silence both come to rest at the floor, so the header stops repainting
    for (int i = 0; i < 300; ++i)
        lane.tick();
    EXPECT_FLOAT_EQ (lane.meterLevels.meterDb, -100.0f);
    EXPECT_FLOAT_EQ (lane.meterLevels.holdDb, -100.0f);
}

TEST_F (LaneFixture, HeaderControlsReportThroughCallbacks)
{
    bind();
    juce::StringArray seen;
    lane.onRename = [&] (const juce::String& s) { seen.add ("name:" + s); };
    lane.onMute = [&] (bool on) { seen.add (on ? "mute" : "unmute"); };
    lane.onVolume = [&] (double v) { seen.add ("vol:" + juce::String (v, 1)); };
    lane.nameLabel.setText ("   ", juce::sendNotificationSync);
    lane.nameLabel.setText ("  Lead ", juce::sendNotificationSync);
    lane.muteButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    lane.volumeSlider.setValue (-3.0, juce::sendNotificationSync);
    track.gainDb = 2.0;
    lane.set (&track, 16.0); // binding never calls back
    EXPECT_EQ (seen, (juce::StringArray { "name:Lead", "mute", "vol:-3.0" }));
    EXPECT_DOUBLE_EQ (lane.volumeSlider.getValue(), 2.0);

    lane.bandTop = 10;
    lane.bandBottom = 30;
    EXPECT_FALSE (lane.hitTest (500, 9));
    EXPECT_TRUE (lane.hitTest (500, 29));
    EXPECT_FALSE (lane.hitTest (500, 30));
}

TEST_F (LaneFixture, RebuildFromInsideALaneCallbackIsSafe)
{
    juce::Component window;
    std::vector<std::unique_ptr<TrackLane>> lanes;
    for (int i = 0; i < 3; ++i)
    {
        lanes.push_back (std::make_unique<TrackLane>());
        window.addAndMakeVisible (*lanes.back());
    }
    bool after = false;
    auto* first = lanes[0].get();
    first->onRename = [&] (const juce::String&) {
        retireLanes (std::move (lanes)); // the window rebuilds inside the callback
        lanes.clear();
        after = true;
    };
    first->nameLabel.setText ("x", juce::sendNotificationSync); // the label's own code runs on after the callback
    EXPECT_TRUE (after);
    EXPECT_EQ (window.getNumChildComponents(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // deleted here
}

TEST (PeakCache, SineFileGivesFlatPeaksOffTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> buf (1, 44100);
        for (int i = 0; i < 44100; ++i)
            buf.setSample (0, i, 0.5f * std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));
        w->writeFromAudioSampleBuffer (buf, 0, 44100);
    }
    auto& cache = PeakCache::shared();
    EXPECT_EQ (cache.peaksFor (file), nullptr); // started, not ready
    const Peaks* p = nullptr;
    for (int i = 0; i < 200 && p == nullptr; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        p = cache.peaksFor (file);
    }
    ASSERT_NE (p, nullptr);
    EXPECT_NEAR (p->seconds, 1.0, 1e-6);
    ASSERT_EQ (p->values.size(), 1024u);
    for (float v : p->values) // each bin spans ~43 samples: one peak of a 100-sample period at least
        ASSERT_NEAR (v, 0.5f, 0.03f);
    EXPECT_EQ (cache.peaksFor (juce::File ("/nonexistent/x.wav")), nullptr);
    file.deleteFile();
}

TEST (PeakCache, PathsASongCannotOpenReturnAtOnce)
{
    // A pasted clip or a take names the file; the cache opens regular files
    // inside the song folders only, and never starts a read for anything else.
    juce::ScopedJuceInitialiser_GUI gui;
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("veskdaw-peaks-" + juce::Uuid().toString());
    const auto payload = scratch.getChildFile ("payload");
    const auto outside = scratch.getChildFile ("outside");
    payload.getChildFile ("songs").createDirectory();
    outside.createDirectory();
    const auto secret = outside.getChildFile ("secret.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (secret), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> buf (1, 4410);
        buf.clear();
        w->writeFromAudioSampleBuffer (buf, 0, 4410);
    }
    ASSERT_EQ (::mkfifo (payload.getChildFile ("songs/pipe.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (secret.createSymbolicLink (payload.getChildFile ("songs/link.wav"), true));
    const char* old = std::getenv ("VESKDAW_ROOT");
    const std::string keep = old != nullptr ? old : "";
    ::setenv ("VESKDAW_ROOT", payload.getFullPathName().toRawUTF8(), 1);

    auto& cache = PeakCache::shared();
    const int before = cache.readsStarted();
    struct Row { const char* name; juce::String path; };
    const Row rows[] = {
        { "FIFO inside the payload", "songs/pipe.wav" },
        { "symlink out of the payload", "songs/link.wav" },
        { "absolute path outside", secret.getFullPathName() },
        { "../ out of the payload", "songs/../../outside/secret.wav" },
    };
    for (const auto& r : rows)
    {
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        EXPECT_EQ (cache.peaksForSongPath (r.path), nullptr) << r.name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 10000.0) << r.name; // a blocked open, not a timing
    }
    EXPECT_EQ (cache.peaksFor (payload.getChildFile ("songs/pipe.wav")), nullptr); // a FIFO by any route
    EXPECT_EQ (cache.readsStarted(), before);
    EXPECT_TRUE (cache.waitIdle (1000));
    EXPECT_TRUE (PeakCache::readPeaks (payload.getChildFile ("songs/pipe.wav"), *std::make_unique<juce::AudioFormatManager>()).values.empty());

    if (old != nullptr)
        ::setenv ("VESKDAW_ROOT", keep.c_str(), 1);
    else
        ::unsetenv ("VESKDAW_ROOT");
    scratch.deleteRecursively();
}

TEST_F (LaneFixture, LandedNotesGlowGreenForTheSettleWave)
{
    track.color = "#4060ff"; // a blue lane
    track.notes = { note (0, 1, 60, 1.0) };
    bind();
    SettleWave wave;
    wave.landed["Keys"] = { noteKey (track.notes[0]) };
    lane.getSettle = [&] { return &wave; };
    lane.tick();
    wave.startMs = now;
    EXPECT_TRUE (lane.settleLive (now + 469));
    EXPECT_FALSE (lane.settleLive (now + 470));
    // note at pitch 60 in the window 54..66: y 33
    lane.markDirty();
    EXPECT_TRUE (greenish (at (0.5, 37))) << at (0.5, 37).toString();
    now += 470; // landed: the lane's own colour again
    lane.markDirty();
    EXPECT_FALSE (greenish (at (0.5, 37))) << at (0.5, 37).toString();
    EXPECT_GT (at (0.5, 37).getBlue(), 150);
}

TEST_F (LaneFixture, RailDropsReportSectionItemAndBeat)
{
    bind();
    std::vector<std::tuple<juce::String, juce::String, double>> drops;
    lane.onRailDrop = [&] (const juce::String& s, const juce::String& i, double b) { drops.emplace_back (s, i, b); };
    auto details = [&] (const char* text, int x) {
        return juce::DragAndDropTarget::SourceDetails (juce::var (text), nullptr, { x, 10 });
    };
    EXPECT_TRUE (lane.isInterestedInDragSource (details ("INSTRUMENTS\nbass_warm", 260)));
    EXPECT_FALSE (lane.isInterestedInDragSource (details ("CTX\nlane text", 260))); // another lane's context text
    EXPECT_FALSE (lane.isInterestedInDragSource (details ("plain", 260)));
    lane.itemDragEnter (details ("INSTRUMENTS\nbass_warm", 260));
    EXPECT_TRUE (lane.highlight);
    lane.itemDropped (details ("INSTRUMENTS\nbass_warm", 264));
    lane.itemDropped (details ("CRATE\nloop1", 100)); // over the header: beat 0
    lane.itemDropped (details ("single", 300));
    EXPECT_FALSE (lane.highlight);
    ASSERT_EQ (drops.size(), 2u);
    EXPECT_EQ (drops[0], std::make_tuple (juce::String ("INSTRUMENTS"), juce::String ("bass_warm"), 0.5));
    EXPECT_EQ (std::get<2> (drops[1]), 0.0);
}

TEST_F (LaneFixture, WheelRoutesToRowsStackOrTimeline)
{
    bind();
    juce::StringArray seen;
    bool stackScrolls = true;
    lane.onRowsWheel = [&] (double d, bool z) { seen.add ("rows " + juce::String (d) + (z ? " zoom" : "")); };
    lane.onScrollLanes = [&] (double) { seen.add ("stack"); return stackScrolls; };
    lane.onWheel = [&] (double b, double d, bool z) { seen.add ("time " + juce::String (b) + " " + juce::String (d) + (z ? " zoom" : "")); };
    lane.wheel (300, 0, 1, true, true);   // ctrl+shift: row scale
    lane.wheel (100, 0, 1, false, false); // over the header: rows
    lane.wheel (414, 0, 1, false, false); // the stack scrolls
    stackScrolls = false;
    lane.wheel (414, 0, 1, false, false); // it cannot: the timeline scrolls
    lane.wheel (414, 0, 1, true, false);  // ctrl: zoom about beat 2
    lane.wheel (414, 0.5f, 0, false, false); // horizontal: negated, no stack scroll
    EXPECT_EQ (seen, (juce::StringArray { "rows 1 zoom", "rows 1", "stack", "stack", "time 2 1", "time 2 1 zoom", "time 2 -0.5" }));
}
