/*
 * Checks how the browser rail gets from names to rows on screen. loadLists collects names from a
 * root folder and from the lists handed to it, buildRows turns them into shelf headers and items
 * according to the open shelves and the filter, and small functions supply labels, drag text and
 * the row under the mouse. Most tests feed these steps by hand; the payload test goes through real
 * files in a temporary root.
 */
#include "browser/RailCatalogue.h"

#include <dsp/FaustDsp.h>

#include <gtest/gtest.h>

#include <map>

using namespace veskdaw::rail;

namespace
{
// A root folder that lives as long as the object. TemporaryFile merely picks a path, so the
// constructor makes the folder and the destructor removes it with everything inside.
struct TempRoot
{
    juce::TemporaryFile dir;
    juce::File root() const { return dir.getFile(); }
    TempRoot() { dir.getFile().createDirectory(); }
    ~TempRoot() { dir.getFile().deleteRecursively(); }
    void write (const juce::String& rel, const juce::String& text) const
    {
        // Parent folders are made on the way, so a test can write "songs/crate/a.json" straight
        // away.
        auto f = root().getChildFile (rel);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
    }
};

// Maps each header's shelf to its count and skips item rows. A repeated header would overwrite the
// earlier one unnoticed, which is why the caller also compares the number of rows.
std::map<juce::String, int> headerCounts (const std::vector<Item>& rows)
{
    std::map<juce::String, int> out;
    for (const auto& r : rows)
        if (r.isHeader())
            out[r.shelf] = r.count;
    return out;
}
} // namespace

TEST (RailCatalogue, BuiltInListGivesTheFamilyCounts)
{
    // Without a root folder or plug-ins, the built-in names are the only source.
    const auto lists = loadLists (juce::File(), veskdaw::faustDspNames(), {}, {});
    ASSERT_EQ (lists.instruments.size(), 101);
    EXPECT_FALSE (lists.instruments.contains ("test_sine"));
    EXPECT_FALSE (lists.instruments.contains ("master_limiter"));

    const auto rows = buildRows (lists, { "CRATE" }, {});
    // The eight family counts add up to the 101 of INSTRUMENTS, so an instrument belongs to one
    // family. A new built-in voice changes the total here, the size above and one family.
    const std::map<juce::String, int> want { { "INSTRUMENTS", 101 }, { "DRUMS", 17 }, { "BASS", 7 }, { "KEYS", 8 },
                                              { "LEADS", 11 }, { "PADS + VOICES", 8 }, { "MALLETS + BELLS", 10 },
                                              { "BRASS + WINDS", 5 }, { "WORLD + MORE", 35 } };
    EXPECT_EQ (headerCounts (rows), want); // no FX header, no empty shelves
    // closed families list no items
    for (const auto& r : rows)
        EXPECT_TRUE (r.isHeader()) << r.name;
    EXPECT_EQ (rows.size(), want.size());
}

TEST (RailCatalogue, FamilyRuleOrder)
{
    // These names could fit more than one family, so they pin which rule wins: "sub_808_slide" is
    // a drum and not a bass, "clav_funk" and "clave" part ways, and "oud" lands in the catch-all.
    // "Kick_Punch" shows that case is ignored.
    const std::pair<const char*, const char*> cases[] = {
        { "harp", "MALLETS + BELLS" }, { "harpsichord", "MALLETS + BELLS" }, { "sub_808_slide", "DRUMS" },
        { "clav_funk", "KEYS" },       { "clave", "DRUMS" },               { "upright_bass", "BASS" },
        { "pan_flute", "LEADS" },      { "tanpura_drone", "PADS + VOICES" }, { "fx_reverb", "FX" },
        { "oud", "WORLD + MORE" },     { "Kick_Punch", "DRUMS" },
    };
    for (const auto& [name, family] : cases)
        EXPECT_EQ (familyName (name), family) << name;
}

TEST (RailCatalogue, FilterOpensEveryShelfAndDropsShelvesWithoutMatch)
{
    Lists l;
    l.instruments = { "kick_punch", "bass_warm", "pad_evolve" };
    l.kits = { "909", "acoustic" };
    l.plugins = { "Bass Station" };
    l.grooves = { "mpc_swing" };
    // No shelf is open, yet items appear, since a filter opens what it matches. It is trimmed and
    // ignores case, and the counts are those of the matches.
    const auto rows = buildRows (l, {}, "  BASS ");
    juce::StringArray seen;
    for (const auto& r : rows)
        seen.add (r.isHeader() ? "[" + r.shelf + " " + juce::String (r.count) + "]" : r.shelf + ":" + r.name);
    EXPECT_EQ (seen.joinIntoString (","), "[INSTRUMENTS 1],[BASS 1],INSTRUMENTS:bass_warm,[VST3 1],VST3:Bass Station");

    // Closed: headers only, items of open shelves; INSTRUMENTS items carry no family
    const auto closed = buildRows (l, { "KITS", "DRUMS" }, "");
    seen.clear();
    for (const auto& r : closed)
        seen.add (r.isHeader() ? "[" + r.shelf + "]" : r.shelf + ":" + r.name);
    EXPECT_EQ (seen.joinIntoString (","),
               "[INSTRUMENTS],[DRUMS],INSTRUMENTS:kick_punch,[BASS],[PADS + VOICES],[GROOVES],[KITS],KITS:909,KITS:acoustic,[VST3]");
    // Row 2 follows the INSTRUMENTS and DRUMS headers. The drag text is the shelf, a line break
    // and the name.
    EXPECT_EQ (dragText (closed[2]), "INSTRUMENTS\nkick_punch");
}

TEST (RailCatalogue, CrateAndGrooveLabels)
{
    // Tempo is rounded (123.6 gives 124) and left out at zero or below; minor keys shorten to
    // "Am", major ones to "C". The dash appears only when both parts exist.
    const std::tuple<double, const char*, const char*> crates[] = {
        { 124.0, "A minor", "124 - Am" }, { 0.0, "C major", "C" }, { 123.6, "", "124" }, { 96.0, "", "96" },
        { 0.0, "A minor", "Am" },         { -3.0, "", "" },
    };
    for (const auto& [bpm, key, want] : crates)
        EXPECT_EQ (crateLabel (bpm, key), want) << bpm << " " << key;

    // An extracted groove loses its prefix and extension and is cut to 14 characters. Otherwise
    // the label comes from the bracketed text, up to a comma or colon, and without brackets it is
    // empty.
    const std::pair<const char*, const char*> grooves[] = {
        { "extracted-audio:import_funky_take.wav", "from funky_take" },
        { "extracted-audio:import_a_very_long_name_here.wav", "from a_very_long_na" },
        { "source (a very long description: details)", "a very long" },
        { "mpc (swing 62%, 16ths)", "swing 62%" },
        { "hand made", "" },
        { "", "" },
    };
    for (const auto& [prov, want] : grooves)
        EXPECT_EQ (grooveLabel (prov), want) << prov;
}

TEST (RailCatalogue, PayloadFilesAndSnapshotLines)
{
    TempRoot t;
    t.root().getChildFile ("kits/909").createDirectory();
    t.root().getChildFile ("kits/acoustic").createDirectory();
    t.write ("kits/readme.txt", "not a kit");
    // Written out of order, so the expected a, b, c shows that the crate is sorted.
    t.write ("songs/crate/b_loop.json", R"({"bpm": 123.6})");
    t.write ("songs/crate/a_loop.json", R"({"bpm": 124, "key": "A minor"})");
    t.write ("songs/crate/c_bad.json", "{not json");
    // "beta" has a number where text belongs and still has to be listed. Names sort without regard
    // to case, so "Alpha" precedes "beta".
    t.write ("library/grooves.json", R"({"zeta": {"prov": "extracted-audio:import_funky_take.wav"}, "Alpha": {}, "beta": {"prov": 3}})");
    juce::StringArray lines;
    const auto l = loadLists (t.root(), { "kick_punch", "fx_delay" }, { "Synth", "Synth", "synth" },
                              [&] (const juce::String& s) { lines.add (s); });
    EXPECT_EQ (l.kits.size(), 2);
    EXPECT_TRUE (l.kits.contains ("909") && l.kits.contains ("acoustic"));
    // An exact duplicate is dropped, but names that differ in case both stay.
    EXPECT_EQ (l.plugins, juce::StringArray ({ "Synth", "synth" }));
    EXPECT_EQ (l.crate, juce::StringArray ({ "a_loop", "b_loop", "c_bad" }));
    EXPECT_EQ (l.grooves, juce::StringArray ({ "Alpha", "beta", "zeta" }));
    EXPECT_EQ (displayOf (l, { "CRATE", "a_loop", {}, false, -1 }), "a_loop   124 - Am");
    // A song whose JSON cannot be parsed keeps its row, with no label after the name.
    EXPECT_EQ (displayOf (l, { "CRATE", "c_bad", {}, false, -1 }), "c_bad");
    EXPECT_EQ (displayOf (l, { "GROOVES", "zeta", {}, false, -1 }), "zeta   from funky_take");
    EXPECT_TRUE (lines.contains ("[rail] crate c_bad label \"\""));
    EXPECT_TRUE (lines.contains ("[rail] crate b_loop label \"124\""));
    EXPECT_TRUE (lines.contains ("[rail] groove Alpha label \"\""));

    // nothing there: empty lists, no failure
    const auto none = loadLists (t.root().getChildFile ("missing"), {}, {}, {});
    EXPECT_TRUE (none.kits.isEmpty() && none.crate.isEmpty() && none.grooves.isEmpty());
}

TEST (RailCatalogue, RowUnderPoint)
{
    // Each case is y, row count and expected row. The values fit (y - 4) / 21 with C++ division,
    // which rounds towards zero: 24 gives 0, 25 gives 1, -16 still gives 0 and -17 gives -1. Row
    // 10 of 10 and an empty list give -1.
    const std::tuple<int, int, int> cases[] = { { 4, 10, 0 }, { 24, 10, 0 }, { 25, 10, 1 }, { -16, 10, 0 },
                                                { -17, 10, -1 }, { 4 + 21 * 10, 10, -1 }, { 4, 0, -1 } };
    for (const auto& [y, n, want] : cases)
        EXPECT_EQ (rowAt (y, n), want) << y;
}
