#include "RollTestUtil.h"

#include "pianoroll/NoteProps.h"

#include <algorithm>

using namespace rolltest;

namespace
{
juce::KeyPress key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar typed = 0)
{
    return juce::KeyPress (code, mods, typed);
}
const juce::ModifierKeys cmd { juce::ModifierKeys::commandModifier };
} // namespace

using RollEdit = RollFixture;

TEST_F (RollEdit, ClickPlacesOneSelectedNoteOnTheGridWithOneHookPair)
{
    open();
    roll.gridBeats = 0.5;
    click (at (3.3, 60));
    ASSERT_EQ (notes().size(), 1u);
    EXPECT_DOUBLE_EQ (notes()[0].start, 3.0);
    EXPECT_DOUBLE_EQ (notes()[0].len, 0.5);
    EXPECT_EQ (notes()[0].pitch, 60);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0 }));
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
    // The guide note sounds at 0.8 and stops at mouse up.
    ASSERT_EQ (auditions.size(), 1u);
    EXPECT_EQ (auditions[0], std::make_pair (60, 102));
    EXPECT_EQ (auditionOffs, 1);

    // Snap off: a quarter-beat note at the pointer's quarter.
    roll.gridBeats = 0;
    click (at (5.3, 62));
    ASSERT_EQ (notes().size(), 2u);
    EXPECT_DOUBLE_EQ (notes()[1].start, 5.25);
    EXPECT_DOUBLE_EQ (notes()[1].len, 0.25);
    EXPECT_EQ (befores, 2);
    EXPECT_EQ (edits, 2);
}

TEST_F (RollEdit, MoveAndResizeDragsWorkFromTheGrabbedCopies)
{
    open ({ note (2, 1, 60), note (4, 1, 62) });
    roll.gridBeats = 0.25;
    // Select both, then drag the first by its middle two beats right and one row up.
    roll.selection = { 0, 1 };
    gesture (at (2.5, 60), { at (3.5, 61), at (4.5, 61) });
    EXPECT_DOUBLE_EQ (notes()[0].start, 4.0);
    EXPECT_EQ (notes()[0].pitch, 61);
    EXPECT_DOUBLE_EQ (notes()[1].start, 6.0);
    EXPECT_EQ (notes()[1].pitch, 63);
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);

    // End edge with a quarter grid: eighths, never below an eighth.
    roll.selection = { 0 };
    const auto edge = juce::Point<int> (xOf (5.0) - 2, yOf (61));
    gesture (edge, { { xOf (4.0) + 7, yOf (61) } });
    EXPECT_DOUBLE_EQ (notes()[0].len, 0.375);
    notes()[0].len = 1; // wide enough to grab its edge again
    gesture (edge, { { xOf (3.0), yOf (61) } });
    EXPECT_DOUBLE_EQ (notes()[0].len, 0.125);
    EXPECT_EQ (befores, 3);
    EXPECT_EQ (edits, 3);

    // Start edge: the end stays.
    notes()[1] = note (6, 2, 63);
    roll.selection = { 1 };
    gesture ({ xOf (6.0) + 3, yOf (63) }, { { xOf (6.5), yOf (63) } });
    EXPECT_DOUBLE_EQ (notes()[1].start, 6.5);
    EXPECT_DOUBLE_EQ (notes()[1].len, 1.5);
}

TEST_F (RollEdit, ShiftClickDragChangesNothing)
{
    open ({ note (2, 1, 60) });
    gesture (at (2.5, 60), { at (4.5, 64) }, shiftLeft);
    EXPECT_DOUBLE_EQ (notes()[0].start, 2.0);
    EXPECT_EQ (notes()[0].pitch, 60);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0 }));
    EXPECT_EQ (befores + edits, 0);
}

TEST_F (RollEdit, RightDragErasesAcrossNotesAsOneGesture)
{
    open ({ note (1, 1, 60), note (3, 1, 60), note (5, 1, 60), note (7, 1, 64) });
    gesture (at (0.5, 60), { at (1.5, 60), at (3.5, 60), at (5.5, 60) }, right);
    ASSERT_EQ (notes().size(), 1u);
    EXPECT_EQ (notes()[0].pitch, 64);
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
    // A right click on nothing erases nothing and reports nothing.
    click (at (10.5, 50), right);
    EXPECT_EQ (edits, 1);
}

TEST_F (RollEdit, VelocityWheelNotchesFormOneGesture)
{
    open ({ note (1, 1, 60, 0.5), note (2, 1, 62, 0.6) });
    const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
    juce::MouseWheelDetails up {};
    up.deltaY = 0.1f;
    // With nothing selected alt+wheel scrolls the rows.
    roll.mouseWheelMove (mouse (roll, at (1.5, 60), at (1.5, 60), alt), up);
    EXPECT_LT (roll.scrollY, 600);
    EXPECT_DOUBLE_EQ (notes()[0].vel, 0.5);
    EXPECT_EQ (befores, 0);

    roll.scrollY = 600;
    roll.selection = { 0, 1 };
    for (int i = 0; i < 5; ++i)
    {
        now += 100;
        roll.mouseWheelMove (mouse (roll, at (1.5, 60), at (1.5, 60), alt), up);
    }
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 0) << "the follow-up waits for the wheel to rest";
    EXPECT_NEAR (notes()[0].vel, 0.5 * std::pow (1.05, 5), 1e-9);
    EXPECT_TRUE (roll.readout.startsWith ("vel x1.28   ")) << roll.readout;
    EXPECT_TRUE (roll.readout.endsWith ("81-97")) << roll.readout;
    // Resting ends the gesture (one follow-up) and takes the readout away.
    // The rest is read from the roll's clock; the message loop only has to
    // get round to the check, which a loaded machine may take a while to do.
    now += 500;
    for (const auto until = juce::Time::getMillisecondCounter() + 20000;
         edits == 0 && juce::Time::getMillisecondCounter() < until;)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (edits, 1);
    EXPECT_TRUE (roll.readout.isEmpty());
    // A new gesture starts from the current velocities.
    roll.mouseWheelMove (mouse (roll, at (1.5, 60), at (1.5, 60), alt), up);
    EXPECT_EQ (befores, 2);
    EXPECT_NEAR (roll.velFactor, 1.05, 1e-12);
    EXPECT_NEAR (notes()[0].vel, 0.5 * std::pow (1.05, 6), 1e-9);
    // Any other edit ends the run too: the next notch is a gesture of its own.
    now += 100;
    roll.keyPressed (key (juce::KeyPress::rightKey));
    EXPECT_EQ (edits, 3);
    now += 100;
    roll.mouseWheelMove (mouse (roll, at (1.5, 60), at (1.5, 60), alt), up);
    EXPECT_EQ (befores, 4);
    EXPECT_NEAR (roll.velFactor, 1.05, 1e-12);
}

TEST_F (RollEdit, KeysMoveTransposeDeleteAndEscape)
{
    open ({ note (2, 1, 60), note (3, 1, 62), note (4, 1, 64) });
    // Without a selection the editing keys are not used.
    EXPECT_FALSE (roll.keyPressed (key (juce::KeyPress::rightKey)));
    EXPECT_FALSE (roll.keyPressed (key (juce::KeyPress::escapeKey)));
    roll.selection = { 0, 2 };
    roll.gridBeats = 0.5;
    EXPECT_TRUE (roll.keyPressed (key (juce::KeyPress::rightKey)));
    EXPECT_DOUBLE_EQ (notes()[0].start, 2.5);
    EXPECT_DOUBLE_EQ (notes()[1].start, 3.0);
    EXPECT_TRUE (roll.keyPressed (key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ (notes()[2].pitch, 76);
    EXPECT_EQ (befores, 2);
    EXPECT_EQ (edits, 2);
    EXPECT_TRUE (roll.keyPressed (key (juce::KeyPress::deleteKey)));
    ASSERT_EQ (notes().size(), 1u);
    EXPECT_EQ (notes()[0].pitch, 62);
    EXPECT_TRUE (roll.selection.empty());
    EXPECT_EQ (roll.focusNote, -1);
    EXPECT_EQ (edits, 3);
    // Escape clears a selection without a hook; a second one goes to the parent.
    roll.selection = { 0 };
    EXPECT_TRUE (roll.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (roll.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (edits, 3);
    // A read-only roll uses no key.
    roll.readOnly = true;
    roll.selection = { 0 };
    EXPECT_FALSE (roll.keyPressed (key (juce::KeyPress::deleteKey)));
    EXPECT_EQ (notes().size(), 1u);
}

TEST_F (RollEdit, CopyPasteAndDuplicate)
{
    open ({ note (0, 1, 60), note (0.5, 1, 64) });
    roll.selection = { 0, 1 };
    int copied = 0;
    roll.onNotesCopied = [&copied] { ++copied; };
    EXPECT_TRUE (roll.keyPressed (key ('C', cmd)));
    EXPECT_EQ (copied, 1);
    ASSERT_EQ (roll.ownClipboard.size(), 2u);

    // Paste at the running playhead, on a step of at least a quarter beat.
    roll.gridBeats = 0.125;
    roll.playheadBeat = 5.1;
    EXPECT_TRUE (roll.keyPressed (key ('V', cmd)));
    ASSERT_EQ (notes().size(), 4u);
    EXPECT_DOUBLE_EQ (notes()[2].start, 5.0);
    EXPECT_DOUBLE_EQ (notes()[3].start, 5.5);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 2, 3 }));
    EXPECT_EQ (befores, 1);

    // Duplicate: the span 0..1.5 rounds up to 2 whole beats.
    roll.gridBeats = 0.25;
    roll.selection = { 0, 1 };
    EXPECT_TRUE (roll.keyPressed (key ('D', cmd)));
    ASSERT_EQ (notes().size(), 6u);
    EXPECT_DOUBLE_EQ (notes()[4].start, 2.0);
    EXPECT_DOUBLE_EQ (notes()[5].start, 2.5);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 4, 5 }));
    EXPECT_EQ (befores, 2);

    // Copies past the song's end are dropped.
    notes() = { note (31, 0.5, 60) };
    roll.selection = { 0 };
    roll.keyPressed (key ('D', cmd));
    EXPECT_EQ (notes().size(), 1u);
    EXPECT_TRUE (roll.selection.empty());
    // An empty clipboard leaves command+V unused.
    roll.ownClipboard.clear();
    EXPECT_FALSE (roll.keyPressed (key ('V', cmd)));
}

TEST_F (RollEdit, KnifeSplitsOnlyInsideTheNote)
{
    open ({ note (0, 1, 60, 0.7, 0.5) });
    roll.gridBeats = 0;
    roll.splitNoteAt (0, 0.01);
    EXPECT_EQ (notes().size(), 1u);
    EXPECT_EQ (befores, 0);

    // With K held a click cuts at the grid.
    roll.gridBeats = 0.25;
    held.insert ('k');
    click ({ xOf (0.3), yOf (60) });
    ASSERT_EQ (notes().size(), 2u);
    EXPECT_DOUBLE_EQ (notes()[0].len, 0.25);
    EXPECT_DOUBLE_EQ (notes()[1].start, 0.25);
    EXPECT_DOUBLE_EQ (notes()[1].len, 0.75);
    EXPECT_DOUBLE_EQ (notes()[1].chance, 0.5);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0, 1 }));
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
}

TEST_F (RollEdit, ChordStampsAddToThePlacedNote)
{
    struct Case
    {
        int mode;
        const char* key;
        bool locked;
        int clickPitch;
        std::vector<int> pitches;
    };
    const Case cases[] = {
        { 1, "", false, 60, { 60, 64, 67 } },
        { 1, "A minor", true, 60, { 60, 64, 67 } },
        { 1, "A minor", true, 61, { 60, 64, 67 } }, // snapped down first
        { 4, "", false, 62, { 62, 65, 69, 72 } },
        { 0, "", false, 60, { 60 } },
    };
    for (const auto& c : cases)
    {
        song.key = c.key;
        open();
        roll.gridBeats = 1;
        roll.stampMode = c.mode;
        roll.scaleLock = c.locked;
        click (at (2.2, c.clickPitch));
        std::vector<int> got;
        for (const auto& n : notes())
            got.push_back (n.pitch);
        EXPECT_EQ (got, c.pitches) << c.mode << " " << c.key << " " << c.clickPitch;
        EXPECT_EQ (roll.selection.size(), c.pitches.size());
        EXPECT_EQ (befores, 1);
        befores = edits = 0;
    }

    // The chord track's voicing: C major at bar 1, a click at 67.
    song.key = "";
    song.chords = { { 1.0, 0, (1 << 0) | (1 << 4) | (1 << 7), "C" } };
    open();
    roll.stampMode = 9;
    click (at (0.2, 67));
    std::set<int> got;
    for (const auto& n : notes())
        got.insert (n.pitch);
    EXPECT_EQ (got, std::set<int> ({ 67, 60, 64 })); // bass C4 at or below 60, then E4 (G and C are used)
}

TEST_F (RollEdit, SnapPitchToKeyAndChord)
{
    song.key = "C major";
    song.chords = { { 1.0, 0, (1 << 0) | (1 << 4) | (1 << 7), "C" } };
    open();
    EXPECT_EQ (roll.snapPitchScale (61, 0), 61); // no lock
    roll.scaleLock = true;
    EXPECT_EQ (roll.snapPitchScale (61, 0), 60);
    song.key = "D major";
    open();
    roll.scaleLock = true;
    EXPECT_EQ (roll.snapPitchScale (61, 0), 61);
    roll.chordLock = true;
    EXPECT_EQ (roll.snapPitchScale (62, 0), 60);
}

TEST_F (RollEdit, ReadOnlyRollOnlyTogglesGhosts)
{
    TrackDiff diff;
    diff.added = { note (8, 1, 66) };
    open ({ note (2, 1, 60) });
    roll.readOnly = true;
    roll.ghostDiff = &diff;
    roll.rebuildRows();
    std::vector<unsigned> toggles;
    roll.onGhostToggle = [&toggles] (unsigned i) { toggles.push_back (i); };
    click (at (8.5, 66), right);
    click (at (8.5, 66));
    click (at (2.5, 60), right);
    click (at (12.5, 50));
    EXPECT_EQ (toggles, std::vector<unsigned> ({ 0 }));
    EXPECT_EQ (notes().size(), 1u);
    EXPECT_EQ (befores + edits, 0);
    EXPECT_TRUE (auditions.empty());
}

TEST_F (RollEdit, OperationsLeaveThroughTheirHooks)
{
    open ({ note (2, 1, 60), note (3, 1, 60) });
    juce::StringArray ops;
    juce::var last;
    roll.onOperation = [&] (const juce::String& op, const juce::var& a) {
        ops.add (op);
        last = a;
    };
    int menuFor = -1;
    roll.onOpsMenu = [&menuFor] (int n) { menuFor = n; };
    EXPECT_TRUE (roll.keyPressed (key ('Q', juce::ModifierKeys::shiftModifier, 'Q')));
    EXPECT_DOUBLE_EQ ((double) last["strength"], 0.5);
    roll.keyPressed (key ('L', cmd));
    roll.keyPressed (key ('B', cmd));
    roll.keyPressed (key ('I', cmd));
    roll.keyPressed (key ('H', {}, 'h'));
    roll.mouseDoubleClick (mouse (roll, at (3.5, 60), at (3.5, 60), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | cmd.getRawFlags()), 2));
    EXPECT_EQ (ops, juce::StringArray ({ "quantize", "legato", "repeat_right", "invert_selection", "humanize", "select_same_pitch" }));
    EXPECT_EQ ((int) last["pitch"], 60);
    EXPECT_TRUE ((bool) last["inRange"]);
    // Command + popup click on a note asks for the ops menu; nothing is erased.
    click (at (2.5, 60), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | cmd.getRawFlags()));
    EXPECT_EQ (menuFor, 0);
    EXPECT_EQ (notes().size(), 2u);
}

TEST_F (RollEdit, VelocityLaneAndScrubChips)
{
    open ({ note (2, 1, 60, 0.5), note (2.3, 1, 62, 0.5), note (6, 1, 64, 0.5) });
    // The lane's top is at 336: y = 400 - 4 - 0.75 x 56 = 354 sets 0.75.
    gesture ({ xOf (2.0), 354 }, {});
    EXPECT_DOUBLE_EQ (notes()[0].vel, 0.75);
    EXPECT_DOUBLE_EQ (notes()[1].vel, 0.5);
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
    // A selected target sets every selected note.
    roll.selection = { 1, 2 };
    gesture ({ xOf (2.4), 399 }, {});
    EXPECT_DOUBLE_EQ (notes()[1].vel, 0.05);
    EXPECT_DOUBLE_EQ (notes()[2].vel, 0.05);

    // Scrub: 8 px per semitone, 24 px per grid step; nothing written when nothing changes.
    roll.selection = { 0, 2 };
    roll.beginScrub (0);
    roll.applyScrub (7);
    EXPECT_EQ (notes()[0].pitch, 60);
    const int before = befores;
    roll.applyScrub (-17);
    EXPECT_EQ (notes()[0].pitch, 58);
    EXPECT_EQ (notes()[2].pitch, 62);
    EXPECT_EQ (befores, before + 1);
    roll.applyScrub (-20); // against the copies, not cumulative
    EXPECT_EQ (notes()[0].pitch, 58);
    roll.gridBeats = 0.5;
    roll.beginScrub (2);
    roll.applyScrub (-60); // round(-2.5) = -3 steps
    EXPECT_DOUBLE_EQ (notes()[0].start, 0.5);
    EXPECT_DOUBLE_EQ (notes()[2].start, 4.5);
}

TEST_F (RollEdit, MarqueeSelectsOverlappingNotes)
{
    open ({ note (2, 1, 60), note (4, 1, 62), note (8, 1, 60) });
    const juce::ModifierKeys cmdLeft { juce::ModifierKeys::leftButtonModifier | cmd.getRawFlags() };
    gesture ({ xOf (1.5), yOf (63) }, { { xOf (4.5), yOf (59) } }, cmdLeft);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0, 1 }));
    EXPECT_EQ (roll.focusNote, 0);
    EXPECT_EQ (befores + edits, 0);
    // A marquee with no height selects nothing.
    gesture ({ xOf (1.5), yOf (60) }, { { xOf (9.5), yOf (60) } }, cmdLeft);
    EXPECT_TRUE (roll.selection.empty());
}

TEST_F (RollEdit, BrushPaintsOneNotePerCell)
{
    open();
    roll.gridBeats = 0.5;
    held.insert ('b');
    gesture (at (1.1, 60), { at (1.3, 60), at (1.6, 60), at (2.1, 60), at (2.2, 60) });
    ASSERT_EQ (notes().size(), 3u);
    EXPECT_DOUBLE_EQ (notes()[0].start, 1.0);
    EXPECT_DOUBLE_EQ (notes()[1].start, 1.5);
    EXPECT_DOUBLE_EQ (notes()[2].start, 2.0);
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
}

//==============================================================================
TEST_F (RollEdit, FrameContentSizesRowsAndCentresTheNotes)
{
    open ({ note (0, 1, 60), note (1, 1, 72) });
    roll.setSize (704, 464); // grid 400 high
    roll.frameContentV();
    EXPECT_NEAR (roll.rowHeight, 400.0 / 24.0, 1e-9);
    // Pitch 66 (row 61) is centred in the grid.
    const double centre = (61 + 0.5) * roll.rowHeight - roll.scrollY;
    EXPECT_NEAR (centre, 200.0, 1e-6);

    // Rows zoom about the pointer, and stay at 40 at the top.
    roll.rowHeight = 40;
    roll.scrollY = 2000;
    const double before = (100 + roll.scrollY) / 40;
    roll.zoomRowsAround (100, 1.18);
    EXPECT_DOUBLE_EQ (roll.rowHeight, 40);
    EXPECT_DOUBLE_EQ ((100 + roll.scrollY) / 40, before);
}

TEST_F (RollEdit, ZoomToSelectionAndBack)
{
    open ({ note (4, 2, 60), note (6, 2, 64) });
    const double start0 = roll.viewStart, scroll0 = roll.scrollY;
    const double ppb0 = roll.effPpb();
    roll.selection = { 0, 1 };
    EXPECT_TRUE (roll.keyPressed (key ('Z', {}, 'z')));
    EXPECT_NEAR (roll.effPpb(), 640 / (1.12 * 4), 1e-9);
    EXPECT_NEAR (roll.viewStart, 4 - 0.24, 1e-9);
    EXPECT_TRUE (roll.hasSavedView);
    roll.keyPressed (key ('Z', {}, 'z'));
    EXPECT_DOUBLE_EQ (roll.viewStart, start0);
    EXPECT_DOUBLE_EQ (roll.scrollY, scroll0);
    EXPECT_DOUBLE_EQ (roll.effPpb(), ppb0);
    // Shift+Z frames the song; a following Z zooms to the selection again.
    roll.keyPressed (key ('Z', juce::ModifierKeys::shiftModifier, 'Z'));
    EXPECT_FALSE (roll.hasSavedView);
    roll.keyPressed (key ('Z', {}, 'z'));
    EXPECT_NEAR (roll.effPpb(), 640 / (1.12 * 4), 1e-9);
}

TEST_F (RollEdit, PlayheadFollowAndChase)
{
    song.lengthBars = 32; // 128 beats, 64 visible at 10 px per beat
    open();
    roll.chasePending = false;
    roll.zoomPpb = 40; // 16 visible beats
    roll.setPlayheadBeats (10);
    EXPECT_DOUBLE_EQ (roll.viewStart, 0);
    roll.setPlayheadBeats (14);
    EXPECT_DOUBLE_EQ (roll.viewStart, 14 - 0.15 * 16);
    // A manual scroll during playback suspends follow until the transport stops.
    juce::MouseWheelDetails w {};
    w.deltaY = -0.1f;
    roll.mouseWheelMove (mouse (roll, { 300, 100 }, { 300, 100 }, juce::ModifierKeys::shiftModifier), w);
    EXPECT_TRUE (roll.followSuspended);
    const double v = roll.viewStart;
    roll.setPlayheadBeats (60);
    EXPECT_DOUBLE_EQ (roll.viewStart, v);
    roll.setPlayheadBeats (-1);
    EXPECT_FALSE (roll.followSuspended);
    // Chase jumps once when the roll opens.
    open();
    roll.zoomPpb = 40;
    roll.setPlayheadBeats (50);
    EXPECT_DOUBLE_EQ (roll.viewStart, 50 - 0.15 * 16);
    EXPECT_FALSE (roll.chasePending);
}

TEST_F (RollEdit, ChipsAreClickableOnlyWhereDrawn)
{
    song.key = "C major";
    open ({ note (2, 1, 60), note (3, 1, 64), note (4, 1, 67) });
    paint();
    ASSERT_FALSE (roll.scaleChip.isEmpty());
    std::vector<int> modes;
    for (int i = 0; i < 4; ++i)
    {
        click (roll.scaleChip.getCentre().toInt());
        modes.push_back (roll.scaleMode);
        paint();
    }
    EXPECT_EQ (modes, std::vector<int> ({ 2, 0, 1, 2 })); // FOLD, ALL, TINT, FOLD
    EXPECT_EQ (notes().size(), 3u);

    // A popup click on CHASE does not toggle it.
    const auto chasePoint = roll.chaseChip.getCentre().toInt();
    click (chasePoint, right);
    EXPECT_TRUE (roll.chase);
    click (chasePoint);
    EXPECT_FALSE (roll.chase);

    // Key chip: off, LOCKED, off (no chords), LOCKED.
    const auto keyPoint = roll.keyChip.getCentre().toInt();
    click (keyPoint);
    EXPECT_TRUE (roll.scaleLock);
    click (keyPoint);
    EXPECT_FALSE (roll.scaleLock || roll.chordLock);

    // On a 900-px grid, property chips end within 630 px of the grid's left.
    roll.setSize (964, 400);
    roll.selection = { 0, 1, 2 };
    paint();
    ASSERT_FALSE (roll.scrubChips[0].isEmpty());
    for (const auto& c : roll.scrubChips)
        EXPECT_LE (c.getRight(), 52 + 630);
    roll.setSize (620, 400); // grid 556: no property chips at all
    paint();
    for (const auto& c : roll.scrubChips)
        EXPECT_TRUE (c.isEmpty());
}

// The note operations and the property editor run on the roll itself: one
// hook pair per edit, a selection change without one, nothing on a
// read-only roll.
TEST_F (RollEdit, OperationsMenuAndPropertiesRunOnTheRoll)
{
    open ({ note (2, 1, 60), note (3.5, 0.5, 62), note (6, 1, 60) });
    roll.selection = { 0, 1 };
    roll.runNamedOp ("legato", {});
    EXPECT_DOUBLE_EQ (notes()[0].len, 1.5);
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);

    juce::DynamicObject::Ptr args = new juce::DynamicObject();
    args->setProperty ("pitch", 60);
    args->setProperty ("inRange", true);
    roll.rangeStart = 0.0;
    roll.rangeEnd = 4.0;
    roll.runNamedOp ("select_same_pitch", juce::var (args.get()));
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0 }));
    args->setProperty ("inRange", false);
    roll.runNamedOp ("select_same_pitch", juce::var (args.get()));
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0, 2 }));
    roll.runNamedOp ("no_such_op", {});
    EXPECT_EQ (edits, 1);

    // The menu selects the clicked note and asks before each action.
    bool allowed = false;
    auto menu = roll.opsMenuFor (1, [&] (const veskdaw::noteops::OpsAction&) { return allowed; });
    EXPECT_GT (menu.getNumItems(), 0);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 1 }));
    EXPECT_EQ (roll.focusNote, 1);

    // A typed pitch outside the compact rows rebuilds them.
    roll.setCardMode (true, false);
    roll.readOnly = false;
    roll.rebuildRows();
    ASSERT_FALSE (roll.rows.empty());
    EXPECT_TRUE (roll.commitProp (veskdaw::NoteProps::pitch, "C6"));
    EXPECT_EQ (notes()[1].pitch, 84);
    EXPECT_TRUE (std::find (roll.rows.begin(), roll.rows.end(), 84) != roll.rows.end());
    EXPECT_EQ (befores, 2);
    EXPECT_EQ (edits, 2);
    EXPECT_FALSE (roll.commitProp (veskdaw::NoteProps::pitch, "H9")); // not a pitch

    roll.readOnly = true;
    EXPECT_FALSE (roll.commitProp (veskdaw::NoteProps::velocity, "10"));
    EXPECT_EQ (roll.opsMenuFor (0, {}).getNumItems(), 0);
    roll.openPropEditor (0, [] (int, const juce::String&) {});
    EXPECT_EQ (roll.propEditor, nullptr);
    EXPECT_EQ (edits, 2);
}
