// The rack's chain model: the edits as tables over a four-entry chain, the
// drag drop rule, where the pointer goes, the knob keys and units, the module
// geometry and the producer's selection text.

#include "rack/RackChain.h"

#include <engine/bridge/FxPluginMap.h>

#include <commands/look/Theme.h>

#include <gtest/gtest.h>

#include <functional>

using namespace veskdaw;
using namespace veskdaw::rack;

namespace
{
// Sets only the id and type, so two calls with the same arguments give entries the replace edit
// treats as equal.
SongFx fx (const juce::String& id, const juce::String& type = "faustfx")
{
    SongFx f;
    f.id = id;
    f.type = type;
    return f;
}

// Puts order and bypass into one string, with "/b" after a bypassed id, so a single comparison
// catches a wrong place as well as a wrong flag.
juce::String ids (const std::vector<SongFx>& chain)
{
    juce::StringArray s;
    for (const auto& f : chain)
        s.add (f.id + (f.bypass ? "/b" : ""));
    return s.joinIntoString (",");
}

// The quotes in the track name are there for the JSON test, which must escape them. The edit
// tables count on the four entries a to d, and the bus and the master hold one entry each.
Song demo()
{
    Song s;
    SongTrack t;
    t.name = "lead \"hook\"";
    t.fx = { fx ("a"), fx ("b"), fx ("c"), fx ("d") };
    s.tracks.push_back (t);
    s.buses.push_back ({ "verb", 0.0, { fx ("fx_reverb") } });
    s.master = { fx ("comp", "comp") };
    return s;
}
} // namespace

// An edit that would change nothing has to be refused by both functions and leave the chain as it
// was. That covers an index outside 0 to 3 as well as a move that ends where it began.
TEST (RackChain, EditsAndTheirNoOps)
{
    struct Case
    {
        ChainEdit edit;
        bool changes;
        const char* after;
    };
    const Case cases[] = {
        { ChainEdit::add (fx ("e")), true, "a,b,c,d,e" },
        { ChainEdit::remove (1), true, "a,c,d" },
        { ChainEdit::remove (4), false, "a,b,c,d" },
        { ChainEdit::remove (-1), false, "a,b,c,d" },
        { ChainEdit::move (1, 1), true, "a,c,b,d" },
        { ChainEdit::move (2, -1), true, "a,c,b,d" },
        { ChainEdit::move (0, -1), false, "a,b,c,d" },  // the first one left
        { ChainEdit::move (3, 1), false, "a,b,c,d" },   // the last one right
        { ChainEdit::move (1, 2), false, "a,b,c,d" },   // arrows move by one
        { ChainEdit::moveTo (1, 3), true, "a,c,d,b" },
        { ChainEdit::moveTo (3, 0), true, "d,a,b,c" },
        { ChainEdit::moveTo (2, 2), false, "a,b,c,d" }, // onto its own place
        { ChainEdit::moveTo (1, 4), false, "a,b,c,d" },
        { ChainEdit::bypass (2), true, "a,b,c/b,d" },
        { ChainEdit::bypass (7), false, "a,b,c,d" },
        { ChainEdit::replace (1, fx ("x")), true, "a,x,c,d" },
        { ChainEdit::replace (1, fx ("b")), false, "a,b,c,d" },
    };
    for (const auto& c : cases)
    {
        // A fresh chain for each row, so the indices in the table always refer to a,b,c,d and no
        // row depends on the one before it.
        auto chain = demo().tracks[0].fx;
        // The question comes before the edit is applied. Asked afterwards, replace (1, x) would
        // already find x in place and count as no change.
        EXPECT_EQ (changesChain (chain, c.edit), c.changes) << c.after;
        EXPECT_EQ (applyChainEdit (chain, c.edit), c.changes) << c.after;
        EXPECT_EQ (ids (chain), c.after);
    }
}

TEST (RackChain, DroppingADraggedModule)
{
    // Four modules 100 px wide, 8 px apart, from x = 2.
    std::vector<juce::Rectangle<int>> boxes;
    // The boxes start at x = 2, 110, 218 and 326, so their centres are at 52, 160, 268 and 376.
    for (int i = 0; i < 4; ++i)
        boxes.push_back ({ 2 + i * 108, 2, 100, 80 });
    // The x position first becomes a slot among the boxes. Then the slot and the dragged index
    // together decide whether there is an edit at all, hence the optional result.
    auto dropAt = [&] (int from, int x) { return dropEdit (from, insertSlotAt (boxes, x)); };

    // The second module over the right half of the fourth lands at index 3.
    auto e = dropAt (1, boxes[3].getCentreX() + 20);
    // The drop is at x = 396, right of the last centre at 376. The assertion stops the test before
    // an empty optional is dereferenced. Entry 1 leaves its old place first, so it lands at index
    // 3 and not 4.
    ASSERT_TRUE (e.has_value());
    auto chain = demo().tracks[0].fx;
    applyChainEdit (chain, *e);
    EXPECT_EQ (ids (chain), "a,c,d,b");
    // Over the right half of the first or the left half of the third: just
    // before or after itself, no edit.
    EXPECT_FALSE (dropAt (1, boxes[0].getCentreX() + 20).has_value());
    // Here x is 248, left of the third centre at 268, while the line above drops at 72, right of
    // the first centre at 52. Both gaps touch the dragged module itself.
    EXPECT_FALSE (dropAt (1, boxes[2].getCentreX() - 20).has_value());
    // The last one to the very front.
    e = dropAt (3, 0);
    ASSERT_TRUE (e.has_value());
    // x = 0 lies left of the first box, which starts at 2, and still counts as the front slot.
    EXPECT_EQ (e->index, 3);
    EXPECT_EQ (e->to, 0);
}

TEST (RackChain, ThePointerFollowsItsEntry)
{
    struct Case
    {
        // The entry index pointed at before the edit, with -1 for none.
        int pointed;
        ChainEdit edit;
        int after;
    };
    // move (1, 1) swaps entries 1 and 2, so a pointer on either one goes along with its entry and
    // a pointer on 3 stays. When some other entry is removed or taken far away by moveTo, the
    // pointer keeps its number.
    const Case cases[] = {
        { 2, ChainEdit::remove (2), -1 },  // its entry went
        { 2, ChainEdit::remove (0), 2 },   // keeps its number
        { 1, ChainEdit::move (1, 1), 2 },
        { 2, ChainEdit::move (1, 1), 1 },
        { 3, ChainEdit::move (1, 1), 3 },
        { 0, ChainEdit::moveTo (0, 3), 3 },
        { 2, ChainEdit::moveTo (0, 3), 2 },
        { -1, ChainEdit::remove (0), -1 },
        { 1, ChainEdit::bypass (1), 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (pointAfter (c.pointed, c.edit), c.after) << c.pointed;
}

// A knob or a face reaches the engine's plugin only while the engine plays
// that very entry of the song's chain.
TEST (RackChain, TheEnginePlaysTheSameEntryOnlyWhileBothChainsAgree)
{
    const auto song = demo();
    struct Case
    {
        const char* what;
        // Changes a copy of the song into what the engine is playing; an empty function leaves the
        // two alike.
        std::function<void (Song&)> heardChange;
        Target target;
        int entry;
        bool same;
    };
    // The owner's name, the chain length and the entry's own id and type have to agree, but the
    // other entries may differ. With the id at 1 changed, entry 2 still matches, whereas a chain
    // one entry shorter rules out even entry 0.
    const Case cases[] = {
        { "the same song", [] (Song&) {}, { Kind::track, 0 }, 2, true },
        { "the bus", [] (Song&) {}, { Kind::bus, 0 }, 0, true },
        { "the master", [] (Song&) {}, { Kind::master, 0 }, 0, true },
        { "past the chain", [] (Song&) {}, { Kind::track, 0 }, 4, false },
        { "a negative entry", [] (Song&) {}, { Kind::track, 0 }, -1, false },
        { "a missing track", [] (Song&) {}, { Kind::track, 3 }, 0, false },
        { "another track there", [] (Song& h) { h.tracks[0].name = "pad"; }, { Kind::track, 0 }, 0, false },
        { "a shorter chain", [] (Song& h) { h.tracks[0].fx.pop_back(); }, { Kind::track, 0 }, 0, false },
        { "another id", [] (Song& h) { h.tracks[0].fx[1].id = "z"; }, { Kind::track, 0 }, 1, false },
        { "another entry changed", [] (Song& h) { h.tracks[0].fx[1].id = "z"; }, { Kind::track, 0 }, 2, true },
        { "another type", [] (Song& h) { h.master[0].type = "eq"; }, { Kind::master, 0 }, 0, false },
        { "no bus heard", [] (Song& h) { h.buses.clear(); }, { Kind::bus, 0 }, 0, false },
    };
    for (const auto& c : cases)
    {
        // Copied for each row, so one row's change does not leak into the next.
        auto heard = song;
        c.heardChange (heard);
        EXPECT_EQ (playsSameEntry (song, heard, c.target, c.entry), c.same) << c.what;
        if (! c.same)
        {
            // The mismatched rows include entry -1 and track 3, for which the plug-in lookup has
            // to return null and not index out of range.
            EXPECT_EQ (heardPlugin ({}, song, heard, c.target, c.entry), nullptr) << c.what;
        }
    }
}

TEST (RackChain, TheAddMenusFolderNames)
{
    juce::TemporaryFile tmpA, tmpB;
    const auto a = tmpA.getFile(), b = tmpB.getFile();
    // The temporary names serve as folders here, and everything below is written into them, so the
    // test stops if either cannot be made.
    ASSERT_TRUE (a.createDirectory() && b.createDirectory());
    // Only a name with both the fx_ prefix and the .dsp extension counts: piano.dsp fails the
    // first and fx_delay.txt the second. The result comes back sorted and without extensions.
    for (const char* name : { "fx_reverb.dsp", "fx_chorus.dsp", "piano.dsp", "fx_delay.txt" })
        a.getChildFile (name).replaceWithText ("x");
    // A CLAP plug-in may be a folder or a single file. Surge exists once as each, in different
    // folders, and must be listed only once.
    a.getChildFile ("Surge.clap").createDirectory();
    b.getChildFile ("Surge.clap").replaceWithText ("x");
    b.getChildFile ("Airwindows.clap").replaceWithText ("x");
    b.getChildFile ("notes.txt").replaceWithText ("x");
    EXPECT_EQ (faustFxNames (a).joinIntoString (","), "fx_chorus,fx_reverb");
    EXPECT_EQ (clapInsertNames ({ a, b }).joinIntoString (","), "Airwindows,Surge");
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE (faustFxNames (a.getChildFile ("none")).isEmpty());
    // The folders have contents, so a plain delete would not remove them.
    a.deleteRecursively();
    b.deleteRecursively();
}

TEST (RackChain, TargetsNamesAndTheProducersSelection)
{
    auto s = demo();
    EXPECT_EQ (targetName (&s, { Kind::track, 0 }), "lead \"hook\"");
    // A missing track or bus still gets a readable name with a question mark, while no song at all
    // gives an empty one.
    EXPECT_EQ (targetName (&s, { Kind::track, 5 }), "?");
    EXPECT_EQ (targetName (&s, { Kind::bus, 0 }), "bus:verb");
    EXPECT_EQ (targetName (&s, { Kind::bus, 3 }), "bus:?");
    EXPECT_EQ (targetName (&s, { Kind::master, 0 }), "MASTER");
    EXPECT_EQ (targetName (nullptr, { Kind::master, 0 }), "");
    // The demo has one bus, so index 1 is just past the end; that and a negative index both give
    // null.
    EXPECT_EQ (chainOf (&s, { Kind::bus, 1 }), nullptr);
    EXPECT_EQ (chainOf (&s, { Kind::track, -1 }), nullptr);

    // The index is not checked against the chain: the master has only entry 0, yet index 1 is
    // written as asked. A missing bus likewise yields an empty owner, and only a negative index or
    // a null song empties the whole text.
    EXPECT_EQ (pointedSelectionJson (&s, { Kind::master, 0 }, 1), R"({"type": "fx", "scope": "master", "owner": "master", "index": 1})");
    EXPECT_EQ (pointedSelectionJson (&s, { Kind::track, 0 }, 2), R"({"type": "fx", "scope": "track", "owner": "lead \"hook\"", "index": 2})");
    EXPECT_EQ (pointedSelectionJson (&s, { Kind::bus, 4 }, 0), R"({"type": "fx", "scope": "bus", "owner": "", "index": 0})");
    EXPECT_EQ (pointedSelectionJson (&s, { Kind::bus, 0 }, -1), "");
    EXPECT_EQ (pointedSelectionJson (nullptr, { Kind::bus, 0 }, 0), "");

    EXPECT_EQ (pointedLabel (&s, { Kind::bus, 0 }, 0), "fx_reverb @ bus:verb");
    // Without an id the label falls back to the entry's type.
    s.master[0].id = "";
    EXPECT_EQ (pointedLabel (&s, { Kind::master, 0 }, 0), "comp @ MASTER");
    EXPECT_EQ (pointedLabel (&s, { Kind::master, 0 }, 1), "");
}

TEST (RackChain, KnobValuesInTheSongsUnits)
{
    // knob (engine) value -> the value the song stores
    struct Case
    {
        const char* type;
        const char* key;
        float knob, song;
    };
    // The threshold is a gain in the engine and decibels in the song: 20 * log10 (0.5) is -6.0206.
    // The ratio is stored as its reciprocal, so 0.25 becomes 4. The other keys pass through
    // unchanged.
    const Case cases[] = {
        { "comp", "threshold", 0.5f, -6.0206f },
        { "comp", "threshold", 1.0f, 0.0f },
        { "comp", "threshold", 0.1f, -20.0f },
        { "comp", "threshold", 1.0e-5f, -100.0f },
        { "comp", "threshold", 0.0f, -100.0f }, // finite at the bottom of the range
        { "comp", "ratio", 0.25f, 4.0f },
        { "comp", "ratio", 1.0f, 1.0f },
        { "comp", "attack", 10.0f, 10.0f },
        { "comp", "outputDb", -3.0f, -3.0f },
        { "eq", "loGain", 3.5f, 3.5f },
        { "eq", "midFreq", 500.0f, 500.0f },
        { "faustfx", "threshold", 0.5f, 0.5f }, // only the compressor converts
    };
    for (const auto& c : cases)
    {
        const auto entry = fx ("x", c.type);
        const float song = engineToSong (entry, c.key, c.knob);
        EXPECT_NEAR (song, c.song, 1.0e-3f) << c.type << " " << c.key << " " << c.knob;
        EXPECT_TRUE (std::isfinite (song));
        // Knob values 0 and 1.0e-5 both store -100, so the song value cannot tell them apart on
        // the way back. The condition leaves those rows out, and the negative outputDb row with
        // them.
        if (c.knob > 1.0e-5f)
        {
            EXPECT_NEAR (songToEngine (entry, c.key, song), c.knob, 1.0e-4f) << "the builder reads it back";
        }
    }

    // An empty key means the song has no place for that parameter. Faust parameters keep their own
    // name as the key.
    const auto comp = fx ("comp", "comp"), eq = fx ("eq", "eq"), faust = fx ("fx_reverb");
    EXPECT_EQ (songKeyFor (comp, "output gain"), "outputDb");
    EXPECT_EQ (songKeyFor (comp, "threshold"), "threshold");
    EXPECT_EQ (songKeyFor (comp, "knee"), "");
    EXPECT_EQ (songKeyFor (eq, "Mid Q 2"), "midQ2");
    EXPECT_EQ (songKeyFor (eq, "Low-pass Q"), "");
    EXPECT_EQ (songKeyFor (eq, "mid q 2"), "") << "exact and case-sensitive";
    EXPECT_EQ (songKeyFor (faust, "size"), "size");
}

TEST (RackChain, ModuleGeometry)
{
    // The widths fit 14 px plus 48 per column with two to four columns: 3 knobs need 14 + 144 =
    // 158, and 8 knobs wrap at four columns, 206. An empty module has a width of its own.
    const std::pair<int, int> widths[] = { { 0, 132 }, { 1, 110 }, { 2, 110 }, { 3, 158 }, { 4, 206 }, { 8, 206 } };
    for (auto [n, w] : widths)
        EXPECT_EQ (moduleWidth (n), w) << n;

    // 8 knobs: two rows of 4; 5: rows of 3 and 2; 4: one row.
    EXPECT_EQ (knobBounds (4, 8, 150).getPosition(), juce::Point<int> (7, 19 + 62));
    // Five knobs use three columns, so index 3 opens the second row. Half of 150 - 19 is 65, which
    // the cap brings down to 62, and the row starts at y = 81.
    EXPECT_EQ (knobBounds (3, 5, 150).getPosition(), juce::Point<int> (7, 19 + 62));
    EXPECT_EQ (knobBounds (3, 4, 150).getPosition(), juce::Point<int> (7 + 3 * 48, 19));
    // Row heights: (70 - 19) / 2 with 5 knobs, 51 with 3, never above 62.
    EXPECT_EQ (knobBounds (0, 5, 70).getHeight(), 25);
    EXPECT_EQ (knobBounds (0, 3, 70).getHeight(), 51);
    EXPECT_EQ (knobBounds (0, 3, 300).getHeight(), 62);
    // A module lower than its 19 px top gets height 0, not a negative one.
    EXPECT_EQ (knobBounds (0, 2, 10).getHeight(), 0);

    EXPECT_EQ (knobValueText (1234.56f, 20.0f, 20000.0f), "1235");
    EXPECT_EQ (knobValueText (-0.5f, -1.0f, 1.0f), "-0.50");
}

TEST (RackChain, NamesTintsAndTheAddMenu)
{
    EXPECT_EQ (displayName (fx ("vst3:Big Synth")), "Big Synth");
    EXPECT_EQ (displayName (fx ("clap:plugs/Grit Box.clap")), "Grit Box");
    EXPECT_EQ (displayName (fx ("", "eq")), "eq");
    EXPECT_EQ (displayName (fx ("fx_reverb")), "reverb");
    // The guard name is trimmed and exists only for plug-in ids; a Faust id gives an empty string.
    EXPECT_EQ (guardName (fx ("vst3: Big Synth ")), "Big Synth");
    EXPECT_EQ (guardName (fx ("fx_reverb")), "");
    EXPECT_EQ (fxTint ("reverb"), theme::accentB);
    EXPECT_EQ (fxTint ("eq"), juce::Colour (0xfff2d97fu));
    EXPECT_EQ (fxTint ("master_limiter"), theme::good);
    EXPECT_EQ (fxTint ("lowpass filter eq"), theme::accent) << "the first row wins";
    EXPECT_EQ (fxTint ("shimmer"), theme::textMute);

    // Lists each section once, in order of first appearance, which shows both the menu's order and
    // that an empty section is absent.
    auto sections = [] (const std::vector<AddItem>& items) {
        juce::StringArray s;
        for (const auto& i : items)
            s.addIfNotAlreadyThere (i.section);
        return s.joinIntoString ("|");
    };
    const auto all = addMenuItems ({ "fx_reverb" }, { "Big Synth" }, { "Grit Box" });
    EXPECT_EQ (sections (all), "FAUST FX|BUILT-IN|VST3 INSERTS|CLAP INSERTS");
    // One Faust entry, two built-in ones, one VST3 and one CLAP. The assertion protects the
    // indexing below.
    ASSERT_EQ (all.size(), 5u);
    EXPECT_EQ (all[0].fx.id + "/" + all[0].fx.type, "fx_reverb/faustfx");
    EXPECT_EQ (all[1].label, "eq (4-band)");
    EXPECT_EQ (all[1].fx.id + "/" + all[1].fx.type, "eq/eq");
    EXPECT_EQ (all[2].fx.id + "/" + all[2].fx.type, "comp/comp");
    EXPECT_EQ (all[3].fx.id, "vst3:Big Synth");
    EXPECT_EQ (all[4].fx.id, "clap:Grit Box");
    for (const auto& i : all)
        EXPECT_TRUE (! i.fx.bypass && i.fx.preset.isEmpty() && i.fx.params.empty());
    EXPECT_EQ (sections (addMenuItems ({}, {}, {})), "BUILT-IN");
}
