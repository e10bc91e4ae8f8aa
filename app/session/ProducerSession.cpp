/*
 * Turns asks, dock clicks and verdicts into requests in the exchange folder and acts on the events
 * that come back. open must run first, since it sets the window, reader and writer; without a
 * writer the sending methods report failure. poll drives the return path: each event goes through
 * handle to the run state and then to the handlers for its kind, and tick checks the clocks
 * afterwards. The two directions share the run state, the verdict watch with its count of expected
 * "done" events, and the flag that tells whether the status line still shows a run's text.
 */
#include "ProducerSession.h"

#include <song/SongFile.h>

#include <engine/bridge/SongTime.h>
#include <engine/model/Edit.h>

namespace veskdaw
{

// verbChip picks a row by its index, so the order here is part of the interface. The last field is
// false only for Doctor, which may therefore run while a take waits.
const ProducerSession::VerbChip ProducerSession::kVerbChips[5] = {
    { "Doctor", "doctor", "what is wrong + which tool fixes it - symbolic, instant, changes nothing", false },
    { "Fix", "prescribe", "doctor + auto-apply the safe fixes - lands as a proposal", true },
    { "Mix", "automix", "mix laws by role: center subs, widen pads, sidechain, unmask - proposal", true },
    { "Feel", "humanize", "microtiming + velocity humanization on every unlocked track - proposal", true },
    { "Finish", "finish", "the full production chain: arrange, harmonize, transitions, mix, master - proposal", true },
};

const ProducerSession::ColourChip ProducerSession::kColorChips[3] = {
    { "Warm+", "warmer", "filter tilt down + a touch of drive on melodic voices (repeat to taste - it clamps)" },
    { "Bright+", "brighter", "air EQ + re-opens filters (repeat to taste - it clamps)" },
    { "Wide+", "wider", "widen pads/keys/lead - kick and bass NEVER widen (mono law)" },
};

ProducerSession::ProducerSession (SongSession& s, Clock c) : song (s), clock (std::move (c))
{
    // The handlers capture this, so the session must stay at the address where it was built.
    installOwnHandlers();
}

void ProducerSession::open (juce::File exchangeDir, juce::File songsFolder, RequestHost& requestHost, Window& w,
                            bool autoLaunch)
{
    window = &w;
    songs = std::move (songsFolder);
    exchange = exchangeDir;
    receiptsFile = exchange.getChildFile ("receipts.jsonl");
    eventReader = std::make_unique<EventReader> (exchangeDir.getChildFile ("events.jsonl"));
    eventReader->startAtEnd();
    // The folder is moved from here, so this has to remain the last use of exchangeDir.
    requestWriter = std::make_unique<RequestWriter> (std::move (exchangeDir), requestHost, autoLaunch);
}

RequestWriter::Outcome ProducerSession::writeRequest (const juce::String& type, const RequestBody& body)
{
    return requestWriter != nullptr ? requestWriter->writeRequest (type, body) : RequestWriter::Outcome::failed;
}

void ProducerSession::touchHeartbeat() const
{
    if (exchange == juce::File())
        return;
    auto f = exchange.getChildFile ("ui_alive");
    // A missing file, or one whose time cannot be set, is written anew and empty, which also gives
    // it a fresh time.
    if (! f.existsAsFile() || ! f.setLastModificationTime (juce::Time::getCurrentTime()))
        f.replaceWithText ({});
}

juce::uint32 ProducerSession::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

void ProducerSession::say (const juce::String& line) const
{
    song.activity (line);
}

void ProducerSession::on (const juce::String& kind, Handler h)
{
    handlers[kind].push_back (std::move (h));
}

void ProducerSession::setBusy (bool busy)
{
    jassert (window != nullptr); // a run needs the folder open
    if (busy)
        runState.start (now());
    window->busyChanged (busy);
}

void ProducerSession::producerOffline()
{
    const auto notice = runState.onProducerOffline();
    if (notice.isEmpty())
        return;
    say (notice);
    setBusy (false);
}

//==============================================================================
// What every ask checks first: a producer to write to, a run to stop instead,
// something to send. An ask that passes becomes the last prompt.
std::optional<ProducerSession::AskOutcome> ProducerSession::gateAsk (const PromptAsk& a)
{
    if (requestWriter == nullptr)
        return AskOutcome::notSent;
    // The busy test comes before the test for text: with a run under way the same call means stop,
    // and that must work with an empty prompt box. A stop also leaves lastPrompt as it was.
    if (runState.busy())
    {
        requestWriter->requestCancel();
        say ("[ui] stop requested...");
        return AskOutcome::stopRequested;
    }
    if (a.text.isEmpty() || song.store.songName.isEmpty())
        return AskOutcome::nothingToSend;
    lastPrompt = a.text;
    return std::nullopt;
}

AskContext ProducerSession::askContext() const
{
    AskContext ctx;
    if (auto* e = song.edit())
    {
        ctx.hasEdit = true;
        // The transport gives seconds; the shown song's timing turns them into quarter notes.
        ctx.playheadBeats = quarterAtTime (song.shownSong(), e, e->getTransport().getPosition());
        ctx.isPlaying = e->getTransport().isPlaying();
    }
    for (const auto& t : song.store.song.tracks)
        ctx.trackNames.add (t.name);
    // The window comes last, so it adds to a context that already holds the playhead and the track
    // names.
    if (window != nullptr)
        window->addContext (ctx);
    return ctx;
}

ProducerSession::AskOutcome ProducerSession::ask (const PromptAsk& a, const juce::String& modelLabel)
{
    if (const auto refused = gateAsk (a))
        return *refused;
    auto request = a;
    // The take's state decides this, whatever the caller had set in the ask.
    request.revise = song.review != nullptr && song.review->take().takePending;
    // The box is emptied and the window turned busy before the write, so a failed write still
    // leaves the ask taken and only has the busy display to take back.
    window->askTaken (a.text);
    setBusy (true);
    say ((request.revise ? "you (revising the pending take): " : "you: ") + a.text);
    if (requestWriter->writeRequest ("prompt", promptMembers (request)) != RequestWriter::Outcome::written)
    {
        setBusy (false);
        return AskOutcome::notSent;
    }
    // Marks the status line as the run's own, so that "done" may clear it.
    runStatusShown = true;
    song.status (request.revise ? "revising the pending take - it stays auditionable; KEEP/PASS still yours"
                     : a.modelId.isNotEmpty() ? "agent working (" + modelLabel + ")..."
                                              : juce::String ("agent working..."));
    return AskOutcome::sent;
}

// Takes the same gate and order as ask, but a pending take does not make it a revision. The gate
// tests the ask's own text, so that must be filled even though loopText is passed along
// separately.
ProducerSession::AskOutcome ProducerSession::askLoops (const PromptAsk& a, const juce::String& loopText, bool seeded,
                                                      double startBar, double endBar)
{
    if (const auto refused = gateAsk (a))
        return *refused;
    window->askTaken (a.text);
    setBusy (true);
    say ("you: " + a.text);
    if (requestWriter->writeRequest ("loops", loopRequestMembers (a, loopText, seeded, startBar, endBar))
        != RequestWriter::Outcome::written)
    {
        setBusy (false);
        return AskOutcome::notSent;
    }
    song.status (seeded ? "loop lab working (seeded from selection)..." : "loop lab working...");
    return AskOutcome::sent;
}

//==============================================================================
bool ProducerSession::sendVerb (const juce::String& verb, const juce::String& argsJson)
{
    if (requestWriter == nullptr || song.store.songName.isEmpty())
        return false;
    // argsJson goes into the body as it stands, so callers must pass a finished JSON object and
    // quote the strings in it themselves.
    return requestWriter->writeRequest ("verb", RequestBody { textMember ("verb", verb), { "args", argsJson } })
           == RequestWriter::Outcome::written;
}

namespace
{
// True from the proposal until its verdict is settled. The second test covers the time after KEEP,
// when a new change to the song could otherwise slip in before the producer's answer.
bool takeWaits (const SongSession& s)
{
    return s.review != nullptr && (s.review->take().takePending || s.review->take().decisionInFlight);
}
} // namespace

bool ProducerSession::verbChip (int index)
{
    if (index < 0 || index >= (int) std::size (kVerbChips))
        return false;
    const auto& chip = kVerbChips[index];
    if (chip.changesSong && takeWaits (song))
    {
        say (refusalLine);
        return false;
    }
    if (! sendVerb (chip.verb, "{}"))
        return false;
    // Narration follows only a written request, so a refused click leaves no trace of work in the
    // chat. A successful write also proves that open has run and that window is set.
    song.status (juce::String (chip.label) + " (zero tokens)...");
    window->userLine (chip.label);
    window->working();
    return true;
}

bool ProducerSession::sectionEnergy (const juce::String& section, double amount)
{
    if (takeWaits (song))
    {
        say (refusalLine);
        return false;
    }
    // The section name is encoded as JSON because it may hold quotes or backslashes. A section
    // "Drop" with 0.5 gives {"section": "Drop", "amount": 0.50}.
    const juce::String args = "{\"section\": " + juce::JSON::toString (juce::var (section), true)
                              + ", \"amount\": " + juce::String (amount, 2) + "}";
    if (! sendVerb ("intensify", args))
        return false;
    // An amount of exactly 0 is worded as softer.
    const juce::String way = amount > 0 ? "harder" : "softer";
    song.status (section + " " + way + " (" + juce::String (amount, 1) + ") - zero tokens...");
    window->userLine ("ENERGY: " + section + " " + way);
    window->working();
    return true;
}

bool ProducerSession::colourChip (int index)
{
    if (index < 0 || index >= (int) std::size (kColorChips))
        return false;
    const auto& chip = kColorChips[index];
    // Tone chips have no flag like changesSong: each of them waits for the verdict. The strength
    // is fixed, so a stronger effect comes from repeated clicks.
    if (takeWaits (song))
    {
        say (refusalLine);
        return false;
    }
    if (! sendVerb ("color", "{\"word\": " + jsonQuoted (chip.word) + ", \"amount\": 0.4}"))
        return false;
    song.status (juce::String (chip.label) + " (zero tokens)...");
    window->userLine (chip.label);
    window->working();
    return true;
}

bool ProducerSession::restyle (const juce::String& genre)
{
    // The waiting take is tested before the genre, so the user hears of the verdict first and gets
    // the hint about the genre box only when a restyle could go out.
    if (takeWaits (song))
    {
        say (refusalLine);
        return false;
    }
    if (genre.isEmpty())
    {
        song.status ("RESTYLE needs a target - pick a genre in the box first");
        return false;
    }
    if (! sendVerb ("restyle", "{\"genre\": " + jsonQuoted (genre) + "}"))
        return false;
    song.status ("restyling to " + genre + " (notes kept, sound swapped)...");
    window->userLine ("RESTYLE to " + genre);
    window->working();
    return true;
}

bool ProducerSession::hum()
{
    // The tests run from left to right and the write is the last of them, so it happens only with
    // a writer and a named song.
    if (requestWriter == nullptr || song.store.songName.isEmpty()
        || requestWriter->writeRequest ("hum_topline", RequestBody {}) != RequestWriter::Outcome::written)
        return false;
    song.status ("humming a topline over the lead (zero tokens)...");
    window->userLine ("HUM a wordless topline");
    window->working();
    return true;
}

bool ProducerSession::make (const juce::String& track, bool hasAudio, bool lossless)
{
    if (requestWriter == nullptr)
        return false; // no folder open: nothing to send, nothing to show
    // A track without audio is answered with a card and a status line, and nothing is written.
    if (track.isEmpty() || ! hasAudio)
    {
        window->errorCard ("MAKE turns AUDIO into MIDI - select a track with audio on it first (record, drop a file, or import a song)");
        song.status ("MAKE needs an audio track selected");
        return false;
    }
    RequestBody body { textMember ("track", track) };
    // The mode is named only for the lossless capture; a body with the track alone asks for the
    // plain transcription.
    if (lossless)
        body.push_back (textMember ("mode", "lossless"));
    if (requestWriter == nullptr || song.store.songName.isEmpty()
        || requestWriter->writeRequest ("audio_to_midi", body) != RequestWriter::Outcome::written)
        return false;
    song.status (lossless ? "MAKE: SPECTRAL CAPTURE of '" + track + "' (byte-exact reconstruction MIDI)..."
                              : "MAKE: transcribing '" + track + "' to editable MIDI (zero tokens)...");
    window->userLine ((lossless ? "SPECTRAL MAKE from '" : "MAKE MIDI from '") + track + "'");
    window->working();
    return true;
}

bool ProducerSession::makeTrack (const juce::String& genre)
{
    RequestBody body;
    // With no genre picked the member is left out altogether instead of being sent empty.
    if (genre.isNotEmpty())
        body.push_back (textMember ("genre", genre));
    if (requestWriter == nullptr || song.store.songName.isEmpty()
        || requestWriter->writeRequest ("make_track", body) != RequestWriter::Outcome::written)
        return false;
    window->userLine ("MAKE A TRACK");
    song.status ("MAKE: a full take is landing (free, instant, offline)...");
    window->working();
    return true;
}

//==============================================================================
void ProducerSession::poll()
{
    if (eventReader != nullptr)
    {
        juce::StringArray notices;
        const auto events = eventReader->poll (song.store.songName, notices);
        for (const auto& n : notices)
            say (n);
        for (const auto& ev : events)
            handle (ev);
    }
    // The clocks run after the events. An answer that was already waiting is thus handled, and
    // restarts the verdict's clock, before the timeout is tested; the other order could fail a
    // KEEP whose answer had arrived.
    tick();
}

void ProducerSession::tick()
{
    const auto stuck = runState.tick (now());
    if (stuck.isNotEmpty())
    {
        say (stuck);
        setBusy (false);
    }

    if (verdict == Verdict::none)
        return;
    // The review may have settled the decision by another way, in which case there is nothing left
    // to watch.
    if (song.review == nullptr || ! song.review->take().decisionInFlight)
    {
        verdict = Verdict::none;
        return;
    }
    // A queued verdict went out once the producer took the request before it;
    // that request's run still ends with its own "done".
    if (verdict == Verdict::queued && requestWriter != nullptr && requestWriter->queuedVerdict().isEmpty())
    {
        verdict = Verdict::handed;
        // Counted afresh at the hand-over: if the earlier request's run is still busy, one "done"
        // belongs to it and must not be read as the end of the KEEP.
        donesBeforeVerdict = runState.busy() ? 1 : 0;
    }
    // The unsigned difference stays right when the millisecond counter wraps: heard at 4294967290
    // and now 10 gives 16. Exactly 30000 ms still passes, 30001 fails. A queued verdict is timed
    // as well as a handed one.
    if (now() - verdictHeardAt > verdictTimeoutMs)
        verdictFailed ("the producer did not answer the KEEP in time");
}

void ProducerSession::handle (const ProducerEvent& ev)
{
    // The run state and the verdict's clock see each event before the handler lookup, so kinds
    // that nobody handles still count as a sign of life.
    const auto notice = runState.onEvent (ev, now());
    if (notice.isNotEmpty())
        say (notice);
    if (verdict != Verdict::none)
        verdictHeardAt = now(); // the producer is alive: the verdict's clock starts again
    const auto it = handlers.find (ev.kind);
    if (it == handlers.end())
        return;
    // A handler may add handlers; run over a copy.
    const auto list = it->second;
    for (const auto& h : list)
        h (ev);
}

void ProducerSession::installOwnHandlers()
{
    auto text = [this] (const ProducerEvent& ev) { say (ev.text ("text")); };
    on ("activity", text);
    on ("status", text);
    on ("progress", [this] (const ProducerEvent& ev) {
        runStatusShown = true;
        song.status (progressStatusText (ev.number ("pct"), ev.text ("text")));
    });
    on ("verb_report", [this] (const ProducerEvent& ev) { say ("[" + ev.text ("verb", "?") + "] " + ev.text ("text")); });
    on ("error", [this] (const ProducerEvent& ev) {
        say ("ERROR: " + ev.text ("text"));
        runStatusShown = false; // the error stays on the line
        song.status ("agent error - see activity");
        // An error while a KEEP is out ends that KEEP at once instead of leaving it to the
        // timeout.
        if (song.review != nullptr && song.review->take().decisionInFlight)
            verdictFailed ("the producer reported an error while keeping the take");
    });
    on ("rejected", [this] (const ProducerEvent&) {
        // The line is left alone while a take is still pending, since it may speak of that take.
        if (song.review == nullptr || ! song.review->take().takePending)
            song.status ({});
    });
    on ("proposal", [this] (const ProducerEvent& ev) {
        const auto stem = proposalStemFor (ev.text ("proposal"), song.store.songName);
        // An empty stem means that the take belongs to another song, so it is only announced and
        // the open song's review is not touched.
        if (stem.isEmpty())
            say ("[ui] a take landed for '" + songOfTakeName (ev.text ("proposal")) + "' - open that song to review it");
        else if (song.review != nullptr)
            song.review->onProposal (stem, ev.value.getProperty ("surgical", {}));
    });
    on ("proposal_progress", [this] (const ProducerEvent& ev) { onGhostEvent (ev); });
    on ("accepted", [this] (const ProducerEvent&) {
        // Cleared first, so that the "done" following this event is not taken for a run that ended
        // without an answer.
        verdict = Verdict::none;
        if (song.review != nullptr)
            song.review->onAccepted();
    });
    on ("done", [this] (const ProducerEvent&) {
        setBusy (false);
        // Only a handed verdict counts a "done". With KEEP handed over during a run the count is
        // 1: the first "done" lowers it to 0, and a second one with no "accepted" before it fails
        // the verdict. While the verdict is queued, a "done" belongs to earlier work and changes
        // nothing here.
        if (verdict == Verdict::handed && song.review != nullptr && song.review->take().decisionInFlight)
        {
            if (donesBeforeVerdict > 0)
                --donesBeforeVerdict;
            else
                verdictFailed ("the producer finished without keeping the take");
        }
        // A ghost still shown with no pending take means that the stream ended without a proposal.
        // The take is read again here because verdictFailed above may have changed its state.
        if (song.review != nullptr && song.review->take().ghostShown && ! song.review->take().takePending)
            song.review->endStreaming();
        // The run's "working" line ends with the run unless a take now waits.
        const bool takeWaits = song.review != nullptr && song.review->take().takePending;
        if (runStatusShown && ! takeWaits)
            song.status ({});
        runStatusShown = false;
    });
}

void ProducerSession::onGhostEvent (const ProducerEvent& ev)
{
    // The ghost's own name is preferred, and the proposal's name serves when there is none.
    const auto name = ev.text ("ghost").isNotEmpty() ? ev.text ("ghost") : ev.text ("proposal");
    Song ghost;
    // The name is checked against the open song before the file is read. A ghost of another song,
    // or a file that does not parse, leaves the review as it was.
    if (song.review != nullptr && takeNameBelongsTo (name, song.store.songName)
        && parseSong (songs.getChildFile (name + ".json"), ghost))
        song.review->onGhost (ghost);
}

//==============================================================================
void ProducerSession::decide (bool keep, const juce::String& reason)
{
    if (song.review == nullptr)
        return;
    // Read before decideProposal, which sends the request, so that it tells of a run that was
    // under way earlier and not of the verdict's own.
    const bool wasBusy = runState.busy();
    song.review->decideProposal (keep, reason);
    // A PASS is not watched, and neither is a KEEP that left no decision in flight.
    if (! keep || ! song.review->take().decisionInFlight)
        return;
    // The writer may hold the KEEP back until the producer has taken the request before it; tick
    // notices when it has gone out.
    const bool queued = requestWriter != nullptr && requestWriter->queuedVerdict().isNotEmpty();
    verdict = queued ? Verdict::queued : Verdict::handed;
    donesBeforeVerdict = wasBusy ? 1 : 0;
    verdictHeardAt = now();
}

void ProducerSession::verdictFailed (const juce::String& why)
{
    // Ends the watch before the review is told, so the same failure is not reported twice. A KEEP
    // still held by the writer is withdrawn first; otherwise it could go out after the review had
    // returned to the pending take.
    verdict = Verdict::none;
    if (requestWriter != nullptr)
        requestWriter->withdrawVerdict();
    if (song.review != nullptr)
        song.review->verdictFailed (why);
}

} // namespace veskdaw
