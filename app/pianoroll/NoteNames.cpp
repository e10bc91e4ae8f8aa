/*
 * Turns pitches, beats, lengths and keys into text and back, and moves pitches onto a scale or
 * chord. Letters map to pitch classes 0 to 11 through letterValue, which both parsers share before
 * they apply an accidental. Snapping first asks for the chord at the beat, then falls back to the
 * key mask, and both paths go through one nearest-pitch search. Nothing here keeps state between
 * calls.
 */
#include "pianoroll/NoteNames.h"

#include <cmath>

namespace veskdaw::notes
{
namespace
{
const char* const classNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr int majorSteps[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int minorSteps[7] = { 0, 2, 3, 5, 7, 8, 10 };

int clampPitch (juce::int64 p)
{
    return (int) juce::jlimit<juce::int64> (0, 127, p);
}

// p when it fits, else p-1, p+1, ... p-6, p+6: the first that fits; else p.
template <typename Fits>
int nearestFitting (int p, Fits&& fits)
{
    // The range test comes first, so fits never sees a negative or oversized pitch class.
    auto ok = [&] (int q) { return q >= 0 && q <= 127 && fits (q % 12); };
    if (ok (p))
        return p;
    // Six steps each way reach every pitch class, except near the ends of the range: from 0 with
    // only class 7 fitting, the search stops at 6 and 0 comes back unchanged.
    for (int d = 1; d <= 6; ++d)
    {
        if (ok (p - d))
            return p - d;
        if (ok (p + d))
            return p + d;
    }
    return p;
}
} // namespace

int letterValue (juce::juce_wchar c)
{
    switch (juce::CharacterFunctions::toUpperCase (c))
    {
        case 'A': return 9;
        case 'B': return 11;
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        default: return -1;
    }
}

juce::String pitchName (int pitch)
{
    const int p = juce::jlimit (0, 127, pitch);
    return juce::String (classNames[p % 12]) + juce::String (p / 12 - 1);
}

int parsePitch (const juce::String& input)
{
    const auto text = input.trim();
    if (text.isEmpty())
        return -1;
    if (text.containsOnly ("0123456789"))
    {
        // Leading zeros go first so that the length test measures size: "00060" gives 60, while
        // "1000" becomes 127 without being converted, so a long digit string cannot overflow the
        // int.
        const auto digits = text.trimCharactersAtStart ("0");
        return digits.length() > 3 ? 127 : clampPitch (digits.getIntValue());
    }

    int pc = letterValue (text[0]);
    if (pc < 0)
        return -1;
    int at = 1;
    const auto acc = text[1];
    if (acc == '#')
    {
        // The pitch class wraps but the octave is left alone, which is why an accidental on B or C
        // stays in the octave that was written.
        pc = (pc + 1) % 12;
        at = 2;
    }
    else if ((acc == 'b' || acc == 'B') && text.substring (2).trim().isNotEmpty())
    {
        pc = (pc + 11) % 12;
        at = 2;
    }
    const auto rest = text.substring (at).trim();
    if (rest.isEmpty() || ! rest.containsOnly ("-0123456789"))
        return -1;
    // Twelve characters fit a 64-bit integer, and the limit of 100 keeps the sum below small
    // before it is clamped. F#3 gives 6 + 12 * 4 = 54.
    const juce::int64 octave = juce::jlimit<juce::int64> (-100, 100, rest.substring (0, 12).getLargeIntValue());
    return clampPitch (pc + 12 * (octave + 1));
}

bool parseKeyMask (const juce::String& key, PitchMask& mask, int& root)
{
    const auto text = key.trim();
    if (text.isEmpty())
        return false;
    int r = letterValue (text[0]);
    if (r < 0)
        return false;
    int at = 1;
    if (text[1] == '#')
    {
        r = (r + 1) % 12;
        at = 2;
    }
    else if (text[1] == 'b')
    {
        r = (r + 11) % 12;
        at = 2;
    }
    const auto rest = text.substring (at).trim().toLowerCase();
    // "maj" also starts with "m", so it has to be ruled out before the scale is taken as minor.
    const bool minor = rest.startsWith ("m") && ! rest.startsWith ("maj");
    // Every rejection has returned by now, so a failed parse never leaves a half-written mask. F#
    // minor has root 6 and sets 6, 8, 9, 11, 1, 2 and 4.
    mask.fill (false);
    for (int step : (minor ? minorSteps : majorSteps))
        mask[(size_t) ((r + step) % 12)] = true;
    root = r;
    return true;
}

juce::String barBeat16 (const Song* song, double x)
{
    const bool meters = song != nullptr && ! song->meterMap.empty();
    double bar = std::floor (x / 4.0 + 1e-9);
    if (meters)
    {
        const SongMeterPoint* inForce = nullptr;
        double inForceBeat = 0.0;
        // The last entry that starts at or before x wins, so the result relies on the map being in
        // bar order.
        for (const auto& p : song->meterMap)
        {
            const double s = song->barStartBeat (p.bar);
            if (s < x + 1e-9)
            {
                inForce = &p;
                inForceBeat = s;
            }
        }
        if (inForce != nullptr)
        {
            // The bar length is in quarter beats: 6/8 gives 4 * 6 / 8 = 3.
            const double len = 4.0 * inForce->num / std::max (1, inForce->den);
            bar = std::floor ((x - inForceBeat) / len + inForce->bar + 1e-9);
        }
    }
    const double s = meters ? song->barStartBeat (bar) : 4.0 * bar;
    // The small tolerance stops a position a rounding error below a line from showing as the
    // previous step. Without a map, 5.5 is bar 1, beat 1, sixteenth 2 counted from zero, shown as
    // "2.2.3".
    const double k = std::floor (x - s + 1e-9);
    const double m = std::floor ((x - s - k) * 4.0 + 1e-9);
    return juce::String ((juce::int64) bar + 1) + "." + juce::String ((juce::int64) k + 1) + "."
           + juce::String ((juce::int64) m + 1);
}

juce::String lenName (double len)
{
    const double sixteenths = 4.0 * len;
    const double n = std::round (sixteenths);
    if (std::abs (sixteenths - n) >= 1e-6 || n > 1e15)
        return juce::String (len, 2) + "b";
    const auto k = (juce::int64) n;
    // Each test halves the count until it is odd, which gives the lowest terms: 1.5 beats is 6
    // sixteenths, then 3 eighths, so "3/8".
    if (k % 2 != 0)
        return juce::String (k) + "/16";
    if ((k / 2) % 2 != 0)
        return juce::String (k / 2) + "/8";
    if ((k / 4) % 2 != 0)
        return juce::String (k / 4) + "/4";
    if ((k / 8) % 2 != 0)
        return juce::String (k / 8) + "/2";
    return juce::String (k / 16) + "/1"; // whole bars of 4 beats: k/1 reads back as 4k beats
}

const SongChord* chordInForce (const Song& song, double beat)
{
    const SongChord* best = nullptr;
    double bestStart = 0.0;
    for (const auto& c : song.chords)
    {
        const double s = song.barStartBeat (c.bar - 1.0);
        if (s <= beat + 1e-6 && (best == nullptr || s > bestStart))
        {
            best = &c;
            bestStart = s;
        }
    }
    return best;
}

int snapPitchScale (const PitchSnap& snap, int p, double beat)
{
    // A negative beat, no chord in force or an empty chord mask all fall through to the scale
    // below.
    if (snap.chordLock && beat >= 0 && snap.song != nullptr && ! snap.song->chords.empty())
        if (const auto* chord = chordInForce (*snap.song, beat); chord != nullptr && (chord->pcMask & 0xfff) != 0)
            return nearestFitting (p, [chord] (int pc) { return (chord->pcMask >> pc & 1) != 0; });

    if ((snap.scaleLock || snap.chordLock) && snap.keyValid)
        return nearestFitting (p, [&snap] (int pc) { return snap.keyMask[(size_t) pc]; });
    return p;
}

bool isDrumVoice (const juce::String& name)
{
    static const char* const words[] = { "kick", "snare", "hat", "hihat", "clap", "perc", "808",
                                         "tom", "rim", "ride", "crash", "cymbal", "shaker", "tamb",
                                         "cowbell", "clave", "drum", "kit", "conga", "bongo" };
    const auto lower = name.toLowerCase();
    for (const auto* w : words)
        if (lower.contains (w))
            return true;
    return false;
}

} // namespace veskdaw::notes
