// Key texts, pitch spelling, staff positions and drum roles.

#include "score/Spelling.h"

#include <gtest/gtest.h>

using namespace score;

// Each row pairs a key text with what it must parse to: sharps as a positive count or flats as a
// negative one, the minor flag, the tonic as a letter index from C = 0 to B = 6, and the text
// kept. Outer blanks go, inner ones stay, and the letter may be lower case.
TEST (ScoreKeys, ParseKeyTable)
{
    struct Case { const char* text; int fifths; bool minor; int tonic; const char* kept; };
    // A text with no usable key letter falls back to C major as a whole, so "x minor" loses its
    // mode as well. Minor lies three fifths below the major on the same tonic: F sharp major has
    // 6, so "F# m" has 3. Counts are held to -7..7: B# minor would come to 12 - 3 = 9 and gives 7,
    // Fbb would come to -15 and gives -7.
    const Case cases[] = {
        { "", 0, false, 0, "C" },
        { "H", 0, false, 0, "C" },
        { "x minor", 0, false, 0, "C" },
        { "  A minor ", 0, true, 5, "A minor" },
        { "Am", 0, true, 5, "Am" },
        { "Eb", -3, false, 2, "Eb" },
        { "F# m", 3, true, 3, "F# m" },
        { "D dorian", -1, true, 1, "D dorian" },
        { "c#", 7, false, 0, "c#" },
        { "Cb", -7, false, 0, "Cb" },
        { "B# minor", 7, true, 6, "B# minor" },
        { "Fbb", -7, false, 3, "Fbb" },
        { "G major", 1, false, 4, "G major" },
        { "Bb maj", -2, false, 6, "Bb maj" },
        { "E aeolian", 1, true, 2, "E aeolian" },
        { "Cm7", 0, false, 0, "Cm7" }, // "m7" names no mode
    };

    for (const auto& c : cases)
    {
        const auto k = parseKey (c.text);
        EXPECT_EQ (k.fifths, c.fifths) << c.text;
        EXPECT_EQ (k.minor, c.minor) << c.text;
        EXPECT_EQ (k.tonic, c.tonic) << c.text;
        EXPECT_EQ (k.text, juce::String (c.kept)) << c.text;
    }
}

// Seven sharps or flats alter all seven steps alike, so the loop needs no table; the partial
// signatures after it also check a step next to the altered ones that must stay natural.
TEST (ScoreKeys, KeyAlterAtTheExtremes)
{
    for (int step = 0; step < 7; ++step)
    {
        EXPECT_EQ (keyAlter (parseKey ("C#"), step), 1);
        EXPECT_EQ (keyAlter (parseKey ("Cb"), step), -1);
        EXPECT_EQ (keyAlter (parseKey ("C"), step), 0);
    }
    // Two sharps are F and C; two flats B and E.
    const auto d = parseKey ("D"), bb = parseKey ("Bb");
    EXPECT_EQ (keyAlter (d, 3), 1);
    EXPECT_EQ (keyAlter (d, 0), 1);
    EXPECT_EQ (keyAlter (d, 4), 0);
    EXPECT_EQ (keyAlter (bb, 6), -1);
    EXPECT_EQ (keyAlter (bb, 2), -1);
    EXPECT_EQ (keyAlter (bb, 5), 0);
}

TEST (ScoreKeys, SpellPitchTable)
{
    struct Case { const char* key; int pitch; int step; int alter; int octave; };
    // The octave belongs to the written letter, not to the sounding pitch. In C# pitch 60 is B
    // sharp of octave 4 (48 + 11 + 1), and in Cb pitch 71 is C flat of octave 6 (72 + 0 - 1). The
    // same pitch changes its spelling with the key: 68 is A flat in C but G sharp in A minor.
    const Case cases[] = {
        { "C", 60, 0, 0, 5 },  { "C", 59, 6, 0, 4 },  { "C", 61, 0, 1, 5 },  { "C", 63, 2, -1, 5 },
        { "C", 66, 3, 1, 5 },  { "C", 68, 5, -1, 5 }, { "C", 70, 6, -1, 5 }, { "F", 61, 1, -1, 5 },
        { "F", 70, 6, -1, 5 }, { "Am", 68, 4, 1, 5 }, { "Am", 66, 3, 1, 5 }, { "Am", 70, 6, -1, 5 },
        { "Eb", 64, 3, -1, 5 }, { "Eb", 63, 2, -1, 5 }, { "D", 66, 3, 1, 5 }, { "C#", 60, 6, 1, 4 },
        { "Cb", 71, 0, -1, 6 }, { "C", 0, 0, 0, 0 },  { "C", 127, 4, 0, 10 },
    };

    for (const auto& c : cases)
    {
        const auto s = spellPitch (c.pitch, parseKey (c.key));
        EXPECT_EQ (s.step, c.step) << c.key << " " << c.pitch;
        EXPECT_EQ (s.alter, c.alter) << c.key << " " << c.pitch;
        EXPECT_EQ (s.octave, c.octave) << c.key << " " << c.pitch;
        EXPECT_EQ (s.line, 7 * c.octave + c.step) << c.key << " " << c.pitch;
        // Whatever the spelling, it sounds the pitch.
        EXPECT_EQ (12 * s.octave + naturalPc (s.step) + s.alter, c.pitch) << c.key << " " << c.pitch;
    }
}

TEST (ScoreKeys, StaffPositionsAndTheirInverse)
{
    const auto c = parseKey ("C");
    struct Case { int pitch; int clef; int pos; };
    const Case cases[] = {
        { 60, clefTreble, -2 }, { 60, clefBass, 10 }, { 64, clefTreble, 0 }, { 77, clefTreble, 8 },
        { 43, clefBass, 0 },    { 57, clefBass, 8 },  { 62, clefPercussion, -1 },
    };
    for (const auto& k : cases)
    {
        EXPECT_EQ (staffPosition (spellPitch (k.pitch, c), k.clef), k.pos) << k.pitch;
        EXPECT_EQ (pitchAtPosition (k.pos, k.clef, c), k.pitch) << k.pitch;
    }

    // Entry follows the key: the F line of a G major treble staff is F sharp.
    EXPECT_EQ (pitchAtPosition (8, clefTreble, parseKey ("G")), 78);
    // Positions far off the staff are clamped to the pitch range 0..127 instead of giving a pitch
    // outside it.
    EXPECT_EQ (pitchAtPosition (-60, clefTreble, c), 0);
    EXPECT_EQ (pitchAtPosition (80, clefBass, c), 127);
}

TEST (ScoreDrums, RolesFromTrackNames)
{
    struct Case { const char* name; const char* id; const char* preset; int role; };
    // The rows pin down which word wins. "Bass drum" stays pitched although it holds "drum", and a
    // general word such as "Drums" or "Perc loop" ends as a tom. When the name tells nothing, the
    // source id or the preset decides, as for "x" and "Beat".
    const Case cases[] = {
        { "Drums", "", "", roleTom },          { "FX riser", "", "", rolePitched },
        { "Hi Hat Open", "", "", roleOpenHat }, { "openhat", "", "", roleOpenHat },
        { "Kick", "", "", roleKick },           { "x", "bd_909", "", roleKick },
        { "Bass drum", "", "", rolePitched },   { "Keys", "", "", rolePitched },
        { "Rim", "", "", roleSnare },           { "Clap", "", "", roleClap },
        { "Ride", "", "", roleRide },           { "China", "", "", roleCrash },
        { "Floor tom", "", "", roleFloorTom },  { "Tom", "", "", roleTom },
        { "Shaker", "", "", roleShaker },       { "Conga", "", "", roleTom },
        { "Perc loop", "", "", roleTom },       { "Beat", "faust", "snare_tight", roleSnare },
    };

    for (const auto& c : cases)
    {
        veskdaw::SongTrack t;
        t.name = c.name;
        t.source.id = c.id;
        t.source.preset = c.preset;
        EXPECT_EQ (roleForTrack (t), c.role) << c.name;
    }
}

TEST (ScoreDrums, RolePositionsAndHeads)
{
    // Both arrays are indexed by the role's number, so changing the order of the roles means
    // changing these too.
    const int pos[] = { 1, 5, 5, 9, 9, -1, 8, 11, 7, 6, 3 };
    const int head[] = { 0, 0, 1, 1, 2, 1, 1, 1, 0, 0, 0 };
    for (int r = 0; r <= 10; ++r)
    {
        EXPECT_EQ (drumRolePosition (r), pos[r]) << r;
        EXPECT_EQ (drumRoleHead (r), head[r]) << r;
    }
    // Role numbers past the table still get a drawable answer: position 9 and a cross head.
    EXPECT_EQ (drumRolePosition (11), 9);
    EXPECT_EQ (drumRoleHead (12), headCross);
}

TEST (ScoreKeys, GhostNoteKeyRoundsHalvesAway)
{
    veskdaw::SongNote n;
    n.start = 1.5;
    n.pitch = 60;
    n.len = 0.25;
    n.vel = 0.8;
    // The key joins start, pitch, length and velocity as whole numbers, with times scaled by 1000
    // and velocity by 100.
    EXPECT_EQ (ghostNoteKey (n), "1500:60:250:80");
    // 0.0625 * 1000 is exactly 62.5 in binary, a true tie: rounding to even would give 62, so 63
    // shows that halves go away from zero.
    n.start = 0.0625;
    EXPECT_TRUE (ghostNoteKey (n).startsWith ("63:"));
}

// A take's marks land on the take's tracks; dropped entries and removed
// tracks mark nothing.
TEST (ScoreGhosts, MarksOfATakesDifference)
{
    const veskdaw::SongNote a { 0.0, 1.0, 60, 0.8, 1.0 }, b { 1.0, 1.0, 62, 0.8, 1.0 }, c { 2.0, 1.0, 64, 0.8, 1.0 };
    SongDiff diff;
    diff.tracks.resize (4);
    diff.tracks[0].currentIndex = 0;
    diff.tracks[0].takeIndex = 1; // moved down one in the take
    diff.tracks[0].added = { a, b };
    diff.tracks[0].removed = { c };
    diff.tracks[1].currentIndex = 1;
    diff.tracks[1].takeIndex = 0;
    diff.tracks[1].added = { c };
    diff.tracks[1].dropped = true;
    diff.tracks[2].currentIndex = 2; // removed by the take
    diff.tracks[2].removed = { a };
    diff.tracks[3].takeIndex = 2;    // added by the take
    diff.tracks[3].added = { c };

    // Marks are keyed by the track's index in the take, which is why the first entry's notes are
    // found under 1 and not 0. Its removed note stands there too, as a whole note and not as a
    // key. The third entry has no take index, so its removed note has nowhere to be drawn.
    const auto marks = ghostMarks (diff);
    ASSERT_EQ (marks.added.size(), 2u);
    EXPECT_EQ (marks.added.at (1), std::set<juce::String> ({ ghostNoteKey (a), ghostNoteKey (b) }));
    EXPECT_EQ (marks.added.at (2), std::set<juce::String> ({ ghostNoteKey (c) }));
    ASSERT_EQ (marks.removed.size(), 1u);
    ASSERT_EQ (marks.removed.at (1).size(), 1u);
    EXPECT_EQ (marks.removed.at (1)[0].pitch, 64);
    EXPECT_TRUE (ghostMarks ({}).added.empty());

    veskdaw::Song take;
    take.lengthBars = 4;
    take.tracks.resize (3);
    // The signature must differ when the flag or the take's length differs, and must come back the
    // same when the length is restored, so that it depends on the content alone.
    const auto sig = ghostSignature (take, diff, false);
    EXPECT_NE (sig, ghostSignature (take, diff, true));
    take.lengthBars = 8;
    EXPECT_NE (sig, ghostSignature (take, diff, false));
    take.lengthBars = 4;
    EXPECT_EQ (sig, ghostSignature (take, diff, false));
}
