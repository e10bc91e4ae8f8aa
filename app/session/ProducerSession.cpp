#include "ProducerSession.h"

#include <song/SongFile.h>

namespace veskdaw
{

ProducerSession::ProducerSession (SongSession& s, Host h) : host (std::move (h)), song (s)
{
    installOwnHandlers();
}

void ProducerSession::open (juce::File exchangeDir, juce::File songsFolder, RequestHost requestHost, bool autoLaunch)
{
    songs = std::move (songsFolder);
    eventReader = std::make_unique<EventReader> (exchangeDir.getChildFile ("events.jsonl"));
    eventReader->startAtEnd();
    requestWriter = std::make_unique<RequestWriter> (std::move (exchangeDir), std::move (requestHost), autoLaunch);
}

juce::uint32 ProducerSession::now() const
{
    return host.nowMs ? host.nowMs() : juce::Time::getMillisecondCounter();
}

void ProducerSession::say (const juce::String& line) const
{
    if (host.activity)
        host.activity (line);
}

void ProducerSession::on (const juce::String& kind, Handler h)
{
    handlers[kind].push_back (std::move (h));
}

void ProducerSession::setBusy (bool busy)
{
    if (busy)
        runState.start (now());
    if (host.busyChanged)
        host.busyChanged (busy);
}

//==============================================================================
ProducerSession::AskOutcome ProducerSession::ask (const PromptAsk& a, const juce::String& modelLabel)
{
    if (requestWriter == nullptr)
        return AskOutcome::notSent;
    if (runState.busy())
    {
        requestWriter->requestCancel();
        say ("[ui] stop requested...");
        return AskOutcome::stopRequested;
    }
    if (a.text.isEmpty() || song.store.songName.isEmpty())
        return AskOutcome::nothingToSend;

    lastPrompt = a.text;
    auto request = a;
    request.revise = song.review != nullptr && song.review->take().takePending;
    if (host.askTaken)
        host.askTaken (a.text);
    setBusy (true);
    say ((request.revise ? "you (revising the pending take): " : "you: ") + a.text);
    if (requestWriter->writeRequest ("prompt", promptMembers (request)) != RequestWriter::Outcome::written)
    {
        setBusy (false);
        return AskOutcome::notSent;
    }
    if (host.status)
        host.status (request.revise ? "revising the pending take - it stays auditionable; KEEP/PASS still yours"
                     : a.modelId.isNotEmpty() ? "agent working (" + modelLabel + ")..."
                                              : juce::String ("agent working..."));
    return AskOutcome::sent;
}

ProducerSession::AskOutcome ProducerSession::askLoops (const PromptAsk& a, const juce::String& loopText, bool seeded,
                                                      double startBar, double endBar)
{
    if (requestWriter == nullptr)
        return AskOutcome::notSent;
    if (runState.busy())
    {
        requestWriter->requestCancel();
        say ("[ui] stop requested...");
        return AskOutcome::stopRequested;
    }
    if (a.text.isEmpty() || song.store.songName.isEmpty())
        return AskOutcome::nothingToSend;

    lastPrompt = a.text;
    if (host.askTaken)
        host.askTaken (a.text);
    setBusy (true);
    say ("you: " + a.text);
    const auto extra = contextFragment (a.context) + modelFragment (a.modelId)
                       + loopFragment (loopText, seeded, startBar, endBar);
    if (requestWriter->writeRequest ("loops", extra) != RequestWriter::Outcome::written)
    {
        setBusy (false);
        return AskOutcome::notSent;
    }
    if (host.status)
        host.status (seeded ? "loop lab working (seeded from selection)..." : "loop lab working...");
    return AskOutcome::sent;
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
        donesBeforeVerdict = runState.busy() ? 1 : 0;
    }
    if (now() - verdictHeardAt > verdictTimeoutMs)
        verdictFailed ("the producer did not answer the KEEP in time");
}

void ProducerSession::handle (const ProducerEvent& ev)
{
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
        if (host.status)
            host.status (progressStatusText (ev.number ("pct"), ev.text ("text")));
    });
    on ("verb_report", [this] (const ProducerEvent& ev) { say ("[" + ev.text ("verb", "?") + "] " + ev.text ("text")); });
    on ("error", [this] (const ProducerEvent& ev) {
        say ("ERROR: " + ev.text ("text"));
        if (host.status)
            host.status ("agent error - see activity");
        if (song.review != nullptr && song.review->take().decisionInFlight)
            verdictFailed ("the producer reported an error while keeping the take");
    });
    on ("proposal", [this] (const ProducerEvent& ev) {
        const auto stem = proposalStemFor (ev.text ("proposal"), song.store.songName);
        if (stem.isEmpty())
            say ("[ui] a take landed for '" + songOfTakeName (ev.text ("proposal")) + "' - open that song to review it");
        else if (song.review != nullptr)
            song.review->onProposal (stem, ev.value.getProperty ("surgical", {}));
    });
    on ("proposal_progress", [this] (const ProducerEvent& ev) { onGhostEvent (ev); });
    on ("accepted", [this] (const ProducerEvent&) {
        verdict = Verdict::none;
        if (song.review != nullptr)
            song.review->onAccepted();
    });
    on ("done", [this] (const ProducerEvent&) {
        setBusy (false);
        if (verdict == Verdict::handed && song.review != nullptr && song.review->take().decisionInFlight)
        {
            if (donesBeforeVerdict > 0)
                --donesBeforeVerdict;
            else
                verdictFailed ("the producer finished without keeping the take");
        }
        if (song.review != nullptr && song.review->take().ghostShown && ! song.review->take().takePending)
            song.review->endStreaming();
    });
}

void ProducerSession::onGhostEvent (const ProducerEvent& ev)
{
    const auto name = ev.text ("ghost").isNotEmpty() ? ev.text ("ghost") : ev.text ("proposal");
    Song ghost;
    if (song.review != nullptr && takeNameBelongsTo (name, song.store.songName)
        && parseSong (songs.getChildFile (name + ".json"), ghost))
        song.review->onGhost (ghost);
}

//==============================================================================
void ProducerSession::decide (bool keep, const juce::String& reason)
{
    if (song.review == nullptr)
        return;
    const bool wasBusy = runState.busy();
    song.review->decideProposal (keep, reason);
    if (! keep || ! song.review->take().decisionInFlight)
        return;
    const bool queued = requestWriter != nullptr && requestWriter->queuedVerdict().isNotEmpty();
    verdict = queued ? Verdict::queued : Verdict::handed;
    donesBeforeVerdict = wasBusy ? 1 : 0;
    verdictHeardAt = now();
}

void ProducerSession::verdictFailed (const juce::String& why)
{
    verdict = Verdict::none;
    if (requestWriter != nullptr)
        requestWriter->withdrawVerdict();
    if (song.review != nullptr)
        song.review->verdictFailed (why);
}

} // namespace veskdaw
