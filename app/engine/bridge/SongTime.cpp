/*
 * Converts between quarter beats, bars, engine beats and seconds. An engine beat is one unit of
 * the current meter's denominator, and the tempo sequence is given and returns engine beats, so
 * song positions go through engineBeatOf before they become seconds. quarterOfEngineBeat is the
 * way back.
 */
#include "SongTime.h"

#include <engine/model/Edit.h>

namespace veskdaw
{

double engineBeatOf (const Song& song, double b) { return song.engineBeatLen (0.0, b); }

double engineBeatOfBar (const Song& song, double bar) { return engineBeatOf (song, song.barStartBeat (bar)); }

// The start matters as well as the length, because the meter may change inside the span.
double engineBeatSpan (const Song& song, double start, double len) { return song.engineBeatLen (start, len); }

// Uses the opening meter for the whole length, whatever meters follow: in 6/8, 3 quarters give 6.
double slotEngineBeat (const Song& song, double q)
{
    double perQuarter = 1.0;
    for (auto& p : song.meterMap) // sorted by bar; the last point at bar 0 wins
    {
        if (p.bar > 1e-9)
            break;
        perQuarter = p.den / 4.0;
    }
    return q * perQuarter;
}

double quarterOfEngineBeat (const Song& song, double e)
{
    // prevH and prevS mark the current meter's start in engine beats and quarters, and f is engine
    // beats per quarter. With 4/4 changing to 6/8 at quarter 4, engine beat 6 gives (6 - 4) / 2 +
    // 4 = 5.
    double prevH = 0.0, prevS = 0.0, f = 1.0;
    for (auto& p : song.meterMap)
    {
        const double s = song.barStartBeat (p.bar);
        const double h = engineBeatOf (song, s);
        if (e - 1e-9 <= h)
            return (e - prevH) / f + prevS;
        prevH = h;
        prevS = s;
        f = p.den / 4.0;
    }
    return (e - prevH) / f + prevS;
}

double timeOfQuarter (const Song& song, const engine::TempoSequence& tempo, double b)
{
    return tempo.toTime (engineBeatOf (song, b));
}

double songEndSeconds (const Song& song, const engine::TempoSequence& tempo)
{
    return tempo.toTime (engineBeatOfBar (song, song.lengthBars));
}

double editEndSeconds (const Song& song, const engine::TempoSequence& tempo)
{
    // The tail is four engine beats, so its length follows the final meter and tempo.
    return tempo.toTime (engineBeatOfBar (song, song.lengthBars) + 4.0);
}

double timeAtQuarter (const Song& song, const engine::Edit* edit, double q)
{
    if (edit == nullptr)
        return 0.0;
    return edit->tempoSequence.toTime (engineBeatOf (song, juce::jmax (0.0, q)));
}

double quarterAtTime (const Song& song, const engine::Edit* edit, double seconds)
{
    if (edit == nullptr)
        return 0.0;
    return quarterOfEngineBeat (song, edit->tempoSequence.toBeats (seconds));
}

}   // namespace veskdaw
