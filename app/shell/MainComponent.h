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

#include <conversation/ChatPanel.h>
#include <diagnostics/SnapshotHost.h>
#include <conversation/ErrorStack.h>
#include <engine/EngineUpdater.h>
#include <song/SongStore.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace engine { class Engine; }

class MainComponent : public juce::Component,
                      public veskdaw::SnapshotHost,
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

    // 0 arrange, 1 mix, 2 live.
    void setView (int view);
    int currentView() const noexcept;
    void refreshTransportLabels();
    void refreshTitle();
    void refreshFocusRing();

    //==========================================================================
    // Read access for the diagnostic modes and tests.
    veskdaw::SongStore& getStore() noexcept { return store; }
    engine::Engine& getEngine() noexcept { return *engine; }
    engine::Edit* getEdit() const noexcept { return updater ? updater->getEdit() : nullptr; }
    veskdaw::ChatPanel& getChat() noexcept { return chat; }
    veskdaw::ErrorStack& getErrorStack() noexcept { return errorStack; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    const juce::File& getIpcDir() const noexcept { return ipcDir; }
    int getUiTickCount() const noexcept { return uiTickCount; }
    bool isFocusRingShown() const noexcept { return focusRingShown; }
    juce::Rectangle<int> getFocusRingBounds() const noexcept { return focusRingBounds; }
    // Shows the focus ring on a component as a keyboard focus change would.
    void showFocusRingOn (juce::Component&);

    // Transport: play (bringing a stale Edit up to date first) or stop.
    void togglePlay();
    void stopPlayback();
    bool isPlaying() const;

    // The diagnostic host.
    juce::Component& snapshotRoot() override { return *this; }
    void snapSetView (const juce::String& view) override;
    void snapPushErrors() override;
    void snapFocusRing() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

private:
    //==========================================================================
    struct QuietLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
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

    //==========================================================================
    // Members, in the order they are made; destroyed in reverse, so the
    // panels go before the song, the Edit before the engine, and every drain
    // thread before the process it reads.
    bool perfOn = false, earsProbe = false, mockProducer = false;
    double uiScale = 1.0;
    int uiTickCount = 0;
    bool engineStale = false;
    juce::String lastTitle, statusText;

    // Focus ring.
    juce::uint32 lastMouseDownMs = 0;
    bool focusRingShown = false;
    juce::WeakReference<juce::Component> focusTarget;
    juce::Rectangle<int> focusRingBounds;
    QuietLogger quietLogger;
    ModalitySpy modalitySpy { *this };
    juce::LookAndFeel_V4 lookAndFeel;

    // Exchange folder.
    juce::File ipcDir, eventsFile, receiptsFile, earsTapFile;
    juce::int64 eventsOffset = 0, receiptsOffset = 0, earsLastSize = 0;

    // Timeline view.
    double viewStart = 0.0, pxPerBeat = 0.0;

    // Engine and document. The updater owns the live Edit and goes first.
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<veskdaw::EngineUpdater> updater;
    veskdaw::SongStore store;

    // Panels and controls.
    juce::TextButton playBtn { "Play" };
    juce::Label status, bpmLabel;
    juce::TextButton mixBtn { "Mix" }, liveBtn { "Live" };
    veskdaw::ChatPanel chat;
    veskdaw::PlaceholderPanel lanesView { "Arrangement" }, mixerView { "Mixer" }, liveView { "Live" };
    juce::ScrollBar hScroll { false }, vScroll { true };
    veskdaw::ErrorStack errorStack;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
