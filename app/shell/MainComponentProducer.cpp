// MainComponent: the producer road. The prompt goes out as a request, the
// producer's events come back into the chat and the status line, a finished
// take waits for KEEP or PASS, and an accepted take becomes the song.

#include "MainComponent.h"

#include <producer/AskContext.h>
#include <arrange/TimelineMap.h>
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
    host.conversation = [this] {
        const auto& conv = conversationDock.currentConv();
        return conv.isNotEmpty() ? conv : juce::String ("main");
    };
    host.songName = [this] { return store.songName; };
    auto& p = producerSession.host;
    p.activity = [this] (const juce::String& line) { appendActivity (line); };
    p.status = [this] (const juce::String& t) { setStatus (t); };
    p.busyChanged = [this] (bool busy) { sendBtn.setButtonText (busy ? "Stop" : "Send"); };
    p.askTaken = [this] (const juce::String& text) {
        promptBox.pushHistory (text);
        promptBox.setText ({});
        voice.resetLedger();
    };
    producerSession.open (veskdaw::exchangeDir(), veskdaw::songsDir(), host,
                          std::getenv ("VESKDAW_SNAPSHOT") == nullptr && std::getenv ("VESKDAW_NO_SIDECAR") == nullptr);
    wireProducerEvents();

    promptBox.setTitle ("The talkback");
    promptBox.setHint ("ask the producer: add a bass line, make it busier, a new house track...");
    promptBox.onSend = [this] (const juce::String&) { sendPrompt(); };
    promptBox.onCommand = [this] (const juce::String& text) { palette.submit (text); };
    promptBox.onTextChanged = [this] { refreshPalette(); };
    promptBox.onRowHeightChanged = [this] (int) { resized(); };
    promptBox.getEditor().addKeyListener (&globalKeys);
    auto& pal = palette.host;
    pal.promptText = [this] { return promptBox.getText(); };
    pal.promptArea = [this] { return promptBox.getBounds(); };
    pal.clearPrompt = [this] { promptBox.setText ({}); };
    pal.activity = [this] (const juce::String& line) { appendActivity (line); };
    pal.status = [this] (const juce::String& t) { setStatus (t); };
    pal.statusText = [this] { return statusText; };
    palette.addTo (*this);
    chat.onKeep = [this] { decideProposal (true); };
    chat.onPass = [this] { review->requestReject(); };
    chat.onAudition = [this] { review->toggleAudition(); };
    chat.onStarter = [this] (const juce::String& text) {
        setPromptText (text);
        sendPrompt();
    };
    // (the empty chat's doors are the dock's, MainComponentDock.cpp)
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
    producerSession.setBusy (busy);
}

void MainComponent::sendPrompt()
{
    if (runState.busy())
    {
        producerSession.ask ({});
        return;
    }
    // The fable command flips the model; the rest of the ask goes out as typed.
    const auto asked = pickers.takeFable (promptBox.getText().trim());
    if (! asked)
    {
        promptBox.setText ({});
        return;
    }
    const auto text = *asked;
    if (text.isEmpty() || store.songName.isEmpty())
        return;

    veskdaw::PromptAsk ask;
    ask.text = text;
    ask.modelId = pickers.modelChoice->currentId();
    ask.genre = pickers.genrePick->currentGenre();
    ask.genreSource = pickers.genrePick->source();
    ask.seedSkeleton = askDock.seedBtn.getToggleState();
    auto& ctx = ask.context;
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
    // The view span the lanes show, as applyViewport clamps it.
    ctx.totalBeats = viewTotalBeats (store.song, takeView());
    ctx.canvasWidth = laneCanvasWidth();
    const auto shown = clampView (viewStart, pxPerBeat, ctx.canvasWidth, ctx.totalBeats);
    ctx.viewStartBeat = shown.start;
    ctx.zoom = shown.zoom;
    for (const auto& t : store.song.tracks)
        ctx.trackNames.add (t.name);
    ctx.pins = conversationDock.pins();
    addSelectionContext (ctx);
    addLiveContext (ctx);
    if (loopLabOn() && ! review->take().takePending)
        return sendLoopAsk (ask);
    producerSession.ask (ask, pickers.modelChoice->modelChoiceLabel());
}

void MainComponent::pollEvents()
{
    producerSession.poll();
}

void MainComponent::wireProducerEvents()
{
    // The session handles the song's side of each event; these are the window's.
    auto& ps = producerSession;
    const veskdaw::FollowEvents on = [&ps] (const juce::String& kind, veskdaw::EventHandler h) { ps.on (kind, std::move (h)); };
    conversationDock.follow (on);
    rails.follow (on);
    pickers.follow (on);
    ps.on ("analysis", [this] (const veskdaw::ProducerEvent& ev) {
        const auto& t = review->take();
        if ((t.ghostShown || t.takePending) && ev.text ("which").containsIgnoreCase ("prop"))
            deck.setEars (ev.number ("peak"), (int) ev.number ("clipped"), ev.number ("lufs"));
    });
    ps.on ("proposal_progress", [this] (const veskdaw::ProducerEvent&) { deck.staleEars(); });
    ps.on ("accepted", [this] (const veskdaw::ProducerEvent&) {
        timeMachine.reloadIfOpen();
    });
    ps.on ("rejected", [this] (const veskdaw::ProducerEvent&) {
        appendActivity ("[ui] take passed - tell the producer what was wrong in your next ask");
    });
}

void MainComponent::wireTakeReview()
{
    // The song session fills the song, engine and undo hooks.
    veskdaw::TakeHost h;
    h.writeRequest = [this] (const juce::String& type, const juce::String& extra) { return requestWriter->writeRequest (type, extra); };
    h.stopPlayback = [this] { stopPlayback(); };
    h.startPlayback = [this] {
        if (! isPlaying())
            togglePlay();
    };
    h.reloadAcceptedSong = [this] {
        store.reloadAcceptedSong();
        rebuildLanes();
        return true;
    };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.status = [this] (const juce::String& t) { setStatus (t); };
    deck.serve (h);
    h.sendPrompt = [this] (const juce::String& text) {
        setPromptText (text);
        sendPrompt();
    };
    h.controlsChanged = [this] { applyReviewControls(); };
    h.flashGlass = [this] (bool kept) { ghostGlass.flash (kept); };
    h.freezeCards = [this] (int verdict) { takeCards.flow.freeze (verdict, &review->take()); };
    h.viewsChanged = [this] {
        rebuildLanes();
        refreshTransportLabels();
        updateGhostBanner();
        refoldGate();
        refreshChatFlow();
        rollDock.followTake();
        // The deck comes and goes with the take; the window makes room for it.
        if (deck.followReview (review->ghostMode(), review->take().surgicalVerdict))
            resized();
        rails.retarget();
    };
    h.exitHistoryPreview = [this] { timeMachine.exitPreview(); };
    h.historyPreviewDropped = [this] { historyPanel.setSelectedSha ({}); };
    songSession.makeReview (veskdaw::songsDir(), h);

    // The deck holds the badge, the buttons and the items bar as its children.
    addChildComponent (deck);
    deck.onKeep = [this] { decideProposal (true); };
    deck.onPass = [this] { review->requestReject(); };
    deck.onAudition = [this] { review->toggleAudition(); };
    deck.onExplain = [this] { review->explain (isAgentBusy()); };
    deck.onReason = [this] (const juce::String& text) { producerSession.decide (false, text); };
    deck.onExited = [this] { resized(); };
    deck.onItemToggle = [this] (int i) { review->toggleItem (i); };
}

void MainComponent::applyReviewControls()
{
    // The deck grows for the items bar: when the bar comes or goes the window
    // lays out again (the layout that followed the take ran before the bar
    // knew its items).
    const bool itemsShown = propItems.isVisible();
    deck.applyControls (review->controls(), review->take().takeItems, review->take().droppedItems);
    if (propItems.isVisible() != itemsShown)
        resized();
}

void MainComponent::decideProposal (bool keep)
{
    if (keep && timeMachine.restore())
        return;
    producerSession.decide (keep);
}
