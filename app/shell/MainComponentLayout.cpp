// MainComponent: layout and painting. Where things go is ShellLayout's; what
// is painted behind and over the panels is ShellPaint's (the keyboard focus
// ring where veskdaw::FocusRing puts it); this file hands them the window's
// state, and places the children and the groups' widgets (the arrangement
// takes its placement whole, the top bar and the producer's rows their
// regions; the roll, library, jam and tune groups their areas, the widgets of
// other groups in the top bar's and the producer's rows, the prompt row and
// the band over the lanes the slots they leave).

#include "MainComponent.h"
#include "LaneHeadLayout.h"
#include "PanelFrames.h"
#include "PromptRowLayout.h"
#include "ShellPaint.h"

#include <commands/look/Theme.h>

void MainComponent::resized()
{
    veskdaw::ShellLayout::Input in;
    in.width = getWidth();
    in.height = getHeight();
    in.chatShown = agentBtn.getToggleState();
    in.veilLevel = veilLevel;
    in.deckVisible = deck.takesRoom();
    in.propItemsVisible = propItems.isVisible();
    in.surgicalBadgeVisible = badge.isVisible();
    in.surgicalBadgeWidth = badge.getWidth();
    in.mixerVisible = currentView() == 1;
    in.liveGridVisible = currentView() == 2;
    in.scoreVisible = currentView() == 3;
    in.sceneNameCount = liveDock.sceneCount();
    in.longestSlotList = liveDock.longestSlotList();
    in.promptTextHeight = promptBox.textHeight();
    in.moreOpen = askDock.isMoreOpen();
    in.attachChipWidths = conversationDock.attachTray.chipWidths();
    in.historyShown = timeMachine.isOpen();
    in.tuneLabShown = isTuneLabShown();
    in.rackShown = rack.shown;
    in.errorCards = (int) errorStack.getItems().size();
    in.liveRailHeight = faces::StageVeil::liveRailHeight (store.song.key.isNotEmpty(), (int) store.song.sections.size());
    in.lanes = arrangement.laneNeeds();
    in.groups = arrangement.groupNeeds();
    in.filesOn = filesRailOn();
    in.soundsOn = soundsRailOn();
    in.songPickerOpen = songPickerOpen();
    in.rowDensity = rowScale;
    in.vScrollStart = vScroll.getCurrentRangeStart();
    in.jamStripActive = jamDock != nullptr && jamDock->stripActive();
    if (libraryGroup != nullptr)
    {
        // The loop cards' text widths in, their rectangles out; the lab
        // chips' group gives its height and places its chips.
        in.labOn = loopLabOn();
        in.loopCardTextWidths = libraryGroup->lab.dock.cardTextWidths (theme::ui (12.5f));
        in.labChipsHeight = [&chips = libraryGroup->lab.dock.chips] (int w) { return chips.heightFor (w); };
    }
    layoutIn = in;
    layout = veskdaw::ShellLayout::compute (in);
    const auto& r = layout;

    // The top bar places its own widgets; the other groups' widgets in its
    // rows go into the slots it leaves.
    topBarGroup.place (r.topBar, r.topBarFlags);
    const auto bar = topBarGroup.placed();
    menuBar.setBounds (r.menuBar.isEmpty() ? bar.menu : r.menuBar);
    recBtn.setBounds (bar.rec);
    addTrackBtn.setBounds (bar.addTrack);
    statusLine.label.setBounds (bar.status);
    viewSwitch.setBounds (bar.viewSwitch);

    // The producer's rows place their own buttons likewise; the pickers, the
    // lab's buttons and Chats go into the slots they leave.
    askDock.rows.place (r.askRows, r.chatControlsVisible, r.moreControlsVisible);
    const auto ask = askDock.rows.placed();

    chat.setBounds (r.chat);
    // The chat-first layout (no header, the floating status pill) once the stage is mostly up.
    chat.setBare (r.veilAmount > 0.55f);
    // The prompt row's slots for the road's prompt box and Send, voice
    // mode's microphone and the conversation's "+".
    const auto row = veskdaw::PromptRowLayout::place (r.promptStrip);
    promptBox.setBounds (row.prompt);
    sendBtn.setBounds (row.send);
    deck.setBounds (r.deck);
    deck.setVisible (r.deckVisible);
    conversationDock.layout ({ r.contextTray, row.attach, r.attachTray, ask.chats, r.attachVisible, r.attachTrayVisible });

    // The arrangement shows only in the arrange view (r.lanesShown says so).
    const int view = currentView();
    const auto& arranged = r.arrangement;
    arrangement.place (arranged);
    hearDock.layout (r.hearStrip, r.hearStripLeftInset, r.lanesShown);
    lanesView.setVisible (view == 0 && lanes.empty());
    liveDock.layout (r.liveGrid, r.padGrid, view == 2, r.padGridVisible);
    lanesView.setBounds (arranged.lanesViewport.isEmpty() ? arranged.workArea : arranged.lanesViewport);
    mixDock.layout (r.mixer, view == 1);
    rack.layout (r.rack, r.rackVisible);
    scoreDock.page.setBounds (r.scorePage);
    errorStack.setBounds (r.errorStack);
    micBtn.setBounds (row.mic);
    timeMachine.layout (bar.history, r.historyPanel, r.historyVisible);
    layoutEngineRoom();
    road.layoutRails (layout, bar.key, bar.acct);
    stageDock.place (*this, r.stageVeil, r.veilAmount, r.stageRect, r.veilChatRect,
                     r.liveRail.isEmpty() ? juce::Rectangle<int>() : r.liveRail - r.stageVeil.getPosition());
    // the open time machine floats over the stage: the cords pass behind it
    if (r.historyVisible)
        historyPanel.toFront (false);
    palette.follow();
    refreshGhostGlass();
    if (roll.isVisible())
    {
        // The roll in place of the lanes.
        for (auto& lane : lanes)
            lane->setVisible (false);
        lanesView.setVisible (false);
        hScroll.setVisible (false);
        rollDock.place (arranged.lanesViewport.isEmpty() ? arranged.workArea : arranged.lanesViewport);
    }
    if (libraryGroup != nullptr)
    {
        libraryGroup->library.panels.layout (bar.files, bar.sounds, bar.songBox, r.browser, r.browserVisible, r.presets,
                                             r.presetsVisible, getLocalBounds());
        libraryGroup->lab.dock.layout (ask.lab, r.moreControlsVisible && ! ask.lab.isEmpty(), ask.crate,
                                       r.moreControlsVisible && ! ask.crate.isEmpty(), r.labChips, r.labChipsVisible,
                                       r.loopCards);
        libraryGroup->connect.layout (bar.connect, bar.exportBtn, getLocalBounds());
    }
    if (jamDock != nullptr)
        jamDock->layout (r.jamControls, r.jamStrip, view == 2 && r.jamControlsVisible, jamDock->keptTake(),
                         view == 2 && r.jamStripVisible);
    if (tuneDock != nullptr)
        tuneDock->layout (r.tunePanel, r.tuneVisible && view == 0 && ! isRollShown());
    const auto head = veskdaw::LaneHeadLayout::place (r.laneHead);
    topBar.layoutRows (head.less, head.fit, head.more, r.lanesShown && ! head.less.isEmpty());
    road.layoutDock (layout);
    focusRing.refresh();
    if (auto* frames = veskdaw::PanelFrames::of (*this))
        frames->keep();
}

void MainComponent::paint (juce::Graphics& g)
{
    if (layout.window.isEmpty())
        return;
    veskdaw::ShellPaint::State state;
    state.nowMs = juce::Time::getMillisecondCounter();
    state.takePending = review != nullptr && review->take().takePending;
    state.agentOn = agentBtn.getToggleState();
    state.glowPhase = glowPhase;
    state.master = masterFeed;
    if (earsPoll != nullptr)
        state.ears = earsPoll->reading();
    state.engineExists = getEdit() != nullptr;
    state.deviceOpen = engine != nullptr && engine->getDeviceManager().deviceManager.getCurrentAudioDevice() != nullptr;
    state.otherViewShown = currentView() != 0;
    veskdaw::ShellPaint::paint (g, layout, state);
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    if (layout.window.isEmpty())
        return;
    veskdaw::ShellPaint::Overlays over;
    if (focusRing.isShown() && ! focusRing.bounds().isEmpty())
        over.focusTarget = focusRing.bounds().reduced (5);
    over.helpShown = helpShown;
    if (helpShown)
        over.helpActions = veskdaw::HelpOverlay::actionsFrom (keymap);
    veskdaw::ShellPaint::paintOverChildren (g, layout, over);
    laneEdits.paintOverlays (g);
}
