/*
 * Turns a chord symbol into a root and a 12-bit pitch-class set, and a song's chord list into runs
 * placed on beats. parseChordSymbol reads the letter, the accidentals and the suffix in turn,
 * looks the suffix up in an ordered table and rotates the set found there to the root. chordRuns
 * takes the list out of the song's extras and hands it to chordRunsFromVar, which compares symbols
 * as text and does not parse them.
 */
#include "Chords.h"
#include "JsonDom.h"

namespace veskdaw
{

namespace
{
struct SuffixRow
{
    const char* prefix;
    int mask; // pitch-class set for root C
};

// Matched in this order; the first row whose prefix the suffix starts with wins.
const SuffixRow suffixTable[] = {
    { "m7b5", 1097 }, { "dim7", 585 }, { "dim", 73 },    { "aug", 273 },   { "sus2", 133 },
    { "sus", 161 },   { "maj9", 2197 }, { "maj7", 2193 }, { "maj", 145 },  { "madd9", 141 },
    { "m9", 1165 },   { "min9", 1165 }, { "m7", 1161 },   { "min7", 1161 }, { "m6", 649 },
    { "min6", 649 },  { "m", 137 },     { "min", 137 },   { "add9", 149 }, { "9", 1173 },
    { "7", 1169 },    { "6", 657 },     { "5", 129 },
};

constexpr int majorTriad = 145;

// Bit n stands for pitch class n; the modulo wraps it round the octave. For Am7 the mask 1161 has
// bits 0, 3, 7 and 10, and root 9 moves them to 9, 0, 4 and 7, which is 657.
int rotateMask (int maskForC, int root)
{
    int out = 0;
    for (int pc = 0; pc < 12; ++pc)
        if (maskForC & (1 << pc))
            out |= 1 << ((pc + root) % 12);
    return out;
}
} // namespace

bool parseChordSymbol (const juce::String& symbol, int& rootOut, int& maskOut)
{
    // Root letters A to G.
    static const int base[] = { 9, 11, 0, 2, 4, 5, 7 };

    const auto text = symbol.trim();

    if (text.isEmpty())
        return false;

    auto p = text.getCharPointer();
    const auto letter = juce::CharacterFunctions::toUpperCase (p.getAndAdvance());

    if (letter < 'A' || letter > 'G')
        return false;

    int root = base[letter - 'A'];

    // Accidentals may repeat. Adding 11 goes down a semitone without a negative value: Cb is (0 +
    // 11) % 12 = 11.
    for (;;)
    {
        const auto c = *p;
        if (c == '#')
            root = (root + 1) % 12;
        else if (c == 'b')
            root = (root + 11) % 12;
        else
            break;
        ++p;
    }

    const auto suffix = juce::String (p).trim().toLowerCase()
                            .removeCharacters (" ()");

    // A suffix that matches no row, the empty one included, stays a major triad and the call still
    // succeeds.
    int mask = majorTriad;

    for (const auto& row : suffixTable)
    {
        if (suffix.startsWith (row.prefix))
        {
            mask = row.mask;
            break;
        }
    }

    rootOut = root;
    maskOut = rotateMask (mask, root);
    return true;
}

} // namespace veskdaw

std::vector<ChordRun> chordRunsFromVar (const juce::var& chords,
                                        const std::function<double (double)>& beatOfBar)
{
    std::vector<ChordRun> runs;

    auto* items = chords.getArray();

    if (items == nullptr)
        return runs;

    static const juce::Identifier chordKey ("chord"), barKey ("bar");

    for (const auto& item : *items)
    {
        auto* obj = item.getDynamicObject();

        if (obj == nullptr)
            continue;

        const auto symbol = veskdaw::json::varToString (obj->getProperty (chordKey));

        if (symbol.isEmpty())
            continue;

        // Items count bars from 1, beatOfBar from 0. Without that function a bar is four beats, so
        // bar 3 starts at beat 8.
        const double bar = obj->hasProperty (barKey) ? (double) obj->getProperty (barKey) : 1.0;

        // A chord repeated on later items does not start a new run.
        if (! runs.empty() && runs.back().symbol == symbol)
            continue;

        runs.push_back ({ beatOfBar ? beatOfBar (bar - 1.0) : (bar - 1.0) * 4.0, symbol });
    }

    return runs;
}

std::vector<ChordRun> chordRuns (const veskdaw::Song& song)
{
    juce::var chords;

    if (auto* ex = song.extras.getDynamicObject())
        chords = ex->getProperty ("chords");

    return chordRunsFromVar (chords, [&song] (double bar) { return song.barStartBeat (bar); });
}
