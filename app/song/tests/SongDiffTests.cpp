// The difference between the current song and a take.

#include "SongTestUtil.h"
#include "song/SongDiff.h"

using veskdaw::Song;
using veskdaw::SongNote;
using veskdaw::SongTrack;

namespace
{
// The defaults give key text ending in "250:80": a key holds start and length in thousandths, the
// pitch, and the velocity in hundredths, so note (1, 36) appears as "1000:36:250:80" in the
// expectations below.
SongNote note (double start, int pitch, double len = 0.25, double vel = 0.8)
{
    SongNote n;
    n.start = start;
    n.pitch = pitch;
    n.len = len;
    n.vel = vel;
    return n;
}

// Sets only name, sound and notes. Everything else stays at the model's defaults, which the
// expected lines rely on, such as "gain 0->-3".
SongTrack track (const char* name, const char* sourceId, std::vector<SongNote> notes = {})
{
    SongTrack t;
    t.name = name;
    t.source.id = sourceId;
    t.notes = std::move (notes);
    return t;
}

// Tests address these tracks by index, bass as 0 and keys as 1, and expect the Song defaults as
// the old values, for example in "bpm 120->128" and "bars 4->8".
Song baseSong()
{
    Song s;
    s.key = "C";
    s.tracks.push_back (track ("bass", "bass_sub", { note (0, 36), note (1, 36), note (2, 43) }));
    s.tracks.push_back (track ("keys", "epiano", { note (0, 60, 1), note (0, 64, 1) }));
    return s;
}

// Joins the keys in list order without sorting, so an expectation also pins the order that the
// diff produced.
juce::String keys (const std::vector<SongNote>& notes)
{
    juce::StringArray k;
    for (const auto& n : notes)
        k.add (noteKey (n));
    return k.joinIntoString (" ");
}

bool isEmpty (const TrackDiff& td)
{
    return td.added.empty() && td.removed.empty() && td.changes.isEmpty() && td.automation.empty();
}
} // namespace

TEST (SongDiff, NumberText)
{
    struct Case { double v; const char* text; };
    for (const auto& c : { Case { 120, "120" }, Case { 0.5, "0.5" }, Case { 121.456, "121.46" },
                           Case { -1.50, "-1.5" }, Case { 0.001, "0" }, Case { -0.001, "0" }, Case { 128.1, "128.1" } })
        EXPECT_EQ (diffNumberText (c.v), c.text);
}

TEST (SongDiff, IdenticalSongs)
{
    juce::File file = songtest::fixture ("full.json");
    Song a;
    ASSERT_TRUE (veskdaw::parseSong (file, a));
    const auto d = diffSongs (a, Song (a));
    EXPECT_TRUE (d.songChanges.isEmpty());
    ASSERT_EQ (d.tracks.size(), a.tracks.size());
    for (const auto& td : d.tracks)
        EXPECT_TRUE (isEmpty (td));
}

TEST (SongDiff, NoteChanges)
{
    auto a = baseSong();

    // Moved by a sixteenth: once removed, once added, no line.
    auto b = a;
    // Notes are compared by key, and the start is part of it: the key goes from 1000 to 1250, so a
    // move looks the same as a deletion plus a new note.
    b.tracks[0].notes[1].start = 1.25;
    auto d = diffSongs (a, b);
    EXPECT_EQ (keys (d.tracks[0].removed), "1000:36:250:80");
    EXPECT_EQ (keys (d.tracks[0].added), "1250:36:250:80");
    EXPECT_TRUE (d.tracks[0].changes.isEmpty());
    EXPECT_TRUE (isEmpty (d.tracks[1]));

    // A change of chance alone is no change.
    b = a;
    // The key holds start, pitch, length and velocity but not chance, so both versions of the note
    // have the same key.
    b.tracks[0].notes[0].chance = 0.2;
    EXPECT_TRUE (isEmpty (diffSongs (a, b).tracks[0]));

    // Two equal notes count once: dropping one is no change.
    a.tracks[1].notes.push_back (note (0, 60, 1));
    // Here a holds two notes with the key "0:60:1000:80" and b loses one of them. Keys are
    // compared as a set, so neither list gets an entry. The extra note stays in a for the rest of
    // the test.
    b = a;
    b.tracks[1].notes.pop_back();
    EXPECT_TRUE (isEmpty (diffSongs (a, b).tracks[1]));

    // Lists are in key-text order (so "10000:..." before "2000:...").
    b = a;
    // All three old notes are replaced. The new starts become 2000, 10000 and 500, and text
    // comparison looks at the first digit first, which puts 10000 before 2000 and 2000 before 500.
    b.tracks[0].notes = { note (2, 50), note (10, 50), note (0.5, 50) };
    d = diffSongs (a, b);
    EXPECT_EQ (keys (d.tracks[0].added), "10000:50:250:80 2000:50:250:80 500:50:250:80");
    EXPECT_EQ (keys (d.tracks[0].removed), "0:36:250:80 1000:36:250:80 2000:43:250:80");

    // Of several notes with one key the last stands for it.
    b = a;
    auto late = note (7, 70);
    late.chance = 0.3;
    auto later = late;
    later.chance = 0.6;
    // 7.0001 beats are 7000.1 thousandths, which round to 7000 like the start of the other note.
    // The differing chance tells afterwards which of the two was kept.
    later.start = 7.0001; // same key
    b.tracks[0].notes.push_back (late);
    b.tracks[0].notes.push_back (later);
    d = diffSongs (a, b);
    ASSERT_EQ (d.tracks[0].added.size(), 1u);
    EXPECT_EQ (d.tracks[0].added[0].chance, 0.6);
}

// Each entry as "name<kind>@current/take": = same, ~ changed, - removed,
// + added, >new renamed; and its change lines after a colon when it has any.
juce::String shape (const SongDiff& d)
{
    juce::StringArray out;
    for (const auto& t : d.tracks)
    {
        juce::String e = t.name;
        // The order of these tests matters: a renamed track shows ">" and its new name even when
        // its notes changed too, as with bass below. A track whose notes alone changed gets "~"
        // and no lines after it.
        e << (t.isAdded() ? "+" : t.isRemoved() ? "-" : t.renamed ? ">" + t.takeName : t.hasChanges() ? "~" : "=");
        e << "@" << t.currentIndex << "/" << t.takeIndex;
        if (! t.changes.isEmpty())
            e << ":" << t.changes.joinIntoString (",");
        out.add (e);
    }
    return out.joinIntoString (" ");
}

// Four of the tracks share kit_808, so the sound alone cannot identify them, while bass and keys
// have sounds of their own. The cases below can thus show when name, sound or position decides.
Song sixTracks()
{
    Song s;
    s.tracks.push_back (track ("kick", "kit_808", { note (0, 36), note (1, 36) }));
    s.tracks.push_back (track ("snare", "kit_808", { note (1, 38) }));
    s.tracks.push_back (track ("hat", "kit_808", { note (0.5, 42), note (1.5, 42) }));
    s.tracks.push_back (track ("clap", "kit_808", { note (1, 39) }));
    s.tracks.push_back (track ("bass", "bass_sub", { note (0, 36), note (2, 43) }));
    s.tracks.push_back (track ("keys", "epiano", { note (0, 60, 1), note (0, 64, 1), note (2, 67, 1) }));
    return s;
}

TEST (SongDiff, TracksMatchedByIdentity)
{
    // edit turns a copy of the current song into the take, and inPlace is the flag expected for
    // the whole diff. A rename makes it false even where both indexes agree, as in "bass>sub
    // bass@4/4".
    struct Case { const char* what; std::function<void (Song&)> edit; const char* shape; bool inPlace; };
    // A shifted index is not a move. Only tracks that leave the order of the others are marked:
    // with keys rotated to the front, kick goes from 0 to 1 and stays "=", while keys gets
    // "moved". Swapping the first and last track marks both, since snare, hat, clap and bass keep
    // their order.
    const Case cases[] = {
        { "remove tracks 0-3", [] (Song& s) { s.tracks.erase (s.tracks.begin(), s.tracks.begin() + 4); },
          "kick-@0/-1:REMOVED TRACK: kick snare-@1/-1:REMOVED TRACK: snare hat-@2/-1:REMOVED TRACK: hat "
          "clap-@3/-1:REMOVED TRACK: clap bass=@4/0 keys=@5/1", false },
        { "insert a track at 2", [] (Song& s) { s.tracks.insert (s.tracks.begin() + 2, track ("perc", "kit_909", { note (0, 50) })); },
          "kick=@0/0 snare=@1/1 hat=@2/3 clap=@3/4 bass=@4/5 keys=@5/6 perc+@-1/2:NEW TRACK: perc (kit_909)", false },
        { "move keys to the front", [] (Song& s) { std::rotate (s.tracks.begin(), s.tracks.begin() + 5, s.tracks.end()); },
          "kick=@0/1 snare=@1/2 hat=@2/3 clap=@3/4 bass=@4/5 keys~@5/0:moved", false },
        { "rename bass, notes kept", [] (Song& s) { s.tracks[4].name = "sub bass"; s.tracks[4].notes.push_back (note (3, 36)); },
          "kick=@0/0 snare=@1/1 hat=@2/2 clap=@3/3 bass>sub bass@4/4:renamed->sub bass keys=@5/5", false },
        { "rename and move keys", [] (Song& s) { s.tracks[5].name = "Rhodes"; std::swap (s.tracks[0], s.tracks[5]); },
          "kick~@0/5:moved snare=@1/1 hat=@2/2 clap=@3/3 bass=@4/4 keys>Rhodes@5/0:renamed->Rhodes,moved", false },
        { "a new name and new notes at one place: same sound, paired by position",
          [] (Song& s) { s.tracks[5].name = "pad"; s.tracks[5].notes = { note (0, 72, 4) }; },
          "kick=@0/0 snare=@1/1 hat=@2/2 clap=@3/3 bass=@4/4 keys>pad@5/5:renamed->pad", false },
        { "another sound under another name: removed and added",
          [] (Song& s) { s.tracks[5] = track ("strings", "strings_ens", { note (0, 60, 1) }); },
          "kick=@0/0 snare=@1/1 hat=@2/2 clap=@3/3 bass=@4/4 keys-@5/-1:REMOVED TRACK: keys "
          "strings+@-1/5:NEW TRACK: strings (strings_ens)", false },
        { "notes changed in place", [] (Song& s) { s.tracks[4].notes[1].pitch = 41; s.tracks[2].gainDb = -2; },
          "kick=@0/0 snare=@1/1 hat~@2/2:gain 0->-2 bass~@4/4 keys=@5/5", true },
    };

    for (const auto& c : cases)
    {
        const auto a = sixTracks();
        auto b = a;
        c.edit (b);
        const auto d = diffSongs (a, b);
        auto got = shape (d);
        if (c.inPlace) // the clap entry of the in-place case is unchanged; keep the line short
            got = got.replace ("clap=@3/3 ", "");
        EXPECT_EQ (got, c.shape) << c.what;
        EXPECT_EQ (d.inPlace, c.inPlace) << c.what;

        // every entry is found again from either side
        for (size_t e = 0; e < d.tracks.size(); ++e)
        {
            if (d.tracks[e].currentIndex >= 0)
            {
                EXPECT_EQ (d.entryForCurrent (d.tracks[e].currentIndex), (int) e) << c.what;
            }
            if (d.tracks[e].takeIndex >= 0)
            {
                EXPECT_EQ (d.entryForTake (d.tracks[e].takeIndex), (int) e) << c.what;
            }
        }
    }
}

TEST (SongDiff, RemovedAndAddedTracksCarryTheirNotes)
{
    const auto a = sixTracks();
    auto b = a;
    b.tracks.erase (b.tracks.begin(), b.tracks.begin() + 4);
    const auto d = diffSongs (a, b);
    ASSERT_EQ (d.tracks.size(), 6u);
    EXPECT_EQ (keys (d.tracks[0].removed), "0:36:250:80 1000:36:250:80"); // kick's own notes, not bass's
    EXPECT_TRUE (d.tracks[0].added.empty());
    // Compares addresses: forTake has to return the entry inside d.tracks and not a copy.
    EXPECT_EQ (d.forTake (0), &d.tracks[4]);  // bass stays bass
    EXPECT_TRUE (d.tracks[4].added.empty() && d.tracks[4].removed.empty());

    const auto back = diffSongs (b, a);   // the drums come back: four new tracks after bass and keys
    ASSERT_EQ (back.tracks.size(), 6u);
    EXPECT_EQ (back.tracks[2].takeName, "kick");
    EXPECT_TRUE (back.tracks[2].isAdded());
    EXPECT_EQ (back.tracks[2].added.size(), 2u);
    EXPECT_EQ (back.entryForTake (0), 2);
    // In this direction b is the current song and has no kick, so the name is found through the
    // take and leads to the added entry.
    EXPECT_EQ (diffIndexForTrackName (back, b, a, "kick"), 2);

    // two tracks of one name pair in order
    auto twice = a;
    twice.tracks[1].name = "kick";
    auto dropFirst = twice;
    dropFirst.tracks.erase (dropFirst.tracks.begin());
    const auto dd = diffSongs (twice, dropFirst);
    // The take's only kick holds the notes of the second track, yet pairing goes by name and
    // order, not by notes. So entry 0 is paired, and the second kick, with its note at beat 1 and
    // pitch 38, is reported as removed.
    EXPECT_EQ (dd.tracks[0].takeIndex, 0); // the first kick pairs with the take's first kick
    EXPECT_TRUE (dd.tracks[1].isRemoved());
    EXPECT_EQ (keys (dd.tracks[1].removed), "1000:38:250:80");
}

TEST (SongDiff, SongLines)
{
    struct Case { std::function<void (Song&)> edit; const char* lines; };
    // Changes below the shown precision give no line: 120.005 against 120, or a swing of 0.5005
    // against 0.5. An emptied key gives none either, though the current song has "C". Lanes are
    // listed with their number of points, hence "masterGainDb(2)".
    const Case cases[] = {
        { [] (Song& s) { s.bpm = 120.005; }, "" },
        { [] (Song& s) { s.bpm = 128; }, "bpm 120->128" },
        { [] (Song& s) { s.swing.amount = 0.5005; }, "" },
        { [] (Song& s) { s.swing.amount = 0.56; }, "swing 0.5->0.56" },
        { [] (Song& s) { s.masterGainDb = -1.5; }, "master 0->-1.5 dB" },
        { [] (Song& s) { s.lengthBars = 8; }, "bars 4->8" },
        { [] (Song& s) { s.master.push_back ({}); }, "master chain changed" },
        { [] (Song& s) { s.key = ""; }, "" },
        { [] (Song& s) { s.key = "A minor"; }, "key C->A minor" },
        { [] (Song& s) { s.sections.push_back ({ "intro", 0 }); }, "sections changed" },
        { [] (Song& s) { s.tempoMap.push_back ({ 2, 120, 1 }); }, "tempo map changed" },
        { [] (Song& s) { s.automation.push_back ({ "masterGainDb", { { 0, 1, 0 }, { 4, 0, 0 } } }); },
          "song auto: masterGainDb(2)" },
        { [] (Song& s) { s.bpm = 90; s.lengthBars = 2; s.key = "D"; }, "bpm 120->90|bars 4->2|key C->D" },
    };

    for (const auto& c : cases)
    {
        const auto a = baseSong();
        auto b = a;
        c.edit (b);
        EXPECT_EQ (diffSongs (a, b).songChanges.joinIntoString ("|"), c.lines) << c.lines;
    }

    // An empty key in the current song does count and shows as "(none)"; only an empty key in the
    // take is silent.
    Song noKey;
    noKey.tracks = baseSong().tracks;
    auto minor = noKey;
    minor.key = "A minor";
    EXPECT_EQ (diffSongs (noKey, minor).songChanges.joinIntoString ("|"), "key (none)->A minor");

    auto withAuto = baseSong();
    withAuto.automation.push_back ({ "masterGainDb", { { 0, 1, 0 } } });
    EXPECT_EQ (diffSongs (withAuto, baseSong()).songChanges.joinIntoString ("|"), "song auto: (cleared)");
}

TEST (SongDiff, BusLines)
{
    auto a = baseSong();
    veskdaw::SongBus verb;
    verb.id = "verb";
    veskdaw::SongFx rev;
    rev.id = "fx_reverb";
    rev.params["mix"] = 0.3f;
    verb.fx.push_back (rev);
    a.buses.push_back (verb);
    a.buses.push_back ({ "dly", 0.0, {} });

    auto b = a;
    b.buses.clear();
    EXPECT_EQ (diffSongs (a, b).songChanges.joinIntoString ("|"), "buses: (none)");

    b = a;
    // One changed effect parameter is enough for a line, but the line lists the take's buses with
    // their effects, "fx_" removed, and does not name the parameter. dly has no effects, so
    // nothing follows its colon.
    b.buses[0].fx[0].params["mix"] = 0.5f;
    EXPECT_EQ (diffSongs (a, b).songChanges.joinIntoString ("|"), "buses: verb:reverb dly:");

    b = a;
    b.buses[1].gainDb = 0.004; // below the two decimals of the signature
    EXPECT_TRUE (diffSongs (a, b).songChanges.isEmpty());
}

TEST (SongDiff, TrackLines)
{
    struct Case { std::function<void (SongTrack&)> edit; const char* lines; bool automation; };
    // "fx_" is removed wherever it stands, so "fx_chorus_fx_x" shows as "chorus_x". An effect
    // without an id still triggers the line but is not listed, hence "fx: (none)". A new source id
    // hides a change of its params, and a new kind alone is reported as "source params".
    const Case cases[] = {
        { [] (SongTrack& t) { t.gainDb = -3; }, "gain 0->-3", false },
        { [] (SongTrack& t) { t.gainDb = 0.005; }, "", false },
        { [] (SongTrack& t) { t.pan = -0.25; }, "pan 0->-0.25", false },
        { [] (SongTrack& t) { t.muted = true; }, "muted", false },
        { [] (SongTrack& t) { t.color = "#ff0000"; }, "recolored", false },
        { [] (SongTrack& t) { veskdaw::SongFx f; f.id = "fx_delay"; t.fx.push_back (f); f.id = "fx_chorus_fx_x"; t.fx.push_back (f); },
          "fx: delay+chorus_x", false },
        { [] (SongTrack& t) { veskdaw::SongFx f; f.type = "eq"; t.fx.push_back (f); }, "fx: (none)", false },
        { [] (SongTrack& t) { t.automation.push_back ({ "pan", { { 0, 0, 0 }, { 4, 1, 0 }, { 8, 0, 0 } } }); },
          "auto: pan(3)", true },
        { [] (SongTrack& t) { t.sends.push_back ({ "verb", -6 }); t.sends.push_back ({ "dly", -12.34 }); },
          "sends: verb-6.0,dly-12.3", false },
        { [] (SongTrack& t) { veskdaw::SongAudioClip c; c.file = "a.wav"; t.audioClips.push_back (c); },
          "audio: 1 clip", false },
        { [] (SongTrack& t) { t.source.id = "bass_fm"; t.source.params["x"] = 1; }, "source->bass_fm", false },
        { [] (SongTrack& t) { t.source.params["x"] = 1; }, "source params", false },
        { [] (SongTrack& t) { t.source.kind = "vst3"; }, "source params", false },
        { [] (SongTrack& t) { t.name = "sub"; t.gainDb = -1; t.muted = true; }, "renamed->sub|gain 0->-1|muted", false },
    };

    for (const auto& c : cases)
    {
        const auto a = baseSong();
        auto b = a;
        c.edit (b.tracks[0]);
        const auto d = diffSongs (a, b);
        EXPECT_EQ (d.tracks[0].changes.joinIntoString ("|"), c.lines) << c.lines;
        EXPECT_EQ (d.tracks[0].automation.size(), c.automation ? 1u : 0u) << c.lines;
        EXPECT_TRUE (d.songChanges.isEmpty());
    }
}

TEST (SongDiff, ClipsSendsAndClearedLanes)
{
    auto a = baseSong();
    for (int i = 0; i < 3; ++i)
    {
        veskdaw::SongAudioClip c;
        c.file = "clip" + juce::String (i) + ".wav";
        c.startBeat = i * 4;
        a.tracks[0].audioClips.push_back (c);
    }
    a.tracks[0].sends.push_back ({ "verb", -6.0 });
    a.tracks[0].automation.push_back ({ "gainDb", { { 0, 1, 0 } } });

    auto b = a;
    // Moving the middle clip from beat 4 to 5 changes the clip signature, but the line gives just
    // the take's number of clips.
    b.tracks[0].audioClips[1].startBeat = 5;
    b.tracks[0].sends[0].gainDb = -6.04; // shown with one decimal: no change
    b.tracks[0].automation.clear();
    const auto d = diffSongs (a, b);
    EXPECT_EQ (d.tracks[0].changes.joinIntoString ("|"), "auto: (cleared)|audio: 3 clips");
    EXPECT_TRUE (d.tracks[0].automation.empty()); // the take's lanes: none

    b = a;
    b.tracks[0].audioClips[0].fadeCurve = "s"; // not part of the clip signature
    b.tracks[0].audioClips[0].crossfade = false;
    b.tracks[0].sends.clear();
    EXPECT_EQ (diffSongs (a, b).tracks[0].changes.joinIntoString ("|"), "sends: (none)");
}

TEST (SongDiff, IndexForTrackName)
{
    auto a = baseSong();
    // Now a has bass, keys and another bass, so strings lands at index 3 in b.
    a.tracks.push_back (track ("bass", "other"));
    auto b = a;
    b.tracks.push_back (track ("strings", "pad"));
    const auto d = diffSongs (a, b);

    EXPECT_EQ (diffIndexForTrackName (d, a, b, "bass"), 0); // the first of two
    EXPECT_EQ (diffIndexForTrackName (d, a, b, "keys"), 1);
    EXPECT_EQ (diffIndexForTrackName (d, a, b, "strings"), 3); // beyond the current song: the take's
    EXPECT_EQ (diffIndexForTrackName (d, a, b, "nope"), -1);
    EXPECT_EQ (diffIndexForTrackName (d, a, b, ""), -1);
    // The name exists in both songs, but a diff without entries has nothing to point at, so the
    // result is still -1.
    EXPECT_EQ (diffIndexForTrackName (SongDiff(), a, b, "bass"), -1);
}
