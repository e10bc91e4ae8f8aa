// MainComponent: the top bar's own controls (swing, row density, the Agent
// toggle, the grid box, the save chip, "+ NEW") and the tick's feeds of the
// window's own painting (the logo glow, the "OUT" meter, the analysis chip,
// the stage veil's fade and the other-window sync check). The rules are
// UiTickPlan's and the sessions'; this file wires them.

#include "MainComponent.h"
#include "StartupPlan.h"
#include "UiPrefs.h"

#include <arrange/LaneGroups.h>
#include <arrange/LaneModel.h>
#include <engine/model/Edit.h>

#include <cstdlib>

namespace
{
const char* const gridLabels[] = { "snap: off", "snap: bar", "snap: 1/4", "snap: 1/8", "snap: 1/16", "snap: 1/32" };
}

void MainComponent::wireTopBar()
{
    // Swing: the song's swing amount, committed when the drag ends.
    swingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    swingSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    swingSlider.setRange (0.5, 0.65, 0.005);
    swingSlider.setValue (0.5, juce::dontSendNotification);
    swingSlider.setTooltip ("swing");
    swingSlider.setTitle ("Swing amount");
    swingSlider.onDragEnd = [this] { commitSwing(); };
    addAndMakeVisible (swingSlider);

    // Row density of the lanes.
    rowsLessBtn.setTooltip ("shorter lanes");
    rowsFitBtn.setTooltip ("lane height: fit");
    rowsMoreBtn.setTooltip ("taller lanes");
    rowsLessBtn.onClick = [this] { stepRowDensity (-1); };
    rowsFitBtn.onClick = [this] { stepRowDensity (0); };
    rowsMoreBtn.onClick = [this] { stepRowDensity (1); };
    for (auto* b : { &rowsLessBtn, &rowsFitBtn, &rowsMoreBtn })
        addChildComponent (b);

    // The producer panel on or off; off leaves agent mode too.
    agentBtn.setClickingTogglesState (true);
    agentBtn.setToggleState (true, juce::dontSendNotification);
    agentBtn.setTooltip ("show/hide the producer panel - F4 flips AGENT MODE (chat-first)");
    agentBtn.onClick = [this] {
        if (! agentBtn.getToggleState() && agentMode)
            setAgentMode (false);
        resized();
        repaint();
    };
    addAndMakeVisible (agentBtn);

    // The snap grid shared by the lanes and the piano roll.
    for (int id = 1; id <= 6; ++id)
        gridBox.addItem (gridLabels[id - 1], id);
    gridBox.setSelectedId (gridChoice, juce::dontSendNotification);
    gridBox.setTooltip ("grid snap  -  G flips GRID <-> SLIP");
    gridBox.setTitle ("Grid snap");
    gridBox.onChange = [this] { setGridChoice (gridBox.getSelectedId()); };
    addAndMakeVisible (gridBox);

    // The save chip reads the store; a click saves at once.
    saveChip.isDirty = [this] { return store.autosaveCountdown > 0; };
    saveChip.countdownTicks = [this] { return store.autosaveCountdown; };
    saveChip.lastSaveMs = [this] { return store.lastSaveMs; };
    saveChip.onSaveNow = [this] {
        saveNow();
        setStatus ("saved");
    };
    addAndMakeVisible (saveChip);

    newSongBtn.setComponentID ("primary");
    newSongBtn.setTooltip ("start a new song");
    newSongBtn.onClick = [this] {
        const auto before = store.songFile;
        newSong();
        // With "birthOnNew" the producer is asked for a first take at once.
        if (store.songFile != before && std::getenv ("VESKDAW_SNAPSHOT") == nullptr && loadUiPrefBool ("birthOnNew", false))
        {
            chat.add (veskdaw::ChatPanel::Info, "a first take is being born, unasked - KEEP it, PASS it, or comp it down when it lands");
            producerSession.makeTrack (genreBox.getSelectedId() > 1 ? genreBox.getText() : juce::String());
        }
    };
    addAndMakeVisible (newSongBtn);

    // Keyboard focus order of the top bar and the prompt.
    int order = 1;
    for (auto* c : std::initializer_list<juce::Component*> { &playBtn, &recBtn, &loopBtn, &undoBtn, &redoBtn })
        c->setExplicitFocusOrder (order++);
    newSongBtn.setExplicitFocusOrder (7);
    genreBox.setExplicitFocusOrder (8);
    promptBox.setExplicitFocusOrder (9);
    sendBtn.setExplicitFocusOrder (10);
}

void MainComponent::commitSwing()
{
    const double amount = swingSlider.getValue();
    if (std::abs (amount - store.song.swing.amount) < 1e-9)
        return;
    if (! songSession.setSwing (amount))
        swingSlider.setValue (store.song.swing.amount, juce::dontSendNotification); // refused: springs back
}

void MainComponent::stepRowDensity (int step)
{
    rowScale = step == 0 ? 1.0f : stepRowScale (rowScale, (double) step);
    saveViewState();
    resized();
    refreshGhostGlass();
}

void MainComponent::setGridChoice (int id)
{
    gridChoice = juce::jlimit (1, 6, id < 1 ? 1 : id);
    if (gridChoice >= 2)
        lastGridChoice = gridChoice;
    // Lanes keep a positive step in SLIP (their clip drags, paste and nudges
    // work on quarter beats then); the roll snaps as chosen.
    for (auto& lane : lanes)
        lane->gridBeats = juce::jmax (0.25, laneSnapBeats());
    roll.gridBeats = laneSnapBeats();
    if (gridBox.getSelectedId() != gridChoice)
        gridBox.setSelectedId (gridChoice, juce::dontSendNotification);
}

void MainComponent::layoutTopBar()
{
    const auto& r = layout;
    swingSlider.setBounds (r.swing);
    linkBtn.setBounds (r.linkBtn);
    agentBtn.setBounds (r.agentBtn);
    gridBox.setBounds (r.gridBox);
    saveChip.setBounds (r.saveChip);
    saveChip.setVisible (! r.saveChip.isEmpty());
    newSongBtn.setBounds (r.newSongBtn);
    const bool rows = currentView() == 0 && r.lanesShown && ! r.rowsLessBtn.isEmpty();
    rowsLessBtn.setBounds (r.rowsLessBtn);
    rowsFitBtn.setBounds (r.rowsFitBtn);
    rowsMoreBtn.setBounds (r.rowsMoreBtn);
    for (auto* b : { &rowsLessBtn, &rowsFitBtn, &rowsMoreBtn })
    {
        b->setVisible (rows);
        if (rows)
            b->toFront (false);
    }
}

bool MainComponent::syncBusy() const
{
    veskdaw::SyncBusy b;
    b.exportRunning = isExportRunning();
    b.connectorRunning = isConnectorRunning();
    if (review != nullptr)
    {
        b.auditionTake = review->take().auditionTake;
        b.ghostStreaming = review->take().ghostShown && ! review->take().takePending;
    }
    b.recArmed = recBtn.getToggleState();
    b.playing = isPlaying();
    return veskdaw::syncCheckBusy (b);
}

void MainComponent::tickTopBar (const veskdaw::UiTickDuties& d)
{
    const auto now = juce::Time::getMillisecondCounter();

    // The agent logo breathes on a 3.2 s cycle.
    const float g = veskdaw::logoGlow (now);
    if (std::abs (g - glowPhase) > 0.05f)
    {
        glowPhase = g;
        repaint (juce::Rectangle<int> (0, layout.brandSlot.getY() - 10, 48, 48)); // the logo's halo
    }

    // The analysis tap's warning chip.
    if (d.pollExchange && earsPoll != nullptr && earsPoll->poll (now))
        repaint (layout.earsChipArea);

    // The stage veil: its fade, opaque flag and song facts.
    tickStageVeil (d.veilStep);

    // The "OUT" meter from the master's level meter.
    if (masterReader)
    {
        float l = -100.0f, r = -100.0f;
        masterReader (l, r);
        if (masterFeed.step (l, r))
            repaint (layout.masterMeterArea.expanded (5));
    }

    if (d.title && saveChip.getWidth() > 0 && saveChip.getHeight() > 0)
        saveChip.repaint();

    // A song file rewritten by another window is adopted when nothing here
    // plays, records, streams or runs a job on it.
    if (d.songSync)
    {
        const auto outcome = store.checkChangedElsewhere (syncBusy(), juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown());
        if (outcome == veskdaw::SongStore::SyncOutcome::adopted)
        {
            saveChip.flashUntilMs = (juce::int32) (now + 700);
            saveChip.repaint();
        }
    }
}

void MainComponent::startupSwitches()
{
    const auto envText = [] (const char* name) {
        const char* v = std::getenv (name);
        return v != nullptr ? juce::String::fromUTF8 (v) : juce::String();
    };
    const bool snapshotMode = std::getenv ("VESKDAW_SNAPSHOT") != nullptr;

    // The first run: the prompt is loaded and waits for Enter.
    if (veskdaw::StartupPlan::firstRunGreeting (snapshotMode, snapshotMode ? juce::String() : veskdaw::UiPrefs::forUser().lastSong(),
                                                std::getenv ("VESKDAW_SONG") != nullptr))
    {
        promptBox.setText ("make a house track");
        setStatus ("WELCOME - press Enter to hear your first track in ~15s (or type any genre: trap, dnb, amapiano, 128 more)");
        chat.add (veskdaw::ChatPanel::Info, "first run: the prompt is loaded - press Enter and the generator builds a full "
                                            "editable track (no account, no keys). Every note it makes is yours to drag.");
        later (0, [this] { promptBox.grabKeyboardFocus(); });
    }

    if (envText ("VESKDAW_VIEW") == "roll" && ! store.song.tracks.empty())
        openRoll (0, true);

    // The first track of that name gets its source's face.
    if (const auto name = envText ("VESKDAW_TEST_PLUGINUI"); name.isNotEmpty())
        for (int t = 0; t < (int) store.song.tracks.size(); ++t)
            if (store.song.tracks[(size_t) t].name == name)
            {
                openFace (t, -1);
                break;
            }

    if (std::getenv ("VESKDAW_CHAT_DEMO") != nullptr)
    {
        using C = veskdaw::ChatPanel;
        chat.add (C::User, "make a dark garage beat at 134 with shuffled hats and a rubber sub");
        chat.add (C::Info, "agent working...");
        for (const auto* tool : { "get_song", "search_library", "search_library", "write_instrument" })
            chat.add (C::ToolPill, tool);
        chat.add (C::Producer, "Built the 2-step skeleton at 134: hats shuffled at 62% swing with velocity ghosts, a rubber "
                               "sub on E1 that drops a fifth on the phrase turn, clipped snare on 2 and 4. The sub is a fresh "
                               "Faust voice (sine + pitch-env + soft clip) so every knob is yours.");
        chat.add (C::TakeCard, "garage_134 - 4 tracks changed: shuffled hat lane (+16 ghost notes), rubber sub (+8 notes, new "
                               "instrument sub_rubber.dsp), snare +1.5 dB, master: fx_brickwall ceiling -1.5 dB");
        chat.add (C::Error, "render check: fx_trim has no 'gain' zone (it's 'level') - fixed and re-rendered clean");
    }
}
