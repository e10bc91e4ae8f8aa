// MainComponent: the producer road. The prompt goes out as a request, the
// producer's events come back into the chat and the status line, a finished
// take waits for KEEP or PASS, and an accepted take becomes the song.

#include "MainComponent.h"

#include <producer/AskContext.h>
#include <song/PayloadRoot.h>
#include <song/SongDiff.h>
#include <song/SongFile.h>

#include <engine/model/Edit.h>

void MainComponent::wireProducer()
{
    veskdaw::RequestHost host;
    host.launchSidecar = [this] { sidecar->ensureLaunched(); };
    host.status = [this] (const juce::String& t) { setStatus (t); };
    host.later = [this] (std::function<void()> fn, int ms) { later (ms, std::move (fn)); };
    host.conversation = [] { return juce::String ("default"); };
    host.songName = [this] { return store.songName; };
    requestWriter = std::make_unique<veskdaw::RequestWriter> (
        ipcDir, host, std::getenv ("VESKDAW_SNAPSHOT") == nullptr && std::getenv ("VESKDAW_NO_SIDECAR") == nullptr);
    eventReader = std::make_unique<veskdaw::EventReader> (eventsFile);
    eventReader->startAtEnd();

    promptBox.setTitle ("The talkback");
    promptBox.setHint ("ask the producer: add a bass line, make it busier, a new house track...");
    promptBox.onSend = [this] (const juce::String&) { sendPrompt(); };
    promptBox.onCommand = [this] (const juce::String& text) {
        refreshPalette();
        if (paletteHits.empty())
            setStatus ("no command matches '" + text + "' - try /fable, /loop, /grid, /arrange");
        else
            runPalette (0);
    };
    promptBox.onTextChanged = [this] { refreshPalette(); };
    promptBox.onRowHeightChanged = [this] (int) { resized(); };
    promptBox.getEditor().addKeyListener (&globalKeys);
    addChildComponent (paletteDrop);
    paletteDrop.onPick = [this] (int row) { runPalette (row); };
    chat.onKeep = [this] { decideProposal (true); };
    chat.onPass = [this] { review->requestReject(); };
    chat.onAudition = [this] { review->toggleAudition(); };
    chat.onStarter = [this] (const juce::String& text) {
        setPromptText (text);
        sendPrompt();
    };
    chat.onDoor = [this] (int door) {
        if (door == 1)
            chat.onStarter ("make a track in the genre of this song, full arrangement");
        else if (door == 2)
            chat.onStarter ("finish this song: arrange it, add transitions and mix it");
        else
            setStatus ("bringing in an mp3 or wav song is not part of this build yet");
    };
    chat.onRetry = [this] {
        if (lastPrompt.isNotEmpty())
        {
            setPromptText (lastPrompt);
            sendPrompt();
        }
    };
    sendBtn.setComponentID ("primary");
    sendBtn.setTooltip ("send the ask to the producer (Enter); while it works: stop");
    sendBtn.onClick = [this] {
        if (runState.busy())
            sendPrompt();
        else
            promptBox.submit();
    };
    addAndMakeVisible (promptBox);
    addAndMakeVisible (sendBtn);
    wireTakeReview();
    wireRails();
    wirePickers();
}

void MainComponent::setAgentBusy (bool busy)
{
    if (busy)
        runState.start (juce::Time::getMillisecondCounter());
    sendBtn.setButtonText (busy ? "Stop" : "Send");
}

void MainComponent::sendPrompt()
{
    if (runState.busy())
    {
        requestWriter->requestCancel();
        appendActivity ("[ui] stop requested...");
        return;
    }
    auto text = promptBox.getText().trim();
    const auto fable = veskdaw::parseFableAsk (text, modelChoice->currentId());
    if (fable.isFable)
    {
        if (fable.toggleOnly || modelChoice->currentId() != fable.pick)
            setModelChoice (fable.pick, true);
        if (fable.toggleOnly)
        {
            promptBox.setText ({});
            return;
        }
        text = fable.text;
    }
    const auto rider = veskdaw::modelFragment (modelChoice->currentId());
    if (text.isEmpty() || store.songName.isEmpty())
        return;
    lastPrompt = text;
    promptBox.pushHistory (text);

    veskdaw::AskContext ctx;
    if (auto* e = getEdit())
    {
        ctx.hasEdit = true;
        ctx.playheadBeats = quarterAtTime (e->getTransport().getPosition());
        ctx.isPlaying = e->getTransport().isPlaying();
    }
    ctx.loopToggle = loopBtn.getToggleState();
    if (loopRange.valid())
    {
        ctx.loopStartBeat = loopRange.start;
        ctx.loopEndBeat = loopRange.end;
    }
    ctx.totalBeats = store.song.totalBeats();
    for (const auto& t : store.song.tracks)
        ctx.trackNames.add (t.name);
    ctx.pins = contextPins;
    addSelectionContext (ctx);
    addLiveContext (ctx);

    const bool revising = review->take().takePending;
    promptBox.setText ({});
    voiceLedgerReset();
    setAgentBusy (true);
    appendActivity ((revising ? "you (revising the pending take): " : "you: ") + text);
    const auto extra = veskdaw::contextFragment (ctx) + rider + genrePick->fragment()
                       + (revising ? veskdaw::reviseFragment (true) : juce::String()) + veskdaw::textFragment (text);
    const auto outcome = requestWriter->writeRequest ("prompt", extra);
    if (outcome == veskdaw::RequestWriter::Outcome::written)
        setStatus (revising ? "revising the pending take - it stays auditionable; KEEP/PASS still yours"
                   : modelChoice->currentId().isNotEmpty() ? "agent working (" + modelChoice->modelChoiceLabel() + ")..."
                                                           : juce::String ("agent working..."));
    else
        setAgentBusy (false);
}

void MainComponent::pollEvents()
{
    if (eventReader == nullptr)
        return;
    juce::StringArray notices;
    const auto events = eventReader->poll (store.songName, notices);
    for (const auto& n : notices)
        appendActivity (n);
    for (const auto& ev : events)
        handleEvent (ev);
    const auto stuck = runState.tick (juce::Time::getMillisecondCounter());
    if (stuck.isNotEmpty())
    {
        appendActivity (stuck);
        setAgentBusy (false);
    }
}

void MainComponent::handleEvent (const veskdaw::ProducerEvent& ev)
{
    const auto notice = runState.onEvent (ev, juce::Time::getMillisecondCounter());
    if (notice.isNotEmpty())
        appendActivity (notice);
    const auto& k = ev.kind;
    if (k == "activity" || k == "status")
        appendActivity (ev.text ("text"));
    else if (k == "progress")
        setStatus (veskdaw::progressStatusText (ev.number ("pct"), ev.text ("text")));
    else if (k == "action")
        chat.add (veskdaw::ChatPanel::ActionPill,
                  ev.text ("summary").isNotEmpty() ? ev.text ("summary") : ev.text ("tool", "?"),
                  { ev.text ("family", "tool"), ev.text ("tool", "?"), ev.text ("track") });
    else if (k == "error")
    {
        appendActivity ("ERROR: " + ev.text ("text"));
        setStatus ("agent error - see activity");
        if (review->take().decisionInFlight)
            review->onDecisionError();
    }
    else if (k == "analysis")
    {
        appendActivity ("analysis[" + ev.text ("which", "?") + "]: peak " + ev.text ("peak", "0.0") + " dBFS | clipped "
                        + ev.text ("clipped", "0") + " | LUFS " + ev.text ("lufs", "0.0"));
        const auto& t = review->take();
        if ((t.ghostShown || t.takePending) && ev.text ("which").containsIgnoreCase ("prop"))
            deck.setEars (ev.number ("peak"), (int) ev.number ("clipped"), ev.number ("lufs"));
        railRight.addEars (ev.text ("which"), ev.number ("peak"), (int) ev.number ("clipped"), ev.number ("lufs"));
    }
    else if (k == "genre")
    {
        const auto genre = ev.text ("genre");
        if (genrePick->agentGenreDiffers (genre))
        {
            applyAgentGenre (genre);
            appendActivity ("[ui] genre: " + genre + " (" + ev.text ("source", "agent") + ")");
        }
    }
    else if (k == "verb_report")
        appendActivity ("[" + ev.text ("verb", "?") + "] " + ev.text ("text"));
    else if (k == "activity_stream")
    {
        chat.streamText (ev.text ("text"), ev.text ("tag") == "thinking");
    }
    else if (k == "proposal")
    {
        const auto stem = veskdaw::proposalStemFor (ev.text ("proposal"), store.songName);
        if (stem.isEmpty())
            appendActivity ("[ui] a take landed for '" + veskdaw::songOfTakeName (ev.text ("proposal"))
                            + "' - open that song to review it");
        else
            review->onProposal (stem, ev.value.getProperty ("surgical", {}));
    }
    else if (k == "proposal_progress")
    {
        const auto name = ev.text ("ghost").isNotEmpty() ? ev.text ("ghost") : ev.text ("proposal");
        veskdaw::Song ghost;
        if (veskdaw::takeNameBelongsTo (name, store.songName)
            && veskdaw::parseSong (veskdaw::songsDir().getChildFile (name + ".json"), ghost))
        {
            review->onGhost (ghost);
            deck.staleEars();
        }
    }
    else if (k == "variants")
        showVariants (ev.value.getProperty ("takes", {}));
    else if (k == "accepted")
    {
        review->onAccepted();
        if (historyOpen)
            loadHistory();
        freezeChatFlow (veskdaw::ActionCard::kKept);
    }
    else if (k == "rejected")
    {
        freezeChatFlow (veskdaw::ActionCard::kPassed);
        appendActivity ("[ui] take passed - tell the producer what was wrong in your next ask");
    }
    else if (k == "done")
    {
        setAgentBusy (false);
        if (review->take().ghostShown && ! review->take().takePending)
            review->endStreaming();
        // A run that ended without a take to decide settles its cards.
        if (! review->take().takePending)
            freezeChatFlow (veskdaw::ActionCard::kSettled);
        const auto receipt = veskdaw::runReceiptText (ev.value.getProperty ("stats", {}));
        if (receipt.isNotEmpty())
            chat.add (veskdaw::ChatPanel::Info, receipt);
    }
}

void MainComponent::wireTakeReview()
{
    veskdaw::TakeHost h;
    h.currentSong = [this]() -> const veskdaw::Song& { return store.song; };
    h.songName = [this] { return store.songName; };
    h.writeRequest = [this] (const juce::String& type, const juce::String& extra) { return requestWriter->writeRequest (type, extra); };
    h.applyEngineDelta = [this] (const veskdaw::Song& s, bool structural) { return applyEngineDelta (s, structural); };
    h.rebuildEngine = [this] (const veskdaw::Song& s) { rebuildEngine (s); };
    h.stopPlayback = [this] { stopPlayback(); };
    h.startPlayback = [this] {
        if (! isPlaying())
            togglePlay();
    };
    h.snapshot = [this] { snapshot(); };
    h.reloadAcceptedSong = [this] {
        store.reloadAcceptedSong();
        rebuildLanes();
        return true;
    };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.rejectArmed = [this] { return deck.isRejectArmed(); };
    h.rejectNote = [this] { return deck.noteText(); };
    h.armReject = [this] { deck.armReject(); };
    h.sendPrompt = [this] (const juce::String& text) {
        setPromptText (text);
        sendPrompt();
    };
    h.deckTake = [this] (const veskdaw::DeckTake& d) { deck.setTake (d); };
    h.controlsChanged = [this] { applyReviewControls(); };
    h.flashGlass = [this] (bool kept) { ghostGlass.flash (kept); };
    h.freezeCards = [this] (int verdict) { takeFlow.freeze (verdict); };
    h.viewsChanged = [this] {
        rebuildLanes();
        updateGhostBanner();
        refoldGate();
        refreshChatFlow();
        rollFollowTake();
        const int mode = review->ghostMode();
        deck.setMode (mode);
        if (mode == 0)
            deck.clearTake();
        badge.setVerdict (review->take().surgicalVerdict);
        badge.setSize (badge.preferredWidth(), 24);
        deck.setBadgeWidth (badge.preferredWidth());
        // The deck comes and goes with the take; the window makes room for it.
        const bool deckShown = deck.getMode() != 0 || deck.isExiting();
        if (deckShown != deck.isVisible() || mode == 0)
            resized();
        retargetRails();
    };
    h.exitHistoryPreview = [this] { exitHistoryPreview(); };
    h.historyPreviewDropped = [this] { historyPanel.setSelectedSha ({}); };
    review = std::make_unique<veskdaw::TakeReview> (veskdaw::songsDir(), h);

    // The deck holds the badge, the buttons and the items bar as its children.
    addChildComponent (deck);
    deck.onKeep = [this] { decideProposal (true); };
    deck.onPass = [this] { review->requestReject(); };
    deck.onAudition = [this] { review->toggleAudition(); };
    deck.onExplain = [this] { review->explain (isAgentBusy()); };
    deck.onReason = [this] (const juce::String& text) {
        passBtn.setButtonText ("PASS");
        review->decideProposal (false, text);
    };
    deck.onExited = [this] { resized(); };
    deck.onItemToggle = [this] (int i) { review->toggleItem (i); };
}

void MainComponent::applyReviewControls()
{
    deck.applyControls (review->controls(), review->take().takeItems, review->take().droppedItems);
}

void MainComponent::decideProposal (bool keep)
{
    if (keep && restoreHistoryVersion())
        return;
    review->decideProposal (keep, {});
}

void MainComponent::refreshPalette()
{
    const auto text = promptBox.getText();
    if (text.startsWith ("/"))
    {
        paletteHits = paletteMatchList (keymap, text, 6);
        paletteDrop.setRows (paletteHits);
        if (paletteHits.empty())
        {
            paletteDrop.setVisible (false);
            return;
        }
        paletteDrop.setBounds (PaletteDrop::boundsAbove (promptBox.getBounds(), (int) paletteHits.size()));
        paletteDrop.toFront (false);
        paletteDrop.setVisible (true);
        paletteDrop.repaint();
    }
    else if (paletteDrop.isVisible())
    {
        paletteDrop.setVisible (false);
        repaint();
    }
}

void MainComponent::runPalette (int index)
{
    if (index < 0 || index >= (int) paletteHits.size())
        return;
    const auto* action = paletteHits[(size_t) index];
    appendActivity ("[palette] " + action->label);
    promptBox.setText ({});
    paletteDrop.setVisible (false);
    setStatus (action->label);
    if (action->run)
        action->run();
}
