// MainComponent: the producer's rails with their cords (veskdaw::ProducerRails)
// and the model, genre, key and account pickers (veskdaw::PickerDock) wired
// into the window, the agent stage, and the producer run of the snapshot mode.

#include "MainComponent.h"
#include "UiPrefs.h"

#include <commands/Theme.h>
#include <song/PayloadRoot.h>

// Connects the producer's rails and the pickers to the window through host callbacks, which read
// the song, the take under review and the layout when called, so nothing is copied at wiring time.
// Each wiring method fills its host first and then opens the dock. The layout step hands both
// docks the rectangles already held in the window's layout, so it has to follow any change to
// them. The snapshot calls drive the same prompt and decision methods as the window and report the
// outcome as one state record.
void MainComponent::wireRails()
{
    auto& h = rails.host;
    // The written return type keeps this a reference to the store's song; a deduced one would
    // return a copy.
    h.song = [this]() -> const veskdaw::Song& { return store.song; };
    // The rails read the take's song while a ghost is shown or a take is pending, and the store's
    // song otherwise, so track counts and indices can differ between this and the callback above.
    h.railSong = [this]() -> const veskdaw::Song& {
        const auto& t = review->take();
        return t.ghostShown || t.takePending ? t.takeSong : store.song;
    };
    h.songName = [this] { return store.songName; };
    // A ghost counts as streaming only until its take is pending: shown and not pending gives
    // true, shown and pending gives false.
    h.streaming = [this] { return review->take().ghostShown && ! review->take().takePending; };
    h.takePending = [this] { return review->take().takePending; };
    h.addChip = [this] (std::unique_ptr<juce::Component> c, int height) { chat.addLive (std::move (c), height); };
    h.answer = [this] (const juce::String& text) {
        setPromptText (text);
        sendPrompt();
    };
    h.portArea = [this] { return layout.factoryPort; };
    h.cordEnds = [this] (veskdaw::CordEnds& ends) {
        engineRoomCordEnds (ends);
        mixerCordEnds (ends);
    };
    // Tracks are matched by exact name and the first match wins, so two tracks with the same name
    // both get the first one's colour. An unknown name gives no colour.
    h.trackColour = [this] (const juce::String& name) -> std::optional<juce::Colour> {
        for (size_t i = 0; i < store.song.tracks.size(); ++i)
            if (store.song.tracks[i].name == name)
                return channelColour (store.song.tracks[i], (int) i);
        return std::nullopt;
    };
    h.promptArea = [this]() -> std::optional<juce::Rectangle<int>> {
        if (! promptBox.isVisible())
            return std::nullopt;
        return promptBox.getBounds();
    };
    rails.open (*this, receiptsFile, veskdaw::rootExchangeDir().getChildFile ("candidates.json"));
}

void MainComponent::setAgentMode (bool on)
{
    if (agentMode == on)
        return;
    agentMode = on;
    // The stage veil fades in the tick; the snapshot mode's pictures take the end state.
    if (instantVeil)
        veilLevel = on ? 1.0f : 0.0f;
    if (on)
    {
        // Set without a notification, so the button's own click handling does not run in the
        // middle of this switch.
        agentBtn.setToggleState (true, juce::dontSendNotification);
        setView (0);
        railSelectionChanged ({}, false);
    }
    resized();
    viewSwitch.repaint();
    repaint();
}

void MainComponent::layoutRails()
{
    const auto& r = layout;
    // These values are matched by position, so their order must follow the fields of the struct
    // that the dock's layout takes.
    rails.layout ({ r.railLeft, r.railRight, r.patchField, r.railsVisible, r.patchFieldVisible, r.railAlpha });
    pickers.layout ({ r.modelBox, r.genreBox, r.keyBtn, r.acctBtn, r.moreControlsVisible, r.chatControlsVisible });
}

void MainComponent::wirePickers()
{
    auto& h = pickers.host;
    h.status = [this] (const juce::String& t) { setStatus (t); };
    h.activity = [this] (const juce::String& line) { appendActivity (line); };
    h.error = [this] (const juce::String& text) { narrate (2, text); };
    h.relaunchProducer = [this] { sidecar->relaunch(); };
    // Nothing is stored for an unnamed song, nor when either environment variable exists, even
    // with an empty value. Loading has no such guard, so those runs still read the saved choice.
    h.saveGenre = [this] (const juce::String& genre, const juce::String& source) {
        if (store.songName.isEmpty() || std::getenv ("VESKDAW_SANDBOX") != nullptr || std::getenv ("VESKDAW_SNAPSHOT") != nullptr)
            return;
        veskdaw::UiPrefs::forUser().saveGenreFor (store.songName, { genre, source });
    };
    h.loadGenre = [this] {
        const auto choice = veskdaw::UiPrefs::forUser().genreFor (store.songName);
        return std::make_pair (choice.genre, choice.source);
    };
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    pickers.open (*this, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                  home.getChildFile (".codex/models_cache.json"), veskdaw::veskdawRoot(),
                  home.getChildFile (".config/veskdaw/claude_home"));
}

//==============================================================================
// The producer run of the snapshot mode.

void MainComponent::snapAsk (const juce::String& text)
{
    setPromptText (text);
    sendPrompt();
}

void MainComponent::snapStop()
{
    // This is the call that snapAsk sends with, so the check keeps an idle window from sending the
    // prompt's text.
    if (runState.busy())
        sendPrompt();
}

void MainComponent::snapKeep()
{
    decideProposal (true);
}

veskdaw::ProducerRunState MainComponent::snapProducerState()
{
    veskdaw::ProducerRunState s;
    const auto& t = review->take();
    s.busy = runState.busy();
    s.ghostShown = t.ghostShown;
    s.takePending = t.takePending;
    s.decisionInFlight = t.decisionInFlight;
    s.songTracks = (int) store.song.tracks.size();
    s.takeTracks = (int) t.takeSong.tracks.size();
    const auto cards = rails.cardCounts();
    s.liveCards = cards.live;
    s.keptCards = cards.kept;
    // Read from disk, unlike the counts above, so it shows what was last saved; a file that can't
    // be read gives an empty string.
    s.songFileText = store.songFile.loadFileAsString();
    return s;
}
