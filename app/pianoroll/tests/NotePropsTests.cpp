/*
 * Checks the text side of note properties: typed text is committed to the selected notes, and seed
 * gives the text an editor would start with. The Props fixture holds the song, notes and selection
 * that commit works on, and a refused text must leave the notes as they were. The last test drives
 * NotePropEditor by itself, from opening through return, escape or loss of focus, with callbacks
 * that record what it reports.
 */
#include "pianoroll/NoteProps.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
SongNote note (double start, int pitch, double len = 1.0, double vel = 0.8)
{
    return { start, len, pitch, vel, 1.0 };
}

struct Props
{
    Song song;
    // The notes are not stored in time order: by start they run 0, 2, 1. Position edits go by the
    // earliest start, not by the first index.
    std::vector<SongNote> notes { note (4, 60), note (6, 62, 0.5), note (5, 64) };
    std::set<unsigned> selection { 0, 1, 2 };

    Props() { song.lengthBars = 8; } // 32 beats
    bool commit (int kind, const juce::String& text) { return NoteProps::commit (kind, text, notes, selection, song); }
};
} // namespace

TEST (NoteProps, PitchAndVelocityTexts)
{
    Props p;
    // Octaves are numbered so that C4 is 60, which makes D5 74. All selected notes get the same
    // pitch.
    EXPECT_TRUE (p.commit (NoteProps::pitch, "D5"));
    for (const auto& n : p.notes)
        EXPECT_EQ (n.pitch, 74);

    // Velocity is typed as a whole number from the 127 scale and then held between 0.05 and 1.0. 6
    // / 127 is about 0.047 and is raised to 0.05, while 7 / 127 is just above the limit. Spaces
    // around the number are accepted; signs, exponents and decimals are not.
    const struct { const char* text; bool ok; double vel; } vel[] = {
        { "100", true, 100.0 / 127 }, { "0", true, 0.05 }, { "300", true, 1.0 }, { "6", true, 0.05 }, { "7", true, 7.0 / 127 },
        { " 64 ", true, 64.0 / 127 }, { "1e2", false, 0 }, { "-5", false, 0 }, { "", false, 0 }, { "12.5", false, 0 },
    };
    for (const auto& c : vel)
    {
        Props q;
        EXPECT_EQ (q.commit (NoteProps::velocity, c.text), c.ok) << c.text;
        for (const auto& n : q.notes)
            EXPECT_NEAR (n.vel, c.ok ? c.vel : 0.8, 1e-12) << c.text;
    }

    Props bad;
    EXPECT_FALSE (bad.commit (NoteProps::pitch, "H2"));
    EXPECT_EQ (bad.notes[0].pitch, 60);
}

TEST (NoteProps, PositionTextsMoveTheSelectionAsABlock)
{
    Song sixEight;
    // A 6/8 bar is 3 quarter beats long, so "2.1" means beat 3 here and beat 4 in the default
    // meter.
    sixEight.meterMap = { { 0, 6, 8 } };
    sixEight.lengthBars = 8;
    // Dotted texts are bar, beat and quarter of a beat, each counted from 1, so a zero part is
    // refused: "3.2.3" is 8 + 1 + 0.5 = 9.5. A plain number is a beat counted from 0, which is why
    // "0" is valid.
    const struct { const char* text; const Song* meter; bool ok; double earliest; } cases[] = {
        { "3.2.3", nullptr, true, 9.5 }, { "12", nullptr, true, 12 }, { "12b", nullptr, true, 12 },
        { "2.1", nullptr, true, 4 },     { "2.1", &sixEight, true, 3 }, { "0", nullptr, true, 0 },
        { "99.1", nullptr, true, 31.95 }, // past the end: held before it
        { "0.1", nullptr, false, 0 },    { "2.0", nullptr, false, 0 }, { "1.1.0", nullptr, false, 0 },
        { "1.1.1.1", nullptr, false, 0 }, { "", nullptr, false, 0 },   { "-3", nullptr, false, 0 },
        { "x", nullptr, false, 0 },      { "3.", nullptr, false, 0 },
    };
    for (const auto& c : cases)
    {
        Props p;
        if (c.meter != nullptr)
            p.song = *c.meter;
        EXPECT_EQ (p.commit (NoteProps::position, c.text), c.ok) << c.text;
        if (! c.ok)
        {
            EXPECT_EQ (p.notes[0].start, 4.0) << c.text;
            continue;
        }
        // The earliest note lands on the typed position and the others shift by the same amount.
        // Each start is then held at 31.95 on its own, so "99.1" brings all three notes to the
        // same start.
        const double d = c.earliest - 4.0;
        EXPECT_NEAR (p.notes[0].start, c.earliest, 1e-9) << c.text;
        EXPECT_NEAR (p.notes[2].start, std::min (5.0 + d, 31.95), 1e-9) << c.text;
        EXPECT_NEAR (p.notes[1].start, std::min (6.0 + d, 31.95), 1e-9) << c.text;
    }
}

TEST (NoteProps, LengthTexts)
{
    // A fraction is a share of a whole note, which is 4 beats: 3/8 gives 1.5. Other numbers are
    // beats, with or without the b. A small positive value such as 0.01 is raised to 0.05, but
    // zero is refused.
    const struct { const char* text; bool ok; double len; } cases[] = {
        { "1/8", true, 0.5 }, { "3/8", true, 1.5 }, { "1/4", true, 1 }, { "0.75b", true, 0.75 }, { "2b", true, 2 },
        { "0.01", true, 0.05 }, { "1/1", true, 4 }, { "0/4", false, 0 }, { "1/0", false, 0 }, { "0", false, 0 },
        { "", false, 0 }, { "b", false, 0 }, { "1/2/3", false, 0 }, { "a/4", false, 0 }, { "-1", false, 0 },
    };
    for (const auto& c : cases)
    {
        Props p;
        p.selection = { 0 };
        EXPECT_EQ (p.commit (NoteProps::length, c.text), c.ok) << c.text;
        EXPECT_NEAR (p.notes[0].len, c.ok ? c.len : 1.0, 1e-12) << c.text;
        EXPECT_EQ (p.notes[1].len, 0.5); // not selected
    }
    Props end;
    end.notes[0].start = 30;
    EXPECT_TRUE (end.commit (NoteProps::length, "2/1")); // 8 beats from 30 in a 32-beat song
    // The length is cut at the song's end: 32 - 30 leaves 2 beats.
    EXPECT_DOUBLE_EQ (end.notes[0].len, 2.0);
}

TEST (NoteProps, SeedsAndStaleSelections)
{
    Props p;
    EXPECT_EQ (NoteProps::seed (NoteProps::pitch, p.notes, p.selection, &p.song), ""); // three pitches
    EXPECT_EQ (NoteProps::seed (NoteProps::pitch, p.notes, { 1 }, &p.song), "D4");
    p.notes[0].vel = 0.5;
    p.notes[1].vel = 0.502;
    // Velocities are compared as they would be shown: 0.5 x 127 = 63.5 and 0.502 x 127 = 63.75
    // both round to 64, so the seed is not blank.
    EXPECT_EQ (NoteProps::seed (NoteProps::velocity, p.notes, { 0, 1 }, &p.song), "64");
    EXPECT_EQ (NoteProps::seed (NoteProps::velocity, p.notes, { 0, 2 }, &p.song), "");
    EXPECT_EQ (NoteProps::seed (NoteProps::position, p.notes, { 1, 2 }, &p.song), "2.2.1"); // beat 5
    EXPECT_EQ (NoteProps::seed (NoteProps::length, p.notes, { 0, 2 }, &p.song), "1/4");
    EXPECT_EQ (NoteProps::seed (NoteProps::length, p.notes, { 0, 1 }, &p.song), "");
    EXPECT_EQ (NoteProps::seed (NoteProps::pitch, p.notes, { 7 }, &p.song), ""); // stale only
    EXPECT_EQ (NoteProps::seed (NoteProps::pitch, p.notes, {}, &p.song), "");

    // a stale index is skipped, the rest edited
    p.selection = { 1, 9 };
    EXPECT_TRUE (p.commit (NoteProps::pitch, "70"));
    EXPECT_EQ (p.notes[1].pitch, 70);
    p.selection = { 9 };
    // Put back to 62 so that the check below can tell whether the refused commit wrote anything.
    p.notes[1].pitch = 62;
    EXPECT_FALSE (p.commit (NoteProps::pitch, "70"));
    EXPECT_EQ (p.notes[1].pitch, 62);

    // Compact rows run from the top pitch, 72, down to 50, so 80 and 40 need new rows and 60 does
    // not. Folded rows are rebuilt even for a pitch inside the range.
    const struct { int pitch, first, last; bool compact, folded, rebuild; } rows[] = {
        { 80, 72, 50, true, false, true },  { 60, 72, 50, true, false, false }, { 40, 72, 50, true, false, true },
        { 80, 127, 0, false, false, false }, { 60, 127, 0, false, true, true },
    };
    for (const auto& r : rows)
        EXPECT_EQ (NoteProps::pitchNeedsRows (r.pitch, r.first, r.last, r.compact, r.folded), r.rebuild) << r.pitch;
}

TEST (NoteProps, InlineEditorOpensOverTheChipAndCommitsOnReturn)
{
    // Must come before the components: JUCE's GUI setup has to exist while they are created and,
    // as locals are destroyed in reverse order, while they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component roll;
    roll.setSize (400, 200);
    NotePropEditor editor;
    roll.addChildComponent (editor);

    juce::StringArray commits;
    int focusBack = 0;
    editor.onCommit = [&] (int kind, const juce::String& text) { commits.add (juce::String (kind) + ":" + text); };
    editor.onFocusBack = [&] { ++focusBack; };

    editor.open (NoteProps::velocity, "64", { 100.2f, 10.0f, 40.0f, 16.0f });
    EXPECT_TRUE (editor.isVisible());
    // The editor is larger than the chip by 6 px at each side and 2 px above and below, in whole
    // pixels: x 100.2 - 6 gives 94, width 40 + 12 = 52.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (94, 8, 52, 20));
    EXPECT_EQ (editor.getText(), "64");
    EXPECT_EQ (editor.kind(), NoteProps::velocity);
    editor.setText ("100");
    editor.returnKey();
    EXPECT_EQ (commits, juce::StringArray ({ "1:100" }));
    EXPECT_FALSE (editor.isVisible());
    EXPECT_EQ (editor.kind(), -1);
    EXPECT_EQ (focusBack, 1);

    editor.open (NoteProps::pitch, "C4", { 0, 0, 2, 2 });
    editor.escapeKey();
    editor.returnKey(); // closed: nothing to commit
    EXPECT_EQ (commits.size(), 1);
    // Escape and the return after it each hand the focus back, so the count goes from 1 to 3 even
    // though the editor was already closed for the second. The commit is what a closed editor
    // leaves out.
    EXPECT_EQ (focusBack, 3);

    editor.open (NoteProps::length, "1/4", { 0, 0, 30, 12 });
    editor.focusLost();
    EXPECT_FALSE (editor.isVisible());
    EXPECT_EQ (editor.kind(), -1);
    EXPECT_EQ (focusBack, 3); // losing the focus does not move it
}
