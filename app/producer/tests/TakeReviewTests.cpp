/*
 * Checks how a proposed take is reviewed against the current song, from the first diff to the
 * verdict sent back. Each test builds a Rig, a throwaway songs folder plus a TakeReview whose
 * calls to the outside land in recorded lists such as requests, engine, lines and statuses. A take
 * is written to disk first and then announced, because the review reads it from its file. Tests
 * then toggle items or single notes, decide, and compare the recorded calls, the controls and the
 * rewritten take file. A kept take stays pending until onAccepted, so the order of decision and
 * answer matters.
 */
#include "producer/TakeReview.h"
#include "producer/tests/TakeFakes.h"

#include "song/AtomicFile.h"
#include "song/SongFile.h"
#include "song/SongJson.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// The defaults matter to the tests on held-back notes: note (8, 64) has len 0.5 and vel 0.8, which
// matches the key "8000:64:500:80" used further down, that is start and len times 1000 and vel
// times 100.
SongNote note (double start, int pitch, double len = 0.5, double vel = 0.8)
{
    SongNote n;
    n.start = start;
    n.pitch = pitch;
    n.len = len;
    n.vel = vel;
    return n;
}

SongTrack track (const juce::String& name, std::vector<SongNote> notes = {})
{
    SongTrack t;
    t.name = name;
    t.notes = std::move (notes);
    return t;
}

// The current song: Drums, Bass, Keys.
Song baseSong()
{
    Song s;
    s.tracks = { track ("Drums", { note (0, 36) }), track ("Bass", { note (0, 40) }), track ("Keys", { note (0, 60) }) };
    return s;
}

// The take: Bass gains two notes, Keys is louder, Pad is new, the tempo and
// song automation change.
Song takeSong()
{
    // Starting from baseSong keeps Drums identical, so Drums must stay out of the item list. The
    // tempo moves from the default 120 to 124, which lets the engine log tell the two songs apart.
    auto s = baseSong();
    s.bpm = 124;
    s.tracks[1].notes.push_back (note (8, 64));
    s.tracks[1].notes.push_back (note (12.5, 43));
    s.tracks[2].gainDb = -3;
    s.tracks.push_back (track ("Pad", { note (0, 72) }));
    SongAuto lane;
    lane.target = "master.gain";
    lane.points = { { 0.0, 0.5, 0.0 }, { 4.0, 1.0, 0.0 } };
    s.automation.push_back (lane);
    return s;
}

// The fixture is itself the object that the review calls back into, so a test reads the effects
// straight from the inherited lists and sets inherited switches such as deltaOk to steer the
// answers.
struct Rig : veskdaw::testing::RecordedTake
{
    juce::TemporaryFile tmp;
    // Members initialise in the order they are declared, so tmp has to stand above songs. The
    // temporary path is used as a folder name here, not as a file.
    juce::File songs = tmp.getFile();
    std::unique_ptr<TakeReview> review;

    Rig()
    {
        current = baseSong();
        songs.createDirectory();
        // The merge on KEEP reads the song from disk, while the diff uses current. A test that
        // replaces current and then keeps picks must write demo.json again, or the two would
        // disagree.
        writeSong (songs.getChildFile ("demo.json"), current);
        review = std::make_unique<TakeReview> (songs, *this, *this, *this);
    }
    // This body runs before the members are destroyed, so the folder with its contents is gone by
    // the time tmp cleans up its own path.
    ~Rig() { songs.deleteRecursively(); }

    // ASSERT_TRUE returns from the function it stands in and so needs a void one. A failed write
    // marks the test as failed but does not stop the caller.
    static void writeSong (const juce::File& f, const Song& s) { ASSERT_TRUE (writeTextAtomically (f, songToJsonText (s))); }
    // The take, its ".preview" marker and its ".wav" share one stem and differ just in the
    // extension, so one helper reaches all three.
    juce::File takeFile (const juce::String& ext = ".json") const { return songs.getChildFile ("_prop_demo" + ext); }
    // The file has to be in place before onProposal, which gets a stem and not a song. The result
    // is false when the take can't be parsed; an identical take still gives true.
    bool propose (const Song& take, const juce::var& verdict = {})
    {
        writeSong (takeFile(), take);
        return review->onProposal ("_prop_demo", verdict);
    }
    // EXPECT is used because a function that returns a value can't hold an ASSERT. On a parse
    // failure the caller gets whatever was read so far and the test is marked failed.
    Song readTake() const
    {
        Song s;
        EXPECT_TRUE (parseSong (takeFile(), s));
        return s;
    }
    const PendingTake& p() const { return review->take(); }
    const ReviewControls& ui() const { return review->controls(); }
    // Looks an item up by its text so that tests don't depend on its position. An item that isn't
    // listed gives -1.
    int itemIndex (const juce::String& item) const { return p().takeItems.indexOf (item); }
};

// The JSON members a request carried ("a": 1, "b": 2,) as an object.
juce::var members (const juce::String& request)
{
    // A request is recorded as its type, a space and then bare members. For reject "reason": "x",
    // the text after the first space loses its last comma and gains braces, giving {"reason":
    // "x"}. A request without members becomes an empty object.
    juce::var v;
    const auto extra = request.fromFirstOccurrenceOf (" ", false, false).trimEnd();
    EXPECT_TRUE (parseJsonText ("{" + extra.dropLastCharacters (extra.endsWithChar (',') ? 1 : 0) + "}", v)) << request;
    return v;
}

// The request's "items" as "kind:track>take_track:kept" texts.
juce::String itemsOf (const juce::var& m)
{
    // A property that is absent turns into empty text, so an added track reads "added:>Pad:1" and
    // the song settings read "settings:>:0". A missing "kept" counts as 0.
    juce::StringArray out;
    if (auto* a = m.getProperty ("items", {}).getArray())
        for (const auto& i : *a)
            out.add (i.getProperty ("kind", {}).toString() + ":" + i.getProperty ("track", {}).toString() + ">"
                     + i.getProperty ("take_track", {}).toString() + ":" + ((bool) i.getProperty ("kept", false) ? "1" : "0"));
    return out.joinIntoString (" ");
}

juce::StringArray names (const Song& s)
{
    juce::StringArray n;
    for (auto& t : s.tracks)
        n.add (t.name);
    return n;
}
} // namespace

//==============================================================================
TEST (TakeReview, ProposalBuildsItemsChipsAndSummary)
{
    Rig r;
    ASSERT_TRUE (r.propose (takeSong()));

    EXPECT_TRUE (r.p().takePending);
    // Mode 2 stands for a pending take that is not being auditioned. The other tests reach 0 with
    // nothing on show, 1 while a take streams in and 3 during an audition.
    EXPECT_EQ (r.review->ghostMode(), 2);
    // Track items follow the track order and the song settings come last. Tempo and automation
    // together make one settings item, so four items stand for five edits to the song.
    EXPECT_EQ (r.p().takeItems.joinIntoString (","), "changed|Bass,changed|Keys,added|Pad,settings|song settings");
    EXPECT_TRUE (r.ui().itemsBarVisible);
    EXPECT_TRUE (r.ui().buttonsVisible);
    EXPECT_EQ (r.ui().auditionText, "Audition: off");

    EXPECT_EQ (r.lastDeck.added, 3); // two on Bass, Pad's note
    EXPECT_EQ (r.lastDeck.removed, 0);
    // Four items give three chips, as the song settings get none.
    ASSERT_EQ (r.lastDeck.chips.size(), 3u);
    EXPECT_EQ (r.lastDeck.chips[0].text, "Bass +2");
    EXPECT_TRUE (r.lastDeck.chips[1].text.startsWith ("Keys ~"));
    EXPECT_TRUE (r.lastDeck.chips[2].text.startsWith ("Pad +1")) << r.lastDeck.chips[2].text;

    ASSERT_FALSE (r.lines.isEmpty());
    EXPECT_TRUE (r.lines[0].startsWith ("[take] +3/-0 notes  |  ")) << r.lines[0];
    EXPECT_TRUE (r.lines[0].contains ("property changes")) << r.lines[0];
    EXPECT_EQ (r.statuses.joinIntoString ("\n"), "take pending on demo");
    EXPECT_TRUE (r.engine.isEmpty()); // opening a take never touches the engine
}

TEST (TakeReview, ProposalEdgeCases)
{
    {   // identical take: nothing detected, no items, bar hidden
        // An identical take is still accepted as a proposal here and returns true. It is the check
        // at load time that throws such a file away.
        Rig r;
        ASSERT_TRUE (r.propose (baseSong()));
        EXPECT_EQ (r.lines.joinIntoString ("\n"), "[take] (no changes detected)");
        EXPECT_TRUE (r.p().takeItems.isEmpty());
        EXPECT_FALSE (r.ui().itemsBarVisible);
    }
    {   // exactly one item: no bar; a take with fewer tracks lists "removed"
        // With a single item there is nothing to pick from, so the bar stays hidden although the
        // item is listed.
        Rig r;
        auto t = baseSong();
        t.tracks.pop_back();
        ASSERT_TRUE (r.propose (t));
        EXPECT_EQ (r.p().takeItems.joinIntoString (","), "removed|Keys");
        EXPECT_FALSE (r.ui().itemsBarVisible);
    }
    {   // nine changed tracks give eight chips
        Rig r;
        Song cur, t;
        for (int i = 0; i < 9; ++i)
        {
            cur.tracks.push_back (track ("T" + juce::String (i), { note (0, 60) }));
            t.tracks.push_back (track ("T" + juce::String (i), { note (0, 60), note (1, 61) }));
        }
        // Replacing current is enough here, because nothing is kept and so demo.json is never
        // merged.
        r.current = cur;
        ASSERT_TRUE (r.propose (t));
        // The cap of eight applies to the chips alone. The note count and the item list still
        // cover all nine tracks.
        EXPECT_EQ (r.lastDeck.chips.size(), 8u);
        EXPECT_EQ (r.lastDeck.added, 9);
        EXPECT_EQ (r.p().takeItems.size(), 9);
    }
    {   // an unreadable take changes nothing
        Rig r;
        // Written by hand, since propose would always produce valid JSON. The failed parse must
        // leave the review closed and must not open a view.
        r.takeFile().replaceWithText ("{not json");
        EXPECT_FALSE (r.review->onProposal ("_prop_demo"));
        EXPECT_EQ (r.lines.joinIntoString ("\n"), "[ui] bad take file");
        EXPECT_FALSE (r.p().takePending);
        EXPECT_EQ (r.views, 0);
    }
}

TEST (TakeReview, BadgeFromVerdict)
{
    auto v = [] (const char* json) { juce::var out; EXPECT_TRUE (parseJsonText (juce::String (json), out)); return out; };
    // The texts hold characters outside ASCII, so they go through fromUTF8; the plain char
    // constructor of juce::String expects ASCII.
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const juce::String warn = juce::String::fromUTF8 ("\xe2\x9a\xa0 OUT OF SCOPE: ");

    struct Case { const char* json; juce::String text; BadgeLook::Tone tone; };
    // The rows fix the precedence. A scope violation beats a full rewrite, and a full rewrite
    // beats the note count. They also fix the wording: 1 gives "note", 0 and 4 give "notes", at
    // most three of four touched tracks are named, and the number in ["a", 2, "c"] counts as an
    // entry, giving 3.
    const Case cases[] = {
        { "{\"clean\": true}", "", BadgeLook::Tone::good },
        { "{\"note_changes\": 1}", "SURGICAL: 1 note", BadgeLook::Tone::good },
        { "{\"note_changes\": 0, \"receipts\": [\"r1\"]}", "SURGICAL: 0 notes", BadgeLook::Tone::good },
        { "{\"note_changes\": 4, \"touched_tracks\": [\"Bassline\", \"Keyboards\", \"Strings\", \"Drums\"]}",
          "SURGICAL: 4 notes" + dot + "Bassline+Keyboards+Strings", BadgeLook::Tone::good },
        { "{\"full_write\": true, \"note_changes\": 9}", "FULL REWRITE", BadgeLook::Tone::dim },
        { "{\"clean\": false, \"full_write\": true, \"out_of_scope\": [\"a\", 2, \"c\"]}", warn + "3", BadgeLook::Tone::warn },
    };
    for (const auto& c : cases)
    {
        const auto b = badgeForVerdict (v (c.json));
        EXPECT_EQ (b.text, c.text) << c.json;
        // Without text there is no badge to colour, so the tone is compared just for the rows that
        // show one.
        if (c.text.isNotEmpty())
            EXPECT_EQ ((int) b.tone, (int) c.tone) << c.json;
    }
    // A take can arrive without a verdict, as one found at load does. A void value must then give
    // no badge instead of failing.
    EXPECT_TRUE (badgeForVerdict ({}).text.isEmpty());
    // The tooltip puts one receipt on each line and then the out-of-scope entries under their own
    // heading.
    EXPECT_EQ (badgeForVerdict (v ("{\"clean\": false, \"receipts\": [\"r1\", \"r2\"], \"out_of_scope\": [\"x\"]}")).tooltip,
               "r1\nr2\nOUT OF SCOPE:\nx");

    Rig r; // the badge leads the summary and the status line
    ASSERT_TRUE (r.propose (takeSong(), v ("{\"note_changes\": 2}")));
    EXPECT_TRUE (r.lines[0].startsWith ("[take] SURGICAL: 2 notes  |  +3/-0 notes")) << r.lines[0];
    EXPECT_EQ (r.statuses.joinIntoString ("\n"), "take pending on demo - SURGICAL: 2 notes");
}

//==============================================================================
TEST (TakeReview, HeldBackTexts)
{
    // A song without a meter map counts in four beats to the bar. The second song gets a single
    // meter point with three.
    Song four, threeFour;
    SongMeterPoint m;
    m.num = 3;
    threeFour.meterMap = { m };
    struct Case { const char* key; const Song* song; const char* text; };
    // The place is the bar number plus the fraction of the bar already passed. Beat 7 in four is
    // bar 2 with 3 of 4 beats gone, so b2.75. Beat 4.5 in three is bar 2 with 1.5 of 3 gone, so
    // b2.50. The octave is pitch / 12 - 1, which gives C-1 for 0 and G9 for 127. A key may lack
    // len and vel, but without a pitch the text is empty.
    const Case cases[] = {
        { "8000:64:500:80", &four, "Bass: E4 @ b3.00" },
        { "0:0:250:80", &four, "Bass: C-1 @ b1.00" },
        { "0:127:250:80", &four, "Bass: G9 @ b1.00" },
        { "7000:61:250:80", &four, "Bass: C#4 @ b2.75" },
        { "4500:60:250:80", &threeFour, "Bass: C4 @ b2.50" },
        { "1000:67", &four, "Bass: G4 @ b1.25" },
        { "1500", &four, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TakeReview::heldBackText ("Bass", c.key, *c.song), c.text) << c.key;
}

TEST (TakeReview, HunkToggles)
{
    Rig r;
    ASSERT_TRUE (r.propose (takeSong()));
    const auto& bass = r.p().takeDiff.tracks[1];
    ASSERT_EQ (bass.added.size(), 2u);

    // Three calls that must be ignored: no diff, index 2 where two added notes allow 0 and 1, and
    // an empty track name.
    r.review->toggleHunkFor ("Bass", nullptr, 0);
    r.review->toggleHunkFor ("Bass", &bass, 2);
    r.review->toggleHunkFor ("", &bass, 0);
    EXPECT_TRUE (r.p().heldBackHunks.empty());

    r.review->toggleHunkFor ("Bass", &bass, 0);
    EXPECT_EQ (r.statuses.strings.getLast(), "hunk dropped from the take (1 held back) - right-click again to keep it");
    r.review->toggleHunkFor ("Bass", &bass, 0);
    EXPECT_EQ (r.statuses.strings.getLast(), "hunk restored to the take");
    // Restoring the last note removes the track's entry altogether, so no empty set stays behind
    // that could pass for a held-back note.
    EXPECT_EQ (r.p().heldBackHunks.count ("Bass"), 0u);
}

TEST (TakeReview, KeepWholeTakeLeavesFileAndWaitsForAccepted)
{
    Rig r;
    ASSERT_TRUE (r.propose (takeSong()));
    // The marker is planted so that its removal by the decision can be seen.
    r.takeFile (".preview").replaceWithText ("abc123");
    const auto before = r.takeFile().loadFileAsString();

    r.review->decideProposal (true, "");
    EXPECT_EQ (r.requests.joinIntoString ("\n"), "accept ");
    // With nothing dropped there is no merge, so the file must stay the same byte for byte and the
    // request carries no members.
    EXPECT_EQ (r.takeFile().loadFileAsString(), before);
    EXPECT_FALSE (r.takeFile (".preview").exists());
    EXPECT_EQ (r.snapshots, 1);
    EXPECT_EQ (r.frozen, std::vector<int> ({ 1 }));
    EXPECT_TRUE (r.p().decisionInFlight);
    // The take stays pending because the producer has not answered yet. Closing the review and
    // reloading the song both wait for onAccepted.
    EXPECT_TRUE (r.p().takePending);
    EXPECT_EQ (r.ui().keepText, "Keeping...");
    EXPECT_FALSE (r.ui().keepEnabled || r.ui().passEnabled || r.ui().auditionEnabled);
    EXPECT_TRUE (r.engine.isEmpty());
    EXPECT_EQ (r.reloads, 0);

    // the verdict in flight: no second decision, no saves, no edits, no toggles
    r.review->decideProposal (true, "");
    r.review->requestReject();
    EXPECT_EQ (r.requests.size(), 1);
    EXPECT_FALSE (r.review->savesAllowed());
    r.review->toggleItem (0);
    EXPECT_TRUE (r.p().droppedItems.empty());

    // The producer's answer is what ends the review: it triggers the one reload, clears both flags
    // and lets saves through again.
    r.review->onAccepted();
    EXPECT_EQ (r.reloads, 1);
    EXPECT_FALSE (r.p().takePending || r.p().decisionInFlight);
    EXPECT_TRUE (r.review->savesAllowed());
    EXPECT_EQ (r.review->ghostMode(), 0);
}

TEST (TakeReview, KeepWithCherryPicksRewritesTheTake)
{
    Rig r;
    ASSERT_TRUE (r.propose (takeSong()));
    r.review->toggleItem (r.itemIndex ("changed|Keys"));
    r.review->toggleItem (r.itemIndex ("settings|song settings"));
    // Two of the four items were dropped. The label counts whole items, so a single held-back note
    // would not change it.
    EXPECT_EQ (r.ui().keepText, "KEEP 2/4");
    const auto bass = r.p().takeDiff.tracks[1];
    // The note is looked up by pitch so that the test doesn't rely on the order of the added
    // notes. If it were missing, -1 would be passed on and the later checks would fail.
    int at = -1;
    for (size_t i = 0; i < bass.added.size(); ++i)
        if (bass.added[i].pitch == 64)
            at = (int) i;
    r.review->toggleHunkFor ("Bass", &bass, at); // the note at beat 8, pitch 64

    r.review->decideProposal (true, "");

    const auto kept = r.readTake();
    // Keys reverted in place (not moved behind Pad), settings back (the song has no automation)
    EXPECT_EQ (names (kept).joinIntoString (","), "Drums,Bass,Keys,Pad");
    // Gain and tempo are back at the defaults of the base song, 0 dB and 120, not at the take's -3
    // and 124.
    EXPECT_EQ (kept.tracks[2].gainDb, 0.0);
    EXPECT_EQ (kept.bpm, 120.0);
    EXPECT_TRUE (kept.automation.empty());
    // Bass keeps the added note at 12.5 but not the held-back one
    ASSERT_EQ (kept.tracks[1].notes.size(), 2u);
    EXPECT_EQ (kept.tracks[1].notes[1].pitch, 43);

    ASSERT_EQ (r.requests.size(), 1);
    // This compares raw text, so it also fixes the order of the members and the line breaks that
    // JUCE writes. The note at beat 8 is named b3.00, as two bars of four have passed.
    EXPECT_TRUE (r.requests[0].startsWith ("accept \"cherry\": true,\"held_back\": [\r\n  \"Bass: E4 @ b3.00\"\r\n],")) << r.requests[0];
    const auto m = members (r.requests[0]);
    // Bass still counts as kept although one of its notes was held back; a dropped note is
    // reported on its own and not through the item.
    EXPECT_EQ (itemsOf (m), "changed:Bass>Bass:1 changed:Keys>Keys:0 added:>Pad:1 settings:>:0");
    const auto* notes = m.getProperty ("held_back_notes", {}).getArray();
    ASSERT_TRUE (notes != nullptr && notes->size() == 1);
    // Besides the readable text, each held-back note travels with its track and exact numbers, so
    // the receiver need not parse "E4 @ b3.00".
    EXPECT_EQ (notes->getReference (0).getProperty ("take_track", {}).toString(), "Bass");
    EXPECT_EQ ((double) notes->getReference (0).getProperty ("start", {}), 8.0);
    EXPECT_EQ ((int) notes->getReference (0).getProperty ("pitch", {}), 64);
    EXPECT_TRUE (r.lines.contains ("[ui] cherry-pick: 2 item(s) reverted, 2 kept"));
    EXPECT_TRUE (r.lines.contains ("[ui] hunk cherry-pick: 1 note(s) held back from the take"));
    EXPECT_FALSE (r.takeFile().loadFileAsString().contains ("\n\n"));
}

TEST (TakeReview, RevertedRemovedTrackReturnsToItsPlace)
{
    Rig r;
    auto t = baseSong();
    t.tracks.erase (t.tracks.begin() + 1); // the take drops Bass
    // After the erase Keys has moved up to index 1, so this line changes Keys and not Bass.
    t.tracks[1].gainDb = -6;               // and changes Keys
    ASSERT_TRUE (r.propose (t));
    EXPECT_EQ (r.p().takeItems.joinIntoString (","), "removed|Bass,changed|Keys");
    r.review->toggleItem (r.itemIndex ("removed|Bass"));
    r.review->decideProposal (true, "");
    const auto kept = r.readTake();
    // Bass goes back between its old neighbours. Appending it instead would give Drums, Keys,
    // Bass.
    EXPECT_EQ (names (kept).joinIntoString (","), "Drums,Bass,Keys");
    EXPECT_EQ (kept.tracks[1].notes.size(), 1u);   // Bass as the song has it
    EXPECT_EQ (kept.tracks[2].gainDb, -6.0);       // the kept change of Keys
}

// Kick, Snare, Hat, Clap, Bass, Keys, each with notes of its own.
Song sixTracks()
{
    Song s;
    const char* n[] = { "Kick", "Snare", "Hat", "Clap", "Bass", "Keys" };
    // Track i gets pitch 36 + i and a second note at beat 1 + i, so no two tracks look alike. Hat,
    // with i = 2, has pitch 38 at beats 0 and 3. The matching by content then has one clear answer
    // for each track.
    for (int i = 0; i < 6; ++i)
        s.tracks.push_back (track (n[i], { note (0, 36 + i), note (1 + i, 36 + i) }));
    return s;
}

TEST (TakeReview, ItemsNameTracksByIdentity)
{
    // Comparing tracks by index would go wrong in these edits: with the first four gone, Bass
    // would be compared with Kick. Each edit must therefore produce just the items that name the
    // tracks it really touched.
    struct Case { const char* what; std::function<void (Song&)> edit; const char* items; };
    const Case cases[] = {
        { "remove tracks 0-3", [] (Song& s) { s.tracks.erase (s.tracks.begin(), s.tracks.begin() + 4); },
          "removed|Kick,removed|Snare,removed|Hat,removed|Clap" },
        { "insert a track at 2", [] (Song& s) { s.tracks.insert (s.tracks.begin() + 2, track ("Perc", { note (0, 50) })); },
          "added|Perc" },
        { "reorder", [] (Song& s) { std::rotate (s.tracks.begin(), s.tracks.begin() + 5, s.tracks.end()); },
          "changed|Keys" },
        { "rename one", [] (Song& s) { s.tracks[4].name = "Sub"; }, "renamed|Bass->Sub" },
        { "notes in place", [] (Song& s) { s.tracks[4].notes[1].pitch = 30; }, "changed|Bass" },
    };
    for (const auto& c : cases)
    {
        Rig r;
        r.current = sixTracks();
        auto t = r.current;
        c.edit (t);
        ASSERT_TRUE (r.propose (t)) << c.what;
        EXPECT_EQ (r.p().takeItems.joinIntoString (","), c.items) << c.what;
        // The texts and their entries run in parallel and share one index, so their lengths must
        // match.
        ASSERT_EQ (r.p().itemEntries.size(), (size_t) r.p().takeItems.size()) << c.what;
    }

    Rig r; // the removal says so in the summary and on the chips
    r.current = sixTracks();
    auto t = r.current;
    t.tracks.erase (t.tracks.begin(), t.tracks.begin() + 4);
    ASSERT_TRUE (r.propose (t));
    EXPECT_TRUE (r.lines[0].contains ("removes Kick, Snare, Hat, Clap")) << r.lines[0];
    ASSERT_EQ (r.lastDeck.chips.size(), 4u);
    EXPECT_EQ (r.lastDeck.chips[0].text, "Kick removed/-2 ~1");
    // Four removed tracks with two notes each make 8.
    EXPECT_EQ (r.lastDeck.removed, 8); // the drums' own notes; Bass and Keys are untouched
    EXPECT_EQ (r.lastDeck.added, 0);
}

TEST (TakeReview, CherryPickOfARemovalKeepsTheRightTracks)
{
    Rig r;
    r.current = sixTracks();
    Rig::writeSong (r.songs.getChildFile ("demo.json"), r.current);
    auto t = r.current;
    // Once the four drums are erased Bass sits at index 0, which is why the next line adds its
    // note there.
    t.tracks.erase (t.tracks.begin(), t.tracks.begin() + 4); // "remove the drums"
    t.tracks[0].notes.push_back (note (9, 40));               // and a note for Bass
    ASSERT_TRUE (r.propose (t));

    r.review->toggleItem (r.itemIndex ("removed|Snare"));
    r.review->toggleItem (r.itemIndex ("removed|Clap"));
    // Five items, four removals and the change of Bass, less the two removals dropped here.
    EXPECT_EQ (r.ui().keepText, "KEEP 3/5");
    r.review->decideProposal (true, "");

    auto expected = r.current;
    // The higher index is erased first, so that Kick is still at 0 afterwards. What remains is
    // Snare, Clap, Bass, Keys, which puts Bass at index 2 for the added note.
    expected.tracks.erase (expected.tracks.begin() + 2); // Hat goes
    expected.tracks.erase (expected.tracks.begin());     // Kick goes
    expected.tracks[2].notes.push_back (note (9, 40));
    // Comparing the complete JSON text also catches changes in tracks that no item mentions.
    EXPECT_EQ (songToJsonText (r.readTake()), songToJsonText (expected));
    EXPECT_EQ (itemsOf (members (r.requests[0])),
               "removed:Kick>:1 removed:Snare>:0 removed:Hat>:1 removed:Clap>:0 changed:Bass>Bass:1");
}

TEST (TakeReview, RenamedTrackKeepsItsPicks)
{
    Song cur = sixTracks(), take = cur;
    take.tracks[4].name = "Sub";
    take.tracks[4].notes.push_back (note (12, 47));
    take.tracks[4].notes.push_back (note (13, 48));
    {   // a note held back from the live track's roll is held back from the renamed take track
        Rig r;
        r.current = cur;
        Rig::writeSong (r.songs.getChildFile ("demo.json"), cur);
        ASSERT_TRUE (r.propose (take));
        // forCurrent finds the diff by the index in the current song and forTake by the index in
        // the take. Both reach the same renamed track here.
        const auto* live = r.p().takeDiff.forCurrent (4);
        ASSERT_TRUE (live != nullptr && live->added.size() == 2u);
        r.review->toggleHunkFor ("Bass", live, 0);
        // The toggle came in under the live name "Bass" but is stored under the take's name,
        // because the merge edits the take's track.
        EXPECT_EQ (r.p().heldBackHunks.count ("Sub"), 1u);
        EXPECT_NE (heldBackFor (r.p(), r.p().takeDiff.forTake (4)), nullptr); // the card on "Sub" sees it
        r.review->decideProposal (true, "");
        const auto kept = r.readTake();
        EXPECT_EQ (kept.tracks[4].name, "Sub");
        // Two original notes plus two added, less the one held back.
        EXPECT_EQ (kept.tracks[4].notes.size(), 3u);
        const auto m = members (r.requests[0]);
        EXPECT_EQ (m.getProperty ("held_back_notes", {})[0].getProperty ("take_track", {}).toString(), "Sub");
    }
    {   // dropping the rename brings the track back under its name, in its place
        Rig r;
        r.current = cur;
        Rig::writeSong (r.songs.getChildFile ("demo.json"), cur);
        ASSERT_TRUE (r.propose (take));
        // The rename and the added notes form one item, so dropping it also takes back both notes
        // and the result equals the current song.
        r.review->toggleItem (r.itemIndex ("renamed|Bass->Sub"));
        r.review->decideProposal (true, "");
        EXPECT_EQ (songToJsonText (r.readTake()), songToJsonText (cur));
    }
}

TEST (TakeReview, HeldBackNotesUseTheReadersDefaults)
{
    // The added note at beat 4 has no len or vel in the file, so the reader fills them in. The
    // merge must find the note by those same filled-in values; matching on the raw members would
    // miss it and leave two notes.
    Rig r;
    // a take whose added note leaves out len and vel
    r.takeFile().replaceWithText (
        "{\"bpm\": 120, \"tracks\": [{\"name\": \"Drums\", \"notes\": [{\"start\": 0, \"pitch\": 36, \"len\": 0.5, \"vel\": 0.8}]},"
        " {\"name\": \"Bass\", \"notes\": [{\"start\": 0, \"pitch\": 40, \"len\": 0.5, \"vel\": 0.8}, {\"start\": 4, \"pitch\": 45}]},"
        " {\"name\": \"Keys\", \"notes\": [{\"start\": 0, \"pitch\": 60, \"len\": 0.5, \"vel\": 0.8}]}]}");
    ASSERT_TRUE (r.review->onProposal ("_prop_demo"));
    const auto bass = r.p().takeDiff.tracks[1];
    ASSERT_EQ (bass.added.size(), 1u);
    r.review->toggleHunkFor ("Bass", &bass, 0);
    r.review->decideProposal (true, "");
    EXPECT_EQ (r.readTake().tracks[1].notes.size(), 1u);
    // A held-back note alone does not make the request a cherry-pick: no item was dropped, so
    // "cherry" is left out.
    EXPECT_TRUE (r.requests[0].startsWith ("accept \"held_back\": ")) << r.requests[0];
}

TEST (TakeReview, MergeLeavesBadFilesAlone)
{
    Rig r;
    ASSERT_TRUE (r.propose (takeSong()));
    r.review->toggleItem (0);
    // This is valid JSON but not a song, so the merge has no current song to take the dropped item
    // from.
    r.songs.getChildFile ("demo.json").replaceWithText ("[1, 2]");
    const auto before = r.takeFile().loadFileAsString();
    r.review->decideProposal (true, "");
    EXPECT_EQ (r.takeFile().loadFileAsString(), before);
    ASSERT_EQ (r.requests.size(), 1);
    // The take file is left as it was, yet the decision still goes out, with the picks listed in
    // the request.
    EXPECT_TRUE (r.requests[0].startsWith ("accept \"cherry\": true,\"items\": ")) << r.requests[0];
}

//==============================================================================
TEST (TakeReview, PassArmsThenRejectsAndRestores)
{
    Rig r;
    ASSERT_TRUE (r.propose (takeSong()));
    // Auditioning first means the engine holds the take, so the rejection has something to put
    // back. The log is then cleared to show that step alone.
    r.review->toggleAudition();
    r.engine.clear();

    // The first press just arms the button and sends nothing, so that a take isn't lost by a
    // single click. The second press rejects.
    r.review->requestReject();
    EXPECT_TRUE (r.armed);
    EXPECT_EQ (r.ui().passText, "PASS anyway");
    EXPECT_TRUE (r.requests.isEmpty());

    // A note made of spaces counts as no note, so the request carries no reason.
    r.note = "   ";
    r.review->requestReject();
    EXPECT_EQ (r.requests.joinIntoString ("\n"), "reject ");
    EXPECT_EQ (r.ui().passText, "PASS");
    EXPECT_FALSE (r.p().takePending || r.p().auditionTake);
    EXPECT_EQ (r.engine.joinIntoString (","), "delta 120 s");
    EXPECT_EQ (r.frozen, std::vector<int> ({ 2, 0 }));
    EXPECT_EQ (r.review->ghostMode(), 0);
    EXPECT_TRUE (r.review->deck().chips.empty());

    Rig q; // a note travels as the reason; a refused delta rebuilds
    ASSERT_TRUE (q.propose (takeSong()));
    // Makes the engine refuse the delta. The review must then fall back to a full rebuild at the
    // song's tempo, or the engine would not return to the current song.
    q.deltaOk = false;
    // Calling decideProposal directly skips the arming step. The quotes in the reason must come
    // out escaped to keep the members valid JSON.
    q.review->decideProposal (false, "too \"busy\"");
    EXPECT_EQ (q.requests.joinIntoString ("\n"), "reject \"reason\": \"too \\\"busy\\\"\",");
    EXPECT_EQ (q.engine.joinIntoString (","), "delta 120 s,rebuild 120");

    Rig n; // nothing pending: PASS does nothing
    n.review->requestReject();
    EXPECT_FALSE (n.armed);
    EXPECT_TRUE (n.requests.isEmpty());
}

TEST (TakeReview, HistoryPreviewPassAndANewProposal)
{
    Rig r;
    // The files are laid out by hand, because a preview is opened through openHistoryPreview and
    // not announced as a proposal.
    r.writeSong (r.takeFile(), takeSong());
    r.takeFile (".preview").replaceWithText ("abc123");
    ASSERT_TRUE (r.review->openHistoryPreview ("abc123", "_prop_demo"));
    // In a preview there is no producer waiting for a verdict, so PASS leaves the preview and
    // sends no reject.
    r.review->decideProposal (false, "");
    EXPECT_EQ (r.exits, 1);
    EXPECT_TRUE (r.requests.isEmpty());
    EXPECT_TRUE (r.takeFile (".preview").exists()); // the time machine cleans up itself

    // a producer's take landing over the preview ends it: PASS then rejects
    ASSERT_TRUE (r.propose (takeSong()));
    EXPECT_TRUE (r.p().historyPreviewSha.isEmpty());
    // The new take ends the preview without going through the exit, so dropped counts once and
    // exits stays at 1 to the end of the test.
    EXPECT_EQ (r.dropped, 1);
    EXPECT_FALSE (r.takeFile (".preview").exists());
    r.review->decideProposal (false, "");
    EXPECT_EQ (r.exits, 1);
    EXPECT_EQ (r.requests.joinIntoString ("\n"), "reject ");
}

//==============================================================================
TEST (TakeReview, AuditionDeltaThenRebuild)
{
    Rig r;
    r.review->toggleAudition(); // nothing pending, nothing streaming
    EXPECT_TRUE (r.engine.isEmpty());

    ASSERT_TRUE (r.propose (takeSong()));
    r.review->toggleAudition();
    EXPECT_TRUE (r.p().auditionTake);
    EXPECT_EQ (r.review->ghostMode(), 3);
    EXPECT_EQ (r.ui().auditionText, "Audition: TAKE");
    EXPECT_EQ (r.lines.strings.getLast(), "[ui] transport + canvas -> PROPOSAL (preview, read-only)");
    r.deltaOk = false;
    r.review->toggleAudition();
    // Each toggle stops the transport before it swaps songs. The first delta is taken at 124; the
    // second, at 120, is refused and followed by a rebuild.
    EXPECT_EQ (r.engine.joinIntoString (","), "stop,delta 124 s,stop,delta 120 s,rebuild 120");
    EXPECT_EQ (r.ui().auditionText, "Audition: off");
    EXPECT_EQ (r.lines.strings.getLast(), "[ui] transport + canvas -> current song");
}

TEST (TakeReview, StreamingLiveListenAndSwap)
{
    Rig r;
    // The tempo serves as a label for the version: 124 is the first state of the stream and 126
    // the updated one, so the log shows which was loaded.
    auto ghost = takeSong();
    r.review->onGhost (ghost);
    EXPECT_EQ (r.review->ghostMode(), 1);
    EXPECT_EQ (r.ui().auditionText, "Listen live");

    r.review->toggleAudition();
    EXPECT_TRUE (r.p().liveListen);
    EXPECT_EQ (r.ui().auditionText, "Listen: LIVE");
    // Listening live also starts playback, unlike the audition of a finished take, whose log has
    // no "play".
    EXPECT_EQ (r.engine.joinIntoString (","), "stop,delta 124 s,play");
    r.engine.clear();

    ghost.bpm = 126;
    r.review->onGhost (ghost);
    // A new version waits for a bar line so that it doesn't cut in mid-bar. Bars are four beats:
    // 4.5 and 5.0 both lie in the second bar and 8.1 in the third. The tick at 4.5 swaps nothing
    // because playback is stopped, but it still updates the remembered position, so 5.0 is no
    // crossing.
    EXPECT_FALSE (r.review->liveSwapTick (1.0, true));  // same bar
    EXPECT_FALSE (r.review->liveSwapTick (4.5, false)); // next bar, stopped
    EXPECT_TRUE (r.review->liveSwapTick (5.0, true) == false); // same bar as 4.5
    EXPECT_TRUE (r.review->liveSwapTick (8.1, true));  // bar line crossed
    EXPECT_EQ (r.engine.joinIntoString (","), "delta 126");
    EXPECT_FALSE (r.p().liveSwapArmed);

    // The swap above disarmed it, so another ghost is needed before a tick can swap again.
    r.review->onGhost (ghost);
    r.deltaOk = false;
    // Going from 8.1 to 7.0 is a step back of 1.1 beats, more than half a beat, which counts as a
    // loop or jump and swaps at once.
    EXPECT_TRUE (r.review->liveSwapTick (7.0, true)); // jumped back over half a beat
    EXPECT_EQ (r.engine.strings.getLast(), "rebuild 126");

    // the finished take arrives while listening: it stays audible, no engine update
    r.engine.clear();
    ASSERT_TRUE (r.propose (ghost));
    EXPECT_TRUE (r.p().auditionTake);
    EXPECT_FALSE (r.p().liveListen || r.p().ghostShown);
    EXPECT_EQ (r.ui().auditionText, "Audition: TAKE");
    // The engine already plays this very version, so loading it again would interrupt the sound
    // for nothing.
    EXPECT_TRUE (r.engine.isEmpty());
}

TEST (TakeReview, StreamEndsWithoutATake)
{
    Rig r;
    r.review->onGhost (takeSong());
    r.review->toggleAudition();
    r.engine.clear();
    r.review->endStreaming();
    EXPECT_EQ (r.review->ghostMode(), 0);
    // The stream ended with nothing to review, so the engine must go back to the current song at
    // 120.
    EXPECT_EQ (r.engine.joinIntoString (","), "delta 120 s");
    EXPECT_FALSE (r.ui().auditionVisible);
    EXPECT_EQ (r.frozen, std::vector<int> ({ 0 }));
}

//==============================================================================
TEST (TakeReview, LoadTimeTakeFiles)
{
    {   // take + preview marker: an orphaned preview, all three go
        Rig r;
        r.writeSong (r.takeFile(), takeSong());
        r.takeFile (".preview").replaceWithText ("x");
        r.takeFile (".wav").replaceWithText ("x");
        // The marker alone makes the difference: the same take without one reopens the review two
        // blocks below.
        EXPECT_FALSE (r.review->inspectTakeFilesOnLoad());
        EXPECT_FALSE (r.takeFile().exists() || r.takeFile (".preview").exists() || r.takeFile (".wav").exists());
        EXPECT_EQ (r.lines.joinIntoString ("\n"), "[ui] cleared an orphaned time-machine preview");
    }
    {   // a take identical to the song is a no-op leftover
        Rig r;
        // Matching content is the test here, not the mere presence of the file. Its rendered
        // ".wav" goes with it.
        r.writeSong (r.takeFile(), baseSong());
        r.takeFile (".wav").replaceWithText ("x");
        EXPECT_FALSE (r.review->inspectTakeFilesOnLoad());
        EXPECT_FALSE (r.takeFile().exists() || r.takeFile (".wav").exists());
        EXPECT_EQ (r.lines.joinIntoString ("\n"), "[ui] cleared a no-op leftover take (identical to the song)");
    }
    {   // a real take reopens the review without a verdict
        Rig r;
        r.writeSong (r.takeFile(), takeSong());
        EXPECT_TRUE (r.review->inspectTakeFilesOnLoad());
        EXPECT_EQ (r.lines[0], "[ui] found a pending take for demo");
        EXPECT_TRUE (r.p().takePending);
        // The verdict came with the event and is not in the take file, so a take found at load has
        // no badge.
        EXPECT_TRUE (r.review->badge().text.isEmpty());
    }
    {   // a stray marker goes
        Rig r;
        r.takeFile (".preview").replaceWithText ("x");
        EXPECT_FALSE (r.review->inspectTakeFilesOnLoad());
        EXPECT_FALSE (r.takeFile (".preview").exists());
    }
}

TEST (TakeReview, ExplainAsksOnceWhileIdle)
{
    Rig r;
    auto& review = *r.review;
    const auto& sent = r.prompts;
    review.explain (false); // nothing pending
    EXPECT_TRUE (sent.isEmpty());

    r.writeSong (r.takeFile(), takeSong());
    ASSERT_TRUE (review.onProposal ("_prop_demo"));
    // While the agent is busy nothing is sent and the button stays enabled, so the user can ask
    // again later.
    review.explain (true);
    EXPECT_EQ (r.statuses.strings.getLast(), "agent is mid-run - explain when it goes idle");
    EXPECT_TRUE (review.controls().explainEnabled);
    review.explain (false);
    EXPECT_EQ (sent.joinIntoString ("\n"), TakeReview::explainPrompt);
    // Disabling the button after the prompt went out is what limits the question to once for this
    // take.
    EXPECT_FALSE (review.controls().explainEnabled);
    EXPECT_EQ (review.controls().explainText, "Explained");
    // Asking for an explanation decides nothing; the take can still be kept or passed.
    EXPECT_TRUE (review.take().takePending);
}

