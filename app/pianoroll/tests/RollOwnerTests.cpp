// The roll hands every change of its notes to the song's owner: a gesture
// is one undo step with one follow-up at its end, the owner's rule refuses
// an edit before anything is written, and the property editor's texts go
// the same way.

#include "RollTestUtil.h"

#include "pianoroll/NoteProps.h"
#include "song/SongJson.h"

#include <functional>

using namespace rolltest;

namespace
{
const juce::ModifierKeys cmd { juce::ModifierKeys::commandModifier };

// `typed` is the character the key would enter; at its default of 0 the press carries only a key
// code and modifiers.
juce::KeyPress key (int code, juce::ModifierKeys mods = {}, juce::juce_wchar typed = 0)
{
    return juce::KeyPress (code, mods, typed);
}
} // namespace

using RollOwner = RollFixture;

// Each case plays a raw mouse gesture on a fresh song and compares the song's JSON text before,
// after and after an undo, so a change to any serialised field counts, not only to the notes.
TEST_F (RollOwner, EachDragIsOneUndoStepWithItsFollowUpAtMouseUp)
{
    struct Case
    {
        const char* name;
        std::vector<veskdaw::SongNote> notes;
        juce::Point<int> down;
        std::vector<juce::Point<int>> path;
        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier;
        // A key held through the drag. It goes into the fixture's `held` set, which the roll's
        // `keyHeld` hook reads, so no key event is sent.
        juce::juce_wchar held = 0;
    };
    // Points are pixels of the known view: x is 52 + 20 per beat and pitch 60 is centred on y 75.
    // The end edge is thus pressed at x 110, 2 px inside a note ending at beat 3, and the start
    // edge at x 95, 3 px inside one starting at beat 2. The velocity lane's y of 354 lies below
    // the 336 px grid.
    const Case cases[] = {
        { "move", { note (2, 1, 60), note (4, 1, 62) }, at (2.5, 60), { at (3.5, 61), at (4.5, 61), at (5.5, 62) } },
        { "end edge", { note (2, 1, 60) }, { xOf (3.0) - 2, yOf (60) }, { { xOf (3.5), yOf (60) }, { xOf (4.5), yOf (60) } } },
        { "start edge", { note (2, 2, 60) }, { xOf (2.0) + 3, yOf (60) }, { { xOf (2.5), yOf (60) }, { xOf (3.0), yOf (60) } } },
        { "velocity lane", { note (2, 1, 60, 0.5) }, { xOf (2.0), 354 }, { { xOf (2.0), 360 }, { xOf (2.0), 380 } } },
        { "erase", { note (1, 1, 60), note (3, 1, 60), note (5, 1, 60) }, at (1.5, 60), { at (3.5, 60), at (5.5, 60) },
          right },
        { "place and move", {}, at (3.3, 60), { at (5.3, 62), at (7.3, 62) } },
        { "brush", {}, at (1.1, 60), { at (1.6, 60), at (2.1, 60), at (2.6, 61) }, juce::ModifierKeys::leftButtonModifier, 'b' },
    };
    for (const auto& c : cases)
    {
        open (c.notes);
        roll.gridBeats = 0.5;
        // The counters are zeroed after `open` and the undo list emptied, so the exact counts
        // below belong to this case's drag alone.
        befores = edits = 0;
        owner.undo.clear();
        held.clear();
        if (c.held != 0)
            held.insert (c.held);
        const auto before = veskdaw::songToJsonText (song);

        roll.mouseDown (mouse (roll, c.down, c.down, c.mods));
        for (auto p : c.path)
            roll.mouseDrag (mouse (roll, p, c.down, c.mods));
        // Checked between the last drag and the release: the owner copies the song when a
        // gesture's first step opens it, but raises `edits` only in `endSongEdit`.
        EXPECT_EQ (befores, 1) << c.name << ": one undo copy for the whole drag";
        EXPECT_EQ (edits, 0) << c.name << ": the follow-up waits for mouse up";
        roll.mouseUp (mouse (roll, c.path.back(), c.down, c.mods));
        EXPECT_EQ (befores, 1) << c.name;
        EXPECT_EQ (edits, 1) << c.name;
        EXPECT_NE (veskdaw::songToJsonText (song), before) << c.name;

        // Taking back the one copy must restore the whole text. An empty list afterwards shows
        // that no step in the middle of the drag pushed a copy of its own.
        owner.undoLast();
        EXPECT_EQ (veskdaw::songToJsonText (song), before) << c.name << ": one undo takes the whole drag back";
        EXPECT_TRUE (owner.undo.empty()) << c.name;
    }

    // A scrub of a property chip, dragged three times, is one step too.
    open ({ note (2, 1, 60, 0.5), note (3, 1, 62, 0.5) });
    roll.setSize (964, 400);
    roll.selection = { 0, 1 };
    // The chip's rectangle is read after a paint, and the assertion stops the test if it is empty,
    // since the press would then have no chip to hit.
    paint();
    ASSERT_FALSE (roll.scrubChips[1].isEmpty());
    befores = edits = 0;
    owner.undo.clear();
    const auto chip = roll.scrubChips[1].getCentre().toInt();
    gesture (chip, { chip.translated (40, 0), chip.translated (80, 0), chip.translated (120, 0) });
    // The value follows the last point's distance from the press, 120 px, giving about 0.815.
    // Adding up the three offsets (40 + 80 + 120) would pass 1.
    EXPECT_NEAR (notes()[0].vel, 0.5 + 120 / 381.0, 1e-9);
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0, 1 })) << "the selection survives the edit";
}

TEST_F (RollOwner, WhileATakeWaitsEveryEditIsRefusedAndTheSongStaysAsItWas)
{
    open ({ note (2, 1, 60), note (4, 1, 62), note (6, 1, 64) });
    // Gives the paste key a note to insert, so an unchanged song comes from the refusal and not
    // from an empty clipboard.
    roll.ownClipboard = { note (0, 1, 70) };
    roll.selection = { 0, 1 };
    roll.focusNote = 0;
    // From here the owner adds a status line for each request it turns down and returns before
    // taking an undo copy.
    owner.takeWaits = true;
    const auto before = veskdaw::songToJsonText (song);
    const auto unchanged = [&] (const char* what) {
        EXPECT_EQ (veskdaw::songToJsonText (song), before) << what;
        // Neither counter ever goes down, so a sum of 0 means that both are 0.
        EXPECT_EQ (befores + edits, 0) << what;
    };

    // Keys, operations and typed properties: nothing written, the selection kept.
    for (const auto& k : { key (juce::KeyPress::rightKey), key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier),
                           key (juce::KeyPress::deleteKey), key ('D', cmd), key ('V', cmd) })
        roll.keyPressed (k);
    unchanged ("keys");
    roll.runNamedOp ("legato", {});
    roll.runNamedOp ("quantize", {});
    // Beat 2.5 lies inside note 0, which spans 2 to 3, so the split itself would be valid and only
    // the owner's rule stands in its way.
    roll.splitNoteAt (0, 2.5);
    EXPECT_FALSE (roll.commitProp (veskdaw::NoteProps::velocity, "100"));
    unchanged ("operations");
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0, 1 }));
    EXPECT_EQ (roll.focusNote, 0);

    // Wheel notches: the run is refused once and writes nothing after.
    const juce::ModifierKeys alt { juce::ModifierKeys::altModifier };
    juce::MouseWheelDetails up {};
    up.deltaY = 0.1f;
    // The keys and operations above have left status lines of their own, so the wheel is measured
    // from this count.
    const auto asked = owner.statuses.size();
    for (int i = 0; i < 3; ++i)
    {
        // The roll reads time through the `clock` hook, so the notches come 100 ms apart without
        // any waiting.
        now += 100;
        roll.mouseWheelMove (mouse (roll, at (2.5, 60), at (2.5, 60), alt), up);
    }
    // A refused step leaves the fake owner's gesture closed, so every further request would add
    // another line. One line for three notches therefore means the roll itself stops asking after
    // the first refusal.
    EXPECT_EQ (owner.statuses.size(), asked + 1);
    unchanged ("wheel");

    // Pointer gestures: each asks the rule once, at its first change.
    const auto drags = owner.statuses.size();
    gesture (at (2.5, 60), { at (3.5, 61), at (4.5, 61), at (5.5, 61) });
    gesture (at (2.5, 60), { at (4.5, 60), at (6.5, 64) }, right);
    gesture ({ xOf (4.0), 354 }, { { xOf (4.0), 370 } });
    click (at (10.5, 60));
    held.insert ('b');
    gesture (at (12.1, 60), { at (12.6, 60), at (13.1, 60) });
    held.clear();
    // Five gestures, five lines: move, right-button drag, velocity lane, click on an empty spot
    // and brush. Asking again at each drag point would give more.
    EXPECT_EQ (owner.statuses.size(), drags + 5);
    unchanged ("drags");
    EXPECT_TRUE (owner.undo.empty());
    for (const auto& line : owner.statuses)
        EXPECT_EQ (line, veskdaw::resolveTakeFirst);

    // The take gone, the same drag edits as one step.
    owner.takeWaits = false;
    // The counters were still 0 after the refusals, so the plain 1s below count this drag only.
    gesture (at (2.5, 60), { at (3.5, 61), at (4.5, 61) });
    EXPECT_NE (veskdaw::songToJsonText (song), before);
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
}

TEST_F (RollOwner, ATypedPropertyIsOneViewEditOfTheOwner)
{
    open ({ note (2, 1, 60, 0.5), note (3, 1, 62, 0.5), note (4, 1, 64, 0.5) });
    // Note 1 stays out of the selection and has to keep its velocity of 0.5.
    roll.selection = { 0, 2 };
    roll.focusNote = 2;
    const auto before = veskdaw::songToJsonText (song);

    // Through the inline editor, as the dock wires it.
    roll.openPropEditor (veskdaw::NoteProps::velocity, [this] (int k, const juce::String& text) { roll.commitProp (k, text); });
    auto* editor = dynamic_cast<veskdaw::NotePropEditor*> (roll.propEditor.get());
    ASSERT_NE (editor, nullptr);
    editor->setText ("96");
    editor->returnKey();
    EXPECT_NEAR (notes()[0].vel, 96 / 127.0, 1e-12);
    EXPECT_NEAR (notes()[1].vel, 0.5, 1e-12);
    EXPECT_NEAR (notes()[2].vel, 96 / 127.0, 1e-12);
    // The owner logs a kind per request, so a single entry shows that both selected notes were
    // written in one edit and not one by one.
    EXPECT_EQ (owner.kinds, std::vector<veskdaw::EditKind> ({ veskdaw::EditKind::view }));
    EXPECT_EQ (befores, 1);
    EXPECT_EQ (edits, 1);
    EXPECT_EQ (roll.selection, std::set<unsigned> ({ 0, 2 })) << "the selection survives the edit";
    EXPECT_EQ (roll.focusNote, 2);

    // The same value again changes nothing: accepted, but no undo step.
    EXPECT_TRUE (roll.commitProp (veskdaw::NoteProps::velocity, "96"));
    // The fake owner copies the song before it runs a change, even one that turns out to do
    // nothing. The count can stay at 1 only if the roll notices the equal value before asking.
    EXPECT_EQ (befores, 1);
    // A text the kind does not take never reaches the owner.
    EXPECT_FALSE (roll.commitProp (veskdaw::NoteProps::length, "0/4"));
    // Kinds are logged ahead of the refusal check, so a size still at 1 covers the repeated value
    // as well as the rejected text.
    EXPECT_EQ (owner.kinds.size(), 1u);

    owner.undoLast();
    EXPECT_EQ (veskdaw::songToJsonText (song), before);

    // A roll without an owner only shows the song.
    PianoRollEditor shown;
    shown.setSize (704, 400);
    shown.open (song, 0, false);
    shown.selection = { 0 };
    EXPECT_FALSE (shown.commitProp (veskdaw::NoteProps::pitch, "C5"));
    shown.keyPressed (key (juce::KeyPress::deleteKey));
    EXPECT_EQ (veskdaw::songToJsonText (song), before);
}
