// MainComponent: construction and teardown, and the document and engine
// operations every subsystem calls.

#include "MainComponent.h"
#include "PanelFrames.h"
#include <song/RunSettings.h>
#include "ShellText.h"
#include "StartupSwitches.h"
#include "UiPrefs.h"

#include <arrange/PeakCache.h>
#include <engine/hosting/PayloadPaths.h>
#include <engine/plugins/AudioStart.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/bridge/TransportBridges.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Engine.h>

#include <cstdio>
#include <cstdlib>

namespace
{
bool envSet (const char* name) { return veskdaw::runSettings().has (name); }

juce::String envValue (const char* name)
{
    const char* v = veskdaw::runSettings().get (name);
    return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
}
} // namespace

//==============================================================================
MainComponent::MainComponent()
{
    // 1. Settings read by the members.
    tickTimer.on = envSet ("VESKDAW_PERF");
    const bool snapshotMode = envSet ("VESKDAW_SNAPSHOT");
    instantVeil = snapshotMode;

    // 2. The quiet logger and the look and feel, before anything measures text.
    statusLine.quietLog (true);
    veskdaw::PanelFrames::install (*this);
    setLookAndFeel (&lookAndFeel);
    VeskLookAndFeel::install (&lookAndFeel);

    // 3. The engine with the program's plugin types, known plug-ins and the
    // run's options.
    engine = veskdaw::createVeskdawEngine ({ veskdaw::runSettings().fxDebug() });
    veskdaw::EngineUpdateHooks hooks;
    hooks.attachLink = [this] (engine::Edit& e) { transportDock.attachLink (e); };
    hooks.applyLoop = [this] { applyLoop(); };
    hooks.applyClick = [this] { applyClick(); };
    hooks.clearCcMap = [this] { midiDock.clearCcMap(); };
    hooks.rebuildCcMap = [this] { midiDock.rebuildCcMap(); };
    hooks.detachMeters = [this] { detachMeters(); };
    hooks.attachMeters = [this] { attachMeters(); };
    hooks.refreshFxRack = [this] { rackPanel.refreshTarget(); };
    hooks.closeFaceWindows = [this] { closeFaceWindows(); };
    songSession.attachEngine (*engine, hooks);

    // Waveforms open only what the song-path rule allows.
    PeakCache::shared().setPathRule ([] (const juce::String& text) { return veskdaw::resolveSongPath (text); });

    // 4. The producer's keeper (started with the first request).
    sidecar = std::make_unique<veskdaw::SidecarSupervisor> (veskdaw::SidecarSupervisor::Config::fromEnvironment(), sidecarWindow);

    // 5-8. Controls and panels.
    for (auto* c : std::initializer_list<juce::Component*> { &statusLine.label, &chat, &lanesView })
        addAndMakeVisible (c);
    arrangement.addWidgets();
    for (auto* c : std::initializer_list<juce::Component*> { &mixerView, &liveGrid, &padGrid })
        addChildComponent (c);
    wireTransport();
    wireRecord();
    addAndMakeVisible (hearStrip);
    // The view switch shows and picks the main view.
    addAndMakeVisible (viewSwitch);
    viewSwitch.currentView = [this] { return ViewSwitch::segmentOfView (agentMode, currentView()); };
    viewSwitch.onPick = [this] (int n) {
        const int view = ViewSwitch::viewOfSegment (n);
        setAgentMode (view < 0 && ! agentMode);
        if (view >= 0)
            setView (view);
    };
    bpmLabel.setName ("BPM");
    bpmLabel.setComponentID ("sevenseg");
    bpmLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (errorStack);
    errorStack.onChange = [this] { resized(); };
    chat.onChanged = [this] { repaint (chat.getBounds()); };
    wireStore();
    wireArrangement();
    wireAnalysis();
    wireLive();
    wireJam();
    road.openConversation (*this);
    wireSelection();
    engineRoom.addTo (*this);
    wireRack();
    wireRoll();
    wireEditRunner();
    wireLibrary();
    scoreDock.attach (*this);
    libraryGroup->connect.addTo (*this);
    wireTune();
    wireTopBar();

    // 5. The menu bar.
    menuBar.setModel (&commandDock);
    addAndMakeVisible (menuBar);
    trackMenus.addTo (*this);

    // 9. The keyboard map, once every callback it calls is wired.
    commandDock.buildKeymap();

    // 10. First chat lines.
    firstChatLines();

    // 11. Audio.
    setUpAudio();

    // 30. The exchange folder and the producer road on it (the producer
    // session holds its files), and the analysis tap's frame file.
    earsPoll = veskdaw::EarsPoll::forExchange (veskdaw::exchangeDir());
    wireProducer();

    // 31. The starting song.
    loadStartingSong();

    // The first-run greeting and the diagnostic start-up switches.
    startupSwitches();

    // The capture test lands its launches and ends the run.
    veskdaw::runCaptureTestIfAsked (liveGrid, store.song);

    // 34. The start-up view.
    if (const int view = veskdaw::StartupSwitches::fromEnvironment().view; view != 0)
        setView (view);

    // 27. The UI scale (not in the snapshot mode, whose pictures are 1:1).
    if (! snapshotMode)
    {
        uiScale = veskdaw::UiPrefs::forUser().uiScale();
        if (veskdaw::UiPrefs::scaleNeedsApplying (uiScale))
            juce::Desktop::getInstance().setGlobalScaleFactor ((float) uiScale);
    }

    // 35. The snapshot mode names its menus and their sizes.
    if (snapshotMode)
    {
        std::printf ("%s\n", veskdaw::menuCensusLine (menuState()).toRawUTF8());
        std::fflush (stdout);
    }

    // 36. Size.
    setSize (1220, 720);

    // 37. MIDI input: every port opened, the list recorded for the hot-plug check.
    midiDock.start (veskdaw::UiPrefs::forUser().clockFollow() == "1");
    midiDock.checkHotplug();

    // 39. Listeners: the focus ring hears focus changes and every press.
    focusRing.attach();
    setWantsKeyboardFocus (true);
    addKeyListener (&globalKeys);

    // 41. The UI tick starts last, when everything it touches exists.
    startTick();
    wirePrepare();
}

MainComponent::~MainComponent()
{
    setCachedComponentImage (nullptr);
    frameTick.reset();
    faceDock.shelf.closeAll();
    // Nothing may call back into the component once teardown starts.
    focusRing.detach();
    menuBar.setModel (nullptr);
    removeKeyListener (&globalKeys);
    midiDock.stop();
    midiDock.clearCcMap();
    if (auto* e = getEdit())
        transportDock.detachLink (*e);
    if (engine != nullptr && updater != nullptr && updater->getEdit() != nullptr)
        updater->getEdit()->getTransport().stop();

    // The producer this window started gets a terminate signal and up to
    // 1.5 s to end; then the jam dock kills the band's processes.
    sidecar->stop();
    jamDock.reset();

    VeskLookAndFeel::install (nullptr);
    setLookAndFeel (nullptr);
    statusLine.quietLog (false);

    // The connector job and the preview player leave first; the meters let go
    // of the Edit's level meters; the Edit goes before the engine.
    tuneDock.reset();
    libraryGroup.reset();
    detachMeters();
    // the rack's knobs point into the Edit
    rackPanel.song = nullptr;
    rackPanel.refreshTarget();
    songSession.releaseEngine();
    engine.reset();
}

//==============================================================================
void MainComponent::wireStore()
{
    // The song session installs the store's engine, narration and refresh
    // hooks; these are the window's.
    auto& h = store.hooks;
    h.stopPlayback = [this] { stopPlayback(); };
    h.addChat = [this] (int kind, const juce::String& text) { chat.add (kind, text); };
    h.narrate = [this] (int level, const juce::String& text) { narrate (level, text); };
    // The preferences skip "_" songs and snapshot runs.
    h.storeLastSong = [] (const juce::String& name) { veskdaw::UiPrefs::forUser().rememberLastSong (name); };
}

void MainComponent::firstChatLines()
{
    chat.add (veskdaw::ChatPanel::Producer, veskdaw::greetingText());
    chat.setStatusText (veskdaw::skillsStatusText (veskdaw::veskdawRoot().getChildFile ("skills/registry.json")));
    if (envSet ("VESKDAW_FIRST_RUN"))
        chat.add (veskdaw::ChatPanel::Producer, veskdaw::firstRunText());
}

void MainComponent::setUpAudio()
{
    veskdaw::AudioStart::Options o;
    o.nullDevice = envSet ("VESKDAW_SNAPSHOT");
    o.rigDevice = envSet ("VESKDAW_SNAP_RECAUDIO");
    o.bufferSize = envValue ("VESKDAW_BUFFER").getIntValue();
    o.lastGoodOut = veskdaw::UiPrefs::forUser().lastGoodAudioOut();
    const auto audio = veskdaw::AudioStart::open (engine->getDeviceManager(), o);
    if (audio.rigError.isNotEmpty())
        std::fprintf (stderr, "[recaudio] rig device: %s\n", audio.rigError.toRawUTF8());
    if (audio.healedTo.isNotEmpty())
        chat.add (veskdaw::ChatPanel::Info, veskdaw::healedOutputMessage (audio.healedTo));
    if (audio.open && audio.outputName.isNotEmpty())
        veskdaw::UiPrefs::forUser().saveLastGoodAudioOut (audio.outputName);

    if (envSet ("VESKDAW_AUDIO_PROBE"))
    {
        std::printf ("%s\n", audio.probeLine().toRawUTF8());
        // The line must reach the pipe before the process ends without destructors.
        std::fflush (stdout);
        std::_Exit (0);
    }
    chat.add (veskdaw::ChatPanel::Info, veskdaw::audioLineText (audio.rate, audio.block));
}

void MainComponent::loadStartingSong()
{
    const bool snapshotMode = envSet ("VESKDAW_SNAPSHOT");
    std::optional<juce::String> envSong;
    if (envSet ("VESKDAW_SONG"))
        envSong = envValue ("VESKDAW_SONG");
    const auto file = veskdaw::startingSongFile (veskdaw::songsDir(), envSong,
                                                 snapshotMode ? juce::String() : veskdaw::UiPrefs::forUser().lastSong(),
                                                 snapshotMode);
    if (file.existsAsFile())
        loadSong (file);
    else
        narrate (1, "no song to open - the songs folder has neither the demo nor v1_test");
}

//==============================================================================
bool MainComponent::loadSong (const juce::File& file)
{
    const bool ok = songSession.loadSong (file);
    if (ok)
    {
        conversationDock.replayChronicle();
        timeMachine.reloadIfOpen();
        pickers.restoreGenre();
    }
    return ok;
}

bool MainComponent::saveNow() { return songSession.saveNow(); }
void MainComponent::snapshot() { store.snapshot(); }

void MainComponent::rebuildEngine (const veskdaw::Song& s) { songSession.rebuildEngine (s); }

bool MainComponent::applyEngineDelta (const veskdaw::Song& s, bool allowTrackCountChange)
{
    return songSession.applyEngineDelta (s, allowTrackCountChange);
}

bool MainComponent::swapEngine (const veskdaw::Song& s, bool allowTrackCountChange)
{
    return songSession.swapEngine (s, allowTrackCountChange);
}


//==============================================================================
void MainComponent::later (int ms, std::function<void()> fn)
{
    juce::WeakReference<MainComponent> self (this);
    juce::Timer::callAfterDelay (juce::jmax (0, ms), [self, fn = std::move (fn)] {
        if (self.get() != nullptr && fn)
            fn();
    });
}

void MainComponent::statusFollowsView()
{
    if (mainView.statusStale (currentView()))
        setStatus ({});
}

void MainComponent::setView (int view)
{
    stirred();
    if (isRollShown())
        closeRoll();
    if (scoreDock.shown != (view == 3))
        showScore (view == 3);
    if (mainView.pick (view))
    {
        statusFollowsView();
        resized();
    }
    // the tabs show the view at once, not on the next watch beat
    viewSwitch.followView();
}

int MainComponent::currentView() const noexcept
{
    return mainView.current (scoreDock.shown);
}

void MainComponent::refreshTransportLabels()
{
    // While a take is auditioned the transport plays the take's tempo, and shows it.
    bpmLabel.setText (veskdaw::bpmLabelText (shownSong().bpm), juce::dontSendNotification);
    swingSlider.setValue (store.song.swing.amount, juce::dontSendNotification);
    refreshNavStats();
    // The title shows the tempo too.
    refreshTitle();
}

void MainComponent::refreshTitle()
{
    windowName.show (*this, veskdaw::windowTitle (store.autosaveCountdown > 0, store.songName, store.song.bpm, store.song.key));
}
