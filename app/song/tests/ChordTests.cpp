// Chord symbols and chord runs.

#include "SongTestUtil.h"
#include "song/Chords.h"

namespace
{
int maskOf (std::initializer_list<int> pcs)
{
    int m = 0;
    for (int pc : pcs)
        m |= 1 << pc;
    return m;
}
} // namespace

TEST (Chords, SymbolsGiveRootAndSet)
{
    struct Case { const char* text; int root; int mask; };
    const Case cases[] = {
        { "C", 0, 145 },
        { "Am", 9, maskOf ({ 9, 0, 4 }) },
        { "F#m7", 6, maskOf ({ 6, 9, 1, 4 }) },
        { "Bb", 10, maskOf ({ 10, 2, 5 }) },
        { "bb", 10, maskOf ({ 10, 2, 5 }) },   // first letter upper-cased, then a flat
        { "Cb", 11, maskOf ({ 11, 3, 6 }) },
        { "E#", 5, maskOf ({ 5, 9, 0 }) },
        { "D##", 4, maskOf ({ 4, 8, 11 }) },
        { "Dm7", 2, 549 },
        { "B", 11, 2120 },
        { "CM7", 0, 1161 },                    // lower-cased: minor seventh
        { "Cmaj", 0, 145 },
        { "Cmaj6", 0, 145 },
        { "Cmaj13", 0, 145 },
        { "Cmaj7", 0, 2193 },
        { "Cmaj9", 0, 2197 },
        { "C (add9)", 0, 149 },                // blanks and brackets removed
        { "C/E", 0, 145 },                     // the bass note is ignored
        { "C13", 0, 145 },
        { "C11", 0, 145 },
        { "Cm7b5", 0, 1097 },
        { "Cdim7", 0, 585 },
        { "Cdim", 0, 73 },
        { "Caug", 0, 273 },
        { "Csus2", 0, 133 },
        { "Csus4", 0, 161 },
        { "Cmadd9", 0, 141 },
        { "Cm9", 0, 1165 },
        { "Cmin9", 0, 1165 },
        { "Cmin7", 0, 1161 },
        { "Cm6", 0, 649 },
        { "Cmin6", 0, 649 },
        { "Cmin", 0, 137 },
        { "C9", 0, 1173 },
        { "C7", 0, 1169 },
        { "C6", 0, 657 },
        { "C5", 0, 129 },
        { "  G7  ", 7, maskOf ({ 7, 11, 2, 5 }) },
        { "CB", 0, 145 },                      // upper-case B is no flat
    };

    for (const auto& c : cases)
    {
        int root = -1, mask = -1;
        ASSERT_TRUE (veskdaw::parseChordSymbol (c.text, root, mask)) << c.text;
        EXPECT_EQ (root, c.root) << c.text;
        EXPECT_EQ (mask, c.mask) << c.text;
    }
}

TEST (Chords, NonChordsLeaveOutputs)
{
    for (const char* text : { "H7", "1", " ", "", "#", "xyz" })
    {
        int root = 42, mask = 99;
        EXPECT_FALSE (veskdaw::parseChordSymbol (text, root, mask)) << text;
        EXPECT_EQ (root, 42);
        EXPECT_EQ (mask, 99);
    }
}

TEST (Chords, RunsFromArray)
{
    auto fourFour = [] (double bar) { return bar * 4.0; };

    struct Case { const char* json; const char* runs; };
    const Case cases[] = {
        // A repeated chord does not start a new run.
        { R"([{"bar":1,"chord":"Am"},{"bar":2,"chord":"Am"},{"bar":3,"chord":"F"}])", "0:Am 8:F" },
        // Missing or empty chords are skipped and do not break a run.
        { R"([{"bar":1,"chord":"Am"},{"bar":2},{"bar":3,"chord":""},{"bar":4,"chord":"Am"}])", "0:Am" },
        // No bar: bar 1, so the function gets bar 0.
        { R"([{"chord":"C"}])", "0:C" },
        // Array order, no sorting; symbols that are no chord still run.
        { R"([{"bar":5,"chord":"G"},{"bar":1,"chord":"H7"}])", "16:G 0:H7" },
        // Exact, case-sensitive comparison.
        { R"([{"bar":1,"chord":"am"},{"bar":2,"chord":"Am"}])", "0:am 4:Am" },
        { R"({"bar":1,"chord":"C"})", "" },
    };

    for (const auto& c : cases)
    {
        juce::var v;
        ASSERT_TRUE (veskdaw::parseJsonText (c.json, v)) << c.json;
        juce::StringArray parts;
        for (const auto& r : chordRunsFromVar (v, fourFour))
            parts.add (juce::String (r.beat) + ":" + r.symbol);
        EXPECT_EQ (parts.joinIntoString (" "), c.runs) << c.json;
    }
}

TEST (Chords, SongRunsUseFileChordsAndMeterMap)
{
    auto song = songtest::read (R"({"meterMap":[{"bar":1,"num":3,"den":4}],
        "chords":[{"bar":1,"chord":"Am"},{"bar":2,"chord":"Q"},{"bar":3,"chord":"F"}],
        "tracks":[{"name":"a"}]})");

    // "Q" is no chord: it is missing from the records but still makes a run.
    ASSERT_EQ (song.chords.size(), 2u);
    EXPECT_EQ (song.chords[1].symbol, "F");
    EXPECT_EQ (song.chords[1].root, 5);

    const auto runs = chordRuns (song);
    ASSERT_EQ (runs.size(), 3u);
    EXPECT_EQ (runs[1].symbol, "Q");
    EXPECT_DOUBLE_EQ (runs[1].beat, 4.0);
    EXPECT_DOUBLE_EQ (runs[2].beat, 7.0);

    // The records are not consulted.
    song.chords.clear();
    EXPECT_EQ (chordRuns (song).size(), 3u);
    EXPECT_TRUE (chordRuns (veskdaw::Song()).empty());
}
