/*
 * Checks the text and snapping helpers of the piano roll with tables of inputs and expected
 * results. Pitches and lengths are turned into text and read back, so the writer and the parser
 * have to agree. Key names become twelve-entry masks, which the snapping cases then use beside the
 * song's chords. Beats are in quarter notes throughout, and the tests share no state.
 */
#include "pianoroll/NoteNames.h"
#include "pianoroll/NoteProps.h"

#include <gtest/gtest.h>

using namespace veskdaw;
using namespace veskdaw::notes;

TEST (NoteNames, PitchNamesAndParsing)
{
    // Octaves put C4 at 60. An accidental wraps inside the written octave: B#4 gives 60, not 72,
    // and Cb4 gives 71, not 59. Values above the range are clamped, so A9, which would be 129,
    // gives 127; leading zeros must not upset a number. Anything that is not a pitch gives -1,
    // including a bare negative number.
    const struct { const char* text; int pitch; } cases[] = {
        { "C4", 60 },  { "A4", 69 },   { "C-1", 0 },  { "Bb3", 58 }, { "G9", 127 },  { "A9", 127 }, { "B#4", 60 },
        { "Cb4", 71 }, { "c4", 60 },   { "F#3", 54 }, { " d5 ", 74 }, { "bb3", 58 },  { "B3", 59 },  { "E -1", 4 },
        { "60", 60 },  { "300", 127 }, { "0", 0 },    { "0000000000000000000000128", 127 },
        // not pitches
        { "", -1 }, { "  ", -1 }, { "H4", -1 }, { "C", -1 }, { "C#", -1 }, { "Bb", -1 }, { "C4x", -1 }, { "-5", -1 },
        { "4C", -1 }, { "C 4.5", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parsePitch (c.text), c.pitch) << c.text;

    // Names are written with sharps only: Bb3 parses to 58, but 58 is written A#3.
    const struct { int pitch; const char* name; } names[] = { { 60, "C4" }, { 69, "A4" }, { 0, "C-1" }, { 127, "G9" }, { 61, "C#4" }, { 58, "A#3" } };
    for (const auto& n : names)
        EXPECT_EQ (pitchName (n.pitch), n.name);
    for (int p = 0; p < 128; ++p)
        EXPECT_EQ (parsePitch (pitchName (p)), p) << p;
}

TEST (NoteNames, KeyMasks)
{
    auto classes = [] (const PitchMask& m)
    {
        std::vector<int> out;
        for (int i = 0; i < 12; ++i)
            if (m[(size_t) i])
                out.push_back (i);
        return out;
    };
    // The two lists are equal because A minor uses the notes of C major; only the root tells them
    // apart.
    const std::vector<int> cMajor { 0, 2, 4, 5, 7, 9, 11 }, aMinor { 0, 2, 4, 5, 7, 9, 11 };
    // Each mask is the scale steps added to the root, modulo 12. For Bb major, 10 plus 0, 2, 4, 5,
    // 7, 9, 11 gives 10, 0, 2, 3, 5, 7, 9. A mode word such as lydian is read as major.
    const struct { const char* key; int root; std::vector<int> pcs; } cases[] = {
        { "Bb major", 10, { 0, 2, 3, 5, 7, 9, 10 } }, { "Am", 9, aMinor }, { "A minor", 9, aMinor }, { "a min", 9, aMinor },
        { "C", 0, cMajor }, { "Cmaj", 0, cMajor }, { "C major", 0, cMajor }, { "C lydian", 0, cMajor },
        { "F#m", 6, { 1, 2, 4, 6, 8, 9, 11 } }, { "Eb", 3, { 0, 2, 3, 5, 7, 8, 10 } },
    };
    for (const auto& c : cases)
    {
        PitchMask mask {};
        int root = -1;
        ASSERT_TRUE (parseKeyMask (c.key, mask, root)) << c.key;
        EXPECT_EQ (root, c.root) << c.key;
        EXPECT_EQ (classes (mask), c.pcs) << c.key;
    }
    for (const char* bad : { "X", "", "  ", "#m" })
    {
        PitchMask mask {};
        // Both outputs start with recognisable values, so a parser that clears them before failing
        // is caught.
        mask[3] = true;
        int root = 7;
        EXPECT_FALSE (parseKeyMask (bad, mask, root)) << bad;
        EXPECT_EQ (root, 7);
        EXPECT_EQ (classes (mask), std::vector<int> { 3 }); // untouched
    }
}

TEST (NoteNames, PositionsThroughTheMeterMap)
{
    // Meter entries are a zero-based bar, then the two numbers of the signature.
    Song sixEight;
    sixEight.meterMap = { { 0, 6, 8 } };
    Song change; // 4/4 for two bars, then 3/4
    change.meterMap = { { 0, 4, 4 }, { 2, 3, 4 } };
    // The middle number counts quarters even in 6/8: a bar is 3 beats long, so beat 4 is one
    // quarter into bar 2, giving 2.2.1. A beat a hair under 4 is taken as the next bar and not as
    // the last sixteenth.
    const struct { const Song* song; double beat; const char* text; } cases[] = {
        { nullptr, 0, "1.1.1" },  { nullptr, 5.75, "2.2.4" }, { nullptr, 3.999999999999, "2.1.1" },
        { &sixEight, 4, "2.2.1" }, { &sixEight, 2.75, "1.3.4" },
        { &change, 8, "3.1.1" },  { &change, 10.5, "3.3.3" }, { &change, 11, "4.1.1" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (barBeat16 (c.song, c.beat), c.text) << c.beat;
}

TEST (NoteNames, LengthNamesReadBackAsTheSameLength)
{
    // Lengths on the sixteenth grid become reduced fractions of a whole note: 1.5 beats is 6/16,
    // so 3/8. Others are written in beats with two decimals and a b.
    const struct { double len; const char* text; } cases[] = {
        { 0.25, "1/16" }, { 0.5, "1/8" }, { 0.75, "3/16" }, { 1, "1/4" }, { 1.5, "3/8" }, { 2, "1/2" },
        { 3, "3/4" },     { 6, "3/2" },   { 0.33, "0.33b" }, { 1.1, "1.10b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lenName (c.len), c.text) << c.len;
    // Only grid lengths are read back, because two decimals cannot hold every other length
    // exactly.
    for (double len : { 0.25, 1.25, 3.0, 4.0, 8.0, 12.0, 16.0, 20.0, 0.5, 7.5 })
    {
        const auto back = NoteProps::parseLength (lenName (len));
        ASSERT_TRUE (back.has_value()) << lenName (len);
        EXPECT_DOUBLE_EQ (*back, len) << lenName (len);
    }
}

TEST (NoteNames, PitchSnapsToTheKeyOrTheChordInForce)
{
    Song song;
    // A chord has a one-based bar, a root, and a mask with one bit per pitch class: 0x091 sets
    // bits 0, 4 and 7, so C, E and G. In 4/4 the second chord starts at beat 4.
    song.chords = { { 1, 0, 0x091, "C" }, { 2, 7, (1 << 7) | (1 << 11) | (1 << 2), "G" } };
    PitchMask cMajor {}, dMajor {};
    int root = 0;
    ASSERT_TRUE (parseKeyMask ("C", cMajor, root));
    ASSERT_TRUE (parseKeyMask ("D", dMajor, root));

    auto snap = [&] (bool scale, bool chord, const PitchMask& key, bool keyValid, const Song* s)
    {
        PitchSnap p;
        p.song = s;
        p.scaleLock = scale;
        p.chordLock = chord;
        p.keyValid = keyValid;
        p.keyMask = key;
        return p;
    };
    const Song noChords;
    // The nearest allowed pitch wins and a tie goes down: 61 in C lies between 60 and 62 and gives
    // 60. The chord lock falls back to the key when no chord applies. Beat 3.9999995 already
    // counts as bar 2, so rounding in a note's start does not pick the earlier chord.
    const struct { PitchSnap snap; int pitch; double beat; int out; } cases[] = {
        { snap (true, false, cMajor, true, &song), 61, 0, 60 },
        { snap (true, false, dMajor, true, &song), 61, 0, 61 },
        { snap (false, true, cMajor, true, &song), 62, 0, 60 },      // 60 and 64 both 2 away: the lower
        { snap (false, true, cMajor, true, &song), 60, 4, 59 },      // bar 2: G B D
        { snap (false, true, cMajor, true, &song), 60, 3.9999995, 59 },
        { snap (false, true, cMajor, true, &song), 61, -1, 60 },     // no beat: the key
        { snap (false, true, cMajor, true, &noChords), 61, 0, 60 }, // no chords: the key
        { snap (false, false, cMajor, true, &song), 61, 0, 61 },     // no lock
        { snap (true, false, cMajor, false, &song), 61, 0, 61 },     // key not parsed
        { snap (true, false, cMajor, true, &song), 127, 0, 127 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (snapPitchScale (c.snap, c.pitch, c.beat), c.out) << c.pitch << " @ " << c.beat;

    // 3.9 is too far from the bar line for that tolerance, so the first chord still holds.
    ASSERT_NE (chordInForce (song, 3.9), nullptr);
    EXPECT_EQ (chordInForce (song, 3.9)->symbol, "C");
    // Changed only after the loop, since the cases above point to this song.
    song.chords.insert (song.chords.begin(), { 1, 9, 0x211, "Am" });
    EXPECT_EQ (chordInForce (song, 0)->symbol, "Am"); // equal starts: the first
    EXPECT_EQ (chordInForce (noChords, 0), nullptr);
}

TEST (NoteNames, DrumVoices)
{
    // A drum word counts in any case and with other words or digits around it.
    for (const char* drum : { "Kick", "tr808", "Snare 2", "HiHat", "Shaker", "Drum Kit", "Bongo" })
        EXPECT_TRUE (isDrumVoice (drum)) << drum;
    for (const char* tonal : { "Piano", "Bass", "Pad", "", "Lead Synth" })
        EXPECT_FALSE (isDrumVoice (tonal)) << tonal;
}
