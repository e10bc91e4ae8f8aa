// MainComponent: layout and painting. Where things go is ShellLayout's; what
// is painted behind and over the panels is ShellPaint's (the keyboard focus
// ring where veskdaw::FocusRing puts it); this file hands them the window's
// state and places the children.

#include "MainComponent.h"
#include "ShellPaint.h"

void MainComponent::resized()
{
    veskdaw::ShellLayout::Input in;
    in.width = getWidth();
    in.height = getHeight();
    in.chatShown = agentBtn.getToggleState();
    in.veilLevel = veilLevel;
    // The deck shows while a take is streamed or pending, and while it exits.
    in.deckVisible = deck.getMode() != 0 || deck.isExiting();
    in.propItemsVisible = propItems.isVisible();
    in.surgicalBadgeVisible = badge.isVisible();
    in.surgicalBadgeWidth = badge.getWidth();
    in.mixerVisible = currentView() == 1;
    in.liveGridVisible = currentView() == 2;
    in.scoreVisible = currentView() == 3;
    in.sceneNameCount = store.song.scenes.size();
    for (const auto& t : store.song.tracks)
        in.longestSlotList = juce::jmax (in.longestSlotList, (int) t.slots.size());
    // The prompt row grows with its text (two lines at most).
    in.promptTextHeight = promptBox.getRowHeight() - 22;
    in.moreOpen = askDock.isMoreOpen();
    for (const auto& item : conversationDock.attachTray.getItems())
        in.attachChipWidths.push_back (conversationDock.attachTray.chipWidth (item));
    in.historyShown = timeMachine.isOpen();
    in.tuneLabShown = isTuneLabShown();
    in.rackShown = rack.shown;
    in.errorCards = (int) errorStack.getItems().size();
    for (const auto& need : arrangement.laneNeeds())
    {
        veskdaw::ShellLayout::Lane l;
        l.changedByTake = need.changedByTake;
        l.storedHeight = need.storedHeight;
        in.lanes.push_back (l);
    }
    for (const auto& need : arrangement.groupNeeds())
        in.groups.push_back ({ need.firstLane, need.laneCount, need.folded });
    in.filesOn = filesRailOn();
    in.soundsOn = soundsRailOn();
    in.songPickerOpen = songPickerOpen();
    in.rowDensity = rowScale;
    in.vScrollStart = vScroll.getCurrentRangeStart();
    in.jamStripActive = jamDock != nullptr && jamDock->stripActive();
    in.jamKeptSong = jamDock != nullptr && jamDock->keptTake();
    loopLayoutInput (in);
    layout = veskdaw::ShellLayout::compute (in);
    const auto& r = layout;

    menuBar.setBounds (r.menuBar);
    recBtn.setBounds (r.recBtn);
    addTrackBtn.setBounds (r.addTrackBtn);
    statusLine.label.setBounds (r.status);
    viewSwitch.setBounds (r.viewSwitch);
    transportDock.layout ({ r.playBtn, r.loopBtn, r.lcd, r.bpmLabel, r.tapBtn, r.clickBtn, r.undoBtn, r.redoBtn, r.linkBtn });

    chat.setBounds (r.chat);
    promptBox.setBounds (r.prompt);
    sendBtn.setBounds (r.sendBtn);
    deck.setBounds (r.deck);
    deck.setVisible (r.deckVisible);
    conversationDock.layout ({ r.contextTray, r.attachBtn, r.attachTray, r.chatsBtn, r.attachVisible, r.attachTrayVisible });

    const int view = currentView();
    ArrangementView::Placement place;
    place.shown = view == 0 && r.lanesShown;
    for (const auto& slot : r.lanes)
        place.lanes.push_back ({ slot.bounds, slot.hidden, slot.visible, slot.clipTop, slot.visibleHeight, slot.height });
    place.groupBars = r.groupBars;
    place.ruler = r.ruler;
    place.ghostGlass = r.ghostGlass;
    place.hScroll = r.hScroll;
    place.vScroll = r.vScroll;
    place.vScrollVisible = r.vScrollVisible;
    place.vScrollTotal = r.vScrollTotal;
    place.lanesViewport = r.lanesViewport;
    place.workArea = r.workArea;
    arrangement.place (place);
    hearDock.layout (r.hearStrip, r.hearStripLeftInset, view == 0 && r.lanesShown);
    lanesView.setVisible (view == 0 && lanes.empty());
    liveDock.layout (r.liveGrid, r.padGrid, view == 2, r.padGridVisible);
    lanesView.setBounds (r.lanesViewport.isEmpty() ? r.workArea : r.lanesViewport);
    mixDock.layout (r.mixer, view == 1);
    rack.layout (r.rack, r.rackVisible);
    scoreDock.page.setBounds (r.scorePage);
    errorStack.setBounds (r.errorStack);
    micBtn.setBounds (r.micBtn);
    timeMachine.layout (r.historyBtn, r.historyPanel, r.historyVisible);
    layoutEngineRoom();
    road.layoutRails (layout);
    stageDock.place (*this, r.stageVeil, r.veilAmount, r.stageRect, r.veilChatRect);
    // the open time machine floats over the stage: the cords pass behind it
    if (r.historyVisible)
        historyPanel.toFront (false);
    palette.follow();
    refreshGhostGlass();
    layoutRoll();
    layoutLibrary();
    layoutJam();
    if (tuneDock != nullptr)
        tuneDock->layout (r.tunePanel, r.tuneVisible && view == 0 && ! isRollShown());
    layoutTopBar();
    road.layoutDock (layout);
    focusRing.refresh();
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
    state.master.left = masterFeed.left;
    state.master.right = masterFeed.right;
    state.master.leftPeak = masterFeed.leftPeak;
    state.master.rightPeak = masterFeed.rightPeak;
    state.master.louder = masterFeed.master;
    if (earsPoll != nullptr)
    {
        state.earsFreshXruns = earsPoll->getFreshXruns();
        state.earsCpu = (float) earsPoll->getCpu();
        state.earsHoldUntil = earsPoll->getHoldUntil();
    }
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
