// MainComponent: the top bar's wiring (what its docks need of the window is
// windows/TopBarWindow.cpp's), and the tick's feeds of the
// window's own painting (the logo glow, the "OUT" meter, the analysis chip,
// the stage veil's fade and the other-window sync check). The rules are
// UiTickPlan's and the sessions'; this file wires them.

#include "MainComponent.h"
#include <song/RunSettings.h>
#include "StartupPlan.h"
#include "StartupSwitches.h"
#include "UiPrefs.h"

#include <arrange/LaneGroups.h>
#include <arrange/LaneModel.h>
#include <diagnostics/ChatDemo.h>
#include <engine/model/Edit.h>

#include <cstdlib>

void MainComponent::newSongMade()
{
    // With "birthOnNew" the producer is asked for a first take at once.
    if (! veskdaw::runSettings().snapshot() && veskdaw::UiPrefs::forUser().loadBool ("birthOnNew", false))
    {
        chat.add (veskdaw::ChatPanel::Info, "a first take is being born, unasked - KEEP it, PASS it, or comp it down when it lands");
        producerSession.makeTrack (genreBox.getSelectedId() > 1 ? genreBox.getText() : juce::String());
    }
}

void MainComponent::wireTopBar()
{
    // Keyboard focus order of the top bar and the prompt.
    int order = 1;
    for (auto* c : std::initializer_list<juce::Component*> { &playBtn, &recBtn, &loopBtn, &transportDock.undoBtn, &transportDock.redoBtn })
        c->setExplicitFocusOrder (order++);
    topBar.newSongBtn.setExplicitFocusOrder (7);
    genreBox.setExplicitFocusOrder (8);
    promptBox.setExplicitFocusOrder (9);
    sendBtn.setExplicitFocusOrder (10);
}

void MainComponent::stepRowDensity (int step)
{
    rowScale = step == 0 ? 1.0f : stepRowScale (rowScale, (double) step);
    arrangement.saveViewState();
    resized();
    refreshGhostGlass();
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

    // The agent logo breathes on a 3.2 s cycle while the producer works.
    const float g = veskdaw::logoGlow (now, isAgentBusy());
    if (std::abs (g - glowPhase) > 0.05f)
    {
        glowPhase = g;
        repaint (juce::Rectangle<int> (0, topBarGroup.getY() - 10, 48, 48)); // the logo's halo
    }

    // The analysis tap's warning chip.
    if (d.pollExchange && earsPoll != nullptr && earsPoll->poll (now))
        repaint (topBarGroup.placed().ears);

    // The stage veil: its fade, opaque flag and song facts.
    tickStageVeil (d.veilStep);

    // The "OUT" meter from the master's level meter.
    if (masterReader)
    {
        float l = -100.0f, r = -100.0f;
        masterReader (l, r);
        if (masterFeed.step (l, r))
            repaint (topBarGroup.placed().meter.expanded (5));
    }

    // The save chip's text and the other-window sync check.
    topBar.tick (d.title, d.songSync);
}

void MainComponent::startupSwitches()
{
    const auto s = veskdaw::StartupSwitches::fromEnvironment();

    // The first run: the prompt is loaded and waits for Enter.
    if (veskdaw::StartupPlan::firstRunGreeting (s.snapshotMode, s.snapshotMode ? juce::String() : veskdaw::UiPrefs::forUser().lastSong(),
                                                s.songNamed))
    {
        promptBox.setText ("make a house track");
        setStatus ("WELCOME - press Enter to hear your first track in ~15s (or type any genre: trap, dnb, amapiano, 128 more)");
        chat.add (veskdaw::ChatPanel::Info, "first run: the prompt is loaded - press Enter and the generator builds a full "
                                            "editable track (no account, no keys). Every note it makes is yours to drag.");
        later (0, [this] { promptBox.grabKeyboardFocus(); });
    }

    if (s.rollOnFirstTrack && ! store.song.tracks.empty())
        openRoll (0, true);

    // The first track of that name gets its source's face.
    if (s.faceTrack.isNotEmpty())
        for (int t = 0; t < (int) store.song.tracks.size(); ++t)
            if (store.song.tracks[(size_t) t].name == s.faceTrack)
            {
                openFace (t, -1);
                break;
            }

    if (s.chatDemo)
        veskdaw::addChatDemo (chat);
}
