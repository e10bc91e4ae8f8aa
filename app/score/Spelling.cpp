/*
 * Translates between MIDI pitches, letter names in a key and staff positions, and decides how drum
 * notes are drawn. A key text becomes a KeySig whose count of fifths drives keyAlter, and both
 * spellPitch and pitchAtPosition build on that. Drum tracks go another way: roleForTrack finds a
 * role from the track's words, and drumNote uses it where its kit table has no entry for the
 * pitch. The last functions turn a song difference into the marks and the change signature the
 * score page uses for a take. The functions hold no mutable state.
 */
#include "score/Spelling.h"

#include <algorithm>
#include <cmath>

namespace score
{
namespace
{
// The % operator keeps the sign of a, so -1 % 12 is -1; adding m brings it to 11 and makes the
// result usable as an index.
int mod (int a, int m)
{
    const int r = a % m;
    return r < 0 ? r + m : r;
}

bool startsWithLetter (const juce::String& text)
{
    const auto c = juce::CharacterFunctions::toUpperCase (text[0]);
    return c >= 'A' && c <= 'G';
}
} // namespace

int naturalPc (int step)
{
    static const int p[7] = { 0, 2, 4, 5, 7, 9, 11 };
    return p[mod (step, 7)];
}

int keyAlter (const KeySig& key, int step)
{
    // Letter steps in the order sharps enter a signature: F C G D A E B. Flats enter in reverse,
    // so the flat branch reads from the end. With fifths = 2, F and C are raised; with -1, only B
    // is lowered.
    static const int sharpOrder[7] = { 3, 0, 4, 1, 5, 2, 6 };
    step = mod (step, 7);

    if (key.fifths > 0)
    {
        for (int i = 0; i < std::min (key.fifths, 7); ++i)
            if (sharpOrder[i] == step)
                return 1;
    }
    else if (key.fifths < 0)
    {
        for (int i = 0; i < std::min (-key.fifths, 7); ++i)
            if (sharpOrder[6 - i] == step)
                return -1;
    }

    return 0;
}

// Reads a letter, then any run of '#' or 'b', then a mode word. Text that does not start with A to
// G yields a default key labelled "C".
KeySig parseKey (const juce::String& text)
{
    static const int letterOf[7] = { 5, 6, 0, 1, 2, 3, 4 };    // A..G
    static const int baseFifths[7] = { 0, 2, 4, -1, 1, 3, 5 }; // C..B

    KeySig key;
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! startsWithLetter (trimmed))
    {
        key.text = "C";
        return key;
    }

    key.tonic = letterOf[juce::CharacterFunctions::toUpperCase (trimmed[0]) - 'A'];

    int accidentals = 0, i = 1;
    // Starts behind the letter, so in "Bb minor" the capital is the tonic and the small b a flat.
    for (; i < trimmed.length(); ++i)
    {
        if (trimmed[i] == '#')
            ++accidentals;
        else if (trimmed[i] == 'b')
            --accidentals;
        else
            break;
    }

    const auto mode = trimmed.substring (i).trim().toLowerCase();
    // A bare "m" has to stand alone or be followed by a space, otherwise "major" would count as
    // minor.
    key.minor = mode.startsWith ("min") || mode == "m" || mode.startsWith ("m ")
             || mode.startsWith ("aeol") || mode.startsWith ("dor");

    // Each accidental moves the tonic seven fifths and minor takes off three: F# minor is -1 + 7 -
    // 3 = 3 sharps, Bb minor 5 - 7 - 3 = -5. Keys beyond seven accidentals are held at seven.
    key.fifths = juce::jlimit (-7, 7, baseFifths[key.tonic] + 7 * accidentals - (key.minor ? 3 : 0));
    key.text = trimmed;
    return key;
}

Spelling spellPitch (int pitch, const KeySig& key)
{
    // For each semitone above the tonic: the scale degree d and the shift r relative to the key's
    // own alteration of that letter, not relative to the natural.
    struct DegAlt { int d, r; };
    static const DegAlt majT[12] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 2, -1 }, { 2, 0 }, { 3, 0 },
                                     { 3, 1 }, { 4, 0 }, { 5, -1 }, { 5, 0 }, { 6, -1 }, { 6, 0 } };
    static const DegAlt minT[12] = { { 0, 0 }, { 1, -1 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 3, 0 },
                                     { 3, 1 }, { 4, 0 }, { 5, 0 }, { 5, 1 }, { 6, 0 }, { 6, 1 } };

    const int tonic = mod (key.tonic, 7);
    const int tonicPc = mod (naturalPc (tonic) + keyAlter (key, tonic), 12);
    const int interval = mod (mod (pitch, 12) - tonicPc, 12);

    DegAlt da = key.minor ? minT[interval] : majT[interval];
    // Flat-side major keys write the semitone above the tonic as a lowered second, so F major gets
    // Gb where G major gets G#.
    if (! key.minor && key.fifths < 0 && interval == 1)
        da = { 1, -1 };

    Spelling s;
    s.step = (tonic + da.d) % 7;
    s.alter = juce::jlimit (-2, 2, keyAlter (key, s.step) + da.r);
    // Taking off the alteration first puts the note in its letter's octave, not its sound's. Pitch
    // 59 as Cb gives (59 + 1 - 0) / 12 = 5, the octave of the C it is written on.
    s.octave = (int) std::round ((pitch - s.alter - naturalPc (s.step)) / 12.0);
    s.line = 7 * s.octave + s.step;
    return s;
}

int staffPosition (const Spelling& spelling, int clef)
{
    // Position 0 is the bottom line and each step is a line or space. Pitch 60 gives 28 here, so
    // -2 in treble and 10 in bass, one ledger line outside either staff.
    const int s = 7 * (spelling.octave - 1) + spelling.step;
    return clef == clefBass ? s - 18 : s - 30;
}

// Reverses staffPosition and applies the key's alteration alone, with no accidental. Treble
// position 0 gives w = 30, step 2 and pitch 4 + 5 * 12 = 64.
int pitchAtPosition (int pos, int clef, const KeySig& key)
{
    const int w = pos + (clef == clefBass ? 18 : 30);
    const int step = mod (w, 7);
    const int pitch = naturalPc (step) + keyAlter (key, step) + ((w - step) / 7 + 1) * 12;
    return juce::jlimit (0, 127, pitch);
}

int roleForTrack (const veskdaw::SongTrack& track)
{
    // Words match as substrings and the first list with a hit wins, so order carries meaning.
    // Pitched words come first, which makes "bass drum" pitched; open hats precede the plain "hat"
    // and "floor" precedes "tom", or the shorter word would take them. The general "perc" and
    // "drum" stand last.
    struct RoleWords { int role; std::initializer_list<const char*> words; };
    static const RoleWords lists[] = {
        { rolePitched, { "vox", "vocal", "voice", "choir", "lead", "bass", "pad", "key", "pluck", "chord", "arp",
                         "piano", "organ", "guitar", "string", "brass", "flute", "bell", "sax", "synth", "melody",
                         "sketch" } },
        { roleKick, { "kick", "bd_" } },
        { roleSnare, { "snare", "rim" } },
        { roleClap, { "clap" } },
        { roleOpenHat, { "openhat", "open_hat", "open hat", "hat open", "ohat" } },
        { roleClosedHat, { "hat", "hh" } },
        { roleRide, { "ride" } },
        { roleCrash, { "crash", "cym", "china", "splash" } },
        { roleFloorTom, { "floor" } },
        { roleTom, { "tom" } },
        { roleShaker, { "shaker", "tamb", "guira", "cabasa", "maraca", "noise" } },
        { roleTom, { "conga", "bongo", "darbuka", "dhol", "tabla", "djembe", "timbale", "block", "cowbell" } },
        { roleTom, { "perc" } },
        { roleTom, { "drum" } },
    };

    // The words above are lower case, so the text must be as well.
    const auto text = (track.name + " " + track.source.id + " " + track.source.preset).toLowerCase();

    for (const auto& list : lists)
        for (const auto* word : list.words)
            if (text.contains (word))
                return list.role;

    return rolePitched;
}

int drumRolePosition (int role)
{
    // Indexed by DrumRole; a renumbered enum needs this table and the one in drumRoleHead
    // reordered with it.
    static const int pos[11] = { 1, 5, 5, 9, 9, -1, 8, 11, 7, 6, 3 };
    return role >= 0 && role <= 10 ? pos[role] : 9;
}

int drumRoleHead (int role)
{
    static const int head[11] = { 0, 0, 1, 1, 2, 1, 1, 1, 0, 0, 0 };
    return role >= 0 && role <= 10 ? head[role] : headCross;
}

DrumNote drumNote (int pitch, int trackRole)
{
    // One row per known pitch. A row beats the track's role, so pitch 36 on a hat track is still
    // drawn as a kick.
    struct Gm { int pitch, role, pos, head; };
    static const Gm kit[] = {
        { 35, roleKick, 0, headNormal },         { 36, roleKick, 1, headNormal },
        { 37, roleSnare, 5, headCross },         { 38, roleSnare, 5, headNormal },
        { 39, roleClap, 5, headCross },          { 40, roleSnare, 5, headNormal },
        { 41, roleFloorTom, 2, headNormal },     { 42, roleClosedHat, 9, headCross },
        { 43, roleFloorTom, 3, headNormal },     { 44, roleClosedHat, -1, headCross },
        { 45, roleTom, 4, headNormal },          { 46, roleOpenHat, 9, headCircledCross },
        { 47, roleTom, 6, headNormal },          { 48, roleTom, 7, headNormal },
        { 49, roleCrash, 11, headCross },        { 50, roleTom, 8, headNormal },
        { 51, roleRide, 8, headCross },          { 52, roleCrash, 11, headCross },
        { 53, roleRide, 8, headCircledCross },   { 54, roleShaker, 12, headCross },
        { 55, roleCrash, 10, headCross },        { 56, roleHighPerc, 10, headNormal },
        { 57, roleCrash, 10, headCross },        { 58, roleHighPerc, 10, headCross },
        { 59, roleRide, 8, headCross },
        { 60, roleLowPerc, 0, headCross },       { 61, roleLowPerc, 0, headCross },
        { 62, roleLowPerc, 0, headCross },       { 63, roleLowPerc, 0, headCross },
        { 64, roleLowPerc, 0, headCross },       { 65, roleLowPerc, 0, headCross },
        { 66, roleLowPerc, 0, headCross },
        { 67, roleHighPerc, 10, headNormal },    { 68, roleHighPerc, 10, headNormal },
        { 69, roleShaker, 12, headCross },       { 70, roleShaker, 12, headCross },
        { 75, roleHighPerc, 10, headNormal },    { 76, roleHighPerc, 10, headNormal },
        { 77, roleHighPerc, 10, headNormal },    { 80, roleHighPerc, 10, headCross },
        { 81, roleHighPerc, 10, headCircledCross }, { 82, roleShaker, 12, headCross },
    };

    for (const auto& k : kit)
        if (k.pitch == pitch)
            return { k.role, k.pos, k.head };

    // Reached for pitches without a row, such as 72: a snare track writes it at position 5, a
    // pitched track as a shaker at position 9 with a cross.
    const int role = trackRole == rolePitched ? roleShaker : trackRole;
    return { role, drumRolePosition (role), drumRoleHead (role) };
}

juce::String ghostNoteKey (const veskdaw::SongNote& note)
{
    return noteKey (note);
}

GhostMarks ghostMarks (const SongDiff& diff)
{
    GhostMarks marks;
    for (const auto& d : diff.tracks)
    {
        if (d.takeIndex < 0 || d.dropped)
            continue;
        // Added notes exist in the take, so a key is enough to mark them; removed ones do not, so
        // the whole note is kept.
        for (const auto& n : d.added)
            marks.added[d.takeIndex].insert (ghostNoteKey (n));
        for (const auto& n : d.removed)
            marks.removed[d.takeIndex].push_back (n);
    }
    return marks;
}

juce::String ghostSignature (const veskdaw::Song& take, const SongDiff& diff, bool auditioned)
{
    // The bars keep neighbouring numbers apart: without them 1 and 12 would read the same as 11
    // and 2.
    return juce::String ((int) take.tracks.size()) + "|" + juce::String (take.totalBeats()) + "|"
           + juce::String ((int) diff.tracks.size()) + "|" + juce::String ((int) auditioned);
}

} // namespace score
