// The lane's pointer gestures: which callback a press, drag and release end in.
#include <edits/tests/EditFixture.h>
#include "arrange/TrackLane.h"

#include <gtest/gtest.h>

namespace
{
using Mods = juce::ModifierKeys;

// Builds a one-click event aimed at the component. Event time and press time are the same instant,
// so no test depends on how long a press lasts. The last constructor argument marks the event as a
// drag as soon as the position differs from the press point.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, Mods mods = Mods::leftButtonModifier)
{
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    const auto t = juce::Time::getCurrentTime();
    return juce::MouseEvent (src, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, t, down, t, 1, pos != down);
}

struct Gestures : ::testing::Test
{
    // Declared first, so JUCE is running before the lane, a component, is built and is shut down
    // only after the lane is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared before the lane, which gets a pointer to it in bind(), so the track outlives the
    // lane.
    veskdaw::SongTrack track = edits::track ("Loop");
    TrackLane lane;
    // Each callback appends one short text here, so a test can compare both which callbacks ran
    // and in what order.
    juce::StringArray calls;

    // 1018 x 80 at 100 px per beat: beat b lies at x = 214 + 100 b.
    void bind()
    {
        lane.setSize (1018, 80);
        lane.trackIndex = 0;
        lane.set (&track, 64.0);
        lane.setView (0.0, 100.0);
        // Replaced by a fixed answer, so a press is never taken for a split. A test that wants the
        // split key must set this again after bind(), which resets it.
        lane.splitKeyDown = [] { return false; };
        lane.onSelect = [this] (bool t) { calls.add ("select " + juce::String ((int) t)); };
        lane.onClipPick = [this] (int c, bool t) { calls.add ("pick " + juce::String (c) + " " + juce::String ((int) t)); };
        // Clip index, edit code, value. The codes the tests expect are 0 move, 1 left edge, 2
        // length, 6 split and 7 copy.
        lane.onClipEdit = [this] (int c, int k, double v) { calls.add ("clip " + juce::String (c) + " " + juce::String (k) + " " + juce::String (v, 2)); };
        lane.onClipsEdit = [this] (std::vector<int> c, double d, bool clone) { calls.add ("clips " + juce::String ((int) c.size()) + " " + juce::String (d, 2) + " " + juce::String ((int) clone)); };
        // The fourth argument, the value, is left unnamed and out of the text, so these tests
        // check only the lane, point, beat and code of an automation edit.
        lane.onAutoEdit = [this] (int l, int p, double b, double, int m) { calls.add ("auto " + juce::String (l) + " " + juce::String (p) + " " + juce::String (b, 2) + " " + juce::String (m)); };
        lane.onMarquee = [this] (const juce::MouseEvent&, int phase) { calls.add ("marquee " + juce::String (phase)); };
        lane.onBlockDrag = [this] (const juce::MouseEvent&, int phase) { calls.add ("block " + juce::String (phase)); };
        lane.onStepToggle = [this] (double b) { calls.add ("step " + juce::String (b, 2)); };
        lane.onHeight = [this] (int h) { calls.add ("height " + juce::String (h)); };
        lane.onHeightCommit = [this] { calls.add ("heightCommit"); };
    }

    // The default y is the middle of the 80 px lane; beat (1.5) gives x 364.
    juce::Point<float> beat (double b, float y = 40.0f) { return { (float) (214.0 + 100.0 * b), y }; }

    // Press at a, one drag to b, release at b, with a kept as the press point throughout. The
    // release has its own modifiers, so a key held only at the end can be tested apart from one
    // held at the press.
    void gesture (juce::Point<float> a, juce::Point<float> b, Mods down = Mods::leftButtonModifier, Mods up = Mods::leftButtonModifier)
    {
        lane.mouseDown (mouseAt (lane, a, a, down));
        lane.mouseDrag (mouseAt (lane, b, a, down));
        lane.mouseUp (mouseAt (lane, b, a, up));
    }
};
} // namespace

TEST_F (Gestures, ClipDragsEndInOneEditOnTheGrid)
{
    track.source.kind = "audio";
    track.audioClips = { edits::clip ("a.wav", 1, 2) };
    bind();
    // The clip covers beats 1 to 3, x 314 to 514. In the first row the pointer moves 2.1 beats,
    // which would start the clip at 3.1, and the grid makes it 3.00. In the third the press is 3
    // px inside the right edge, which lands on beat 4 and leaves a length of 3. In the last a
    // shift of 0.05 rounds away, so no edit may be sent.
    const std::tuple<double, double, Mods, const char*> table[] = {
        { 1.5, 3.6, Mods::leftButtonModifier, "clip 0 0 3.00" },                               // body: moved 2 beats
        { 1.5, 3.6, Mods (Mods::leftButtonModifier | Mods::altModifier), "clip 0 7 3.00" },   // Alt at release: copy
        { 2.97, 4.1, Mods::leftButtonModifier, "clip 0 2 3.00" },                              // right edge: length
        { 1.02, -3.0, Mods::leftButtonModifier, "clip 0 1 0.00" },                             // left edge before 0
        { 1.5, 1.55, Mods::leftButtonModifier, "" },                                           // back where it was
    };
    for (const auto& [from, to, upMods, want] : table)
    {
        calls.clear();
        // Set again for each row so that every drag starts on a clip that is already selected; the
        // wanted texts hold no pick entry.
        lane.selectedClips = { 0 };
        gesture (beat (from), beat (to), Mods::leftButtonModifier, upMods);
        // The press may also report a lane selection, which is not under test here, so it is
        // dropped before the exact comparison.
        calls.removeString ("select 0");
        EXPECT_EQ (calls.joinIntoString ("|"), want) << from << " -> " << to;
    }
    // Other lanes hold selected clips: the drag becomes a group edit.
    calls.clear();
    // The group edit carries a distance, not a new start: from 1.5 to 2.5 is 1.00 beat, for one
    // clip of this lane, not cloned. StringArray::contains compares whole entries, so other
    // callbacks may run beside it.
    lane.clipsElsewhere = true;
    gesture (beat (1.5), beat (2.5));
    EXPECT_TRUE (calls.contains ("clips 1 1.00 0")) << calls.joinIntoString ("|");
}

TEST_F (Gestures, PressesPickTheirGesture)
{
    track.notes = { edits::note (5, 60, 1.0) };
    track.automation = { { "gain", { { 0, 0.0 }, { 8, 1.0 } } } };
    bind();
    // Shift on empty body draws a marquee; a plain press on a lit note drags the block.
    gesture (beat (6), beat (7), Mods (Mods::leftButtonModifier | Mods::shiftModifier));
    EXPECT_EQ (calls.joinIntoString ("|"), "marquee 0|marquee 1|marquee 2");
    calls.clear();
    lane.selectedNotes = { 0 };
    juce::Point<float> onNote;
    // The note's y depends on the pitch window, so the rows are searched instead of fixing a
    // number. A hit has x 764, so the origin can stand for "not found yet".
    for (int y = 4; y < 76 && onNote.isOrigin(); ++y)
        if (lane.noteAt (beat (5.5, (float) y).toInt()) == 0)
            onNote = beat (5.5, (float) y);
    ASSERT_FALSE (onNote.isOrigin());
    gesture (onNote, beat (6.5));
    EXPECT_EQ (calls.joinIntoString ("|"), "block 0|block 1|block 2");
    // Alt on empty body adds a point to the first automation lane, unsnapped.
    calls.clear();
    // A press alone is enough, since the point is added before any drag or release. Point index -1
    // means there was no existing point under the pointer.
    lane.mouseDown (mouseAt (lane, beat (3.33), beat (3.33), Mods (Mods::leftButtonModifier | Mods::altModifier)));
    EXPECT_EQ (calls.joinIntoString ("|"), "auto 0 -1 3.33 2");
    // The bottom strip of the header only resizes; a double-click there forgets the height.
    calls.clear();
    // y 76 lies in the strip at the bottom of the 80 px lane. Dragging 20 px down gives 80 + 20 =
    // 100, and the commit comes once, after the release.
    gesture ({ 100, 76 }, { 100, 96 });
    EXPECT_EQ (calls.joinIntoString ("|"), "height 100|heightCommit");
}

TEST_F (Gestures, DrumStepsNeedRoomAndKSplits)
{
    track.name = "Drums";
    track.source.kind = "sample";
    bind();
    ASSERT_TRUE (lane.isDrumLane());
    // Beat 2.3 falls in the sixteenth that starts at 2.25, and the callback gets that start.
    lane.mouseDown (mouseAt (lane, beat (2.3), beat (2.3)));
    EXPECT_TRUE (calls.contains ("step 2.25")) << calls.joinIntoString ("|");
    calls.clear();
    lane.setView (0.0, 20.0); // a 16th is 5 px: no steps
    // Given in pixels because beat() assumes 100 px per beat, which no longer holds after the zoom
    // above.
    lane.mouseDown (mouseAt (lane, { 300, 40 }, { 300, 40 }));
    EXPECT_FALSE (calls.joinIntoString ("|").contains ("step"));
    track = edits::track ("Loop");
    track.audioClips = { edits::clip ("a.wav", 1, 2) };
    // Binding again hands the new track to the lane and restores the 100 px zoom that the press at
    // beat 1.77 relies on. The split key is overridden after this call, or bind() would switch it
    // off again.
    bind();
    lane.splitKeyDown = [] { return true; };
    calls.clear();
    // The split beat is the raw pointer position, 1.77, and is not moved to the grid.
    lane.mouseDown (mouseAt (lane, beat (1.77), beat (1.77)));
    EXPECT_TRUE (calls.contains ("clip 0 6 1.77")) << calls.joinIntoString ("|");
}
