#pragma once
// The producer road as one panel group: the prompt box and its Send button,
// the proposal deck, the producer's rails and pickers and its dock under the
// chat. It ties them to the song and producer sessions and to the
// conversation's groups the window gives it (the chat, the error stack, the
// stores and trays, voice mode, the time machine, the take's note cards and
// the prompt's palette): it sends the ask, follows the producer's events,
// puts a finished take up for review and ends it with KEEP or PASS, routes
// the narration into the chat, and answers the snapshot mode's producer run
// and voice rig. What only the window knows comes through Window.
//
// It holds components of the producer, conversation and piano-roll folders
// together, which no one of those folders may do, so it lives beside the
// window.

#include <conversation/ChatPanel.h>
#include <conversation/ConversationDock.h>
#include <conversation/ErrorStack.h>
#include <conversation/PromptBox.h>
#include <conversation/TimeMachineDock.h>
#include <conversation/VoiceDock.h>
#include <commands/PromptPalette.h>
#include <diagnostics/SnapshotHost.h>
#include <pianoroll/TakeCards.h>
#include <producer/AskDock.h>
#include <producer/PickerDock.h>
#include <producer/ProducerRails.h>
#include <producer/ProposalDeck.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>

#include "shell/ShellLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace veskdaw
{

class ProducerRoad
{
public:
    // What only the window has: its lines, frames and deferred calls, the
    // producer's process, the loop lab, the transport, the lanes, the engine
    // and the views' cords.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void status (const juce::String&) = 0;
        virtual juce::String statusText() = 0;
        // An input or a change: the window gives frames to what it starts
        // (before every narrated line).
        virtual void stirred() = 0;
        // Runs fn on the message thread after ms milliseconds while the window lives.
        virtual void later (int ms, std::function<void()> fn) = 0;
        virtual void relayout() = 0;
        virtual void repaint() = 0;
        // The producer's process: started for the first request, started again for a new key.
        virtual void launchSidecar() = 0;
        virtual void relaunchProducer() = 0;
        // The loop lab: while it is on, an ask (with no take pending) goes to it.
        virtual bool loopLabOn() = 0;
        virtual void loopAsk (const PromptAsk&) = 0;
        // The transport: plays when it is not playing, or stops.
        virtual void play() = 0;
        virtual void stopPlayback() = 0;
        // The song in the engine and the lanes was replaced.
        virtual void songReplaced() = 0;
        virtual void refreshTitle() = 0;
        // The take came, changed or went: the lanes, the transport labels,
        // the ghost banner, the fold gate and the roll follow it.
        virtual void takeShown() = 0;
        virtual void flashGlass (bool kept) = 0;
        // The rails' cords: the machine port's area and the views' machine ends.
        virtual juce::Rectangle<int> portArea() = 0;
        virtual void cordEnds (CordEnds&) = 0;
        // The lane selection's primary track (-1: none), for MAKE.
        virtual int primaryTrack() = 0;
        // An ask's context from the window's panels: the loop toggle and
        // region, the lanes' view span and the selections.
        virtual void addContext (AskContext&) = 0;
        // The empty chat's first door: a connector's import.
        virtual void connectorPick (const juce::String& id) = 0;
    };

    // The conversation's groups the road works with; the window owns them.
    struct Parts
    {
        ChatPanel& chat;
        ErrorStack& errors;
        ConversationDock& conversation;
        VoiceDock& voice;
        TimeMachineDock& timeMachine;
        TakeCards& cards;
        PromptPalette& palette;
    };

    ProducerRoad (SongSession&, ProducerSession&, Parts, Window&);

    PromptBox promptBox;
    juce::TextButton sendBtn { "Send" };
    // The deck owns its badge, buttons and items bar.
    ProposalDeck deck;
    ProducerRails rails { railsWindow };
    PickerDock pickers { pickersWindow };
    AskDock askDock { dockWindow };
    // The voice rig's pass over its feed.

    //==========================================================================
    // Construction, in the window's order: the stores and trays and the note
    // cards early; the producer road once the exchange folder is open (the
    // sessions, the prompt, the take review, the rails and pickers, the dock,
    // voice mode and the time machine). `keys` hears the prompt's keys first.
    void openConversation (juce::Component& parent);
    void open (juce::Component& parent, const juce::File& exchange, juce::KeyListener& keys);

    // The layout's rectangles for the rails; the pickers in the slots of
    // the producer's rows (placed by the window first), the key and account
    // buttons where the top bar leaves them room. layoutDock shows or hides
    // the chat column's widgets with the Agent toggle.
    void layoutRails (const ShellLayout::Result&, juce::Rectangle<int> keyBtn, juce::Rectangle<int> acctBtn);
    void layoutDock (const ShellLayout::Result&);

    //==========================================================================
    // The ask from the prompt box (Stop while a run works).
    // The prompt box's text as an ask; in loop-lab mode an ask for loop
    // variations unless `loopsAllowed` is false (a fix asked for from a panel
    // is a fix in every mode).
    void sendPrompt (bool loopsAllowed = true);
    // Text into the prompt box as typing would (the palette follows), then the ask.
    void setPromptText (const juce::String&);
    void ask (const juce::String& text);
    // KEEP (true; a staged version of the time machine is restored) or PASS.
    void decide (bool keep);
    // The deck's items bar and buttons from the review's controls.
    void applyReviewControls();
    // The take's note cards at the chat's width.
    void refreshChatFlow();

    // Narration: a line routed by its prefix into the chat; level 0 the
    // status line, 1 the status line with "! ", 2 and above an error card
    // plus an "[error] " line.
    void activity (const juce::String& line);
    void narrate (int level, const juce::String& message, const juce::String& actionLabel = {},
                  std::function<void()> action = {});

    //==========================================================================
    // The snapshot mode: what the producer run checks.
    ProducerRunState runState() const;

private:
    void wireProducer (const juce::File& exchange, juce::KeyListener& keys);
    void wireEvents();
    void wireTakeReview();
    void wireRails();
    void wirePickers();
    void wireDock();
    void wireVoice (const juce::File& exchange);

    // What the take review shows, on the road's widgets and the window's.
    struct ReviewWindow final : TakeReview::Window
    {
        explicit ReviewWindow (ProducerRoad& r) : road (r) {}
        void stopPlayback() override;
        void startPlayback() override;
        bool rejectArmed() override;
        juce::String rejectNote() override;
        void armReject() override;
        void deckTake (const DeckTake&) override;
        void exitHistoryPreview() override;
        void historyPreviewDropped() override;
        void viewsChanged() override;
        void controlsChanged() override;
        void freezeCards (int verdict) override;
        void flashGlass (bool kept) override;
        void sendPrompt (const juce::String&) override;
        ProducerRoad& road;
    } reviewWindow { *this };

    // What the request writer asks of the window and the song.
    struct RequestWindow final : RequestHost
    {
        explicit RequestWindow (ProducerRoad& r) : road (r) {}
        void launchSidecar() override;
        void status (const juce::String&) override;
        void later (std::function<void()>, int ms) override;
        juce::String conversation() override;
        juce::String songName() override;
        ProducerRoad& road;
    } requestWindow { *this };

    // The prompt box and the status line the palette works on.
    struct PaletteWindow final : PromptPalette::Window
    {
        explicit PaletteWindow (ProducerRoad& r) : road (r) {}
        juce::String promptText() override;
        juce::Rectangle<int> promptArea() override;
        void clearPrompt() override;
        void activity (const juce::String&) override;
        void status (const juce::String&) override;
        juce::String statusText() override;
        ProducerRoad& road;
    } paletteWindow { *this };

    // What the rails read of the song, the take, the chat and the window.
    struct RailsWindow final : ProducerRails::Window
    {
        explicit RailsWindow (ProducerRoad& r) : road (r) {}
        const Song& song() override;
        const Song& railSong() override;
        juce::String songName() override;
        bool streaming() override;
        bool takePending() override;
        void addChip (std::unique_ptr<juce::Component>, int height) override;
        void answer (const juce::String& text) override;
        juce::Rectangle<int> portArea() override;
        void cordEnds (CordEnds&) override;
        std::optional<juce::Colour> trackColour (const juce::String& track) override;
        std::optional<juce::Rectangle<int>> promptArea() override;
        ProducerRoad& road;
    } railsWindow { *this };

    // What the dock's buttons send.
    struct DockWindow final : AskDock::Window
    {
        explicit DockWindow (ProducerRoad& r) : road (r) {}
        void verbChip (int index) override;
        void colourChip (int index) override;
        void restyle() override;
        void make (bool lossless) override;
        void hum() override;
        void bringSong() override;
        void seedChanged (bool on) override;
        void moreChanged (bool open) override;
        ProducerRoad& road;
    } dockWindow { *this };

    // What the producer session's work shows in the road.
    struct SessionWindow final : ProducerSession::Window
    {
        explicit SessionWindow (ProducerRoad& r) : road (r) {}
        void busyChanged (bool busy) override;
        void askTaken (const juce::String& text) override;
        void userLine (const juce::String&) override;
        void errorCard (const juce::String&) override;
        void working() override;
        void addContext (AskContext&) override;
        ProducerRoad& road;
    } sessionWindow { *this };

    // What the pickers tell the window, and the song's remembered genre.
    struct PickersWindow final : PickerDock::Window
    {
        explicit PickersWindow (ProducerRoad& r) : road (r) {}
        void status (const juce::String&) override;
        void activity (const juce::String&) override;
        void error (const juce::String&) override;
        void relaunchProducer() override;
        void saveGenre (const juce::String& genre, const juce::String& source) override;
        std::pair<juce::String, juce::String> loadGenre() override;
        ProducerRoad& road;
    } pickersWindow { *this };

    Window& window;
    SongSession& song;
    ProducerSession& producer;
    Parts parts;
    juce::Component* parent = nullptr;
    juce::File exchangeDir;

    JUCE_DECLARE_NON_COPYABLE (ProducerRoad)
};

} // namespace veskdaw
