// The engine room component without a window: the cached picture's render
// rule, the hit lists a render leaves, and the gestures as presses.

#include "engineroom/FactoryPort.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace veskdaw;

namespace
{
// A port on a small known song, run without a window. The port reads the song through the pointer
// in the feed, so a test edits song or in and the next feed carries the change. Members are
// destroyed in reverse order, so the JUCE initialiser comes first and outlives the port and the
// image.
struct Room : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    Song song;
    FactoryPort port;
    FactoryPort::FeedIn in;
    juce::Image image { juce::Image::ARGB, 1200, 180, true };

    Room()
    {
        song.bpm = 120.0;
        song.lengthBars = 8.0; // 32 beats
        // The second section starts at bar 4 of 8, beat 16 of 32, which is the middle of the
        // timeline; the section click below relies on that.
        song.sections = { { "intro", 0.0 }, { "drop", 4.0 } };
        song.buses.push_back ({ "verb", 0.0, {} });
        for (int i = 0; i < 3; ++i)
        {
            SongTrack t;
            t.name = "track " + juce::String (i);
            // The fader drag test starts from this gain: -6 dB plus the drag.
            t.gainDb = -6.0;
            t.notes.push_back ({ 2.0 * i, 1.0, 60, 0.8, 1.0 });
            // One send a track gives the back two cables a track, its trunk and this send, so six
            // in all.
            t.sends.push_back ({ "verb", -10.0 });
            song.tracks.push_back (t);
        }
        port.setSize (1200, 180);
        port.setVisible (true);
        in.song = &song;
        in.songName = "fixture";
        in.hasEdit = true;
    }

    // Draws the port straight into the image, with no repaint request involved. The image has to
    // match the port's size, so a test that resizes the port replaces the image too.
    void paint()
    {
        juce::Graphics g (image);
        port.paintEntireComponent (g, false);
    }
    // One tick as the window would run it: the feed brings in the state, then the paint renders or
    // reuses the picture.
    void tickAndPaint()
    {
        port.feed (in);
        paint();
    }
    // Reads the hit list the last render left, so a paint has to come first; before that there is
    // no rectangle to index.
    juce::Point<float> laneCentre (int i) const { return port.getLaneRects()[(size_t) i].getCentre(); }
};
} // namespace

// Hidden, the room is drawn ahead for the state last fed where it will
// show: its first paint there copies the picture, which is the one a paint
// on show would draw. Shown, or too small, nothing is drawn ahead.
TEST_F (Room, APictureDrawnAheadWhileHiddenIsTheFirstPaintsPicture)
{
    tickAndPaint();
    // The reference picture: a second port, visible from the start, fed the same state and painted
    // once at the same size.
    const auto onShow = [this] (juce::Rectangle<int> area) {
        FactoryPort fresh;
        fresh.setBounds (area);
        fresh.setVisible (true);
        fresh.feed (in);
        juce::Image im (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (im);
        fresh.paintEntireComponent (g, false);
        return im;
    };
    port.setVisible (false);
    in.selectedTracks = { 1 };   // a change while hidden
    port.feed (in);
    const auto area = juce::Rectangle<int> (20, 40, 1100, 170);
    port.prepare (area);
    EXPECT_EQ (port.getBounds(), area);
    // One render from the opening paint and one from prepare, which had to pick up the selection
    // fed while hidden.
    EXPECT_EQ (port.renderCount(), 2);
    port.prepare (area);
    EXPECT_EQ (port.renderCount(), 2) << "drawn already";
    port.setVisible (true);
    // Cleared like the reference image, so pixels the port leaves alone compare equal.
    image = juce::Image (juce::Image::ARGB, 1100, 170, true);
    paint();
    EXPECT_EQ (port.renderCount(), 2) << "the first paint took the picture";
    const auto fresh = onShow (area);
    // Counting first gives one failure with a total instead of up to 187,000 separate ones.
    int differing = 0;
    for (int y = 0; y < 170; ++y)
        for (int x = 0; x < 1100; ++x)
            differing += image.getPixelAt (x, y) != fresh.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // The new selection makes the picture stale, so an unchanged count shows that prepare held
    // back because the port is visible.
    in.selectedTracks = { 2 };
    port.feed (in);
    port.prepare ({ 0, 0, 900, 170 });
    EXPECT_EQ (port.getBounds(), area) << "shown: the layout places it";
    EXPECT_EQ (port.renderCount(), 2);
    port.setVisible (false);
    port.prepare ({ 0, 0, 10, 170 });
    EXPECT_EQ (port.getBounds(), area) << "too small to draw";
}

TEST_F (Room, PictureIsRenderedAgainOnlyWhenTheFingerprintChanges)
{
    tickAndPaint();
    EXPECT_EQ (port.renderCount(), 1);
    EXPECT_EQ (port.getLaneRects().size(), 3u);
    // Live state only: playhead, level, loop, playing.
    for (int i = 0; i < 5; ++i)
    {
        in.playheadBeat = i * 3.0;
        in.playing = true;
        in.levelDb = -20.0f + (float) i;
        in.loopStart = 4.0;
        in.loopEnd = 8.0 + i;
        tickAndPaint();
    }
    EXPECT_EQ (port.renderCount(), 1) << "live changes are painted over the cached picture";

    // Edited in place: the song pointer stays the same, so the fingerprint has to look at the
    // track's values.
    song.tracks[1].gainDb = -3.0;
    tickAndPaint();
    EXPECT_EQ (port.renderCount(), 2) << "a gain change";
    tickAndPaint();
    EXPECT_EQ (port.renderCount(), 2);
    in.selectedTracks = { 2 };
    tickAndPaint();
    EXPECT_EQ (port.renderCount(), 3) << "a selection change";
    // No feed follows, so the mark alone has to cause this render.
    port.markDirty();
    paint();
    EXPECT_EQ (port.renderCount(), 4) << "the window's mark";
    port.setSize (1000, 180);
    image = juce::Image (juce::Image::ARGB, 1000, 180, true);
    paint();
    EXPECT_EQ (port.renderCount(), 5) << "a size change";
    // A flip re-renders once the amount passes half way, and not on every step.
    port.setFlipped (true);
    // The fingerprint takes the side as a yes or no, so twelve steps of the turn cross it once and
    // add one render, from 5 to 6.
    for (int i = 0; i < 12; ++i)
        tickAndPaint();
    EXPECT_FLOAT_EQ (port.getFlipAmount(), 1.0f);
    EXPECT_EQ (port.renderCount(), 6);
    EXPECT_TRUE (port.census().startsWith ("side=back machines=3 faders=0 sections=0 cables=6 buses=1 jack=1"))
        << port.census();
}

TEST_F (Room, TinyRoomPaintsNothing)
{
    port.setSize (15, 100);
    port.feed (in);
    paint();
    EXPECT_EQ (port.renderCount(), 0);
}

TEST_F (Room, FrontHitListsAndLaneGestures)
{
    tickAndPaint();
    EXPECT_TRUE (port.census().startsWith ("side=front machines=3 faders=3 sections=2 cables=0 buses=0 jack=1")) << port.census();
    // All callbacks write to one list, so the comparison at the end checks their order and also
    // catches a call that should not have come.
    std::vector<juce::String> calls;
    port.onLaneClick = [&] (int t, bool add) { calls.push_back ("click " + juce::String (t) + (add ? " add" : "")); };
    port.onLaneMute = [&] (int t) { calls.push_back ("mute " + juce::String (t)); };
    port.onLaneSolo = [&] (int t) { calls.push_back ("solo " + juce::String (t)); };
    port.onSeek = [&] (double b) { calls.push_back ("seek " + juce::String (b, 2)); };
    port.onLoop = [&] (double a, double b) { calls.push_back ("loop " + juce::String (a, 1) + " " + juce::String (b, 1)); };
    port.onDive = [&] { calls.push_back ("dive"); };
    port.onPlayPause = [&] { calls.push_back ("play"); };

    // A press holds its start and end points, then the flags for shift, adding to the selection,
    // mute and solo, and last the click count.
    port.press ({ laneCentre (1), laneCentre (1) });
    port.press ({ laneCentre (2), laneCentre (2), false, true });
    port.press ({ laneCentre (0), laneCentre (0), false, false, true });
    port.press ({ laneCentre (0), laneCentre (0), false, false, false, true });
    const auto g = port.geom();
    // A section click seeks to the section's start (bar 4 = beat 16).
    port.press ({ { g.sections.getCentreX() + 20.0f, g.sections.getY() + 2.0f }, { g.sections.getCentreX() + 20.0f, g.sections.getY() + 2.0f } });
    // Shift-drags on the ruler: a short one clears the loop, a long one sets it.
    const float y = g.ruler.getCentreY();
    const float beatPx = g.floor.getWidth() / 32.0f;
    // A drag of 0.4 beat is too short for a range, and the loop callback gets -1 for both ends.
    port.press ({ { g.floor.getX() + 4 * beatPx, y }, { g.floor.getX() + 4.4f * beatPx, y }, true });
    // Dragged from beat 8 back to beat 4, yet handed over in rising order as 4 to 8.
    port.press ({ { g.floor.getX() + 8 * beatPx, y }, { g.floor.getX() + 4 * beatPx, y }, true });
    // A double-click on play fires play once and does not dive; on the floor it dives.
    port.press ({ g.play.getCentre(), g.play.getCentre() });
    // The second click of a double-click: the press before it already fired play, so this one has
    // to add nothing.
    port.press ({ g.play.getCentre(), g.play.getCentre(), false, false, false, false, 2 });
    // Only the dive is expected, with no further lane click beside it.
    port.press ({ laneCentre (1), laneCentre (1), false, false, false, false, 2 });
    const std::vector<juce::String> want { "click 1", "click 2 add", "mute 0", "solo 0", "seek 16.00", "loop -1.0 -1.0",
                                           "loop 4.0 8.0", "play", "dive" };
    EXPECT_EQ (calls, want);
}

TEST_F (Room, FaderDragAndClipClear)
{
    tickAndPaint();
    std::vector<std::pair<int, double>> gains;
    port.onLaneGain = [&] (int t, double db) { gains.push_back ({ t, db }); };
    const auto col = room::faderColumns (port.geom(), song)[1];
    const juce::Point<float> at (col.area.getCentreX(), col.capY);
    // Ten pixels up at 0.22 dB a pixel is +2.2 dB, so -6 becomes -3.8 dB.
    port.press ({ at, at.translated (0.0f, -10.0f) });
    ASSERT_EQ (gains.size(), 1u);
    EXPECT_EQ (gains[0].first, 1);
    EXPECT_NEAR (gains[0].second, -6.0 + 2.2, 1e-9);

    // One tick at 0 dB is above the -0.15 dB threshold and sets the latch; the fifty quiet ticks
    // after it must not release it.
    in.levelDb = 0.0f;
    port.feed (in);
    in.levelDb = -40.0f;
    for (int i = 0; i < 50; ++i)
        port.feed (in);
    ASSERT_TRUE (port.level.clipLatched);
    // Fetched only now, because the geometry depends on the latch.
    const auto clip = port.geom().clip;
    ASSERT_FALSE (clip.isEmpty());
    port.press ({ clip.getCentre(), clip.getCentre() });
    EXPECT_FALSE (port.level.clipLatched);
}

TEST_F (Room, FlipButtonTurnsTheRoomAndTheBackKeepsLaneClicks)
{
    tickAndPaint();
    const auto flip = port.geom().flip;
    port.press ({ flip.getCentre(), flip.getCentre() });
    EXPECT_TRUE (port.isFlipped());
    // Lets the turn run on, so the next press meets the lane rectangles of the back.
    for (int i = 0; i < 10; ++i)
        tickAndPaint();
    int clicked = -1;
    port.onLaneClick = [&] (int t, bool) { clicked = t; };
    port.press ({ laneCentre (2), laneCentre (2) });
    EXPECT_EQ (clicked, 2);
    // No fader on the back.
    bool gained = false;
    port.onLaneGain = [&] (int, double) { gained = true; };
    const auto side = port.geom().side;
    port.press ({ side.getCentre(), side.getCentre().translated (0.0f, -10.0f) });
    EXPECT_FALSE (gained);
}

namespace
{
// Counts the frames a child asks of its parent (each repaint reaches the
// parent's cached-image slot as an invalidation).
struct FrameCounter : juce::CachedComponentImage
{
    // Points at the test's own counter, which has to outlive this object.
    int* asked;
    explicit FrameCounter (int* n) : asked (n) {}
    void paint (juce::Graphics&) override {}
    // Returning true lets JUCE carry the invalidation on as usual.
    bool invalidateAll() override { ++*asked; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++*asked; return true; }
    void releaseResources() override {}
};
} // namespace

TEST_F (Room, ARestingPortAsksForNoFrameAndMovesWhenSomethingHappens)
{
    juce::Component parent;
    int asked = 0;
    parent.setCachedComponentImage (new FrameCounter (&asked));
    // JUCE drops repaints of an empty or hidden component, so without a size and visibility the
    // counter would stay at 0 and prove nothing.
    parent.setSize (1200, 180);
    parent.setVisible (true);
    parent.addAndMakeVisible (port);
    tickAndPaint(); // the first picture
    asked = 0;
    for (int i = 0; i < 30; ++i)
        tickAndPaint();
    EXPECT_EQ (asked, 0) << "a stopped, untouched port redraws itself";

    struct Case
    {
        const char* what;
        std::function<void()> set, reset;
    };
    const std::vector<Case> cases {
        { "playing", [&] { in.playing = true; }, [&] { in.playing = false; } },
        { "a take streaming", [&] { in.mode = 1; }, [&] { in.mode = 0; } },
        { "sound at the master", [&] { in.levelDb = -12.0f; }, [&] { in.levelDb = -100.0f; } },
        { "turning", [&] { port.setFlipped (! port.isFlipped()); }, [] {} },
    };
    for (const auto& c : cases)
    {
        c.set();
        // Cleared after the change, so a repaint asked for by the setter itself does not count and
        // the two ticks must each bring one.
        asked = 0;
        tickAndPaint();
        tickAndPaint();
        EXPECT_GE (asked, 2) << c.what;
        // The level takes long to rest: from -12 dB the peak holds 36 ticks, then needs about 196
        // more at 0.45 dB each to reach -100, well within the 400 ticks below.
        c.reset();
        // the light settles (the level's held peak falls back, the turn ends)
        for (int i = 0; i < 400; ++i)
            tickAndPaint();
        asked = 0;
        for (int i = 0; i < 10; ++i)
            tickAndPaint();
        EXPECT_EQ (asked, 0) << "still moving after " << c.what;
    }
    // a change of the picture itself is drawn once at rest
    in.songName = "renamed";
    // Nothing moves now, so the request has to come from the changed name.
    asked = 0;
    tickAndPaint();
    EXPECT_GE (asked, 1);
    parent.removeChildComponent (&port);
    // The parent owns the counter object, and asked is declared after the parent and so dies
    // first; this deletes the counter while its target still exists.
    parent.setCachedComponentImage (nullptr);
}
