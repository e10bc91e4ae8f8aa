// The score page without a window: preferences and their clamps, toolbar
// chips, step entry in keys, pointer drags and keyboard edits (one undo step
// each), the note clipboard, and the PDF print checked byte by byte and by
// the system's PDF tools (qpdf, pdftoppm) for inked staves where the layout
// puts them.

#include "commands/look/VeskLookAndFeel.h"
#include "commands/tests/TestEnv.h"
#include "score/page/ScoreDock.h"
#include "score/page/ScorePage.h"
#include "score/Spelling.h"
#include "score/page/ScorePdf.h"
#include "session/SongSession.h"
#include "song/SongJson.h"
#include "song/Subprocess.h"

#include "score/tests/ScoreTestUtil.h"

#include <producer/tests/TakeFakes.h>
#include <session/tests/SessionLines.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
::testing::Environment* const guiEnvironment = ::testing::AddGlobalTestEnvironment (new looktest::LookEnvironment());

using scoretest::N;
using scoretest::track;

// Every test runs under a temporary HOME, so the preferences file is its own.
class ScorePageTest : public ::testing::Test
{
protected:
    // Only a unique path at first; SetUp makes a directory of it and TearDown removes it with
    // whatever the test wrote inside.
    juce::TemporaryFile home { "score-home" };
    juce::String oldHome;

    // HOME belongs to the whole process, so the old value is kept for TearDown. The last assertion
    // stops the test before its body runs if the preferences path does not follow the new HOME,
    // since the tests overwrite and delete that file.
    void SetUp() override
    {
        oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ASSERT_TRUE (home.getFile().createDirectory());
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        ASSERT_EQ (veskdaw::ScorePage::prefsFile(), home.getFile().getChildFile (".config/veskdaw/score_prefs.json"));
    }
    void TearDown() override
    {
        setenv ("HOME", oldHome.toRawUTF8(), 1);
        home.getFile().deleteRecursively();
    }

    veskdaw::Song song;
    // Tests read preEdits as the number of undo steps asked for and edits as the number that
    // changed the song. An edit whose change function returns false raises the first and not the
    // second.
    int preEdits = 0, edits = 0;

    // The song's owner: counts the edits asked for (a gesture once, at its
    // first step) and those that changed the song; refuses while `allowed`
    // is false.
    struct Owner : veskdaw::SongEditTarget
    {
        ScorePageTest& f;
        bool allowed = true, stepChanged = false;
        explicit Owner (ScorePageTest& t) : f (t) {}
        // A whole edit in one call. The refusal comes before the counter and before the change
        // function, so a refused edit leaves both counters and the song alone.
        bool editSong (veskdaw::EditKind kind, const std::function<bool (veskdaw::Song&)>& change, bool) override
        {
            EXPECT_EQ (kind, veskdaw::EditKind::view);
            if (! allowed)
                return false;
            ++f.preEdits;
            const bool changed = change (f.song);
            f.edits += changed ? 1 : 0;
            return changed;
        }
        // One step of a longer gesture such as a drag. Only the first step counts in preEdits and
        // clears the flag; later steps can set the flag but never clear it. A drag whose steps
        // return true, false, true is therefore still one changed gesture.
        bool editSongStep (veskdaw::EditKind, const std::function<bool (veskdaw::Song&)>& change, bool first) override
        {
            if (! allowed)
                return false;
            if (first)
                ++f.preEdits, stepChanged = false;
            const bool changed = change (f.song);
            stepChanged = stepChanged || changed;
            return changed;
        }
        // Counts the gesture once if a step of it changed the song. The exchange clears the flag
        // as it reads it, so a second call would add nothing.
        bool endSongEdit() override
        {
            f.edits += stepChanged ? 1 : 0;
            return std::exchange (stepChanged, false);
        }
    } owner { *this };

    // A page of the song laid out at a window's size.
    std::unique_ptr<veskdaw::ScorePage> page (const juce::String& key = "C")
    {
        // A test that wants its own notes must push its tracks before calling this, because the
        // default piano goes in only when there are none. Its last note ends at beat 6, so bars 3
        // and 4 stay empty. The page holds a pointer to the fixture's song, and the layout is
        // built here so that a test can look up hits at once.
        song.key = key;
        if (song.tracks.empty())
            song.tracks.push_back (track ("Piano", { { 0, 1, 60 }, { 1, 1, 64 }, { 2, 1, 67 }, { 4, 2, 72 } }));
        song.lengthBars = 4;
        auto p = std::make_unique<veskdaw::ScorePage> (&owner);
        p->song = &song;
        p->setSize (1000, 700);
        p->layoutDirty = true;
        p->rebuildIfNeeded();
        return p;
    }

    // Turns a hit box, which is in layout coordinates, into a point in the view by taking off the
    // scroll. The point lies three tenths across the box and half way down: a box at 100, 300 of
    // size 10 by 8 with scrollY 40 gives 103, 264.
    static juce::Point<float> headCentre (const veskdaw::ScorePage& p, const score::Hit& h)
    {
        return { h.box.x + h.box.w * 0.3f, h.box.y + h.box.h * 0.5f - (float) p.scrollY };
    }
    // Finds a note by its track and its index in that track's notes, or gives nullptr when the
    // layout has no hit for it. The pointer leads into the page's layout, so look it up again
    // after a rebuild.
    static const score::Hit* hitOf (const veskdaw::ScorePage& p, int trackIndex, int note)
    {
        for (const auto& h : p.geo().hits)
            if (h.src.track == trackIndex && h.src.note == note)
                return &h;
        return nullptr;
    }
};

// The temporary home starts empty, so the folder has to be made before the file can be written.
void writePrefs (const juce::String& text)
{
    auto f = veskdaw::ScorePage::prefsFile();
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
}
} // namespace

TEST_F (ScorePageTest, PreferencesAreClampedAndKeptPerKey)
{
    struct Case { const char* text; float scale; bool paper; };
    // The cases fix the range at 3.2 to 10 and the defaults at 5 and true. Each key is judged
    // alone: a file with only paper keeps the default scale. A value of the wrong type, such as
    // the number 0 for paper, counts as absent, and text that is no JSON object gives both
    // defaults.
    for (const auto& c : { Case { "{\"scale\": 50}", 10.0f, true }, Case { "{\"scale\": 1}", 3.2f, true },
                           Case { "{\"paper\": false}", 5.0f, false }, Case { "[1, 2]", 5.0f, true },
                           Case { "not json", 5.0f, true }, Case { "{\"scale\": \"big\", \"paper\": 0}", 5.0f, true },
                           Case { "{\"scale\": 7.5, \"paper\": false}", 7.5f, false } })
    {
        writePrefs (c.text);
        // A new page for each case, because the preferences are read when a page is constructed.
        veskdaw::ScorePage p;
        EXPECT_FLOAT_EQ (p.scale, c.scale) << c.text;
        EXPECT_EQ (p.paper, c.paper) << c.text;
    }
}

TEST_F (ScorePageTest, ZoomHoldsAtTheBoundsAndSavesOnlyRealChanges)
{
    auto p = page();
    // 9.5 times 1.12 is 10.64, which is held at 10. The later zoom by 0.1 would give 1 and is held
    // at 3.2.
    p->scale = 9.5f;
    p->zoomBy (1.12);
    EXPECT_FLOAT_EQ (p->scale, 10.0f);
    const auto file = veskdaw::ScorePage::prefsFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (file.loadFileAsString().endsWith ("\r\n"));
    veskdaw::ScorePage reread;
    EXPECT_FLOAT_EQ (reread.scale, 10.0f);
    // With the file gone, a needless save would show as the file coming back. The scale already
    // stands at its upper bound, so this zoom changes nothing.
    ASSERT_TRUE (file.deleteFile());
    p->zoomBy (1.12);
    EXPECT_FALSE (file.existsAsFile()) << "a zoom that changes nothing rewrites nothing";
    p->zoomBy (0.1);
    EXPECT_FLOAT_EQ (p->scale, 3.2f);
}

TEST_F (ScorePageTest, ToolbarChipsSkipWhatDoesNotFitAndAct)
{
    auto p = page();
    p->setSize (1700, 700);
    // Painting is what fills the chip list, so the page must be painted at the new width before
    // the chips are read or clicked.
    juce::Image img (juce::Image::ARGB, 1700, 700, true);
    {
        juce::Graphics g (img);
        p->paint (g);
    }
    const auto idsOf = [&] {
        std::vector<int> ids;
        for (const auto& c : p->chips)
            ids.push_back (c.id);
        return ids;
    };
    auto all = idsOf();
    EXPECT_EQ (all.size(), 18u) << "every chip fits a wide window";
    // Clicks on chips: grid, insert length, dot, page theme (saved), help (no relayout).
    const auto click = [&] (int id) {
        for (const auto& c : p->chips)
            if (c.id == id)
                return p->toolbarClick (c.r.getCentre());
        FAIL() << "no chip " << id;
    };
    p->layoutDirty = false;
    click (102);
    EXPECT_DOUBLE_EQ (p->displayGrid, 0.25);
    EXPECT_TRUE (p->layoutDirty);
    click (216);
    EXPECT_EQ (p->insertDen, 16);
    click (300);
    EXPECT_TRUE (p->insertDotted);
    // A sixteenth is 4 / 16 = 0.25 beats, and the dot makes it 0.25 * 1.5 = 0.375.
    EXPECT_DOUBLE_EQ (p->gridStep(), 0.375);
    click (404);
    EXPECT_FALSE (p->paper);
    EXPECT_TRUE (veskdaw::ScorePage::prefsFile().loadFileAsString().contains ("false"));
    // Cleared again because the earlier clicks had set it; otherwise the help chip could not be
    // shown to leave the layout alone.
    p->layoutDirty = false;
    click (500);
    EXPECT_TRUE (p->helpShown);
    EXPECT_FALSE (p->layoutDirty);

    // A narrow window: chips that do not fit are skipped, later narrow ones still come.
    p->setSize (700, 400);
    {
        juce::Graphics g (img);
        p->paint (g);
    }
    auto narrow = idsOf();
    EXPECT_LT (narrow.size(), all.size());
    // The skipped chips must leave the rest in order from left to right, so comparing each with
    // its neighbour is enough to rule out overlap.
    for (size_t i = 1; i < p->chips.size(); ++i)
        EXPECT_GE (p->chips[i].r.getX(), p->chips[i - 1].r.getRight()) << "chips never overlap";
}

TEST_F (ScorePageTest, StepEntryLettersFollowTheKeyAndTheLastNote)
{
    struct Case { const char* key; int last; int letter; int pitch; };
    // letters: 0 a, 1 b, 2 c, 3 d, 4 e, 5 f, 6 g
    for (const auto& c : { Case { "C", -1, 6, 55 }, Case { "C", -1, 0, 57 }, Case { "C", -1, 3, 62 },
                           Case { "G", -1, 5, 54 }, Case { "Eb", -1, 1, 58 }, Case { "C", 71, 2, 72 },
                           Case { "C", 125, 6, 127 }, Case { "C", 120, 6, 115 } })
    {
        // Emptied so that page() puts its default track in again and no case sees the song of the
        // one before.
        song = {};
        auto p = page (c.key);
        p->lastPitch = c.last;
        EXPECT_EQ (p->pitchForLetter (c.letter), c.pitch) << c.key << " letter " << c.letter;
    }
}

// A clicked note sets the octave step entry starts in: its first letter
// lands nearest the clicked pitch, not middle C.
TEST_F (ScorePageTest, StepEntryStartsInTheOctaveOfTheLastClickedNote)
{
    struct Case { int clicked; char letter; int pitch; };
    // notes: 0 C6 (84), 1 C3 (48), 2 A4 (69); -1 clicks nothing
    for (const auto& c : { Case { -1, 'c', 60 }, Case { 0, 'c', 84 }, Case { 0, 'e', 88 }, Case { 1, 'c', 48 },
                           Case { 1, 'b', 47 }, Case { 2, 'd', 74 } })
    {
        song = {};
        song.tracks.push_back (track ("Piano", { { 0, 1, 84 }, { 1, 1, 48 }, { 2, 1, 69 } }));
        auto p = page ("C");
        if (c.clicked >= 0)
        {
            const auto* h = hitOf (*p, 0, c.clicked);
            ASSERT_NE (h, nullptr) << c.clicked;
            // A press and release at one point is a plain click: it selects the note and sets the
            // last pitch without editing the song.
            p->press (headCentre (*p, *h), false, false, false);
            p->release (headCentre (*p, *h));
        }
        ASSERT_TRUE (p->keyPressed (juce::KeyPress ('n', {}, 'n')));
        ASSERT_TRUE (p->stepMode);
        const size_t before = song.tracks[0].notes.size();
        p->keyPressed (juce::KeyPress (c.letter, {}, (juce::juce_wchar) c.letter));
        ASSERT_EQ (song.tracks[0].notes.size(), before + 1) << c.clicked << " " << c.letter;
        // The entered note is appended, so it is the last in the list whatever its beat.
        EXPECT_EQ (song.tracks[0].notes.back().pitch, c.pitch) << "after clicking note " << c.clicked << ", " << c.letter;
    }
}

TEST_F (ScorePageTest, StepEntryWritesNotesOnTheGridOneUndoStepEach)
{
    auto p = page ("G");
    const size_t before = song.tracks[0].notes.size();
    ASSERT_TRUE (p->keyPressed (juce::KeyPress ('n', {}, 'n')));
    ASSERT_TRUE (p->stepMode);
    // The digit picks the eighth note, so each later key moves the step position by 0.5 beats. The
    // entries fall at 0 and 0.5, the rest takes 1.0, and the last note lands at 1.5.
    p->keyPressed (juce::KeyPress ('4', {}, '4'));
    EXPECT_EQ (p->insertDen, 8);
    p->keyPressed (juce::KeyPress ('g', {}, 'g'));
    p->keyPressed (juce::KeyPress ('f', {}, 'f'));
    p->keyPressed (juce::KeyPress ('r', {}, 'r'));
    p->keyPressed (juce::KeyPress ('a', {}, 'a'));
    ASSERT_EQ (song.tracks[0].notes.size(), before + 3);
    const auto& n = song.tracks[0].notes;
    EXPECT_EQ (n[before].pitch, 55);
    EXPECT_DOUBLE_EQ (n[before].start, 0.0);
    EXPECT_EQ (n[before + 1].pitch, 54); // F sharp in G, nearest 55
    EXPECT_DOUBLE_EQ (n[before + 1].start, 0.5);
    EXPECT_EQ (n[before + 2].pitch, 57);
    EXPECT_DOUBLE_EQ (n[before + 2].start, 1.5); // after the rest
    EXPECT_DOUBLE_EQ (n[before + 2].len, 0.5);
    // Four keys moved the position, but the rest writes no note and so asks for no edit.
    EXPECT_EQ (preEdits, 3);
    EXPECT_EQ (edits, 3);
    // Backspace walks back but never below 0.
    for (int i = 0; i < 10; ++i)
        p->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_DOUBLE_EQ (p->stepBeat, 0.0);
    EXPECT_EQ (song.tracks[0].notes.size(), before + 3);
}

TEST_F (ScorePageTest, ADragBackRestoresTheNotesInOneUndoStep)
{
    song.key = "D";
    song.tracks.push_back (track ("Piano", { { 0, 1, 61 }, { 1, 1, 66 }, { 2, 1, 69 } }));
    auto p = page ("D");
    // A copy, not a reference, since the drag below changes these notes in place.
    const auto original = song.tracks[0].notes;
    const auto* h = hitOf (*p, 0, 0);
    ASSERT_NE (h, nullptr);
    // Taken once from the first layout. The later points are all offsets from it, so nothing reads
    // the hit again while the notes are moving.
    const auto at = headCentre (*p, *h);
    p->press (at, false, false, false);
    // One staff step up: C sharp goes to D... then back to where it began.
    p->drag (at.translated (0, -0.5f * p->scale - 0.5f), false);
    // The scale is the gap between two staff lines, and a line gap is two staff steps. A move up
    // by one scale therefore takes C sharp past D to E, pitch 64.
    p->drag (at.translated (0, -p->scale), false);
    EXPECT_EQ (song.tracks[0].notes[0].pitch, 64) << "two scale steps up from C# in D major is E";
    p->drag (at.translated (3.0f * 6.0f * p->scale, 0), false);
    EXPECT_GT (song.tracks[0].notes[0].start, 0.0);
    // One pixel from the press point is too little to leave a grid step, so the notes must be back
    // at their exact pitches and beats.
    p->drag (at.translated (1, 0), false);
    p->release (at.translated (1, 0));
    for (size_t i = 0; i < original.size(); ++i)
    {
        EXPECT_EQ (song.tracks[0].notes[i].pitch, original[i].pitch);
        EXPECT_DOUBLE_EQ (song.tracks[0].notes[i].start, original[i].start);
    }
    EXPECT_EQ (preEdits, 1);
    // The song ends as it began and the gesture still counts as an edit, because the owner
    // remembers that steps in between changed it.
    EXPECT_EQ (edits, 1);
    // A press without movement changes nothing and calls nothing.
    p->press (at, false, false, false);
    p->release (at);
    EXPECT_EQ (preEdits, 1);
}

TEST_F (ScorePageTest, EveryKeyboardAndPointerGestureIsOneUndoStep)
{
    auto p = page();
    const auto* h = hitOf (*p, 0, 1);
    ASSERT_NE (h, nullptr);
    p->press (headCentre (*p, *h), false, false, false);
    p->release (headCentre (*p, *h));
    ASSERT_EQ (p->selectedKeys.size(), 1u);
    struct Step { const char* what; juce::KeyPress key; };
    const auto cmd = juce::ModifierKeys::commandModifier;
    int expected = 0;
    // The order matters: every key acts on the selection and clipboard left by those before it.
    // Paste therefore stands after duplicate, with no copy key pressed, and delete comes last.
    for (const auto& s : { Step { "up", juce::KeyPress (juce::KeyPress::upKey) },
                           Step { "right", juce::KeyPress (juce::KeyPress::rightKey) },
                           Step { "octave", juce::KeyPress (juce::KeyPress::upKey, cmd, 0) },
                           Step { "duplicate", juce::KeyPress ('d', cmd, 0) },
                           Step { "paste", juce::KeyPress ('v', cmd, 0) },
                           Step { "delete", juce::KeyPress (juce::KeyPress::deleteKey) } })
    {
        ASSERT_TRUE (p->keyPressed (s.key)) << s.what;
        // Comparing with the exact running count catches a key that asks for two edits as well as
        // one that asks for none.
        EXPECT_EQ (preEdits, ++expected) << s.what;
    }
    // Up on E4 (64) in C: F4; then right by an eighth; then an octave up.
    // The right-click delete of a head is one step too.
    p->rebuildIfNeeded();
    // The keys above changed the notes, so the head is looked up afresh after the rebuild.
    const auto* first = hitOf (*p, 0, 0);
    ASSERT_NE (first, nullptr);
    const size_t count = song.tracks[0].notes.size();
    // The first flag is the right button. The press alone deletes the note, so no release follows.
    p->press (headCentre (*p, *first), true, false, false);
    EXPECT_EQ (preEdits, expected + 1);
    EXPECT_EQ (song.tracks[0].notes.size(), count - 1);
}

TEST_F (ScorePageTest, AnEditTheOwnerRefusesLeavesTheNotesAsTheyWere)
{
    auto p = page();
    const auto* h = hitOf (*p, 0, 1);
    ASSERT_NE (h, nullptr);
    const auto at = headCentre (*p, *h);
    p->press (at, false, false, false);
    p->release (at);
    ASSERT_EQ (p->selectedKeys.size(), 1u);
    // The whole song as text, so a change to any saved field would show, not only one to pitch or
    // start.
    const auto before = veskdaw::songToJsonText (song);
    owner.allowed = false;
    const auto cmd = juce::ModifierKeys::commandModifier;
    for (const auto& key : { juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::rightKey),
                             juce::KeyPress ('d', cmd, 0), juce::KeyPress (juce::KeyPress::deleteKey) })
        p->keyPressed (key);
    p->press (at, false, false, false);
    p->drag (at.translated (0, -p->scale), false);
    p->drag (at.translated (3.0f * 6.0f * p->scale, 0), false);
    // The release may still end the gesture at the owner, and endSongEdit does not look at the
    // allowed flag. The edits count stays 0 because no refused step ever set stepChanged.
    p->release (at.translated (3.0f * 6.0f * p->scale, 0));
    p->rebuildIfNeeded();
    if (const auto* again = hitOf (*p, 0, 0))
        p->press (headCentre (*p, *again), true, false, false);
    EXPECT_EQ (veskdaw::songToJsonText (song), before);
    EXPECT_EQ (preEdits, 0);
    EXPECT_EQ (edits, 0);

    // allowed again: the same drag is one edit
    owner.allowed = true;
    p->rebuildIfNeeded();
    const auto* first = hitOf (*p, 0, 1);
    ASSERT_NE (first, nullptr);
    const auto from = headCentre (*p, *first);
    // The refused gestures must leave nothing behind in the page: this drag has to count from zero
    // to exactly one request and one change.
    p->press (from, false, false, false);
    p->drag (from.translated (3.0f * 6.0f * p->scale, 0), false);
    p->release (from.translated (3.0f * 6.0f * p->scale, 0));
    EXPECT_NE (veskdaw::songToJsonText (song), before);
    EXPECT_EQ (preEdits, 1);
    EXPECT_EQ (edits, 1);
}

// The pointer over empty staff shows what a double click would add (its
// name and place in the readout and the bubble), the insertion lands there
// in one undo step, and a selection offers the producer's prompt chips.
TEST_F (ScorePageTest, HoverNamesTheNoteToAddAndASelectionOffersPrompts)
{
    auto p = page ("C");
    const auto& gm = p->geo();
    // Bar 4 is index 3 below, so a shorter layout must stop the test here.
    ASSERT_GE (gm.meas.size(), 4u);
    const auto& sys = gm.systems[(size_t) gm.meas[3].sys];
    // beat 2 of bar 4 (an empty bar), on the second line of the treble staff: G4
    const float x = gm.beatToX (3, 1.0), y = gm.posY (sys.staffY[0], 2) - (float) p->scrollY;
    const auto t = p->resolveInsert ({ x, y });
    ASSERT_TRUE (t.ok);
    EXPECT_EQ (t.pitch, 67);
    EXPECT_EQ (t.label, "G4");
    EXPECT_DOUBLE_EQ (t.beat, 13.0);
    // Set by hand in place of a mouse move, so that the readout can be checked without a window.
    p->hoverInsert = t;
    EXPECT_EQ (p->readoutTexts().first, "add here: G4  -  bar 4 beat 2  -  1/8");
    EXPECT_EQ (p->readoutTexts().second, "dbl-click add - drag select - click seek - N step - ? keys");
    p->insertDotted = true;
    EXPECT_TRUE (p->readoutTexts().first.endsWith ("1/8.")) << p->readoutTexts().first;
    p->insertDotted = false;

    // off every staff and on a locked track there is nothing to add
    EXPECT_FALSE (p->resolveInsert ({ x, (float) p->getHeight() - 30.0f }).ok);
    song.tracks[0].locked = true;
    // The same point that was accepted a moment ago, so only the lock can be the reason for the
    // refusal.
    EXPECT_FALSE (p->resolveInsert ({ x, y }).ok);
    song.tracks[0].locked = false;

    const auto before = song.tracks[0].notes.size();
    ASSERT_TRUE (p->insertAt ({ x, y }));
    ASSERT_EQ (song.tracks[0].notes.size(), before + 1);
    EXPECT_EQ (song.tracks[0].notes.back().pitch, 67);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes.back().start, 13.0);
    EXPECT_EQ (preEdits, 1);
    EXPECT_EQ (edits, 1);
    ASSERT_EQ (p->selectedKeys.size(), 1u);

    // the new note selected: a pill of four chips above it; a press on one sends its prompt, edits nothing
    juce::String sent;
    p->onPrompt = [&] (const juce::String& text) { sent = text; };
    p->rebuildIfNeeded();
    (void) p->createComponentSnapshot (p->getLocalBounds());
    ASSERT_EQ (p->pills.size(), 4u);
    EXPECT_EQ (p->pills[0].label, "HARMONIZE");
    EXPECT_EQ (p->readoutTexts().second, "drag move - Alt chromatic - Shift vel - Ctrl octave - Ctrl C/X/V/D - Del");
    p->press (p->pills[2].r.getCentre(), false, false, false);
    EXPECT_TRUE (sent.startsWith ("Recompose the selected notes as a variation")) << sent;
    // The press on a pill must not fall through to the staff beneath it, where it could change the
    // selection or start an edit.
    EXPECT_EQ (p->selectedKeys.size(), 1u);
    EXPECT_EQ (preEdits, 1);

    // a drum note's selection offers the drum set
    song.tracks.push_back (track ("Snare", { { 0, 0.25, 38 } }));
    p->layoutDirty = true;
    p->rebuildIfNeeded();
    p->selectedKeys.clear();
    // The selection maps a key to a track and note index. Here the drum note is entered directly,
    // track 1 and note 0, without a click.
    p->selectedKeys[p->key ({ 1, 0 })] = { 1, 0 };
    juce::StringArray labels;
    for (const auto& [label, prompt] : p->pillPrompts())
        labels.add (label);
    EXPECT_EQ (labels.joinIntoString (" "), "VARY FILL COUNTER");
}

TEST_F (ScorePageTest, ArrowEditsFollowTheScaleAndHoldTheirBounds)
{
    // The values sit close to their limits on purpose: velocity 0.98 must stop at 1.0, 0.06 must
    // stop at 0.05, and pitch 120 plus an octave would be 132 and must stop at 127.
    song.tracks.push_back (track ("Piano", { { 0, 1, 61, 0.98 }, { 1, 1, 120, 0.06 } }));
    auto p = page();
    p->selectedKeys = { { "0:0", { 0, 0 } } };
    p->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (song.tracks[0].notes[0].pitch, 62) << "C# up in C major is D";
    p->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[0].vel, 1.0);
    p->selectedKeys = { { "0:1", { 0, 1 } } };
    p->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ (song.tracks[0].notes[1].pitch, 127);
    p->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[1].vel, 0.05);
    // A locked track is shown but never changed.
    song.tracks[0].locked = true;
    p->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::commandModifier, 0));
    p->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (song.tracks[0].notes.size(), 2u);
    EXPECT_EQ (song.tracks[0].notes[1].pitch, 127);
}

TEST_F (ScorePageTest, DuplicateFollowsTheSelectionOnTheGrid)
{
    song.tracks.push_back (track ("Piano", { { 4, 1, 60 }, { 5.5, 0.5, 64 } }));
    auto p = page();
    // A quarter is a grid step of 1 beat. The notes run from beat 4 to 5.5 + 0.5 = 6, so the span
    // is 2 and the copies land at 4 + 2 = 6 and 5.5 + 2 = 7.5.
    p->insertDen = 4;
    p->selectedKeys = { { "0:0", { 0, 0 } }, { "0:1", { 0, 1 } } };
    p->copySelection();
    EXPECT_DOUBLE_EQ (p->clipOrigin, 4.0);
    EXPECT_DOUBLE_EQ (p->clipSpan, 2.0);
    p->duplicateSelection();
    ASSERT_EQ (song.tracks[0].notes.size(), 4u);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[2].start, 6.0);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[3].start, 7.5);
    // Without a playhead or step mode a paste goes back to the notes' own beats.
    p->pasteClipboard();
    ASSERT_EQ (song.tracks[0].notes.size(), 6u);
    EXPECT_DOUBLE_EQ (song.tracks[0].notes[4].start, 4.0);
}

TEST_F (ScorePageTest, TextHelpersSpellInTheKeyAndCountBars)
{
    auto p = page();
    EXPECT_EQ (p->noteName (60), "C4");
    EXPECT_EQ (p->noteName (66), "F#4");
    EXPECT_EQ (p->noteName (70), "Bb4");
    EXPECT_EQ (p->posLabel (0.0), "bar 1 beat 1");
    // Beats count from 0 and the labels from 1: with four beats to a bar, 5.5 is 1.5 beats into
    // bar 2, shown as beat 2.5.
    EXPECT_EQ (p->posLabel (5.5), "bar 2 beat 2.5");
    song.tracks[0].name = "Lead";
    song.tracks[0].notes[0] = { 9.5, 0.5, 64, 0.85 };
    // Beat 9.5 is 1.5 beats into bar 3, and velocity 0.85 * 127 = 107.95 is shown as 108.
    EXPECT_EQ (p->describeNote ({ 0, 0 }), "E4  -  bar 3 beat 2.5  -  len 0.5b  -  vel 108  -  Lead");
}

TEST_F (ScorePageTest, ScopeCyclesThroughTheStavesAndStaffFlagsToggleAsAGroup)
{
    song.tracks.push_back (track ("Piano", { { 0, 1, 60 } }));
    song.tracks.push_back (track ("Kick", { { 0, 1, 36 } }));
    song.tracks.push_back (track ("Snare", { { 1, 1, 38 } }));
    auto p = page();
    // Kick and snare share staff 1, so a staff index is not a track index: staff 1 stands for
    // tracks 1 and 2 in the checks below.
    ASSERT_EQ (p->model().staves.size(), 2u) << "the piano and one merged drum staff";
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i)
    {
        p->cycleScope();
        seen.push_back (p->scopeTrack);
    }
    // The scope starts at -1, the whole score, and comes back to it after the last staff. A merged
    // staff is named by its first track, 1.
    EXPECT_EQ (seen, (std::vector<int> { 0, 1, -1 }));

    // Stands in for the mixer. Only one of the two drum tracks starts muted, so the first toggle
    // has to settle a mixed group.
    std::set<int> muted { 1 };
    p->isMuted = [&] (int t) { return muted.count (t) > 0; };
    p->setMuted = [&] (int t, bool on) {
        if (on)
            muted.insert (t);
        else
            muted.erase (t);
    };
    p->toggleStaffFlag (1, true);
    EXPECT_EQ (muted, (std::set<int> { 1, 2 })) << "partly muted: mute them all";
    p->toggleStaffFlag (1, true);
    EXPECT_TRUE (muted.empty());

    // Focus sets the scope to this staff and keeps the former scope, -1, in focusTrack. Undoing it
    // puts that scope back and leaves focusTrack at -2.
    p->toggleFocus (1);
    EXPECT_EQ (p->focusTrack, -1);
    EXPECT_EQ (p->scopeTrack, 1);
    p->layoutDirty = true;
    p->rebuildIfNeeded();
    EXPECT_EQ (p->model().staves.size(), 1u);
    // Staff 0, not 1: the narrowed score has a single staff, so the drums are now the first.
    p->toggleFocus (0);
    EXPECT_EQ (p->focusTrack, -2);
    EXPECT_EQ (p->scopeTrack, -1);
}

TEST_F (ScorePageTest, GhostsPutTheTakeOnTheStandReadOnly)
{
    auto p = page();
    p->selectedKeys = { { "0:0", { 0, 0 } } };
    veskdaw::Song take = song;
    take.tracks[0].notes.push_back ({ 8, 1, 79, 0.8 });
    // The added notes are given by track index and note key, here the one note that the take has
    // and the song lacks.
    score::GhostAddedMap added;
    added[0].insert (score::ghostNoteKey (take.tracks[0].notes.back()));
    p->setGhosts (&take, std::move (added), {});
    EXPECT_TRUE (p->takeOnStand);
    EXPECT_TRUE (p->selectedKeys.empty());
    p->rebuildIfNeeded();
    EXPECT_FALSE (p->keyPressed (juce::KeyPress ('n', {}, 'n')));
    const size_t count = song.tracks[0].notes.size();
    // Taking the ghosts emptied the selection, so a note is selected by hand. Otherwise delete
    // would be refused for want of a selection and not because the page is read-only.
    p->selectedKeys = { { "0:0", { 0, 0 } } };
    EXPECT_FALSE (p->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (song.tracks[0].notes.size(), count);
    EXPECT_EQ (preEdits, 0);
    p->setGhosts (nullptr, {}, {});
    EXPECT_FALSE (p->takeOnStand);
}

TEST_F (ScorePageTest, PdfBytesHoldExactCrossReferences)
{
    juce::Image img (juce::Image::RGB, 40, 60, true);
    img.clear (img.getBounds(), juce::Colours::white);
    // One page gives objects 1 to 5 and two pages 1 to 8. The second page is needed to check the
    // step of 3 between page objects, as in 3 0 R and 6 0 R.
    for (int pages : { 1, 2 })
    {
        const auto bytes = veskdaw::scorePdfBytes (std::vector<juce::Image> ((size_t) pages, img));
        // Built with an explicit size because the JPEG data may hold zero bytes, which would cut a
        // plain C string short.
        const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
        ASSERT_EQ (text.rfind ("%PDF-1.4\n%", 0), 0u);
        const int objects = 2 + 3 * pages;
        EXPECT_NE (text.find ("/Size " + std::to_string (objects + 1) + " /Root 1 0 R"), std::string::npos);
        EXPECT_NE (text.find (pages == 1 ? "/Kids [ 3 0 R ] /Count 1" : "/Kids [ 3 0 R 6 0 R ] /Count 2"), std::string::npos);
        const auto sx = text.rfind ("startxref\n");
        ASSERT_NE (sx, std::string::npos);
        // Ten characters is the length of the startxref line with its newline. The number after it
        // must be the byte position of the table itself.
        const size_t xref = (size_t) std::stoul (text.substr (sx + 10));
        ASSERT_EQ (text.substr (xref, 4), "xref");
        // Each entry of the table (20 bytes, after "xref\n0 N\n" and the free entry) points at its object line.
        const size_t first = text.find ("65535 f \n", xref) + 9;
        for (int i = 1; i <= objects; ++i)
        {
            // Entry i starts 20 * (i - 1) bytes after the free entry, and its first ten characters
            // are the offset. They are read as decimal, so the leading zeros do no harm.
            const size_t at = (size_t) std::stoul (text.substr (first + 20 * (size_t) (i - 1), 10));
            const auto head = std::to_string (i) + " 0 obj\n";
            EXPECT_EQ (text.substr (at, head.size()), head) << "object " << i;
        }
    }
    EXPECT_TRUE (veskdaw::scorePdfBytes ({}).isEmpty());
}

namespace
{
// Runs a tool and waits for it to end. One that cannot be started gives a default Result, so
// callers must check the exit code before using the output.
veskdaw::Subprocess::Result runTool (const juce::StringArray& argv)
{
    veskdaw::Subprocess p;
    if (! p.start (argv))
        return {};
    return p.readAllUntilExit (60000);
}
} // namespace

TEST_F (ScorePageTest, PrintedPdfPassesQpdfAndShowsTheStavesWhereTheLayoutPutsThem)
{
    song.tracks.push_back (track ("Piano", { { 0, 1, 60 }, { 1, 1, 64 }, { 2, 2, 67 } }));
    song.tracks.push_back (track ("Bass", { { 0, 4, 36 } }));
    auto p = page();
    // Scale, scroll and theme all differ from what the print uses. If one of them leaked into the
    // export, the staves or the paper would not be where and what the checks expect.
    p->scale = 8.0f;
    p->scrollY = 40;
    p->paper = false;
    // This folder does not exist yet, so the export also has to create it.
    const juce::File dir = home.getFile().getChildFile ("out");
    const auto pdf = dir.getChildFile ("demo_score.pdf");
    ASSERT_TRUE (p->exportPdf (pdf));
    EXPECT_FLOAT_EQ (p->scale, 8.0f) << "the screen keeps its own scale";
    EXPECT_FALSE (p->paper) << "and its dark theme";

    // The geometry the print used: the layout at 1190 wide, scale 5.2.
    veskdaw::ScorePage probe;
    // A second page with the print's settings gives the expected positions without touching the
    // page under test. The settings must be in place before the rebuild, which reads them.
    probe.song = &song;
    probe.scale = 5.2f;
    probe.painter.printMode = true;
    probe.painter.fixedWidth = 1190;
    probe.layoutDirty = true;
    probe.rebuildIfNeeded();
    ASSERT_FALSE (probe.geo().systems.empty());
    const auto& sys = probe.geo().systems.front();
    const auto& m0 = probe.geo().meas.front();

    const auto check = runTool ({ "qpdf", "--check", pdf.getFullPathName() });
    // A negative exit code with no output is taken as a missing tool and skips the rest. By then
    // the export itself and the restored screen settings have already been checked.
    if (check.exitCode < 0 && check.out.empty())
        GTEST_SKIP() << "qpdf is not installed (tools/setup.sh installs it)";
    EXPECT_EQ (check.exitCode, 0) << check.out << check.err;

    const auto stem = dir.getChildFile ("page");
    // Rendered at the layout's own width of 1190, so one pixel is one layout unit and the probe's
    // coordinates can be used on the image directly.
    const auto render = runTool ({ "pdftoppm", "-scale-to-x", "1190", "-scale-to-y", "1684", "-f", "1", "-l", "1", "-png", "-singlefile",
                                   pdf.getFullPathName(), stem.getFullPathName() });
    ASSERT_EQ (render.exitCode, 0) << render.err;
    const auto image = juce::ImageFileFormat::loadFrom (stem.withFileExtension ("png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1190);
    EXPECT_EQ (image.getHeight(), 1684);
    // The five lines of the first staff: rows inked across the first measure.
    const float top = 196.0f + (sys.staffY.front() - sys.y);
    // The middle 80 percent of the measure keeps the sample clear of the bar lines at both ends.
    const int x0 = juce::roundToInt (m0.x + m0.w * 0.1f), x1 = juce::roundToInt (m0.x + m0.w * 0.9f);
    // Ink is anything clearly darker than the paper at the page's corner.
    const float paperB = image.getPixelAt (5, 5).getBrightness();
    // Gives the share of dark pixels in one row between x0 and x1, from 0 to 1. A staff line fills
    // most of its row, while note heads and stems darken only parts of one.
    const auto darkRun = [&] (int y) {
        int dark = 0;
        for (int x = x0; x < x1; ++x)
            dark += image.getPixelAt (x, y).getBrightness() < paperB - 0.15f ? 1 : 0;
        return (double) dark / (x1 - x0);
    };
    for (int line = 0; line < 5; ++line)
    {
        const int y = juce::roundToInt (top + (float) line * 5.2f);
        // The lines are 5.2 apart and so fall between pixel rows, for example at 5.2 and 10.4
        // below the top. The best of three neighbouring rows allows for the rounding.
        const double best = std::max ({ darkRun (y - 1), darkRun (y), darkRun (y + 1) });
        EXPECT_GT (best, 0.6) << "staff line " << line << " at y " << y;
    }
    // Between the lines the paper shows.
    EXPECT_LT (darkRun (juce::roundToInt (top + 2.6f)), 0.5);
    // Above the title block the page is blank paper.
    EXPECT_LT (darkRun (40), 0.02);
}

// The score dock's window, recorded: views closed, layouts, and every other
// call in order; the loop region it has is `loop`.
struct DockWindow : veskdaw::ScoreDock::Window
{
    // Closes and relayouts are only counted, not put in the list of calls, so tests can compare
    // that list exactly without them.
    int closes = 0, relayouts = 0;
    std::pair<double, double> loop { -1.0, -1.0 };
    juce::StringArray calls;

    void closeOtherViews() override { ++closes; }
    void relayout() override { ++relayouts; }
    void narrate (int level, const juce::String& t) override { calls.add ("narrate " + juce::String (level) + " " + t); }
    void exportMidi() override { calls.add ("midi"); }
    void exportMusicXml() override { calls.add ("musicxml"); }
    void lanesDirty() override { calls.add ("lanes"); }
    void selectionChanged (std::map<int, std::set<size_t>> sel) override { calls.add ("selection " + juce::String ((int) sel.size())); }
    void sendPrompt (const juce::String& t) override { calls.add ("prompt " + t); }
    void seeked() override { calls.add ("seeked"); }
    std::pair<double, double> loopRegion() override { return loop; }
    void mixFlag (int track, bool on, bool solo) override
    {
        calls.add (juce::String (solo ? "solo " : "mute ") + juce::String (track) + (on ? " on" : " off"));
    }
};

// The score view's panel group: the page stands beside the take under
// review while one is on show and follows it as it changes, only while the
// page shows; the page's MIDI and MusicXML exports go to the window's
// connector exports.
TEST_F (ScorePageTest, DockFollowsTheTakeOnShowWhileThePageShows)
{
    // Declared before the session that is given references to it, so it is destroyed after the
    // session.
    veskdaw::testing::RecordedTake takeSide; // the review's requests and window
    veskdaw::testing::RecordedLines said;
    veskdaw::SongSession session { said };
    session.makeReview (home.getFile(), takeSide, takeSide);
    session.store.song = scoretest::song ({ track ("keys", { { 0, 1, 60 }, { 1, 1, 62 } }) });
    const auto take = scoretest::song ({ track ("keys", { { 0, 1, 60 }, { 1, 1, 64 } }) });
    DockWindow win;
    veskdaw::ScoreDock dock (session, win);
    dock.page.setSize (900, 600);

    // Puts a take on show without telling the dock. The dock notices on a tick, or at once when it
    // is shown, as the next two checks tell apart.
    session.review->onGhost (take);
    dock.tick();
    EXPECT_FALSE (dock.page.takeOnStand) << "a hidden page follows nothing";

    dock.show (true);
    EXPECT_TRUE (dock.shown);
    EXPECT_EQ (win.closes, 1);
    EXPECT_EQ (win.relayouts, 1);
    EXPECT_TRUE (dock.page.takeOnStand) << "shown beside the take already on show";

    // Takes the take off show; the page still needs the following tick to let go of it.
    session.review->endStreaming();
    dock.tick();
    EXPECT_FALSE (dock.page.takeOnStand) << "the take went: the page stands alone";
    session.review->onGhost (take);
    dock.tick();
    EXPECT_TRUE (dock.page.takeOnStand);

    dock.show (false);
    EXPECT_FALSE (dock.shown);
    EXPECT_FALSE (dock.page.isVisible());
    EXPECT_EQ (win.closes, 1) << "hiding closes no other view";
    EXPECT_EQ (win.relayouts, 2);
}

TEST_F (ScorePageTest, DockSendsTheExportsWhereTheyGo)
{
    DockWindow win;
    veskdaw::testing::RecordedLines said;
    veskdaw::SongSession session { said };
    veskdaw::ScoreDock dock (session, win);
    ASSERT_TRUE (dock.page.onExport != nullptr);
    // The page's own export button and the dock's exportAs must end in the same window calls, so
    // one format goes through each way.
    dock.page.onExport ("midi");
    dock.exportAs ("musicxml");
    // The PDF is written by the page and not by the window. With no song open it fails, and the
    // reason reaches the user as a narration.
    dock.exportAs ("pdf");
    EXPECT_EQ (win.calls, juce::StringArray ({ "midi", "musicxml", "narrate 2 score PDF failed: no song is open" }));
}

// The page's mute and solo of a track of the song go to the mixer's group
// path (none for a track the song lacks), it reads the window's loop region,
// and a seek with no live Edit leaves the transport's display alone.
TEST_F (ScorePageTest, DockCarriesThePagesMixFlagsLoopAndSeeksToTheWindow)
{
    DockWindow win;
    win.loop = { 4.0, 8.0 };
    veskdaw::testing::RecordedLines said;
    veskdaw::SongSession session { said };
    session.store.song = scoretest::song ({ track ("keys", { { 0, 1, 60 } }), track ("bass", { { 0, 1, 40 } }) });
    veskdaw::ScoreDock dock (session, win);
    auto& p = dock.page;
    p.setMuted (1, true);
    p.setSoloed (0, true);
    // The song has tracks 0 and 1 only, so this call and the one for -1 must leave no entry in the
    // window's calls.
    p.setMuted (2, true);
    p.setSoloed (-1, false);
    EXPECT_EQ (p.loopRange(), std::make_pair (4.0, 8.0));
    p.seekTo (2.0);
    p.onPrompt ("make it swing");
    // The full list also proves what is absent: no entry for track 2 or -1, and no seeked after
    // the seek.
    EXPECT_EQ (win.calls, juce::StringArray ({ "mute 1 on", "solo 0 on", "prompt make it swing" }));
}

TEST_F (ScorePageTest, AFailedPdfSaysWhy)
{
    const auto dir = home.getFile();
    {
        veskdaw::ScorePage empty;
        juce::String why;
        EXPECT_FALSE (empty.exportPdf (dir.getChildFile ("a.pdf"), &why));
        EXPECT_TRUE (why.contains ("no song")) << why;
    }
    {
        // A song with nothing to engrave prints no pages.
        auto p = page();
        // Emptied after page() because page() would put the default track in. The layout is marked
        // dirty since the page cannot see the song change behind it.
        song.tracks.clear();
        p->layoutDirty = true;
        juce::String why;
        EXPECT_FALSE (p->exportPdf (dir.getChildFile ("b.pdf"), &why));
        EXPECT_TRUE (why.contains ("no staves")) << why;
    }
    // The song was left without tracks above, so this call gives it the default piano again and
    // there is something to print.
    auto p = page();
    // A folder that cannot be made: its parent is a plain file.
    const auto blocker = dir.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto target = blocker.getChildFile ("score.pdf");
    juce::String why;
    EXPECT_FALSE (p->exportPdf (target, &why));
    EXPECT_TRUE (why.contains (blocker.getFullPathName())) << why;
    EXPECT_FALSE (target.exists());
    // The same page prints to a usable folder, so the failure before came from the path and left
    // the page able to export.
    EXPECT_TRUE (p->exportPdf (dir.getChildFile ("c.pdf"), &why));

    // A page image that cannot be encoded.
    EXPECT_FALSE (veskdaw::writeScorePdf ({ juce::Image() }, dir.getChildFile ("d.pdf"), &why));
    EXPECT_TRUE (why.contains ("encoded")) << why;
    EXPECT_FALSE (dir.getChildFile ("d.pdf").exists());
}

TEST_F (ScorePageTest, StoppingRepaintsThePageOnce)
{
    // The frame clock keeps calling the page for one frame after the
    // transport stops, so the playing band and sounding notes go.
    auto p = page();
    bool playing = true;
    p->isPlaying = [&] { return playing; };
    // The playhead stands still, so the play state alone decides whether frames are wanted.
    p->getPlayhead = [] { return 1.5; };
    // A frame has to run while playing, so that the page knows it has playing marks to clear
    // later.
    p->frameStep (1);
    EXPECT_TRUE (p->wantsFrames());
    playing = false;
    EXPECT_TRUE (p->wantsFrames()) << "the frame that clears the playing marks";
    // This frame sees the stopped transport and does the clearing; after it the page has no more
    // use for the clock.
    p->frameStep (1);
    EXPECT_FALSE (p->wantsFrames());
}

TEST_F (ScorePageTest, AfterStopThePagePaintsNoPlayingBand)
{
    // The page as painted before it ever played, while playing with the
    // playhead in the first bar, and after the frame that follows the stop.
    auto p = page();
    bool playing = false;
    p->isPlaying = [&] { return playing; };
    p->getPlayhead = [] { return 1.5; };
    // Each shot starts from a fresh image, so marks from an earlier paint cannot carry over into
    // the comparison.
    auto shot = [&p] {
        juce::Image img (juce::Image::RGB, p->getWidth(), p->getHeight(), true);
        juce::Graphics g (img);
        p->paint (g);
        return img;
    };
    const auto before = shot();
    playing = true;
    p->frameStep (1);
    const auto during = shot();
    playing = false;
    p->frameStep (1);
    const auto after = shot();

    const auto& bar = p->geo().meas[0];
    // Two bounding boxes of changed pixels, both against the first shot: band for what playing
    // added and left for what remains after the stop. An empty rectangle means no difference was
    // found yet, so the first pixel starts the box and later ones widen it.
    juce::Rectangle<int> band, left;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
        {
            if (during.getPixelAt (x, y) != before.getPixelAt (x, y))
                band = band.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : band.getUnion ({ x, y, 1, 1 });
            if (after.getPixelAt (x, y) != before.getPixelAt (x, y))
                left = left.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : left.getUnion ({ x, y, 1, 1 });
        }
    // Without this check the last one would pass on a page that never painted a band at all.
    ASSERT_FALSE (band.isEmpty()) << "playing paints its band";
    // Playhead 1.5 lies in the first bar, beats 0 to 4. Only an overlap is asked for, because the
    // changed area need not match the bar's edges.
    EXPECT_TRUE (band.intersects (juce::Rectangle<float> (bar.x, 0.0f, bar.w, (float) before.getHeight()).toNearestInt()))
        << "the band is in the playing bar: " << band.toString();
    EXPECT_TRUE (left.isEmpty()) << "after stop the page is as before it played; changed: " << left.toString();
}
