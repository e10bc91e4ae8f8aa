/*
 * Builds the text grid of pitch classes that pitch correction may aim for, and reads the song's
 * key. computeRetuneGrid gathers weighted notes per half quarter beat, lays declared chords over
 * them and writes one mask per cell. Its text then goes through retuneGridInEngineBeats, which
 * resamples it when some meter does not count quarters. retuneKeyPcs stands apart and only parses
 * text.
 */
#include "RetuneGrid.h"
#include <song/RunSettings.h>
#include "SongTime.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace veskdaw
{
namespace
{
bool isDrumLike (const SongTrack& t)
{
    // Words match anywhere in the lower-cased source id or track name, so "HiHat 2" counts through
    // "hat".
    const auto ident = (t.source.id + " " + t.name).toLowerCase();
    for (auto* word : { "kick", "snare", "clap", "hat", "perc", "ride", "crash", "shak", "cym", "tom" })
        if (ident.contains (word))
            return true;
    return false;
}
} // namespace

juce::String computeRetuneGrid (const Song& song, const juce::String& trackName)
{
    const double beats = song.totalBeats();
    // Two cells per beat plus eight spare ones, which reach four beats past the end: 16 beats give
    // 40 cells.
    const int cells = (int) std::ceil (2.0 * beats) + 8;
    if (cells <= 0)
        return {};

    std::vector<std::array<double, 12>> weights ((size_t) cells);
    for (auto& w : weights)
        w.fill (0.0);

    for (const auto& t : song.tracks)
    {
        if (t.name == trackName || isDrumLike (t))
            continue;

        for (const auto& n : t.notes)
        {
            // A note from 1.25 to 1.75 touches cells 2 and 3 and adds a quarter beat of overlap to
            // each. Clamping both ends keeps the index inside the grid.
            const int first = std::max ((int) std::floor (2.0 * n.start), 0);
            const int last = std::min ((int) std::ceil (2.0 * (n.start + n.len)), cells);
            // Very quiet notes still count as velocity 0.1, and notes below pitch 48 count double,
            // which gives bass notes more say in the harmony.
            const double w = std::max (n.vel, 0.1) * (n.pitch < 48 ? 2.0 : 1.0);
            // The remainder of a negative number is negative in C++, so 12 is added before the
            // second one: -1 becomes 11.
            const int pc = ((n.pitch % 12) + 12) % 12;
            for (int i = first; i < last; ++i)
            {
                const double overlap = std::min ((i + 1) / 2.0, n.start + n.len) - std::max (i / 2.0, n.start);
                if (overlap > 0.0)
                    weights[(size_t) i][(size_t) pc] += w * overlap;
            }
        }
    }

    std::vector<int> declared ((size_t) cells, 0);
    if (! song.chords.empty())
    {
        // A chord ends where the next begins, so a sorted copy is needed. The stable sort keeps
        // the listed order for chords on the same bar, and the later one wins.
        auto chords = song.chords;
        std::stable_sort (chords.begin(), chords.end(), [] (const SongChord& a, const SongChord& b) { return a.bar < b.bar; });
        for (size_t k = 0; k < chords.size(); ++k)
        {
            // Chord bars count from 1 while barStartBeat counts from 0. Starts round down and ends
            // round up, so a cell split by two chords goes to the later one, which writes last.
            const int from = juce::jlimit (0, cells, (int) (2.0 * song.barStartBeat (chords[k].bar - 1.0)));
            const double end = k + 1 < chords.size() ? song.barStartBeat (chords[k + 1].bar - 1.0) : cells / 2.0;
            const int to = juce::jlimit (0, cells, (int) std::ceil (2.0 * end));
            // Only the twelve pitch-class bits are kept. A chord with none of them set leaves 0,
            // and the notes decide that cell.
            for (int i = from; i < to; ++i)
                declared[(size_t) i] = chords[k].pcMask & 0xfff;
        }
    }

    juce::String result;
    result.preallocateBytes ((size_t) cells * 4);
    int declaredCount = 0;
    for (int i = 0; i < cells; ++i)
    {
        int mask = declared[(size_t) i];
        if (mask != 0)
            ++declaredCount;
        else
        {
            const auto& w = weights[(size_t) i];
            const double m = std::max (0.0, *std::max_element (w.begin(), w.end()));
            // Without this test a silent cell would pass all twelve classes, since 0 >= 0. With
            // weights C 4, E 2 and D 0.5 the threshold is 1, so C and E remain and the mask is 1 +
            // 16 = 17.
            if (m > 0.0)
                for (int p = 0; p < 12; ++p)
                    if (w[(size_t) p] >= 0.25 * m)
                        mask |= 1 << p;
        }
        if (i > 0)
            result << ",";
        result << mask;
    }

    if (veskdaw::runSettings().has ("VESKDAW_RETUNE_GRID_DEBUG"))
        std::fprintf (stderr, "[retunegrid] %s cells=%d declared=%d first8=%s\n", trackName.toRawUTF8(), cells,
                      declaredCount, result.substring (0, 40).toRawUTF8());
    return result;
}

juce::String retuneGridInEngineBeats (const Song& song, const juce::String& grid)
{
    // An empty meter map also counts as quarters.
    bool quarters = true;
    for (auto& p : song.meterMap)
        quarters = quarters && p.den == 4;
    if (quarters)
        return grid;   // an engine beat is a quarter beat

    const auto cells = juce::StringArray::fromTokens (grid, ",", "");
    const int count = (int) std::ceil (2.0 * engineBeatOfBar (song, song.lengthBars)) + 8;
    juce::String result;
    result.preallocateBytes ((size_t) count * 4);
    for (int j = 0; j < count; ++j)
    {
        // the quarter-beat cell under the middle of engine half beat j
        const int i = (int) std::floor (2.0 * quarterOfEngineBeat (song, (j + 0.5) / 2.0));
        if (j > 0)
            result << ",";
        // Cells beyond the source grid become 0, meaning no chord information.
        result << (juce::isPositiveAndBelow (i, cells.size()) ? cells[i] : juce::String ("0"));
    }
    return result;
}

bool retuneKeyPcs (const juce::String& key, int& root, bool& minor)
{
    const auto text = key.trim();
    if (text.isEmpty())
        return false;

    const auto letter = juce::CharacterFunctions::toUpperCase (text[0]);
    int r = 0;
    switch (letter)
    {
        case 'A': r = 9; break;
        case 'B': r = 11; break;
        case 'C': r = 0; break;
        case 'D': r = 2; break;
        case 'E': r = 4; break;
        case 'F': r = 5; break;
        case 'G': r = 7; break;
        default: return false;
    }

    int restFrom = 1;
    if (text.length() > 1 && text[1] == '#')
    {
        r = (r + 1) % 12;
        restFrom = 2;
    }
    else if (text.length() > 1 && text[1] == 'b')
    {
        // Adding 11 lowers by a semitone without going negative: Cb gives 11.
        r = (r + 11) % 12;
        restFrom = 2;
    }

    const auto rest = text.substring (restFrom).trim().toLowerCase();
    // Outputs are written only once the letter has been accepted, so a failed read leaves the
    // caller's values alone.
    root = r;
    // A lone "m" must be the whole remainder, so "C major" does not read as minor.
    minor = rest.startsWith ("min") || rest == "m";
    return true;
}

} // namespace veskdaw
