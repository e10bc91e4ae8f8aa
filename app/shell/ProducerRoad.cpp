#include "ProducerRoad.h"
#include <song/RunSettings.h>
#include "UiPrefs.h"

#include <arrange/LaneGeometry.h>
#include <commands/look/Theme.h>
#include <conversation/Narration.h>
#include <song/PayloadRoot.h>

#include <cstdio>
#include <cstdlib>

namespace veskdaw
{

ProducerRoad::ProducerRoad (SongSession& s, ProducerSession& p, Parts ps, Window& w)
    : window (w), song (s), producer (p), parts (ps)
{
}

//==============================================================================
// The conversation column's stores and trays, and the take's note cards.

void ProducerRoad::openConversation (juce::Component& p)
{
    parent = &p;
    parts.conversation.open (p);
    parts.chat.onLiveDropped = [this] (juce::Component* card) { parts.cards.dropped (card); };
}

void ProducerRoad::refreshChatFlow()
{
    if (song.review != nullptr)
        parts.cards.refresh (parts.chat.getWidth(), &song.store.song);
}

//==============================================================================
// The producer road. The prompt goes out as a request, the producer's events
// come back into the chat and the status line, a finished take waits for
// KEEP or PASS, and an accepted take becomes the song.

void ProducerRoad::open (juce::Component& p, const juce::File& exchange, juce::KeyListener& keys)
{
    parent = &p;
    exchangeDir = exchange;
    wireProducer (exchange, keys);
    wireDock();
    wireVoice (exchange);
}

void ProducerRoad::wireProducer (const juce::File& exchange, juce::KeyListener& keys)
{
    producer.open (exchange, songsDir(), requestWindow, sessionWindow,
                   ! veskdaw::runSettings().snapshot() && ! veskdaw::runSettings().noSidecar());
    wireEvents();

    promptBox.setTitle ("The talkback");
    promptBox.setHint ("ask the producer: add a bass line, make it busier, a new house track...");
    promptBox.onSend = [this] (const juce::String&) { sendPrompt(); };
    promptBox.onCommand = [this] (const juce::String& text) { parts.palette.submit (text); };
    promptBox.onTextChanged = [this] { parts.palette.refresh(); };
    promptBox.onRowHeightChanged = [this] (int) { window.relayout(); };
    promptBox.getEditor().addKeyListener (&keys);
    parts.palette.addTo (*parent, paletteWindow);
    auto& chat = parts.chat;
    chat.onKeep = [this] { decide (true); };
    chat.onPass = [this] { song.review->requestReject(); };
    chat.onAudition = [this] { song.review->toggleAudition(); };
    chat.onStarter = [this] (const juce::String& text) { ask (text); };
    // (the empty chat's doors are the dock's, in wireDock)
    chat.onRetry = [this] {
        if (producer.lastPrompt.isNotEmpty())
            ask (producer.lastPrompt);
    };
    sendBtn.setComponentID ("primary");
    sendBtn.setTooltip ("send the ask to the producer (Enter); while it works: stop");
    sendBtn.onClick = [this] {
        if (producer.runState.busy())
            sendPrompt();
        else
            promptBox.submit();
    };
    parent->addAndMakeVisible (promptBox);
    parent->addAndMakeVisible (sendBtn);
    wireTakeReview();
    wireRails();
    wirePickers();
}

void ProducerRoad::setPromptText (const juce::String& t)
{
    promptBox.setText (t);
    parts.palette.refresh();
}

void ProducerRoad::ask (const juce::String& text)
{
    setPromptText (text);
    sendPrompt();
}

void ProducerRoad::sendPrompt (bool loopsAllowed)
{
    if (producer.runState.busy())
    {
        producer.ask ({});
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
    if (text.isEmpty() || song.store.songName.isEmpty())
        return;

    PromptAsk a;
    a.text = text;
    a.modelId = pickers.modelChoice->currentId();
    a.genre = pickers.genrePick->currentGenre();
    a.genreSource = pickers.genrePick->source();
    a.seedSkeleton = askDock.seedBtn.getToggleState();
    a.context = producer.askContext();
    if (loopsAllowed && window.loopLabOn() && ! song.review->take().takePending)
        return window.loopAsk (a);
    producer.ask (a, pickers.modelChoice->modelChoiceLabel());
}

void ProducerRoad::wireEvents()
{
    // The session handles the song's side of each event; these are the window's.
    const FollowEvents on = [this] (const juce::String& kind, EventHandler h) { producer.on (kind, std::move (h)); };
    parts.conversation.follow (on);
    rails.follow (on);
    pickers.follow (on);
    producer.on ("analysis", [this] (const ProducerEvent& ev) {
        const auto& t = song.review->take();
        if ((t.ghostShown || t.takePending) && ev.text ("which").containsIgnoreCase ("prop"))
            deck.setEars (ev.number ("peak"), (int) ev.number ("clipped"), ev.number ("lufs"));
    });
    producer.on ("proposal_progress", [this] (const ProducerEvent&) { deck.staleEars(); });
    producer.on ("accepted", [this] (const ProducerEvent&) {
        parts.timeMachine.reloadIfOpen();
    });
    producer.on ("rejected", [this] (const ProducerEvent&) {
        activity ("[ui] take passed - tell the producer what was wrong in your next ask");
    });
}

void ProducerRoad::wireTakeReview()
{
    // The song session answers for the song, the producer session writes
    // the verdicts; the road shows the rest.
    song.makeReview (songsDir(), producer, reviewWindow);

    // The deck holds the badge, the buttons and the items bar as its children.
    parent->addChildComponent (deck);
    deck.onKeep = [this] { decide (true); };
    deck.onPass = [this] { song.review->requestReject(); };
    deck.onAudition = [this] { song.review->toggleAudition(); };
    deck.onExplain = [this] { song.review->explain (producer.runState.busy()); };
    deck.onReason = [this] (const juce::String& text) { producer.decide (false, text); };
    deck.onExited = [this] { window.relayout(); };
    deck.onItemToggle = [this] (int i) { song.review->toggleItem (i); };
}

// What the request writer asks of the window and the song.
void ProducerRoad::RequestWindow::launchSidecar() { road.window.launchSidecar(); }
void ProducerRoad::RequestWindow::status (const juce::String& t) { road.window.status (t); }
void ProducerRoad::RequestWindow::later (std::function<void()> fn, int ms) { road.window.later (ms, std::move (fn)); }
juce::String ProducerRoad::RequestWindow::conversation()
{
    const auto& conv = road.parts.conversation.currentConv();
    return conv.isNotEmpty() ? conv : juce::String ("main");
}
juce::String ProducerRoad::RequestWindow::songName() { return road.song.store.songName; }

// The prompt box and the status line the palette works on.
juce::String ProducerRoad::PaletteWindow::promptText() { return road.promptBox.getText(); }
juce::Rectangle<int> ProducerRoad::PaletteWindow::promptArea() { return road.promptBox.getBounds(); }
void ProducerRoad::PaletteWindow::clearPrompt() { road.promptBox.setText ({}); }
void ProducerRoad::PaletteWindow::activity (const juce::String& line) { road.activity (line); }
void ProducerRoad::PaletteWindow::status (const juce::String& t) { road.window.status (t); }
juce::String ProducerRoad::PaletteWindow::statusText() { return road.window.statusText(); }

// What the take review shows: the transport, the deck, the time machine,
// the note cards and the glass.
void ProducerRoad::ReviewWindow::stopPlayback() { road.window.stopPlayback(); }
void ProducerRoad::ReviewWindow::startPlayback() { road.window.play(); }
bool ProducerRoad::ReviewWindow::rejectArmed() { return road.deck.isRejectArmed(); }
juce::String ProducerRoad::ReviewWindow::rejectNote() { return road.deck.noteText(); }
void ProducerRoad::ReviewWindow::armReject() { road.deck.armReject(); }
void ProducerRoad::ReviewWindow::deckTake (const DeckTake& d) { road.deck.setTake (d); }
void ProducerRoad::ReviewWindow::exitHistoryPreview() { road.parts.timeMachine.exitPreview(); }
void ProducerRoad::ReviewWindow::historyPreviewDropped() { road.parts.timeMachine.panel.setSelectedSha ({}); }

void ProducerRoad::ReviewWindow::viewsChanged()
{
    road.window.takeShown();
    road.refreshChatFlow();
    // The deck comes and goes with the take; the window makes room for it.
    if (road.deck.followReview (road.song.review->ghostMode(), road.song.review->take().surgicalVerdict))
        road.window.relayout();
    road.rails.retarget();
}

void ProducerRoad::ReviewWindow::controlsChanged() { road.applyReviewControls(); }
void ProducerRoad::ReviewWindow::freezeCards (int verdict) { road.parts.cards.flow.freeze (verdict, &road.song.review->take()); }
void ProducerRoad::ReviewWindow::flashGlass (bool kept) { road.window.flashGlass (kept); }
void ProducerRoad::ReviewWindow::sendPrompt (const juce::String& text) { road.ask (text); }

void ProducerRoad::applyReviewControls()
{
    // The deck grows for the items bar: when the bar comes or goes the window
    // lays out again (the layout that followed the take ran before the bar
    // knew its items).
    auto& items = deck.getItemsBar();
    const bool itemsShown = items.isVisible();
    deck.applyControls (song.review->controls(), song.review->take().takeItems, song.review->take().droppedItems);
    if (items.isVisible() != itemsShown)
        window.relayout();
}

void ProducerRoad::decide (bool keep)
{
    // A staged old version is kept like any take: the producer writes it as
    // the song and commits it as a new version.
    producer.decide (keep);
}

//==============================================================================
// The producer's rails with their cords and the model, genre, key and
// account pickers.

void ProducerRoad::wireRails()
{
    rails.open (*parent, exchangeDir.getChildFile ("receipts.jsonl"), rootExchangeDir().getChildFile ("candidates.json"));
}

// What the rails read: the song, or the take while one shows; the chat takes
// their chip rows and a picked answer is an ask.
const Song& ProducerRoad::RailsWindow::song() { return road.song.store.song; }

const Song& ProducerRoad::RailsWindow::railSong()
{
    const auto& t = road.song.review->take();
    return t.ghostShown || t.takePending ? t.takeSong : road.song.store.song;
}

juce::String ProducerRoad::RailsWindow::songName() { return road.song.store.songName; }
bool ProducerRoad::RailsWindow::streaming() { return road.song.review->take().ghostShown && ! road.song.review->take().takePending; }
bool ProducerRoad::RailsWindow::takePending() { return road.song.review->take().takePending; }

void ProducerRoad::RailsWindow::addChip (std::unique_ptr<juce::Component> c, int height)
{
    road.parts.chat.addLive (std::move (c), height);
}

void ProducerRoad::RailsWindow::answer (const juce::String& text) { road.ask (text); }
juce::Rectangle<int> ProducerRoad::RailsWindow::portArea() { return road.window.portArea(); }
void ProducerRoad::RailsWindow::cordEnds (CordEnds& ends) { road.window.cordEnds (ends); }

std::optional<juce::Colour> ProducerRoad::RailsWindow::trackColour (const juce::String& name)
{
    const auto& tracks = road.song.store.song.tracks;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].name == name)
            return channelColour (tracks[i], (int) i);
    return std::nullopt;
}

std::optional<juce::Rectangle<int>> ProducerRoad::RailsWindow::promptArea()
{
    if (! road.promptBox.isVisible())
        return std::nullopt;
    return road.promptBox.getBounds();
}

// What the producer session's work shows: Send turned Stop, the ask taken
// from the prompt box (the voice ledger starts again), the dock's lines in
// the chat and its working indicator.
void ProducerRoad::SessionWindow::busyChanged (bool busy) { road.sendBtn.setButtonText (busy ? "Stop" : "Send"); }

void ProducerRoad::SessionWindow::askTaken (const juce::String& text)
{
    road.promptBox.pushHistory (text);
    road.promptBox.setText ({});
    road.parts.voice.resetLedger();
}

void ProducerRoad::SessionWindow::userLine (const juce::String& text) { road.parts.chat.add (ChatPanel::User, text); }
void ProducerRoad::SessionWindow::errorCard (const juce::String& text) { road.parts.chat.add (ChatPanel::Error, text); }

// The window's panels, then the context tray's pins.
void ProducerRoad::SessionWindow::addContext (AskContext& ctx)
{
    road.window.addContext (ctx);
    ctx.pins = road.parts.conversation.pins();
}

void ProducerRoad::SessionWindow::working()
{
    road.parts.chat.setEngaged (true);
    road.parts.chat.repaint();
}

// What the pickers tell the window, and the genre each song remembers (not
// written in a sandbox or the snapshot mode).
void ProducerRoad::PickersWindow::status (const juce::String& t) { road.window.status (t); }
void ProducerRoad::PickersWindow::activity (const juce::String& line) { road.activity (line); }
void ProducerRoad::PickersWindow::error (const juce::String& text) { road.narrate (2, text); }
void ProducerRoad::PickersWindow::relaunchProducer() { road.window.relaunchProducer(); }

void ProducerRoad::PickersWindow::saveGenre (const juce::String& genre, const juce::String& source)
{
    const auto& name = road.song.store.songName;
    if (name.isEmpty() || veskdaw::runSettings().sandbox() || veskdaw::runSettings().snapshot())
        return;
    UiPrefs::forUser().saveGenreFor (name, { genre, source });
}

std::pair<juce::String, juce::String> ProducerRoad::PickersWindow::loadGenre()
{
    const auto choice = UiPrefs::forUser().genreFor (road.song.store.songName);
    return { choice.genre, choice.source };
}

void ProducerRoad::wirePickers()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    pickers.open (*parent, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                  home.getChildFile (".codex/models_cache.json"), veskdawRoot(),
                  home.getChildFile (".config/veskdaw/claude_home"));
}

//==============================================================================
// The producer dock under the chat: what each button sends and when it is
// refused is the producer session's.

void ProducerRoad::wireDock()
{
    std::vector<AskDock::Chip> verbs, colours;
    for (const auto& c : ProducerSession::kVerbChips)
        verbs.push_back ({ c.label, c.tooltip });
    for (const auto& c : ProducerSession::kColorChips)
        colours.push_back ({ c.label, c.tooltip });
    const auto prefs = UiPrefs::forUser();
    askDock.open (*parent, verbs, colours, prefs.seedSkeleton(), ! veskdaw::runSettings().snapshot() && prefs.dockMore());

    // The empty chat's three doors: bring a song in, make a track, finish this one.
    parts.chat.onDoor = [this] (int door) {
        if (door == 0)
            askDock.bringSongBtn.onClick();
        else if (door == 1)
            producer.makeTrack (pickers.genreBox.getSelectedId() > 1 ? pickers.genreBox.getText() : juce::String());
        else
            askDock.finishBtn.onClick();
    };
}

// What the dock's buttons send: the producer session's asks, the connector's
// import, and the remembered toggles.
void ProducerRoad::DockWindow::verbChip (int i) { road.producer.verbChip (i); }
void ProducerRoad::DockWindow::colourChip (int i) { road.producer.colourChip (i); }
void ProducerRoad::DockWindow::restyle() { road.producer.restyle (road.pickers.genrePick->currentGenre()); }

void ProducerRoad::DockWindow::make (bool lossless)
{
    const auto& tracks = road.song.store.song.tracks;
    const int s = road.window.primaryTrack();
    const bool valid = s >= 0 && s < (int) tracks.size();
    const auto name = valid ? tracks[(size_t) s].name : juce::String();
    road.producer.make (name, valid && ! tracks[(size_t) s].audioClips.empty(), lossless);
}

void ProducerRoad::DockWindow::hum() { road.producer.hum(); }
void ProducerRoad::DockWindow::bringSong() { road.window.connectorPick ("in_audio"); }
void ProducerRoad::DockWindow::seedChanged (bool on) { UiPrefs::forUser().saveBool ("seedSkeleton", on); }

void ProducerRoad::DockWindow::moreChanged (bool open)
{
    UiPrefs::forUser().saveBool ("dockMore", open);
    road.window.relayout();
    road.window.repaint();
}

void ProducerRoad::layoutRails (const ShellLayout::Result& r, juce::Rectangle<int> keyBtn, juce::Rectangle<int> acctBtn)
{
    rails.layout ({ r.railLeft, r.railRight, r.patchField, r.railsVisible, r.patchFieldVisible, r.railAlpha });
    // The pickers in the slots of the producer's rows (placed first).
    const auto ask = askDock.rows.placed();
    pickers.layout ({ ask.model, ask.genre, keyBtn, acctBtn, r.moreControlsVisible, r.chatControlsVisible });
}

void ProducerRoad::layoutDock (const ShellLayout::Result& r)
{
    const bool shown = r.chatControlsVisible;
    // The chat column comes and goes with the Agent toggle.
    for (auto* c : std::initializer_list<juce::Component*> { &parts.chat, &promptBox, &sendBtn, &parts.voice.micBtn })
        c->setVisible (shown);
    parts.conversation.contextTray.setVisible (shown);
    if (! shown)
    {
        parts.conversation.hide();
        pickers.genreBox.setVisible (false);
        pickers.modelBox.setVisible (false);
    }
}

//==============================================================================
// Voice mode and the time machine (both in app/conversation): the voice dock
// folds the microphone's answers into the prompt box; the time machine dock
// lists the song's versions, stages one as the pending take and restores it
// on KEEP.

void ProducerRoad::wireVoice (const juce::File& exchange)
{
    parts.voice.start (*parent, veskdawRoot(), exchange, UiPrefs::forUser().voiceFreeDictation());
    parts.timeMachine.addTo (*parent);
}

//==============================================================================
// Narration into the chat, the status line and the error cards.

void ProducerRoad::activity (const juce::String& line)
{
    window.stirred();
    const auto routed = routeActivity (line);
    if (routed.final)
        parts.chat.addFinal (routed.text);
    else
        parts.chat.add (routed.kind, routed.text);
}

void ProducerRoad::narrate (int level, const juce::String& message, const juce::String& actionLabel,
                            std::function<void()> action)
{
    if (level <= 0)
        window.status (message);
    else if (level == 1)
        window.status ("! " + message);
    else
    {
        parts.errors.push (message, actionLabel, std::move (action));
        activity ("[error] " + message);
    }
}

//==============================================================================
// The snapshot mode.

ProducerRunState ProducerRoad::runState() const
{
    ProducerRunState s;
    const auto& t = song.review->take();
    s.busy = producer.runState.busy();
    s.ghostShown = t.ghostShown;
    s.takePending = t.takePending;
    s.decisionInFlight = t.decisionInFlight;
    s.songTracks = (int) song.store.song.tracks.size();
    s.takeTracks = (int) t.takeSong.tracks.size();
    const auto cards = rails.cardCounts();
    s.liveCards = cards.live;
    s.keptCards = cards.kept;
    s.songFileText = song.store.songFile.loadFileAsString();
    return s;
}

} // namespace veskdaw
