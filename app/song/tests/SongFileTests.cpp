// The song file: defaults, write rules and round trips.

#include "SongTestUtil.h"
#include "song/SongLimits.h"
#include "song/Chords.h"

using songtest::at;
using songtest::keysOf;
using songtest::line;
using songtest::read;
using veskdaw::Song;
using veskdaw::songToJsonText;
using veskdaw::songToVar;

namespace
{
// A song object with one plain track around the given top-level keys.
juce::String withTrack (const char* keys)
{
    // The comma is added only when keys is not empty, so the argument must be complete JSON
    // members without a trailing comma.
    return juce::String ("{") + keys + (juce::String (keys).isEmpty() ? "" : ",")
         + R"("tracks":[{"name":"t","source":{"kind":"faust","id":"pad"}}]})";
}

// EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
// function that returns a Song. After a failure the caller goes on with whatever was read.
Song readOk (const juce::String& json)
{
    Song s;
    EXPECT_TRUE (veskdaw::parseSongText (json, s)) << json;
    return s;
}

// Writes the song as text and reads it back, so a test can see which values survive the file and
// which come back as defaults.
Song reread (const Song& s)
{
    Song back;
    EXPECT_TRUE (veskdaw::parseSongText (songToJsonText (s), back));
    return back;
}
} // namespace

TEST (SongFile, VersionRule)
{
    // written is the version expected in the output. Buses, automation or sends make it 2, with
    // buses even when the file said 3. Without them the number read is kept but raised to at least
    // 1, so -4 becomes 1.
    struct Case { const char* keys; int written; };
    const Case cases[] = {
        { "", 1 },                                        // missing: read 0, written 1
        { R"("version":3,"buses":[{"id":"verb"}])", 2 },
        { R"("version":3)", 3 },
        { R"("version":0,"automation":[{"target":"masterGainDb","points":[[0,1]]}])", 2 },
        { R"("version":-4)", 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) songToVar (readOk (withTrack (c.keys)))["version"], c.written) << c.keys;

    auto s = readOk (withTrack (""));
    EXPECT_EQ (s.version, 0);
    // Reading left the missing version at 0. This send exists only in memory, so the 2 below shows
    // that the version is worked out from the records at the time of writing.
    s.tracks[0].sends.push_back ({ "verb", -6.0 });
    EXPECT_EQ ((int) songToVar (s)["version"], 2);
}

TEST (SongFile, EmptyAndBrokenFiles)
{
    Song s;
    s.bpm = 99;
    s.tracks.emplace_back();

    // Broken text: false, and the song is untouched.
    for (const char* text : { "", "{\"bpm\": 1, ", "not json", "42" })
    {
        EXPECT_FALSE (veskdaw::parseSongText (juce::String (text), s)) << text;
        EXPECT_EQ (s.bpm, 99.0);
        EXPECT_EQ (s.tracks.size(), 1u);
    }

    // Parses but holds no track: false, with the read defaults.
    for (const char* text : { "{}", "[]", R"({"tracks": []})", R"({"tracks": {"a": 1}})" })
    {
        // Planted anew in each round, so the defaults checked below can only come from this
        // round's read. Unlike the broken texts above, these count as parsed: the song is reset
        // although the result is false, so a false result does not mean that the old song is still
        // there.
        s.bpm = 99;
        s.tracks.emplace_back();
        EXPECT_FALSE (veskdaw::parseSongText (juce::String (text), s)) << text;
        EXPECT_EQ (s.version, 0);
        EXPECT_EQ (s.bpm, 120.0);
        EXPECT_EQ (s.lengthBars, 4.0);
        EXPECT_TRUE (s.tracks.empty());
    }

    // Missing and empty files.
    juce::TemporaryFile tmp (".json");
    // The temporary file is only a name until something is written to it, so this call covers a
    // missing file and the next one an empty file.
    EXPECT_FALSE (veskdaw::parseSong (tmp.getFile(), s));
    ASSERT_TRUE (tmp.getFile().replaceWithText (""));
    EXPECT_FALSE (veskdaw::parseSong (tmp.getFile(), s));
    ASSERT_TRUE (tmp.getFile().replaceWithText (withTrack (R"("bpm":97)")));
    EXPECT_TRUE (veskdaw::parseSong (tmp.getFile(), s));
    EXPECT_EQ (s.bpm, 97.0);
}

TEST (SongFile, FileEncodings)
{
    // UTF-8 with or without a byte-order mark, and UTF-16 with one, all read.
    const auto text = withTrack (R"("key":"Fis-Moll \u00e9")");
    juce::TemporaryFile tmp (".json");

    for (int variant = 0; variant < 3; ++variant)
    {
        const bool utf16 = variant == 2, bom = variant != 0;
        ASSERT_TRUE (tmp.getFile().replaceWithText (text, utf16, bom));
        Song s;
        ASSERT_TRUE (veskdaw::parseSong (tmp.getFile(), s)) << variant;
        EXPECT_EQ (s.key, juce::String::fromUTF8 ("Fis-Moll \xc3\xa9")) << variant;
    }
}

TEST (SongFile, ReadingIntoAUsedSongEqualsReadingIntoANewOne)
{
    const auto text = withTrack (R"("bpm":100)");
    // Fills many optional parts that the other text lacks. Whatever the reader failed to clear
    // would show up in the written text and break the comparison.
    auto used = readOk (withTrack (R"("bpm":90,"key":"C","swing":{"amount":0.6},"tempoMap":[{"bar":1}],
        "meterMap":[{"bar":1,"num":3}],"chords":[{"bar":1,"chord":"C"}],"x":1,"provenance":{"p":1},
        "_loop":[1],"scenes":["a"],"master":[{"type":"eq"}],"sections":[{"name":"s"}])"));
    used.tracks.emplace_back();
    EXPECT_TRUE (veskdaw::parseSongText (text, used));
    EXPECT_EQ (songToJsonText (used), songToJsonText (readOk (text)));
    EXPECT_TRUE (used.chords.empty());
    EXPECT_TRUE (used.extras.isVoid());
}

TEST (SongFile, TopLevelDefaultsAndWriteRules)
{
    const auto s = readOk (withTrack (R"("tempoMap":[{"bar":2},{"bar":4,"bpm":90,"curve":0.5}],
        "bpm":128,"sections":[{}],"midiMap":[{}])"));
    // The tempo map stands before "bpm" in the text, so the default cannot simply be the tempo
    // known at that place; it has to be the song's own 128.
    ASSERT_EQ (s.tempoMap.size(), 2u);
    EXPECT_EQ (s.tempoMap[0].bpm, 128.0); // a point without bpm takes the song's
    EXPECT_EQ (s.tempoMap[0].curve, 1.0);
    EXPECT_EQ (s.midiMap[0].cc, -1);
    EXPECT_EQ (s.sections[0].startBar, 0.0);

    const auto v = songToVar (s);
    EXPECT_EQ (keysOf (v).joinIntoString (","),
               "version,bpm,lengthBars,masterGainDb,tempoMap,sections,midiMap,tracks");
    EXPECT_EQ (line (v["tempoMap"]), R"([{"bar": 2.0, "bpm": 128.0}, {"bar": 4.0, "bpm": 90.0, "curve": 0.5}])");
    EXPECT_EQ (line (v["midiMap"]), R"([{"cc": -1, "track": "", "param": ""}])");
}

TEST (SongFile, Swing)
{
    // An amount of 0.4 counts as straight, so the whole object is left out and the "8th" grid is
    // lost with it. Reading back therefore gives the default grid and amount.
    const auto straight = readOk (withTrack (R"("swing":{"grid":"8th","amount":0.4})"));
    EXPECT_FALSE (songToVar (straight).hasProperty ("swing"));
    const auto back = reread (straight);
    EXPECT_EQ (back.swing.grid, "16th");
    EXPECT_EQ (back.swing.amount, 0.5);

    const auto swung = readOk (withTrack (R"("swing":{"grid":"8th","amount":0.58})"));
    EXPECT_EQ (line (songToVar (swung)["swing"]), R"({"grid": "8th", "amount": 0.58})");

    const auto odd = readOk (withTrack (R"("swing":[1,2])"));
    EXPECT_EQ (odd.swing.grid, "16th");
    EXPECT_EQ (odd.swing.amount, 0.5);
}

TEST (SongFile, MeterMapIsCleanedAndSorted)
{
    // Each point tests one rule, listed from last bar to first. The bar of -1 drops its point. A
    // num of 0 is raised to 1 and 40 is cut to 32, while the denominators 3 and 32 are not
    // accepted and become 4. Missing numbers give 4/4.
    const auto s = readOk (withTrack (R"("meterMap":[{"bar":6},{"bar":-1},{"bar":5,"num":0},
        {"bar":4,"num":40},{"bar":3,"den":3},{"bar":2,"den":32},{"bar":1,"num":7,"den":8}])"));

    juce::StringArray got;
    for (const auto& m : s.meterMap)
        got.add (juce::String (m.bar) + "=" + juce::String (m.num) + "/" + juce::String (m.den));
    EXPECT_EQ (got.joinIntoString (" "), "1=7/8 2=4/4 3=4/4 4=32/4 5=1/4 6=4/4");
    EXPECT_EQ (line (songToVar (s)["meterMap"][0]), R"({"bar": 1.0, "num": 7, "den": 8})");
}

TEST (SongFile, LegacyInstrumentTrack)
{
    // The first track names an "instrument" and has no "source": the instrument becomes a faust
    // source and, with no name given, the track's name as well. The empty track falls back to
    // kick_808.
    const auto s = readOk (R"({"tracks":[{"instrument":"bass_sub","notes":[]}, {}]})");
    ASSERT_EQ (s.tracks.size(), 2u);
    EXPECT_EQ (s.tracks[0].source.kind, "faust");
    EXPECT_EQ (s.tracks[0].source.id, "bass_sub");
    EXPECT_EQ (s.tracks[0].name, "bass_sub");
    EXPECT_EQ (s.tracks[0].extras["instrument"].toString(), "bass_sub");
    EXPECT_EQ (s.tracks[1].name, "kick_808");

    const auto t = songToVar (s)["tracks"][0];
    // The original key sits in extras and is written after the modelled keys, so the file carries
    // both "source" and "instrument".
    EXPECT_EQ (keysOf (t).joinIntoString (","), "name,source,gainDb,pan,notes,instrument");
    EXPECT_EQ (line (t["source"]), R"({"kind": "faust", "id": "bass_sub"})");
}

TEST (SongFile, SourceIdKeyFollowsKind)
{
    // On writing, the key for the id depends on the kind: "kit" for sample, "plugin" for vst3 and
    // "id" for the other kinds here. Reading is looser: a spectral source with both "plugin" and
    // "kit" takes the kit. Params are stored as float, so 0.1 comes back as 0.100000001490116.
    struct Case { const char* source; const char* id; const char* written; };
    const Case cases[] = {
        { R"({"kind":"sample","kit":"808"})", "808", R"({"kind": "sample", "kit": "808"})" },
        { R"({"kind":"vst3","id":"Synth"})", "Synth", R"({"kind": "vst3", "plugin": "Synth"})" },
        { R"({"kind":"spectral","plugin":"v","kit":"k"})", "k", R"({"kind": "spectral", "id": "k"})" },
        { R"({"id":"lead","preset":"p","params":{"b":2,"a":0.1}})", "lead",
          R"({"kind": "faust", "id": "lead", "preset": "p", "params": {"a": 0.100000001490116, "b": 2.0}})" },
        { R"({})", "", R"({"kind": "faust", "id": ""})" },
    };

    for (const auto& c : cases)
    {
        const auto s = readOk (juce::String (R"({"tracks":[{"name":"x","source":)") + c.source + "}]}");
        EXPECT_EQ (s.tracks[0].source.id, c.id) << c.source;
        EXPECT_EQ (line (songToVar (s)["tracks"][0]["source"]), c.written) << c.source;
    }
}

TEST (SongFile, MasterEntries)
{
    // idBack is the id after writing and reading again. It can differ from id: "comp" is written
    // without its "c1", and reading then falls back to the type. A limiter without params gets a
    // ceiling of -1, and the type "reverb" is written as a faustfx with that id.
    struct Case { const char* item; const char* id; const char* written; const char* idBack; };
    const Case cases[] = {
        { R"({"type":"limiter"})", "master_limiter",
          R"({"type": "limiter", "id": "master_limiter", "params": {"ceiling": -1.0}})", "master_limiter" },
        { R"({"type":"limiter","params":{"ceiling":-3}})", "master_limiter",
          R"({"type": "limiter", "id": "master_limiter", "params": {"ceiling": -3.0}})", "master_limiter" },
        { R"({"type":"eq"})", "eq", R"({"type": "eq", "params": {}})", "eq" },
        { R"({"type":"reverb"})", "reverb", R"({"type": "faustfx", "id": "reverb", "params": {}})", "reverb" },
        { R"({"type":"comp","id":"c1","bypass":true,"preset":"x"})", "c1",
          R"({"type": "comp", "preset": "x", "bypass": true, "params": {}})", "comp" },
    };

    for (const auto& c : cases)
    {
        // The raw pointer belongs to a temporary string that lives until the end of the full
        // expression, so withTrack may use it here. Kept in a variable first, it would dangle.
        const auto s = readOk (withTrack ((juce::String (R"("master":[)") + c.item + "]").toRawUTF8()));
        ASSERT_EQ (s.master.size(), 1u) << c.item;
        EXPECT_EQ (s.master[0].id, c.id) << c.item;
        EXPECT_EQ (line (songToVar (s)["master"][0]), c.written) << c.item;
        EXPECT_EQ (reread (s).master[0].id, c.idBack) << c.item;
    }

    const auto s = readOk (withTrack (R"("master":[{"type":"faustfx"},{"id":""}])"));
    EXPECT_EQ (s.master.size(), 1u); // "faustfx" with id "faustfx" stays; the empty id goes
    EXPECT_EQ (s.master[0].id, "faustfx");
}

TEST (SongFile, EffectLists)
{
    const auto s = readOk (R"({"tracks":[{"name":"a","fx":[{},{"id":""},{"type":"eq","id":"q"},
        {"id":"fx_delay","bypass":true,"params":{"time":0.5}},{"type":"faustfx","id":"faustfx"}]}],
        "buses":[{"id":"verb","fx":[{"type":"comp"}]},{"gainDb":-3}]})");

    // Of the five entries, {} and the one with the id "faustfx" are dropped, while an explicit
    // empty id stays. The master chain in the test above does the reverse.
    const auto& fx = s.tracks[0].fx;
    ASSERT_EQ (fx.size(), 3u);
    EXPECT_TRUE (fx[0].id.isEmpty());
    EXPECT_EQ (fx[1].type, "eq");
    // The eq is written by its type alone, so its id "q" is lost and becomes "eq" on the next
    // read.
    EXPECT_EQ (line (songToVar (s)["tracks"][0]["fx"]),
               R"([{"id": ""}, {"type": "eq"}, {"id": "fx_delay", "bypass": true, "params": {"time": 0.5}}])");
    EXPECT_EQ (reread (s).tracks[0].fx[1].id, "eq");

    ASSERT_EQ (s.buses.size(), 1u); // a bus without id is dropped
    EXPECT_EQ (line (songToVar (s)["buses"]), R"([{"id": "verb", "gainDb": 0.0, "fx": [{"type": "comp"}]}])");

    // The same rules through the framework-value entry points.
    juce::var list;
    ASSERT_TRUE (veskdaw::parseJsonText (R"([{}, {"type":"eq"}, {"id":"a","params":{"z":1,"m":"2.5","k":[1]}}])", list));
    std::vector<veskdaw::SongFx> out (1);
    veskdaw::parseFxList (list, out);
    ASSERT_EQ (out.size(), 3u); // appended after the existing entry
    EXPECT_EQ (out[1].id, "eq");
    EXPECT_EQ (line (veskdaw::fxListToVar ({ out[2] })), R"([{"id": "a", "params": {"k": 0.0, "m": 2.5, "z": 1.0}}])");
    veskdaw::parseFxList (juce::var (5), out);
    EXPECT_EQ (out.size(), 3u);
}

TEST (SongFile, ParamsAreFloatsInNameOrder)
{
    juce::var obj;
    const char* text = "{\"b\":0.1,\"B\":1,\"a\":1e300,\"\xc3\xa9\":2}";
    ASSERT_TRUE (veskdaw::parseJsonText (text, std::strlen (text), obj));
    const auto params = veskdaw::parseParams (obj);
    juce::StringArray names;
    for (const auto& [name, value] : params)
        names.add (name);
    // Names are ordered by character code, not by alphabet: capitals before small letters, and the
    // accented letter after both.
    EXPECT_EQ (names.joinIntoString (","), juce::String::fromUTF8 ("B,a,b,\xc3\xa9"));
    EXPECT_EQ (params.at ("b"), 0.1f);
    EXPECT_EQ (params.at ("a"), std::numeric_limits<float>::max()); // held at the float range
    EXPECT_TRUE (veskdaw::parseParams (juce::var ("x")).empty());
}

TEST (SongFile, AutomationLanes)
{
    // Array points are beat, value and curve, and a further element such as the 9 is ignored. A
    // lane without points or without a target is dropped, which leaves one of the three.
    const auto s = readOk (R"({"tracks":[{"name":"a","automation":[
        {"target":"gainDb","points":[[4,0.5],[1,2,0.3,9],[7],{"beat":2,"v":1},"junk"]},
        {"target":"pan","points":[]},{"points":[[0,1]]}]}]})");

    ASSERT_EQ (s.tracks[0].automation.size(), 1u);
    const auto& pts = s.tracks[0].automation[0].points;
    ASSERT_EQ (pts.size(), 4u); // [7] is skipped; "junk" reads as an empty object
    // Points are sorted by beat after reading. "junk" has no beat, so it gets 0 and comes first,
    // ahead of 1, 2 and 4.
    EXPECT_EQ (pts[0].beat, 0.0);
    EXPECT_EQ (pts[1].beat, 1.0);
    EXPECT_EQ (pts[1].curve, 0.3);
    EXPECT_EQ (pts[3].beat, 4.0);
    EXPECT_EQ (pts[3].curve, 0.0);

    EXPECT_EQ (line (songToVar (s)["tracks"][0]["automation"]),
               R"([{"target": "gainDb", "points": [{"beat": 0.0, "v": 0.0}, {"beat": 1.0, "v": 2.0, "curve": 0.3}, )"
               R"({"beat": 2.0, "v": 1.0}, {"beat": 4.0, "v": 0.5}]}])");

    std::vector<veskdaw::SongAuto> lanes;
    juce::var v;
    ASSERT_TRUE (veskdaw::parseJsonText (R"([{"target":"masterGainDb","points":[[4,0.5]]}])", v));
    veskdaw::parseAutomation (v, lanes);
    ASSERT_EQ (lanes.size(), 1u);
    EXPECT_EQ (line (veskdaw::automationToVar (lanes)),
               R"([{"target": "masterGainDb", "points": [{"beat": 4.0, "v": 0.5}]}])");
}

TEST (SongFile, TrackKeysAndDefaults)
{
    const auto s = readOk (R"({"tracks":[{"name":"a","gainDb":-2,"pan":0.5,"muted":true,"locked":false,
        "color":"#112233","sends":[{"bus":"verb"},{"gainDb":-1},{"bus":"d","gainDb":-3,"extra":1}],
        "notes":[{}, {"start":1,"len":2,"pitch":64,"vel":0.5,"chance":0.5,"x":1},{"chance":0.9995}],
        "groove":{"name":"mpc"},"weird":[1,{"k":null}]}, {"name":"b","groove":"mpc"}]})");

    const auto& t = s.tracks[0];
    EXPECT_EQ (t.sends.size(), 2u);
    EXPECT_EQ (t.sends[0].gainDb, -6.0);
    EXPECT_EQ (t.notes[0].len, 0.25);
    EXPECT_EQ (t.notes[0].pitch, 60);
    EXPECT_EQ (t.notes[0].vel, 0.8);
    EXPECT_EQ (t.notes[0].chance, 1.0);
    // A groove object without an amount gets the full amount of 1. The plain text "mpc" in the
    // second track is not an object and gives 0, and no groove is written for it.
    EXPECT_EQ (t.groove.amount, 1.0);
    EXPECT_EQ (s.tracks[1].groove.amount, 0.0);

    const auto v = songToVar (s);
    EXPECT_EQ (keysOf (v["tracks"][0]).joinIntoString (","),
               "name,source,gainDb,pan,muted,color,sends,notes,groove,weird");
    EXPECT_EQ (line (v["tracks"][0]["sends"]), R"([{"bus": "verb", "gainDb": -6.0}, {"bus": "d", "gainDb": -3.0}])");
    // A chance of 0.9995 is close enough to 1 to be left out like the default. Unknown keys inside
    // a note, such as "x", are dropped, while the track's own unknown key "weird" is kept.
    EXPECT_EQ (line (v["tracks"][0]["notes"]),
               R"([{"start": 0.0, "len": 0.25, "pitch": 60, "vel": 0.8}, )"
               R"({"start": 1.0, "len": 2.0, "pitch": 64, "vel": 0.5, "chance": 0.5}, )"
               R"({"start": 0.0, "len": 0.25, "pitch": 60, "vel": 0.8}])");
    EXPECT_EQ (line (v["tracks"][0]["weird"]), R"([1, {"k": null}])");
    EXPECT_EQ (line (v["tracks"][0]["groove"]), R"({"name": "mpc", "amount": 1.0})");
    EXPECT_EQ (keysOf (v["tracks"][1]).joinIntoString (","), "name,source,gainDb,pan,notes");
    EXPECT_EQ (line (v["tracks"][1]["notes"]), "[]");
}

TEST (SongFile, AudioClips)
{
    const auto s = readOk (R"({"tracks":[{"name":"a","audioClips":[
        {"file":"a.wav","crossfade":false,"tuning":{"style":"hard"},"junk":1},
        {"startBeat":4},
        {"file":"b.wav","startBeat":1,"lengthBeats":-2,"offsetSec":-0.5,"gainDb":-1,"sourceBpm":0,
         "stretch":"fast","fadeInBeats":0.5,"fadeOutBeats":0,"fadeCurve":"s"}]}]})");

    ASSERT_EQ (s.tracks[0].audioClips.size(), 2u); // the clip without a file is dropped
    EXPECT_FALSE (s.tracks[0].audioClips[0].crossfade);
    EXPECT_TRUE (s.tracks[0].audioClips[1].crossfade);
    // Left out are the negative length, the source tempo of 0 and the fade-out of 0. "crossfade"
    // is true by default, so only a false is written. "tuning" passes through as an object, while
    // the unknown "junk" is dropped.
    EXPECT_EQ (line (songToVar (s)["tracks"][0]["audioClips"]),
               R"([{"file": "a.wav", "startBeat": 0.0, "crossfade": false, "tuning": {"style": "hard"}}, )"
               R"({"file": "b.wav", "startBeat": 1.0, "offsetSec": -0.5, "gainDb": -1.0, "stretch": "fast", )"
               R"("fadeInBeats": 0.5, "fadeCurve": "s"}])");
}

TEST (SongFile, LauncherSlots)
{
    const auto s = readOk (R"({"tracks":[{"name":"a","slots":[null,{"lengthBeats":8},null,
        {"follow":"next","followChance":0.5,"notes":[{"pitch":62,"chance":0.1,"x":1}]},
        {"followChance":1.7,"audioFile":"loop.wav","offsetSec":0.25,"sourceBpm":90,"stretch":"fast","name":"L"},
        {"followChance":-1,"offsetSec":3}, 7]}]})");

    const auto& slots = s.tracks[0].slots;
    // Empty and invalid slots keep their place, so the index of a slot stays what it was in the
    // file. The 7 is treated like null and written as null.
    ASSERT_EQ (slots.size(), 7u);
    EXPECT_FALSE (slots[0].present);
    EXPECT_TRUE (slots[1].present);
    EXPECT_EQ (slots[1].lengthBeats, 8.0);
    EXPECT_TRUE (slots[1].audioFile.isEmpty());
    EXPECT_EQ (slots[3].follow, "next");
    EXPECT_EQ (slots[3].followChance, 0.5);
    EXPECT_EQ (slots[3].notes[0].chance, 1.0); // slot notes carry no chance
    // followChance is held between 0 and 1, so 1.7 becomes 1 and -1 becomes 0. A chance of 1 is
    // the default and left out, but 0 must be written or it would read back as 1.
    EXPECT_EQ (slots[4].followChance, 1.0);
    EXPECT_EQ (slots[5].followChance, 0.0);
    EXPECT_FALSE (slots[6].present);

    // The offset of 3 in the sixth slot is missing from the text because that slot has no audio
    // file; the fifth has one and keeps its offset.
    EXPECT_EQ (line (songToVar (s)["tracks"][0]["slots"]),
               R"([null, {"lengthBeats": 8.0, "notes": []}, null, )"
               R"({"lengthBeats": 16.0, "follow": "next", "followChance": 0.5, )"
               R"("notes": [{"start": 0.0, "len": 0.25, "pitch": 62, "vel": 0.8}]}, )"
               R"({"name": "L", "lengthBeats": 16.0, "audioFile": "loop.wav", "offsetSec": 0.25, "sourceBpm": 90.0, )"
               R"("stretch": "fast", "notes": []}, )"
               R"({"lengthBeats": 16.0, "followChance": 0.0, "notes": []}, null])");
}

TEST (SongFile, ScenesProvenanceLoop)
{
    const auto s = readOk (withTrack (R"("scenes":["A",{"name":"B"},{},3,null,[1]],
        "provenance":{"model":"m","n":[1,2]},"_loop":{"start":1,"end":2})"));
    EXPECT_EQ (s.scenes.joinIntoString ("|"), "A|B||3||");
    const auto v = songToVar (s);
    EXPECT_EQ (line (v["scenes"][1]), R"({"name": "B"})");
    EXPECT_EQ (line (v["provenance"]), R"({"model": "m", "n": [1, 2]})");
    EXPECT_EQ (line (v["_loop"]), R"({"start": 1, "end": 2})");
}

TEST (SongFile, UnknownKeysAndChordsModulatorsComeBackAsRead)
{
    auto s = readOk (R"({"zeta":{"a":[1,2]},"tracks":[{"name":"a"}],"bpm":100,
        "chords":[{"bar":1,"chord":"Am"},{"bar":2,"chord":"nope","extra":true}],
        "modulators":[{"kind":"LFO","target":"tracks.a.gainDb","depth":0.2},{"kind":"follower"}],
        "lyrics":"la la"})");

    ASSERT_EQ (s.chords.size(), 1u);
    EXPECT_EQ (s.chords[0].root, 9);
    ASSERT_EQ (s.modulators.size(), 1u); // the one without target is dropped
    EXPECT_EQ (s.modulators[0].kind, "lfo");
    EXPECT_EQ (s.modulators[0].rateHz, 1.0);
    EXPECT_EQ (s.modulators[0].depth, 0.2);

    // Whatever the records hold, the file's arrays are written back.
    s.chords.clear();
    s.modulators.clear();
    const auto v = songToVar (s);
    // After the modelled keys, the kept ones follow in the order of the file: zeta, chords,
    // modulators, lyrics.
    EXPECT_EQ (keysOf (v).joinIntoString (","),
               "version,bpm,lengthBars,masterGainDb,tracks,zeta,chords,modulators,lyrics");
    EXPECT_EQ (line (v["chords"]), R"([{"bar": 1, "chord": "Am"}, {"bar": 2, "chord": "nope", "extra": true}])");
    EXPECT_EQ (line (v["modulators"][1]), R"({"kind": "follower"})");
    EXPECT_EQ (v["lyrics"].toString(), "la la");

    // A modelled key put into extras by hand does not replace the record;
    // one the writer left out is written from extras, by both writers.
    s.extras.getDynamicObject()->setProperty ("bpm", 5);
    s.extras.getDynamicObject()->setProperty ("swing", "odd");
    // The track had no unknown keys, so it is given an extras object before properties are set on
    // it. The var counts references and owns the new object, so nothing has to be deleted here.
    s.tracks[0].extras = juce::var (new juce::DynamicObject());
    s.tracks[0].extras.getDynamicObject()->setProperty ("name", "shadow");
    s.tracks[0].extras.getDynamicObject()->setProperty ("color", "#123456");
    const auto withExtras = songToVar (s);
    EXPECT_EQ ((double) withExtras["bpm"], 100.0);
    EXPECT_EQ (withExtras["swing"].toString(), "odd");
    EXPECT_EQ (withExtras["tracks"][0]["name"].toString(), "a");
    EXPECT_EQ (withExtras["tracks"][0]["color"].toString(), "#123456");
    EXPECT_EQ (songToJsonText (s), veskdaw::toJsonText (withExtras, true));
}

TEST (SongFile, WrongTypesReadAsDefaultsOrConversions)
{
    // Being present with the wrong type is not the same as being missing: a null velocity reads as
    // 0, while a missing one gives 0.8. The 5 in the note list still counts as a note.
    const auto s = readOk (R"({"bpm":"96.5","lengthBars":true,"key":7,"tempoMap":{"bar":1},
        "sections":"x","tracks":[{"name":{"a":1},"source":"legacy","notes":[{"pitch":"64","vel":null},5],
        "gainDb":[1],"muted":"1"}]})");
    EXPECT_EQ (s.bpm, 96.5);             // number as text: the framework's conversion
    EXPECT_EQ (s.lengthBars, 1.0);
    EXPECT_EQ (s.key, "7");
    EXPECT_TRUE (s.tempoMap.empty());    // list expected: default
    EXPECT_TRUE (s.sections.empty());
    const auto& t = s.tracks[0];
    EXPECT_TRUE (t.name.isEmpty());      // an object has no text (not an address)
    EXPECT_EQ (t.source.id, "kick_808"); // "source" not an object: the legacy form
    EXPECT_EQ (t.notes.size(), 2u);
    EXPECT_EQ (t.notes[0].pitch, 64);
    EXPECT_EQ (t.notes[0].vel, 0.0);     // null reads as 0
    EXPECT_EQ (t.notes[1].pitch, 60);    // not an object: every key its default
    EXPECT_EQ (t.gainDb, 0.0);
    EXPECT_TRUE (t.muted);
}

TEST (SongFile, HostileNumbersStayDefined)
{
    // Text such as "nan", numbers beyond a double like 1e999, and finite ones beyond an int or
    // float have to be caught before conversion, because casting an out-of-range double to int is
    // undefined in C++.
    const auto s = readOk (R"({"version":1e300,"meterMap":[{"bar":"nan","num":-1e300,"den":1e300},{"bar":1e999}],
        "midiMap":[{"cc":"99999999999999999999"}],
        "tracks":[{"name":"a","notes":[{"start":1e300,"pitch":-1e300,"len":"nan"}],
        "source":{"id":"x","params":{"p":-1e300}}}]})");
    EXPECT_EQ (s.version, std::numeric_limits<int>::max());
    EXPECT_TRUE (s.meterMap.empty()); // bars that are no number are dropped
    EXPECT_EQ (s.tracks[0].notes[0].pitch, 0); // numbers are held inside the model's ranges
    EXPECT_EQ (s.tracks[0].notes[0].start, veskdaw::songlimits::maxBeats);
    EXPECT_TRUE (std::isfinite (s.tracks[0].notes[0].len));
    EXPECT_FALSE (noteKey (s.tracks[0].notes[0]).isEmpty());
    EXPECT_EQ (s.tracks[0].source.params.at ("p"), -std::numeric_limits<float>::max());
    const auto back = reread (s);
    EXPECT_EQ (back.tracks.size(), 1u);
}

TEST (SongFile, ExactTextOfASmallSong)
{
    Song s;
    s.key = "A minor";
    veskdaw::SongTrack t;
    t.name = "bass";
    t.source.id = "bass_sub";
    veskdaw::SongNote n;
    n.start = 1.5;
    n.pitch = 40;
    t.notes.push_back (n);
    s.tracks.push_back (t);

    // Pins the exact layout: CRLF line ends, two blanks of indent per level, no line end after the
    // last brace, whole doubles with ".0" and integers such as the pitch without. A change in key
    // order or number form shows up here.
    EXPECT_EQ (songToJsonText (s),
               "{\r\n"
               "  \"version\": 1,\r\n"
               "  \"bpm\": 120.0,\r\n"
               "  \"key\": \"A minor\",\r\n"
               "  \"lengthBars\": 4.0,\r\n"
               "  \"masterGainDb\": 0.0,\r\n"
               "  \"tracks\": [\r\n"
               "    {\r\n"
               "      \"name\": \"bass\",\r\n"
               "      \"source\": {\r\n"
               "        \"kind\": \"faust\",\r\n"
               "        \"id\": \"bass_sub\"\r\n"
               "      },\r\n"
               "      \"gainDb\": 0.0,\r\n"
               "      \"pan\": 0.0,\r\n"
               "      \"notes\": [\r\n"
               "        {\r\n"
               "          \"start\": 1.5,\r\n"
               "          \"len\": 0.25,\r\n"
               "          \"pitch\": 40,\r\n"
               "          \"vel\": 0.8\r\n"
               "        }\r\n"
               "      ]\r\n"
               "    }\r\n"
               "  ]\r\n"
               "}");
}

TEST (SongFile, FilesRoundTrip)
{
    // Every bundled song and fixture: written, read and written again gives
    // the same text, and the records survive.
    juce::Array<juce::File> files;
    for (const char* name : { "v1_test.json", "demo_track.json" })
        files.add (songtest::bundledSong (name));
    for (const auto& f : juce::File (VESKDAW_SONG_FIXTURES).findChildFiles (juce::File::findFiles, false, "*.json"))
        files.add (f);

    // Two bundled songs plus at least two fixtures. Without this check an empty or missing fixture
    // folder would let the loop pass with hardly anything tested.
    ASSERT_GE (files.size(), 4);

    for (const auto& f : files)
    {
        Song a;
        ASSERT_TRUE (veskdaw::parseSong (f, a)) << f.getFullPathName();
        const auto text = songToJsonText (a);
        // The direct text writer and the value writer give the same text.
        EXPECT_EQ (text, veskdaw::toJsonText (songToVar (a), true)) << f.getFullPathName();

        juce::TemporaryFile tmp (".json");
        ASSERT_TRUE (tmp.getFile().replaceWithText (text, false, false, "\r\n"));
        Song b;
        ASSERT_TRUE (veskdaw::parseSong (tmp.getFile(), b)) << f.getFullPathName();
        // The second text has to equal the first, not the original file: filled-in defaults and
        // dropped keys may change a file on its first save, but not after that.
        EXPECT_EQ (songToJsonText (b), text) << f.getFullPathName();
        EXPECT_EQ (b.tracks.size(), a.tracks.size());
        EXPECT_EQ (b.chords.size(), a.chords.size());
        EXPECT_EQ (b.modulators.size(), a.modulators.size());
        EXPECT_EQ (b.meterMap.size(), a.meterMap.size());

        // The file as written holds CRLF line ends and no byte-order mark.
        const auto raw = tmp.getFile().loadFileAsString();
        EXPECT_TRUE (raw.startsWith ("{\r\n"));
    }
}

TEST (SongFile, NumbersAreHeldInsideTheModelsRanges)
{
    // What a paste or a producer can plant: each number read back inside its
    // range, values already inside untouched, and the text written back reads
    // the same (held values are stable).
    struct Case { const char* clip; double length, gain; };
    // The first case computes its expectation, so it holds whether the beat limit lies above or
    // below 1e8, while the second relies on the limit being at most 1e9. The others cover both
    // ends of the gain range, a negative length held to 0, and values that stay as they are.
    const Case clips[] = {
        { R"({"file":"a.wav","lengthBeats":1e8,"gainDb":0})", 1e8 > veskdaw::songlimits::maxBeats ? veskdaw::songlimits::maxBeats : 1e8, 0.0 },
        { R"({"file":"a.wav","lengthBeats":1e9,"gainDb":3})", veskdaw::songlimits::maxBeats, 3.0 },
        { R"({"file":"a.wav","lengthBeats":1e308,"gainDb":1e308})", veskdaw::songlimits::maxBeats, veskdaw::songlimits::maxGainDb },
        { R"({"file":"a.wav","lengthBeats":-5,"gainDb":-1e308})", 0.0, veskdaw::songlimits::minGainDb },
        { R"({"file":"a.wav","lengthBeats":12.5,"gainDb":-3.5})", 12.5, -3.5 },
    };
    for (const auto& c : clips)
    {
        // Each clip goes into a song whose other numbers are out of range too. The 1e999 is too
        // large for a double and still ends at the gain limit instead of being dropped.
        const auto s = readOk (juce::String (R"({"lengthBars":2.5e307,"bpm":1e308,"masterGainDb":1e999,"tracks":[{"name":"a","gainDb":1e308,"pan":-1e308,
            "notes":[{"start":-1e308,"len":1e308,"pitch":1000,"vel":1e308,"chance":-1}],"audioClips":[)") + c.clip + "]}]}");
        SCOPED_TRACE (c.clip);
        const auto& clip = s.tracks[0].audioClips.at (0);
        EXPECT_EQ (clip.lengthBeats, c.length);
        EXPECT_EQ (clip.gainDb, c.gain);
        EXPECT_EQ (s.lengthBars, veskdaw::songlimits::maxBars);
        EXPECT_EQ (s.bpm, veskdaw::songlimits::maxBpm);
        EXPECT_EQ (s.masterGainDb, veskdaw::songlimits::maxGainDb);
        EXPECT_EQ (s.tracks[0].gainDb, veskdaw::songlimits::maxGainDb);
        EXPECT_EQ (s.tracks[0].pan, -1.0);
        const auto& n = s.tracks[0].notes.at (0);
        EXPECT_EQ (n.start, -veskdaw::songlimits::maxBeats);
        EXPECT_EQ (n.len, veskdaw::songlimits::maxBeats);
        EXPECT_EQ (n.pitch, 127);
        EXPECT_EQ (n.vel, 1.0);
        EXPECT_EQ (n.chance, 0.0);
        EXPECT_TRUE (std::isfinite (s.totalBeats()));
        EXPECT_EQ (songToJsonText (reread (s)), songToJsonText (s));
    }
}

TEST (SongFile, AnUnreadableFileSaysWhichFieldAndWhy)
{
    juce::TemporaryFile tmp (".json");
    struct Case { const char* text; const char* says; };
    const Case cases[] = {
        { R"({"tracks":[{"name":"ok"},{"name":"bad\u0000name"}]})", "a \\u0000 character in \"tracks[1].name\"" },
        { R"({"bpm":120,"tracks":[{"notes":[{"start":1 "len":2}]}]})", "syntax error in \"tracks[0].notes[0]" },
        { R"({"tracks":[]})", "no tracks" },
        { "", "no JSON value" },
    };
    for (const auto& c : cases)
    {
        tmp.getFile().replaceWithText (c.text);
        const auto why = veskdaw::songFileProblem (tmp.getFile());
        EXPECT_TRUE (why.contains (c.says)) << c.text << " -> " << why;
    }
    tmp.getFile().replaceWithText (R"({"tracks":[{"name":"fine"}]})");
    EXPECT_EQ (veskdaw::songFileProblem (tmp.getFile()), "");
    // The brackets are not closed, and 200,000 levels could exhaust the stack of a reader that
    // recurses without a limit. The depth has to be reported here, not the missing end.
    const auto deep = juce::String::repeatedString ("[", 200000);
    tmp.getFile().replaceWithText ("{\"tracks\":" + deep);
    EXPECT_TRUE (veskdaw::songFileProblem (tmp.getFile()).contains ("nesting too deep"));
}
