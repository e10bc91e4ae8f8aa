#pragma once
// The main window's component and the program's hub. It owns the engine, the
// live Edit (through the engine updater), the current song (through the song
// store), every panel and every child process, installs the panels'
// callbacks and forwards its named operations to the window-free logic
// classes. It decides nothing itself: deciding code lives in those classes.
//
// Its source is split by concern: construction and teardown
// (MainComponent.cpp), the UI tick (MainComponentTick.cpp), layout and
// painting (MainComponentLayout.cpp), narration and conversation wiring
// (MainComponentChat.cpp), the transport (MainComponentTransport.cpp), the
// diagnostic host (MainComponentSnapshot.cpp).

#include "shell/PlaceholderPanel.h"

#include "shell/PipeDrain.h"
#include "shell/ShellLayout.h"
#include "shell/UiTickPlan.h"

#include <arrange/LaneBinding.h>
#include <arrange/LaneModel.h>
#include <arrange/Ruler.h>
#include <arrange/TimelineMap.h>
#include <arrange/TrackLane.h>
#include <commands/IconButton.h>
#include <commands/Keymap.h>
#include <commands/MenuModel.h>
#include <conversation/ContextTray.h>
#include <commands/Palette.h>
#include <commands/TransportLCD.h>
#include <commands/TransportText.h>
#include <commands/VeskLookAndFeel.h>
#include <commands/ViewSwitch.h>
#include <conversation/ChatPanel.h>
#include <engine/bridge/TransportBridges.h>
#include <engine/live/LinkSession.h>
#include <diagnostics/SnapshotHost.h>
#include <conversation/ErrorStack.h>
#include <conversation/PromptBox.h>
#include <engine/bridge/EngineUpdater.h>
#include <producer/EventReader.h>
#include <producer/PropItemsBar.h>
#include <producer/ProposalDeck.h>
#include <producer/SurgicalBadge.h>
#include <producer/TakeReview.h>
#include <producer/RequestWriter.h>
#include <producer/SidecarSupervisor.h>
#include <song/Subprocess.h>
#include <song/SongStore.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace engine { class Engine; }

class MainComponent : public juce::Component,
                      public veskdaw::SnapshotHost,
                      public juce::MenuBarModel,
                      private juce::Timer,
                      private juce::ScrollBar::Listener,
                      private juce::FocusChangeListener
{
public:
    MainComponent();
    ~MainComponent() override;

    //==========================================================================
    // Services every subsystem leans on.
    // Runs fn on the message thread after ms milliseconds when this component
    // still exists.
    void later (int ms, std::function<void()> fn);
    // One narration line, routed by its prefix into the chat.
    void appendActivity (const juce::String& line);
    // Level 0 the status line, 1 the status line with "! ", 2 and above an
    // error card plus an "[error] " line.
    void narrate (int level, const juce::String& message, const juce::String& actionLabel = {},
                  std::function<void()> action = {});

    // The UI preferences (~/.config/veskdaw/ui.json), opened on every call.
    static juce::String loadUiPrefString (const juce::String& key, const juce::String& fallback = {});
    static bool loadUiPrefBool (const juce::String& key, bool fallback);
    static double loadUiPrefDouble (const juce::String& key, double fallback);
    static void saveUiPrefString (const juce::String& key, const juce::String& value);
    static void saveUiPrefBool (const juce::String& key, bool value);
    static void saveUiPrefDouble (const juce::String& key, double value);

    //==========================================================================
    // Document and engine.
    bool loadSong (const juce::File&);
    bool saveNow();
    void snapshot();
    void rebuildEngine (const veskdaw::Song&);
    bool applyEngineDelta (const veskdaw::Song&, bool allowTrackCountChange);
    bool swapEngine (const veskdaw::Song&, bool allowTrackCountChange);
    void rebuildLanes();

    //==========================================================================
    // The producer road: ask, events, the take and its verdict.
    void sendPrompt();
    void pollEvents();
    bool isAgentBusy() const noexcept { return runState.busy(); }
    // KEEP (true) or PASS (false) of the pending take.
    void decideProposal (bool keep);
    bool isTakePending() const noexcept { return review->take().takePending; }
    const veskdaw::Song& getTake() const noexcept { return review->take().takeSong; }
    veskdaw::TakeReview& getReview() noexcept { return *review; }
    // Puts text into the prompt box as typing would (the palette follows).
    void setPromptText (const juce::String& t)
    {
        promptBox.setText (t);
        refreshPalette();
    }

    // The command palette over the prompt box ("/" and words).
    void refreshPalette();
    void runPalette (int index);
    const std::vector<const KeymapAction*>& getPaletteHits() const noexcept { return paletteHits; }

    // The timeline: the lanes' shared view start and zoom, pushed to the
    // lanes and the ruler; the wheel zooms about a beat or scrolls.
    void applyViewport();
    void handleWheel (double anchorBeat, double delta, bool zoom);
    int getNumLanes() const noexcept { return (int) lanes.size(); }
    TrackLane* getLane (int i) const { return i >= 0 && i < (int) lanes.size() ? lanes[(size_t) i].get() : nullptr; }

    // 0 arrange, 1 mix, 2 live.
    void setView (int view);
    int currentView() const noexcept;
    void refreshTransportLabels();
    void refreshTitle();
    void refreshFocusRing();
    // One UI tick (the 30 Hz timer calls it; benchmarks too).
    void tick();

    //==========================================================================
    // Read access for the diagnostic modes and tests.
    veskdaw::SongStore& getStore() noexcept { return store; }
    engine::Engine& getEngine() noexcept { return *engine; }
    engine::Edit* getEdit() const noexcept { return updater ? updater->getEdit() : nullptr; }
    veskdaw::ChatPanel& getChat() noexcept { return chat; }
    veskdaw::ErrorStack& getErrorStack() noexcept { return errorStack; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::File& getIpcDir() const noexcept { return ipcDir; }
    int getUiTickCount() const noexcept { return tickPlan.count(); }
    bool isFocusRingShown() const noexcept { return focusRingShown; }
    bool isHelpShown() const noexcept { return helpShown; }
    const veskdaw::ShellLayout::Result& getLayout() const noexcept { return layout; }
    juce::Rectangle<int> getFocusRingBounds() const noexcept { return focusRingBounds; }
    // Shows the focus ring on a component as a keyboard focus change would.
    void showFocusRingOn (juce::Component&);

    // Transport: play (bringing a stale Edit up to date first) or stop.
    void togglePlay();
    void stopPlayback();
    bool isPlaying() const;
    // The metronome settings into the live Edit.
    void applyClick();
    // The loop switch and region into the live Edit's transport.
    void applyLoop();
    void undo();
    void redo();
    // Ableton Link session sync on or off.
    void setLinkOn (bool);
    bool isLinkOn() const noexcept { return linkOn; }
    // The whole program's scale, 0.75..1.75, kept as a preference.
    void setUiScale (double);
    // The song the engine plays: the pending take while auditioned, else the song.
    const veskdaw::Song& shownSong() const;
    double timeAtQuarter (double q) const;
    double quarterAtTime (double seconds) const;

    // The keyboard map: the built-in actions, the dialect, the user's overlay.
    void buildKeymap();
    juce::String currentDialect() const;
    void setDialect (const juce::String& name);
    const Keymap& getKeymap() const noexcept { return keymap; }
    bool keyPressed (const juce::KeyPress&) override;

    // The diagnostic host.
    juce::Component& snapshotRoot() override { return *this; }
    void snapSetView (const juce::String& view) override;
    void snapPushErrors() override;
    void snapFocusRing() override;
    void keyboardSelfTest (const juce::File& folder) override;
    void rigPlayBench (bool play) override;
    veskdaw::SidecarSupervisor& getSidecar() noexcept { return *sidecar; }

    // The menu bar: six menus built afresh from the window's state each time
    // they open; items whose part is not built show disabled with the reason.
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int index, const juce::String& name) override;
    void menuItemSelected (int, int) override {}
    veskdaw::MenuState menuState() const;
    void runMenuAction (const veskdaw::MenuEntry&);
    // A new song from the starter template, made current.
    void newSong();

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    //==========================================================================
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
    // Undo, redo and save from anywhere, ahead of the text editors.
    struct GlobalKeys : juce::KeyListener
    {
        explicit GlobalKeys (MainComponent& o) : owner (o) {}
        bool keyPressed (const juce::KeyPress&, juce::Component*) override;
        MainComponent& owner;
    };
    // The Ableton Link listener of the live Edit.
    struct LinkListener : engine::AbletonLink::Listener, veskdaw::LinkHost
    {
        explicit LinkListener (MainComponent& o) : owner (o), bridge (*this) {}
        void linkRequestedTempoChange (double bpm) override { bridge.linkRequestedTempoChange (bpm); }
        void linkRequestedStartStopChange (bool p) override { bridge.linkRequestedStartStopChange (p); }
        void linkConnectionChanged() override { bridge.linkConnectionChanged(); }
        void linkRequestedPositionChange (double d) override { bridge.linkRequestedPositionChange (d); }
        engine::Edit* liveEdit() override { return owner.getEdit(); }
        veskdaw::Song& liveSong() override { return owner.store.song; }
        void songTempoChanged() override;
        void showStatus (const juce::String& t) override { owner.setStatus (t); }
        void setPlayButtonText (const juce::String& t) override { owner.playBtn.setButtonText (t); }
        void stopPlayback() override { owner.stopPlayback(); }
        int linkPeerCount() override;
        MainComponent& owner;
        veskdaw::LinkBridge bridge;
    };
    struct ModalitySpy : juce::MouseListener
    {
        explicit ModalitySpy (MainComponent& o) : owner (o) {}
        void mouseDown (const juce::MouseEvent&) override;
        MainComponent& owner;
    };

    void timerCallback() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void globalFocusChanged (juce::Component*) override;

    void setStatus (const juce::String&);
    void wireStore();
    void firstChatLines();
    void setUpAudio();
    void openExchangeFolder();
    void loadStartingSong();
    void touchHeartbeat();
    void wireTransport();
    void wireLinkButton();
    void tapTempo();
    void bpmEdited();
    void positionTyped (const juce::String&);
    void attachLink (engine::Edit&);
    void wireProducer();
    TakeView takeView() const;
    void wireLaneMix (TrackLane&, const LaneSpec&);
    void wireRuler();
public:
    Ruler& getRuler() noexcept { return ruler; }
private:
    double laneCanvasWidth() const;
    void wireTakeReview();
    void applyReviewControls();
    void handleEvent (const veskdaw::ProducerEvent&);
    void setAgentBusy (bool);

    //==========================================================================
    // Members, in the order they are made; destroyed in reverse, so the
    // panels go before the song, the Edit before the engine, and every drain
    // thread before the process it reads.
    bool perfOn = false, earsProbe = false, mockProducer = false;
    double uiScale = 1.0;
    bool engineStale = false;
    veskdaw::UiTickPlan tickPlan;
    veskdaw::StallGuard stallGuard;
    veskdaw::TickTimer tickTimer;
    veskdaw::TapTempo tapTimes;
    veskdaw::LoopRegion loopRange;
    bool clickOn = false, clickRecOnly = false, clickBars = true;
    int clickCountIn = 0;
    float clickGain = 0.6f;
    bool linkOn = false;
    bool helpShown = false;
    juce::String lastTitle, statusText;

    // Focus ring.
    juce::uint32 lastMouseDownMs = 0;
    bool focusRingShown = false;
    juce::WeakReference<juce::Component> focusTarget;
    juce::Rectangle<int> focusRingBounds;
    QuietLogger quietLogger;
    ModalitySpy modalitySpy { *this };
    GlobalKeys globalKeys { *this };
    Keymap keymap;
    VeskLookAndFeel lookAndFeel;

    // Exchange folder.
    juce::File ipcDir, eventsFile, receiptsFile, earsTapFile;
    juce::int64 eventsOffset = 0, receiptsOffset = 0, earsLastSize = 0;

    // Timeline view.
    double viewStart = 0.0, pxPerBeat = 0.0;

    // Engine and document. The updater owns the live Edit and goes first.
    std::unique_ptr<engine::Engine> engine;
    LinkListener linkListener { *this };
    std::unique_ptr<veskdaw::EngineUpdater> updater;
    veskdaw::SongStore store;

    // Child processes and their output drains: each drain is declared after
    // the process it reads, so it stops first at teardown.
    std::unique_ptr<veskdaw::SidecarSupervisor> sidecar;
    veskdaw::Subprocess bridgeProc, tuneProc, exportProc, presetProc, jamProc, jamEarProc;
    veskdaw::PipeDrain bridgeDrain, tuneDrain, exportDrain, presetDrain, jamDrain, jamEarDrain;

    // The producer road.
    std::unique_ptr<veskdaw::RequestWriter> requestWriter;
    std::unique_ptr<veskdaw::EventReader> eventReader;
    veskdaw::RunState runState;
    juce::String lastPrompt;

    // Panels and controls.
    IconButton playBtn { "Play", 0 }, loopBtn { "Loop", 2 }, undoBtn { "Undo", 3 }, redoBtn { "Redo", 4 };
    juce::TextButton tapBtn { "TAP" }, clickBtn { "CLK" }, linkBtn { "LINK" };
    TransportLCD lcd;
    juce::Label status, bpmLabel;
    juce::TextButton mixBtn { "Mix" }, liveBtn { "Live" };
    veskdaw::ChatPanel chat;
    veskdaw::PlaceholderPanel lanesView { "Arrangement" }, mixerView { "Mixer" }, liveView { "Live" };
    juce::ScrollBar hScroll { false }, vScroll { true };
    veskdaw::PromptBox promptBox;
    PaletteDrop paletteDrop;
    std::vector<const KeymapAction*> paletteHits;
    juce::TextButton sendBtn { "Send" }, keepBtn { "KEEP" }, passBtn { "PASS" }, auditionBtn { "Audition: off" },
        explainBtn { "Explain" };
    veskdaw::SurgicalBadge badge;
    veskdaw::PropItemsBar propItems;
    veskdaw::ProposalDeck deck { badge, auditionBtn, explainBtn, keepBtn, passBtn, propItems };
    std::unique_ptr<veskdaw::TakeReview> review;
    veskdaw::ErrorStack errorStack;
    Ruler ruler;
    std::vector<std::unique_ptr<TrackLane>> lanes;
    std::vector<veskdaw::SongTrack> takeOnlyTracks, busTracks;
    SettleWave settleWave;
    ViewSwitch viewSwitch;
    juce::MenuBarComponent menuBar;
    veskdaw::context::Opener opener;
    veskdaw::ShellLayout::Result layout;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
