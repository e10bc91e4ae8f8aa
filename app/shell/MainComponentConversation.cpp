// MainComponent: the conversation column's stores and trays. Stored
// conversations and their replay, the context tray's chips and pins, the
// song's attachments, and the chat's blind-round buttons.

#include "MainComponent.h"

#include <conversation/Conversations.h>
#include <song/PayloadRoot.h>

void MainComponent::wireConversation()
{
    for (auto* c : std::initializer_list<juce::Component*> { &contextTray, &attachBtn, &moreBtn })
        addAndMakeVisible (c);
    for (auto* c : std::initializer_list<juce::Component*> { &attachTray, &chatsBtn })
        addChildComponent (c);

    chatsBtn.setTooltip ("this song's conversations: switch, or start a fresh one");
    chatsBtn.onClick = [this] { showConvsMenu(); };
    // (the "..." button's toggle is the dock's, MainComponentDock.cpp)

    contextTray.setTitle ("What the producer sees");
    contextTray.onPin = [this] (const juce::String& kind, const juce::String& id) {
        if (veskdaw::context::addPin (contextPins, { kind, id }))
        {
            appendActivity ("[ui] pinned to context: " + id);
            refreshContextChips();
        }
    };
    contextTray.onChipClick = [this] (int i) {
        if (i < 0 || i >= contextPins.size())
            return;
        contextPins.remove (i);
        refreshContextChips();
    };
    contextTray.trackColour = [this] (int i) {
        const auto& tracks = store.song.tracks;
        return laneColour (i >= 0 && i < (int) tracks.size() ? &tracks[(size_t) i] : nullptr, i);
    };

    attachBtn.setTooltip ("attach files to the chat (any type)");
    attachBtn.onClick = [this] {
        chooser = std::make_unique<juce::FileChooser> ("Attach files to the chat (any type)",
                                                       juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [this] (const juce::FileChooser& fc) {
                                  juce::StringArray paths;
                                  for (const auto& f : fc.getResults())
                                      paths.add (f.getFullPathName());
                                  if (! paths.isEmpty())
                                      attachFilesToChat (paths);
                              });
    };
    attachTray.onOpen = [this] (const juce::File& f) {
        if (opener.open (f))
            setStatus ("opened " + f.getFileName() + " (system viewer)");
        else
            setStatus ("! could not open " + f.getFileName() + " - is xdg-open installed?");
    };
    attachTray.onRemove = [this] (const juce::File& item) {
        const juce::File f (item); // the tray's own entry goes with the refresh
        f.deleteFile();
        refreshAttachments();
        resized();
        setStatus ("! THE INBOX: removed " + f.getFileName());
    };

    chat.onBlindPlay = [this] (const juce::String& path) { playBlindTake (path); };
    chat.onBlindPick = [this] (const juce::String& label) {
        requestWriter->writeRequest ("pick_variant", "\"label\": " + juce::JSON::toString (juce::var (label)) + ",");
        chat.getStore().labelBlindRound (label);
        setStatus ("picked take " + label + " - crowning it as THE proposal");
    };
}

juce::File MainComponent::attachmentFolder() const
{
    return veskdaw::context::attachmentFolder (veskdaw::veskdawRoot(), store.songName);
}

void MainComponent::refreshAttachments()
{
    attachTray.refresh (attachmentFolder());
}

void MainComponent::attachFilesToChat (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;
    for (const auto& p : paths)
        if (juce::File::isAbsolutePath (p) && juce::File (p).existsAsFile())
            files.add (juce::File (p));
    const auto names = veskdaw::context::attachFiles (files, attachmentFolder());
    refreshAttachments();
    resized();
    setStatus (veskdaw::context::attachStatus (names, store.songName));
}

void MainComponent::refreshContextChips()
{
    auto automatic = selectionChips();
    if (loopRange.valid() && loopBtn.getToggleState())
    {
        const auto& meterSong = takeView().auditioning ? shownSong() : store.song;
        automatic.add (veskdaw::context::barsChip (meterSong.barAtBeat (loopRange.start),
                                                   meterSong.barAtBeat (loopRange.end)));
    }
    if (mixerView.pointedAtMaster)
        automatic.add ("master|master chain");
    if (const auto fx = rackPanel.pointedLabel(); rackPanel.isVisible() && fx.isNotEmpty())
        automatic.add ("fx|" + fx);
    // The live grid's selected slot, as the ask carries it.
    const int slotTrack = liveGrid.pointTrack, slotScene = liveGrid.pointSlot;
    if (slotTrack >= 0 && slotTrack < (int) store.song.tracks.size() && slotScene >= 0)
        automatic.add ("slot#" + juce::String (slotTrack) + "|" + store.song.tracks[(size_t) slotTrack].name + " : scene "
                       + juce::String (slotScene + 1));
    contextTray.setChips (veskdaw::context::chipList (contextPins, automatic));
}

void MainComponent::playBlindTake (const juce::String& relativePath)
{
    const auto file = veskdaw::veskdawRoot().getChildFile (relativePath);
    if (! file.isAChildOf (veskdaw::veskdawRoot()) || ! file.existsAsFile())
    {
        setStatus ("that take's audio is gone (round already decided?)");
        return;
    }
    // Blind takes play through the browser's preview player.
    if (playPreview (file))
        setStatus ("playing " + file.getFileName() + " - pick by label");
    else
        setStatus ("! that take's audio cannot be read - pick by label");
}

void MainComponent::showVariants (const juce::var& takes)
{
    juce::StringArray items;
    if (auto* list = takes.getArray())
        for (const auto& t : *list)
        {
            auto field = [&t] (const char* name, const juce::String& fallback) {
                const auto v = t.getProperty (name, {});
                return v.isVoid() || v.isUndefined() ? fallback : v.toString();
            };
            items.add (field ("label", "?"));
            items.add (field ("wav", {}));
            items.add (field ("lufs", {}));
            items.add (field ("peak", {}));
        }
    if (items.size() < 8)
        return;
    chat.add (veskdaw::ChatPanel::BlindRound, {}, items);
    appendActivity ("[blind round] " + juce::String (items.size() / 4) + " takes - listen, then pick");
    setStatus ("blind round: listen, then PICK a take");
}

//==============================================================================
void MainComponent::showConvsMenu()
{
    const auto folder = veskdaw::convs::chatFolder (veskdaw::veskdawRoot());
    const auto entries = veskdaw::convs::menuEntries (folder, store.songName);
    juce::PopupMenu m;
    m.addSectionHeader ("CONVERSATIONS - " + store.songName);
    m.addItem (1, "NEW CHAT", ! isTakePending());
    m.addSeparator();
    for (int i = 0; i < (int) entries.size(); ++i)
        m.addItem (100 + i, entries[(size_t) i].label, true, entries[(size_t) i].name == currentConv);
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&chatsBtn),
                     [this, entries] (int id) {
                         if (id == 1)
                             switchConv (veskdaw::convs::newName (juce::Time::currentTimeMillis()));
                         else if (id >= 100 && id - 100 < (int) entries.size())
                             switchConv (entries[(size_t) (id - 100)].name);
                     });
}

void MainComponent::switchConv (const juce::String& name)
{
    if (name == currentConv)
        return;
    if (isTakePending())
    {
        appendActivity ("[ui] resolve the pending take first (KEEP/PASS)");
        return;
    }
    currentConv = name;
    const auto folder = veskdaw::convs::chatFolder (veskdaw::veskdawRoot());
    folder.createDirectory();
    veskdaw::convs::writeCurrent (folder, store.songName, name);
    replayChronicle();
    setStatus (veskdaw::convs::switchStatus (name));
}

void MainComponent::replayChronicle()
{
    const bool replayedBefore = replayedSong.isNotEmpty();
    replayedSong = store.songName;
    const auto folder = veskdaw::convs::chatFolder (veskdaw::veskdawRoot());
    currentConv = veskdaw::convs::readCurrent (folder, store.songName);
    auto entries = veskdaw::convs::readChronicle (veskdaw::convs::chronicleFile (folder, store.songName, currentConv));
    veskdaw::convs::joinStreamedPieces (entries);
    const auto plan = veskdaw::convs::planReplay (entries, replayedBefore, currentConv);

    promptBox.clearHistory();
    for (const auto& t : plan.userTexts)
        promptBox.pushHistory (t);
    if (plan.clearChat)
        chat.clear();
    // Each earlier ask keeps its own time and its run's action count.
    for (const auto& a : plan.adds)
        chat.getStore().addReplayed (a.kind, a.text, a.timeMs, a.actions);
}
