#include "SessionFixture.h"

#include "session/ProducerSession.h"

#include <producer/tests/RequestFake.h>

#include <engine/bridge/SongTime.h>
#include <engine/model/Edit.h>

using namespace veskdaw;
using sessiontest::SessionRig;

namespace
{
// A song session with a producer session on a scratch exchange folder and a
// clock the test moves; the lines of both are the song session's, what the
// window shows of the producer's work is recorded.
struct ProducerRig : SessionRig, ProducerSession::Window
{
    juce::File ipc;
    juce::uint32 clock = 1000;
    juce::String& statusLine { said.statusLine }; // the status line as the window shows it
    bool busy = false;
    juce::StringArray asks, userLines, errorCards;
    int workingShown = 0;
    veskdaw::testing::RecordedRequestHost requestSide; // the request writer's lines and retries
    ProducerSession producer { session, [this] { return clock; } };

    ProducerRig()
    {
        ipc = tmp.dir.getChildFile ("agent/ipc");
        ipc.createDirectory();
        requestSide.song = session.store.songName;
        producer.open (ipc, songs, requestSide, *this, false);

        // The take review writes its verdicts through the producer session.
        session.makeReview (songs, producer, takeSide);
        statuses.clear();
        lines.clear();
    }

    void busyChanged (bool b) override { busy = b; }
    void askTaken (const juce::String& text) override { asks.add (text); }
    void userLine (const juce::String& text) override { userLines.add (text); }
    void errorCard (const juce::String& text) override { errorCards.add (text); }
    void working() override { ++workingShown; }
    // What the window's panels add to an ask's context: the loop, the view
    // span and the lane notes set here.
    AskContext panels;
    void addContext (AskContext& ctx) override
    {
        ctx.loopToggle = panels.loopToggle;
        ctx.loopStartBeat = panels.loopStartBeat;
        ctx.loopEndBeat = panels.loopEndBeat;
        ctx.viewStartBeat = panels.viewStartBeat;
        ctx.totalBeats = panels.totalBeats;
        ctx.laneNotes = panels.laneNotes;
    }

    juce::File requestFile() const { return ipc.getChildFile ("request.json"); }

    juce::var request() const
    {
        juce::var v;
        const auto text = requestFile().loadFileAsString();
        EXPECT_TRUE (parseJsonText (text, v)) << text;
        return v;
    }

    void event (const juce::String& json)
    {
        ProducerEvent ev;
        ASSERT_TRUE (parseJsonText (json, ev.value));
        ev.kind = ev.value.getProperty ("kind", {}).toString();
        producer.handle (ev);
    }
};

juce::var member (const juce::var& object, const juce::String& path)
{
    juce::var v = object;
    for (const auto& key : juce::StringArray::fromTokens (path, ".", ""))
        v = key.containsOnly ("0123456789") ? v[key.getIntValue()] : v.getProperty (key, {});
    return v;
}
} // namespace

// The ask as data: whatever the text holds, the written request parses and
// every field reads back as given.
TEST (ProducerSession, AskBecomesOneRequestWhoseFieldsReadBack)
{
    struct Case
    {
        juce::String text, model, genre, genreSource;
        bool selectNotes;
        juce::String effort, genreSrcWritten;
    };
    const Case cases[] = {
        { "add a bass line", "", "", "", false, "", "" },
        { "say \"hi\" to the \\ drums", "claude-fable-5", "house", "user", true, "max", "user" },
        { "line one\nline two\r\n\ttabbed", "codex:gpt-5.5", "garage", "agent", false, "", "agent" },
        { juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x99\xab m\xc3\xb6tley \xf0\x9f\x8e\xb9"), "", "lo-fi", "", true, "", "agent" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        ProducerRig r;
        PromptAsk ask;
        ask.text = c.text;
        ask.modelId = c.model;
        ask.genre = c.genre;
        ask.genreSource = c.genreSource;
        // The context: the playhead from the live Edit, the track names from
        // the song, the loop, the view and the note selection from the
        // window's panels.
        auto* edit = r.session.edit();
        ASSERT_NE (edit, nullptr);
        edit->getTransport().setPosition (timeAtQuarter (r.session.store.song, edit, 6.5));
        r.panels.loopToggle = true;
        r.panels.loopStartBeat = 4.0;
        r.panels.loopEndBeat = 12.0;
        r.panels.viewStartBeat = 8.0;
        r.panels.totalBeats = 32.0;
        if (c.selectNotes)
            r.panels.laneNotes[1] = { 0, 1 };
        ask.context = r.producer.askContext();
        ASSERT_EQ (r.producer.ask (ask, "label"), ProducerSession::AskOutcome::sent);

        const auto req = r.request();
        EXPECT_EQ (member (req, "type").toString(), "prompt");
        EXPECT_EQ (member (req, "song").toString(), "demo");
        EXPECT_EQ (member (req, "conv").toString(), "main");
        EXPECT_EQ ((int) member (req, "id"), 1);
        EXPECT_EQ (member (req, "text").toString(), c.text);
        EXPECT_EQ (member (req, "model").toString(), c.model);
        EXPECT_EQ (member (req, "effort").toString(), c.effort);
        EXPECT_EQ (member (req, "genre_pref").toString(), c.genre);
        EXPECT_EQ (member (req, "genre_src").toString(), c.genreSrcWritten);
        EXPECT_FALSE (req.hasProperty ("revise"));
        EXPECT_NEAR ((double) member (req, "context.transport.playheadBeats"), 6.5, 0.001);
        EXPECT_FALSE ((bool) member (req, "context.transport.isPlaying"));
        EXPECT_DOUBLE_EQ ((double) member (req, "context.transport.viewStartBeat"), 8.0);
        EXPECT_DOUBLE_EQ ((double) member (req, "context.transport.loopEndBeat"), 12.0);
        const auto* selections = member (req, "context.selections").getArray();
        ASSERT_NE (selections, nullptr);
        if (c.selectNotes)
        {
            EXPECT_EQ (member (req, "context.selections.0.type").toString(), "notes");
            EXPECT_EQ (member (req, "context.selections.0.track").toString(), "Bass");
            EXPECT_EQ ((int) member (req, "context.selections.0.indices.1"), 1);
        }
        EXPECT_EQ (member (req, "context.selections." + juce::String (c.selectNotes ? 1 : 0) + ".type").toString(),
                   "timeRange");

        EXPECT_EQ (r.producer.lastPrompt, c.text);
        EXPECT_TRUE (r.busy);
        EXPECT_EQ (r.asks, juce::StringArray (c.text)) << "the prompt box lets the ask go";
        EXPECT_TRUE (r.lines.contains ("you: " + c.text));
        // While the run works, the next ask is the Stop.
        EXPECT_EQ (r.producer.ask (ask), ProducerSession::AskOutcome::stopRequested);
        EXPECT_EQ (r.ipc.getChildFile ("cancel").loadFileAsString(), "1");
    }
}

// A loop-lab ask: a "loops" request with the loop text, the region's bars
// when seeded, two bars and four variations, and no genre.
TEST (ProducerSession, LoopAskBecomesALoopsRequest)
{
    const juce::String text = "dark rumble. HARD CONSTRAINTS: same key; denser (every variation must respect these).";
    for (const bool seeded : { false, true })
    {
        SCOPED_TRACE (seeded);
        ProducerRig r;
        PromptAsk ask;
        ask.text = "dark rumble";
        ask.genre = "techno";
        ask.modelId = "claude-fable-5";
        ASSERT_EQ (r.producer.askLoops (ask, text, seeded, 1.0, 3.5), ProducerSession::AskOutcome::sent);
        const auto req = r.request();
        EXPECT_EQ (member (req, "type").toString(), "loops");
        EXPECT_EQ (member (req, "text").toString(), text);
        EXPECT_EQ ((int) member (req, "bars"), 2);
        EXPECT_EQ ((int) member (req, "count"), 4);
        EXPECT_EQ (member (req, "model").toString(), "claude-fable-5");
        EXPECT_FALSE (req.hasProperty ("genre_pref"));
        EXPECT_EQ (req.hasProperty ("seedBars"), seeded);
        if (seeded)
        {
            EXPECT_DOUBLE_EQ ((double) member (req, "seedBars.0"), 1.0);
            EXPECT_DOUBLE_EQ ((double) member (req, "seedBars.1"), 3.5);
        }
        EXPECT_EQ (r.statuses.strings.getLast(),
                   seeded ? "loop lab working (seeded from selection)..." : "loop lab working...");
        EXPECT_TRUE (r.busy);
        EXPECT_EQ (r.producer.askLoops (ask, text), ProducerSession::AskOutcome::stopRequested);
    }
}

TEST (ProducerSession, AskWhileATakeWaitsRevisesIt)
{
    ProducerRig r;
    r.propose();
    PromptAsk ask;
    ask.text = "less hats";
    ASSERT_EQ (r.producer.ask (ask), ProducerSession::AskOutcome::sent);
    EXPECT_TRUE ((bool) r.request().getProperty ("revise", false));
    EXPECT_TRUE (r.lines.contains ("you (revising the pending take): less hats"));

    // Nothing to send: no request, not busy.
    ProducerRig empty;
    EXPECT_EQ (empty.producer.ask ({}), ProducerSession::AskOutcome::nothingToSend);
    EXPECT_FALSE (empty.requestFile().exists());
    EXPECT_FALSE (empty.busy);
}

// KEEP always ends: in the kept song, or with a line in the chat and the
// review back on the take with KEEP and PASS enabled and the mix in the
// user's hands again; a verdict the producer never claimed is taken back.
TEST (ProducerSession, KeepThatDoesNotGoThroughEndsWithAMessage)
{
    enum class Fault { writeFails, queuedThenTimeOut, noAnswer, doneWithoutVerdict, producerError };
    struct Case { Fault fault; const char* why; };
    const Case cases[] = {
        { Fault::writeFails, "KEEP could not be handed to the producer" },
        { Fault::queuedThenTimeOut, "the producer did not answer the KEEP in time" },
        { Fault::noAnswer, "the producer did not answer the KEEP in time" },
        { Fault::doneWithoutVerdict, "the producer finished without keeping the take" },
        { Fault::producerError, "the producer reported an error while keeping the take" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ProducerRig r;
        r.propose();
        const juce::String otherRequest = "{\"id\": 7, \"type\": \"prompt\", \"song\": \"demo\"}";
        if (c.fault == Fault::writeFails)
            r.requestFile().createDirectory(); // request.json cannot be replaced
        if (c.fault == Fault::queuedThenTimeOut)
            r.requestFile().replaceWithText (otherRequest); // the producer has not claimed the last ask

        r.producer.decide (true);

        if (c.fault == Fault::queuedThenTimeOut)
        {
            EXPECT_TRUE (r.review().take().decisionInFlight);
            EXPECT_TRUE (r.producer.requestWriter->queuedVerdict().isNotEmpty());
        }
        if (c.fault == Fault::noAnswer)
        {
            ASSERT_TRUE (r.review().take().decisionInFlight);
            EXPECT_EQ (r.request().getProperty ("type", {}).toString(), "accept");
            r.clock += ProducerSession::verdictTimeoutMs - 1;
            r.producer.tick();
            EXPECT_TRUE (r.review().take().decisionInFlight) << "still within the time";
        }
        if (c.fault == Fault::queuedThenTimeOut || c.fault == Fault::noAnswer)
        {
            r.clock += ProducerSession::verdictTimeoutMs + 1;
            r.producer.tick();
        }
        if (c.fault == Fault::doneWithoutVerdict)
            r.event ("{\"kind\": \"done\", \"song\": \"demo\", \"t\": 1}");
        if (c.fault == Fault::producerError)
            r.event ("{\"kind\": \"error\", \"song\": \"demo\", \"t\": 1, \"text\": \"disk full\"}");

        const auto& t = r.review().take();
        EXPECT_FALSE (t.decisionInFlight);
        EXPECT_TRUE (t.takePending);
        const auto& ui = r.review().controls();
        EXPECT_TRUE (ui.keepEnabled && ui.passEnabled && ui.auditionEnabled);
        EXPECT_EQ (ui.keepText, "KEEP");
        EXPECT_FALSE (ui.deckKeeping);
        EXPECT_TRUE (r.lines.contains (juce::String ("[take] ") + c.why + TakeReview::takeStillHere)) << r.lines.joinIntoString ("\n");
        EXPECT_TRUE (r.session.mayEdit (EditKind::mix));
        EXPECT_FALSE (r.producer.verdictInFlight());
        EXPECT_TRUE (r.producer.requestWriter->queuedVerdict().isEmpty());
        if (c.fault == Fault::queuedThenTimeOut)
        {
            EXPECT_EQ (r.requestFile().loadFileAsString(), otherRequest) << "another request is left alone";
        }
        if (c.fault == Fault::noAnswer || c.fault == Fault::doneWithoutVerdict)
        {
            EXPECT_FALSE (r.requestFile().existsAsFile()) << "the unclaimed accept is taken back";
        }

        // The review can be acted on: PASS goes out (once the exchange is free).
        r.requestFile().deleteRecursively();
        r.producer.decide (false);
        EXPECT_FALSE (r.review().take().takePending);
        EXPECT_EQ (r.request().getProperty ("type", {}).toString(), "reject");
    }
}

// Before the exchange folder is open there is no writer: KEEP comes back
// with its line and the take stays, instead of going nowhere.
TEST (ProducerSession, KeepBeforeTheExchangeIsOpenEndsWithAMessage)
{
    SessionRig r;
    ProducerSession producer { r.session, {} };
    r.session.makeReview (r.songs, producer, r.takeSide);
    r.propose();
    producer.decide (true);
    const auto& t = r.review().take();
    EXPECT_FALSE (t.decisionInFlight);
    EXPECT_TRUE (t.takePending);
    EXPECT_TRUE (r.review().controls().keepEnabled);
    EXPECT_TRUE (r.lines.contains (juce::String ("[take] KEEP could not be handed to the producer") + TakeReview::takeStillHere))
        << r.lines.joinIntoString ("\n");
    EXPECT_FALSE (producer.verdictInFlight());
}

TEST (ProducerSession, KeepWaitsForTheVerdictPastARunsOwnDone)
{
    ProducerRig r;
    r.producer.setBusy (true); // the run that made the take has not said "done" yet
    r.propose();
    r.producer.decide (true);
    r.event ("{\"kind\": \"done\", \"song\": \"demo\", \"t\": 1}");
    EXPECT_TRUE (r.review().take().decisionInFlight) << "that done was the run's, not the verdict's";
    EXPECT_FALSE (r.busy);

    // The producer keeps talking: the clock starts again with each event.
    r.clock += ProducerSession::verdictTimeoutMs - 10;
    r.event ("{\"kind\": \"activity\", \"song\": \"demo\", \"t\": 2, \"text\": \"writing the song\"}");
    r.clock += ProducerSession::verdictTimeoutMs - 10;
    r.producer.tick();
    EXPECT_TRUE (r.review().take().decisionInFlight);

    r.event ("{\"kind\": \"done\", \"song\": \"demo\", \"t\": 3}");
    EXPECT_FALSE (r.review().take().decisionInFlight);
    EXPECT_TRUE (r.lines.contains (juce::String ("[take] the producer finished without keeping the take") + TakeReview::takeStillHere));
}

// After KEEP the song file is the take with the user's cherry-picks: a
// dropped track and a held-back note are absent, everything else of the take
// is there.
TEST (ProducerSession, AfterKeepTheSongIsTheTakeWithItsCherryPicks)
{
    ProducerRig r;
    auto take = sessiontest::takeSong();              // Bass +1 note, Pad added
    take.tracks[2].gainDb = -4.5;                     // Keys quieter
    take.tracks[0].notes.push_back (sessiontest::note (5, 38)); // Drums +1 note
    r.propose (take);

    auto& review = r.review();
    const int pad = review.take().takeItems.indexOf ("added|Pad");
    ASSERT_GE (pad, 0);
    review.toggleItem (pad);
    const auto* bassDiff = &review.take().takeDiff.tracks[1];
    ASSERT_EQ (bassDiff->added.size(), 1u);
    review.toggleHunkFor ("Bass", bassDiff, 0);

    r.producer.decide (true);
    ASSERT_TRUE (review.take().decisionInFlight);
    ASSERT_EQ (r.request().getProperty ("type", {}).toString(), "accept");
    EXPECT_TRUE ((bool) r.request().getProperty ("cherry", false));
    EXPECT_EQ (r.request().getProperty ("held_back", {})[0].toString(), "Bass: B2 @ b2.50");

    // The producer keeps the take file as it is now (bytes) and says so.
    ASSERT_TRUE (r.takeFile().copyFileTo (r.songFile()));
    r.takeFile().deleteFile();
    r.requestFile().deleteFile();
    r.event ("{\"kind\": \"accepted\", \"song\": \"demo\", \"t\": 1}");
    r.event ("{\"kind\": \"done\", \"song\": \"demo\", \"t\": 2}");

    auto expected = sessiontest::demoSong();
    expected.tracks[2].gainDb = -4.5;
    expected.tracks[0].notes.push_back (sessiontest::note (5, 38));
    Song onDisk;
    ASSERT_TRUE (parseSong (r.songFile(), onDisk));
    EXPECT_EQ (songToJsonText (onDisk), songToJsonText (expected));
    EXPECT_EQ (r.songText(), songToJsonText (expected));
    EXPECT_FALSE (review.take().takePending || review.take().decisionInFlight);
    EXPECT_FALSE (r.lines.joinIntoString ("\n").contains (TakeReview::takeStillHere)) << "no failure line";
}

// The status line says what is going on now: the run's "working" line ends
// with a run that brought no take, the take's line with KEEP's "accepted"
// and with PASS.
TEST (ProducerSession, TheStatusLineEndsWithTheRunAndTheDecision)
{
    ProducerRig r;
    auto& line = r.statusLine;

    PromptAsk ask;
    ask.text = "make it swing";
    ASSERT_EQ (r.producer.ask (ask, {}), ProducerSession::AskOutcome::sent);
    EXPECT_EQ (line, "agent working...");
    r.requestFile().deleteFile();
    r.event ("{\"kind\": \"done\", \"song\": \"demo\", \"t\": 1}");
    EXPECT_EQ (line, "") << "a run that ended with no take";

    r.producer.setBusy (true);
    r.event ("{\"kind\": \"error\", \"song\": \"demo\", \"t\": 2, \"text\": \"no\"}");
    r.event ("{\"kind\": \"done\", \"song\": \"demo\", \"t\": 3}");
    EXPECT_EQ (line, "agent error - see activity") << "an error stays readable";

    r.propose();
    EXPECT_EQ (line, "take pending on demo");
    r.event ("{\"kind\": \"done\", \"song\": \"demo\", \"t\": 4}");
    EXPECT_EQ (line, "take pending on demo") << "the take still waits";
    r.producer.decide (true);
    EXPECT_EQ (line, "keeping the take - waiting for the producer");
    r.event ("{\"kind\": \"accepted\", \"song\": \"demo\", \"t\": 5}");
    EXPECT_EQ (line, "");

    r.requestFile().deleteFile();
    r.propose();
    r.producer.decide (false);
    EXPECT_EQ (line, "") << "PASS";
    line = "something else";
    r.event ("{\"kind\": \"rejected\", \"song\": \"demo\", \"t\": 6}");
    EXPECT_EQ (line, "");
}

// Each dock control writes one request of its own kind and narrates it; the
// song-changing ones wait while a take waits for its verdict.
TEST (ProducerSession, DockControlsBecomeTheirRequests)
{
    struct Case
    {
        const char* what;
        std::function<bool (ProducerSession&)> press;
        const char* type;
        const char* member;   // "verb" / "args.word" / ... : its expected value
        const char* value;
        const char* userLine;
        bool sentWhileTakeWaits;
    };
    const Case cases[] = {
        { "Doctor", [] (ProducerSession& p) { return p.verbChip (0); }, "verb", "verb", "doctor", "Doctor", true },
        { "Fix", [] (ProducerSession& p) { return p.verbChip (1); }, "verb", "verb", "prescribe", "Fix", false },
        { "Mix", [] (ProducerSession& p) { return p.verbChip (2); }, "verb", "verb", "automix", "Mix", false },
        { "Feel", [] (ProducerSession& p) { return p.verbChip (3); }, "verb", "verb", "humanize", "Feel", false },
        { "Finish", [] (ProducerSession& p) { return p.verbChip (4); }, "verb", "verb", "finish", "Finish", false },
        { "Warm+", [] (ProducerSession& p) { return p.colourChip (0); }, "verb", "args.word", "warmer", "Warm+", false },
        { "Wide+", [] (ProducerSession& p) { return p.colourChip (2); }, "verb", "args.word", "wider", "Wide+", false },
        { "Restyle", [] (ProducerSession& p) { return p.restyle ("house"); }, "verb", "args.genre", "house", "RESTYLE to house", false },
        { "HUM", [] (ProducerSession& p) { return p.hum(); }, "hum_topline", "type", "hum_topline", "HUM a wordless topline", true },
        { "MAKE", [] (ProducerSession& p) { return p.make ("Bass", true, false); }, "audio_to_midi", "track", "Bass", "MAKE MIDI from 'Bass'", true },
        { "MAKE lossless", [] (ProducerSession& p) { return p.make ("Bass", true, true); }, "audio_to_midi", "mode", "lossless", "SPECTRAL MAKE from 'Bass'", true },
        { "MAKE A TRACK", [] (ProducerSession& p) { return p.makeTrack ("techno"); }, "make_track", "genre", "techno", "MAKE A TRACK", true },
        { "energy up", [] (ProducerSession& p) { return p.sectionEnergy ("chorus", 0.6667); }, "verb", "args.section", "chorus", "ENERGY: chorus harder", false },
        { "energy down", [] (ProducerSession& p) { return p.sectionEnergy ("verse", -0.5); }, "verb", "verb", "intensify", "ENERGY: verse softer", false },
    };
    for (const auto& c : cases)
    {
        ProducerRig r;
        ASSERT_TRUE (c.press (r.producer)) << c.what;
        const auto req = r.request();
        EXPECT_EQ (req.getProperty ("type", {}).toString(), c.type) << c.what;
        EXPECT_EQ (member (req, c.member).toString(), c.value) << c.what;
        EXPECT_EQ (req.getProperty ("song", {}).toString(), "demo") << c.what;
        EXPECT_EQ (r.userLines, juce::StringArray (c.userLine)) << c.what;
        EXPECT_EQ (r.workingShown, 1) << c.what;
        if (juce::String (c.type) == "verb" && juce::String (c.member) == "args.word")
            EXPECT_DOUBLE_EQ ((double) member (req, "args.amount"), 0.4) << c.what;
        if (juce::String (c.what).startsWith ("energy"))
        {
            // The amount travels with two decimals; the status names the way.
            const bool up = juce::String (c.what).endsWith ("up");
            EXPECT_EQ (member (req, "verb").toString(), "intensify");
            EXPECT_DOUBLE_EQ ((double) member (req, "args.amount"), up ? 0.67 : -0.5);
            EXPECT_TRUE (r.statuses.contains (up ? "chorus harder (0.7) - zero tokens..." : "verse softer (-0.5) - zero tokens..."))
                << r.statuses.joinIntoString ("|");
        }

        // The same control while a take waits for KEEP or PASS.
        ProducerRig waiting;
        waiting.propose();
        EXPECT_EQ (c.press (waiting.producer), c.sentWhileTakeWaits) << c.what;
        EXPECT_EQ (waiting.requestFile().existsAsFile(), c.sentWhileTakeWaits) << c.what;
        if (! c.sentWhileTakeWaits)
            EXPECT_TRUE (waiting.lines.contains ("[ui] resolve the pending take first (KEEP/PASS)")) << c.what;
    }
}

TEST (ProducerSession, DockControlsThatLackWhatTheyNeedSendNothing)
{
    ProducerRig r;
    const auto& errors = r.errorCards;
    // MAKE without a track with audio: the error card and the status line.
    EXPECT_FALSE (r.producer.make ("Keys", false, false));
    EXPECT_FALSE (r.producer.make ({}, false, false));
    EXPECT_EQ (errors.size(), 2);
    EXPECT_TRUE (errors[0].startsWith ("MAKE turns AUDIO into MIDI"));
    EXPECT_TRUE (r.statuses.contains ("MAKE needs an audio track selected"));
    // Restyle with "(auto)" in the genre box asks for a genre.
    EXPECT_FALSE (r.producer.restyle ({}));
    EXPECT_TRUE (r.statuses.contains ("RESTYLE needs a target - pick a genre in the box first"));
    EXPECT_FALSE (r.requestFile().exists());
    // MAKE A TRACK without a genre picked leaves the genre to the producer.
    ASSERT_TRUE (r.producer.makeTrack ({}));
    EXPECT_FALSE (r.request().hasProperty ("genre"));
}

// The window's heartbeat lands in the exchange folder it opened; the receipts
// file is the folder's too.
TEST (ProducerSession, HeartbeatAndReceiptsLiveInTheOpenedExchangeFolder)
{
    ProducerRig rig;
    EXPECT_EQ (rig.producer.exchange, rig.ipc);
    EXPECT_EQ (rig.producer.receiptsFile, rig.ipc.getChildFile ("receipts.jsonl"));
    const auto alive = rig.ipc.getChildFile ("ui_alive");
    EXPECT_FALSE (alive.exists());
    rig.producer.touchHeartbeat();
    ASSERT_TRUE (alive.existsAsFile());
    ASSERT_TRUE (alive.setLastModificationTime (juce::Time (2000, 0, 1, 0, 0)));
    rig.producer.touchHeartbeat();
    EXPECT_GT (alive.getLastModificationTime().getYear(), 2000);

    // a session with no folder open writes nothing
    ProducerSession closed { rig.session, {} };
    closed.touchHeartbeat();
    EXPECT_EQ (closed.exchange, juce::File());
}

// A producer that goes away ends the run it was on, once; at rest it says nothing.
TEST (ProducerSession, AProducerGoneOfflineFreesSendOnce)
{
    ProducerRig r;
    r.producer.producerOffline();
    EXPECT_TRUE (r.lines.isEmpty());

    r.producer.setBusy (true);
    ASSERT_TRUE (r.busy);
    r.producer.producerOffline();
    EXPECT_FALSE (r.busy);
    EXPECT_FALSE (r.producer.runState.busy());
    ASSERT_EQ (r.lines.size(), 1);
    EXPECT_TRUE (r.lines[0].contains ("went away"));
    r.producer.producerOffline();
    EXPECT_EQ (r.lines.size(), 1);
}
