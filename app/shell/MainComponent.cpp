// MainComponent: construction and teardown, and the document and engine
// operations every subsystem calls.

#include "MainComponent.h"
#include "RigAudioDevice.h"
#include "ShellText.h"
#include "UiPrefs.h"

#include <arrange/PeakCache.h>
#include <engine/hosting/PayloadPaths.h>
#include <engine/plugins/EngineSetup.h>
#include <engine/bridge/TransportBridges.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Engine.h>

#include <cstdio>
#include <cstdlib>

namespace
{
bool envSet (const char* name) { return std::getenv (name) != nullptr; }

juce::String envValue (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
}
} // namespace

//==============================================================================
MainComponent::MainComponent()
{
    // 1. Settings read by the members.
    perfOn = envSet ("VESKDAW_PERF");
    earsProbe = envSet ("VESKDAW_EARS_E2E");
    const bool snapshotMode = envSet ("VESKDAW_SNAPSHOT");
    instantVeil = snapshotMode;

    // 2. The quiet logger and the look and feel, before anything measures text.
    juce::Logger::setCurrentLogger (&quietLogger);
    setLookAndFeel (&lookAndFeel);
    VeskLookAndFeel::install (&lookAndFeel);

    // 3. The engine with the program's plugin types and known plug-ins.
    engine = veskdaw::createVeskdawEngine();
    veskdaw::EngineUpdateHooks hooks;
    hooks.attachLink = [this] (engine::Edit& e) { transportDock.attachLink (e, linkListener); };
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

    // 4. The mock producer, and its keeper (started with the first request).
    mockProducer = envValue ("VESKDAW_MOCK") == "1";
    veskdaw::SidecarSupervisor::Host sidecarHost;
    sidecarHost.activity = [this] (const juce::String& line) { appendActivity (line); };
    sidecarHost.setOffline = [this] (bool offline) {
        chat.setOffline (offline);
        // a run whose producer went away ends here: Stop turns back into Send
        if (const auto notice = offline ? runState.onProducerOffline() : juce::String(); notice.isNotEmpty())
        {
            appendActivity (notice);
            setAgentBusy (false);
        }
    };
    sidecar = std::make_unique<veskdaw::SidecarSupervisor> (veskdaw::SidecarSupervisor::Config::fromEnvironment(), sidecarHost);

    // 5-8. Controls and panels.
    for (auto* c : std::initializer_list<juce::Component*> { &status, &bpmLabel, &chat, &lanesView })
        addAndMakeVisible (c);
    arrangement.addWidgets();
    for (auto* c : std::initializer_list<juce::Component*> { &mixerView, &liveGrid, &padGrid })
        addChildComponent (c);
    wireTransport();
    wireRecord();
    wireHear();
    // Mix and Live hold the view state; the view switch shows and picks it.
    addChildComponent (mixBtn);
    addChildComponent (liveBtn);
    addAndMakeVisible (viewSwitch);
    viewSwitch.currentView = [this] { return ViewSwitch::segmentOfView (agentMode, currentView()); };
    viewSwitch.onPick = [this] (int n) {
        const int view = ViewSwitch::viewOfSegment (n);
        setAgentMode (view < 0 && ! agentMode);
        if (view >= 0)
            setView (view);
    };
    status.setTitle ("Status");
    status.setJustificationType (juce::Justification::centredLeft);
    status.setInterceptsMouseClicks (false, false);
    bpmLabel.setName ("BPM");
    bpmLabel.setComponentID ("sevenseg");
    bpmLabel.setJustificationType (juce::Justification::centred);
    mixBtn.setClickingTogglesState (true);
    liveBtn.setClickingTogglesState (true);
    mixBtn.setTooltip ("mixer: levels, pans and sends of every track");
    liveBtn.setTooltip ("live: the clip-launch grid");
    mixBtn.onClick = [this] {
        if (mixBtn.getToggleState())
            liveBtn.setToggleState (false, juce::dontSendNotification);
        statusFollowsView();
        resized();
    };
    liveBtn.onClick = [this] {
        if (liveBtn.getToggleState())
            mixBtn.setToggleState (false, juce::dontSendNotification);
        statusFollowsView();
        resized();
    };
    addChildComponent (errorStack);
    errorStack.onChange = [this] { resized(); };
    chat.onChanged = [this] { repaint (chat.getBounds()); };
    wireStore();
    wireArrangement();
    wireAnalysis();
    wireLive();
    wireJam();
    wireConversation();
    wireCards();
    wireSelection();
    engineRoom.addTo (*this);
    wireRack();
    wireRoll();
    wireEditRunner();
    wireBrowser();
    wireDrops();
    wireLoops();
    wireScore();
    wireConnect();
    wireTune();
    wireTopBar();

    // 5. The menu bar.
    menuBar.setModel (this);
    addAndMakeVisible (menuBar);
    trackMenus.addTo (*this);

    // 9. The keyboard map, once every callback it calls is wired.
    buildKeymap();

    // 10. First chat lines.
    firstChatLines();

    // 11. Audio.
    setUpAudio();

    // 30. The exchange folder and the producer road on it.
    openExchangeFolder();
    wireProducer();
    wireDock();
    wireVoice();

    // 31. The starting song.
    loadStartingSong();

    // The first-run greeting and the diagnostic start-up switches.
    startupSwitches();

    // The capture test lands its launches and ends the run.
    veskdaw::runCaptureTestIfAsked (liveGrid, store.song);

    // 34. The start-up view.
    const auto view = envValue ("VESKDAW_VIEW");
    if (view == "mix")
        setView (1);
    else if (view == "live")
        setView (2);
    else if (view == "score")
        setView (3);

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
    midiDock.start (loadUiPrefString ("clockFollow") == "1");
    midiDock.checkHotplug();

    // 39. Listeners.
    juce::Desktop::getInstance().addFocusChangeListener (this);
    // Every press inside the window, without the desktop's mouse poll.
    addMouseListener (&modalitySpy, true);
    setWantsKeyboardFocus (true);
    addKeyListener (&globalKeys);

    // 41. The UI tick starts last, when everything it touches exists.
    startTick();
}

MainComponent::~MainComponent()
{
    frameTick.reset();
    faceDock.shelf.closeAll();
    // Nothing may call back into the component once teardown starts.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    menuBar.setModel (nullptr);
    removeMouseListener (&modalitySpy);
    removeKeyListener (&globalKeys);
    midiDock.stop();
    midiDock.clearCcMap();
    if (auto* e = getEdit())
        e->getAbletonLink().removeListener (&linkListener);
    if (engine != nullptr && updater != nullptr && updater->getEdit() != nullptr)
        updater->getEdit()->getTransport().stop();

    // The producer this window started gets a terminate signal and up to
    // 1.5 s to end; then the jam dock kills the band's processes.
    sidecar->stop();
    jamDock.reset();

    VeskLookAndFeel::install (nullptr);
    setLookAndFeel (nullptr);
    juce::Logger::setCurrentLogger (nullptr);

    // The connector job and the preview player leave first; the meters let go
    // of the Edit's level meters; the Edit goes before the engine.
    tuneDock.reset();
    connectDock.reset();
    loopLab.reset();
    library.reset();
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
    auto& h = store.hooks;
    h.stopPlayback = [this] { stopPlayback(); };
    h.appendActivity = [this] (const juce::String& line) { appendActivity (line); };
    h.addChat = [this] (int kind, const juce::String& text) { chat.add (kind, text); };
    h.narrate = [this] (int level, const juce::String& text) { narrate (level, text); };
    // The preferences skip "_" songs and snapshot runs.
    h.storeLastSong = [] (const juce::String& name) { veskdaw::UiPrefs::forUser().rememberLastSong (name); };
    h.rebuildEngine = [this] (const veskdaw::Song& s) { rebuildEngine (s); };
    h.applyEngineDelta = [this] (const veskdaw::Song& s, bool allow) { return applyEngineDelta (s, allow); };
    h.resetMuteSolo = [this] (const veskdaw::Song& s) {
        updater->mutedTracks.clear();
        updater->soloTracks.clear();
        for (int i = 0; i < (int) s.tracks.size(); ++i)
            if (s.tracks[(size_t) i].muted)
                updater->mutedTracks.insert (i);
    };
    h.rebuildLanes = [this] { rebuildLanes(); };
    h.refreshTransportLabels = [this] { refreshTransportLabels(); };
    h.setStatus = [this] (const juce::String& t) { setStatus (t); };
    h.setTitle = [this] (const juce::String&) { refreshTitle(); };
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
    auto& devices = engine->getDeviceManager();
    // The snapshot mode renders on the null device: its runs must not depend
    // on (or disturb) the machine's sound card.
    devices.initialise (! envSet ("VESKDAW_SNAPSHOT"));
    auto& dm = devices.deviceManager;
    // The recording rig records the program's own rig device (a steady tone
    // on two inputs, clocked in real time), never the machine's sound card.
    if (envSet ("VESKDAW_SNAPSHOT") && envSet ("VESKDAW_SNAP_RECAUDIO"))
    {
        const auto err = veskdaw::openRigAudioDevice (dm);
        if (err.isEmpty())
            devices.useOpenedDevice();
        else
            std::fprintf (stderr, "[recaudio] rig device: %s\n", err.toRawUTF8());
    }
    if (! devices.isUsingNullDevice())
    {
        const auto healed = veskdaw::healAudioOutputIfDead (dm, veskdaw::UiPrefs::forUser().lastGoodAudioOut());
        if (healed.isNotEmpty())
            chat.add (veskdaw::ChatPanel::Info, veskdaw::healedOutputMessage (healed));
    }

    const int buffer = envValue ("VESKDAW_BUFFER").getIntValue();
    if (buffer >= 64 && dm.getCurrentAudioDevice() != nullptr)
    {
        auto setup = dm.getAudioDeviceSetup();
        setup.bufferSize = buffer;
        dm.setAudioDeviceSetup (setup, true);
    }

    auto* device = dm.getCurrentAudioDevice();
    const auto outputName = dm.getAudioDeviceSetup().outputDeviceName;
    if (device != nullptr && outputName.isNotEmpty())
        veskdaw::UiPrefs::forUser().saveLastGoodAudioOut (outputName);

    if (envSet ("VESKDAW_AUDIO_PROBE"))
    {
        std::printf ("[audioprobe] {\"open\":%s,\"output\":%s}\n", device != nullptr ? "true" : "false",
                     juce::JSON::toString (outputName).toRawUTF8());
        // The line must reach the pipe before the process ends without destructors.
        std::fflush (stdout);
        std::_Exit (0);
    }

    const double rate = device != nullptr ? device->getCurrentSampleRate() : devices.getSampleRate();
    const int block = device != nullptr ? device->getCurrentBufferSizeSamples() : devices.getBlockSize();
    chat.add (veskdaw::ChatPanel::Info, veskdaw::audioLineText (rate, block));
}

void MainComponent::openExchangeFolder()
{
    ipcDir = veskdaw::exchangeDir();
    eventsFile = ipcDir.getChildFile ("events.jsonl");
    receiptsFile = ipcDir.getChildFile ("receipts.jsonl");
    songSession.receiptsFile = receiptsFile;
    // Only lines appended after start-up are read.
    eventsOffset = eventsFile.existsAsFile() ? eventsFile.getSize() : 0;
    receiptsOffset = receiptsFile.existsAsFile() ? receiptsFile.getSize() : 0;
    earsTapFile = ipcDir.getChildFile ("ears.jsonl");
    const auto earsValue = envValue ("VESKDAW_EARS_E2E");
    if (earsProbe && earsValue.containsChar ('/'))
        earsTapFile = juce::File (earsValue);
    earsLastSize = earsTapFile.existsAsFile() ? earsTapFile.getSize() : 0;
    earsPoll = std::make_unique<veskdaw::EarsPoll> (earsTapFile, earsProbe);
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
    const bool ok = store.loadSong (file);
    if (ok)
    {
        if (review != nullptr)
            review->inspectTakeFilesOnLoad();
        engineStale = false;
        refreshTransportLabels();
        rebuildLanes();
        refreshTitle();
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

void MainComponent::setStatus (const juce::String& text)
{
    statusText = text;
    status.setText (text, juce::dontSendNotification);
}

void MainComponent::statusFollowsView()
{
    const int view = currentView();
    if (view == statusView)
        return;
    statusView = view;
    setStatus ({});
}

void MainComponent::setView (int view)
{
    stirred();
    if (isRollShown())
        closeRoll();
    if (scoreDock.shown != (view == 3))
        showScore (view == 3);
    if (mixBtn.getToggleState() != (view == 1))
    {
        mixBtn.setToggleState (view == 1, juce::dontSendNotification);
        if (mixBtn.onClick)
            mixBtn.onClick();
    }
    if (liveBtn.getToggleState() != (view == 2))
    {
        liveBtn.setToggleState (view == 2, juce::dontSendNotification);
        if (liveBtn.onClick)
            liveBtn.onClick();
    }
}

int MainComponent::currentView() const noexcept
{
    return scoreDock.shown ? 3 : mixBtn.getToggleState() ? 1 : liveBtn.getToggleState() ? 2 : 0;
}

void MainComponent::refreshTransportLabels()
{
    // While a take is auditioned the transport plays the take's tempo, and shows it.
    bpmLabel.setText (veskdaw::bpmLabelText (shownSong().bpm), juce::dontSendNotification);
    swingSlider.setValue (store.song.swing.amount, juce::dontSendNotification);
    refreshNavStats();
}

void MainComponent::refreshTitle()
{
    auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent());
    if (window == nullptr)
        return;
    const auto title = veskdaw::windowTitle (store.autosaveCountdown > 0, store.songName, store.song.bpm, store.song.key);
    if (title != lastTitle)
    {
        lastTitle = title;
        window->setName (title);
    }
}
