/*
 * Connects the chat column's trays and buttons to the song session, the stored conversations, the
 * chat and the prompt history. open() installs the widget and blind-round callbacks, follow()
 * turns producer events into chat entries, and layout() and hide() place or show the widgets. Pins
 * reach the tray through refreshChips(); attachments go to the song's folder first and are then
 * read back from it. A conversation switch likewise writes its name to disk before
 * replayChronicle() reads it again. The callbacks capture this, so the dock must outlive whatever
 * holds and calls them.
 */
#include "ConversationDock.h"

#include "Conversations.h"

#include <producer/WavPeaks.h>
#include <song/EditRefusal.h>
#include <song/PayloadRoot.h>

namespace veskdaw
{

ConversationDock::ConversationDock (SongSession& s, ProducerSession& ps, ChatPanel& c, PromptBox& p, Window& w)
    : session (s), producer (ps), window (w), chat (c), prompt (p)
{
}

// Without a review object nothing can be pending, so conversation changes are then allowed.
bool ConversationDock::takePending() const
{
    return session.review != nullptr && session.review->take().takePending;
}

void ConversationDock::open (juce::Component& parent)
{
    for (auto* c : std::initializer_list<juce::Component*> { &contextTray, &attachBtn })
        parent.addAndMakeVisible (c);
    // addChildComponent leaves these two hidden until layout() makes them visible.
    for (auto* c : std::initializer_list<juce::Component*> { &attachTray, &chatsBtn })
        parent.addChildComponent (c);

    chatsBtn.setTooltip ("this song's conversations: switch, or start a fresh one");
    chatsBtn.onClick = [this] { showConvsMenu(); };

    contextTray.setTitle ("What the producer sees");
    contextTray.onPin = [this] (const juce::String& kind, const juce::String& id) {
        // Only a pin that addPin reports as taken is logged and rebuilds the chips.
        if (context::addPin (contextPins, { kind, id }))
        {
            session.activity ("[ui] pinned to context: " + id);
            refreshChips();
        }
    };
    contextTray.onChipClick = [this] (int i) {
        // The index is checked against the pins as they are now, so a click on a chip that has no
        // pin behind it removes nothing.
        if (i < 0 || i >= contextPins.size())
            return;
        contextPins.remove (i);
        refreshChips();
    };
    contextTray.trackColour = [this] (int i) { return window.trackColour (i); };

    attachBtn.setTooltip ("attach files to the chat (any type)");
    attachBtn.onClick = [this] {
        // launchAsync returns at once, so the chooser is a member: a local one would be destroyed
        // while its dialog is still open.
        chooser = std::make_unique<juce::FileChooser> ("Attach files to the chat (any type)",
                                                       juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [this] (const juce::FileChooser& fc) {
                                  juce::StringArray paths;
                                  for (const auto& f : fc.getResults())
                                      paths.add (f.getFullPathName());
                                  // A cancelled dialog gives no results, and then neither the tray
                                  // nor the status line changes.
                                  if (! paths.isEmpty())
                                      attachFiles (paths);
                              });
    };
    attachTray.onOpen = [this] (const juce::File& f) {
        if (window.openFile (f))
            session.status ("opened " + f.getFileName() + " (system viewer)");
        else
            session.status ("! could not open " + f.getFileName() + " - is xdg-open installed?");
    };
    attachTray.onRemove = [this] (const juce::File& item) {
        const juce::File f (item); // the tray's own entry goes with the refresh
        f.deleteFile();
        // The tray is refreshed from the folder, so this must follow the delete; the relayout then
        // fits the window to the items that are left.
        refreshAttachments();
        window.relayout();
        session.status ("! THE INBOX: removed " + f.getFileName());
    };

    chat.onBlindPlay = [this] (const juce::String& path) { playBlindTake (path); };
    chat.onBlindPick = [this] (const juce::String& label) {
        // The pick goes to the producer as a request and the chat's round is labelled; the song
        // itself is not changed here.
        producer.writeRequest ("pick_variant", RequestBody { textMember ("label", label) });
        chat.getStore().labelBlindRound (label);
        session.status ("picked take " + label + " - crowning it as THE proposal");
    };
}

void ConversationDock::follow (const FollowEvents& on)
{
    on ("action", [this] (const ProducerEvent& ev) {
        // The items are read by position: family, tool, track. A missing family shows as "tool"
        // and a missing tool as "?".
        chat.add (ChatPanel::ActionPill, actionPillText (ev), { ev.text ("family", "tool"), ev.text ("tool", "?"), ev.text ("track") });
    });
    on ("analysis", [this] (const ProducerEvent& ev) {
        session.activity (analysisActivityText (ev));
        chat.add (ChatPanel::Ears, "ears",
                  { ev.text ("which", "?"), ev.text ("peak", "0.0"), ev.text ("clipped", "0"), ev.text ("lufs", "0.0") });
        // The take's render: its waveform on the take card and the ears report.
        if (ev.text ("which") == "proposal")
        {
            const auto wav = songsDir().getChildFile ("_prop_" + session.store.songName + ".wav");
            // Without the rendered file the ears entry stays, just with no waveform.
            if (wav.existsAsFile())
            {
                const auto peaks = readWavPeaks (wav, 170);
                chat.setProposalPeaks (peaks);
                // The ears entry was added above, so there is one to carry these peaks.
                chat.setPeaksOn (ChatPanel::Ears, peaks);
            }
        }
    });
    on ("perception", [this] (const ProducerEvent& ev) { chat.add (ChatPanel::Perception, ev.text ("tensor")); });
    on ("activity_stream", [this] (const ProducerEvent& ev) {
        chat.streamText (ev.text ("text"), ev.text ("tag") == "thinking");
    });
    // An event without "takes" passes a void value, for which showVariants() shows nothing.
    on ("variants", [this] (const ProducerEvent& ev) { showVariants (ev.value.getProperty ("takes", {})); });
    on ("done", [this] (const ProducerEvent& ev) {
        const auto receipt = runReceiptText (ev.value.getProperty ("stats", {}));
        if (receipt.isNotEmpty())
            chat.add (ChatPanel::Info, receipt);
    });
}

void ConversationDock::layout (const Areas& r)
{
    contextTray.setBounds (r.contextTray);
    attachBtn.setBounds (r.attachBtn);
    attachBtn.setVisible (r.attachVisible);
    attachTray.setBounds (r.attachTray);
    attachTray.setVisible (r.attachTrayVisible);
    chatsBtn.setBounds (r.chatsBtn);
    // The Chats button has no flag of its own in Areas: an empty rectangle hides it.
    chatsBtn.setVisible (! r.chatsBtn.isEmpty());
}

void ConversationDock::hide()
{
    for (auto* c : std::initializer_list<juce::Component*> { &contextTray, &attachBtn, &attachTray, &chatsBtn })
        c->setVisible (false);
}

juce::File ConversationDock::attachmentFolder() const
{
    // Worked out on each call, so it follows the session's current song name.
    return context::attachmentFolder (veskdawRoot(), session.store.songName);
}

void ConversationDock::refreshAttachments()
{
    attachTray.refresh (attachmentFolder());
}

void ConversationDock::attachFiles (const juce::StringArray& paths)
{
    juce::Array<juce::File> files;
    // Relative paths are dropped before a File is made of them, as juce::File expects absolute
    // ones. Folders fail existsAsFile() and are dropped too.
    for (const auto& p : paths)
        if (juce::File::isAbsolutePath (p) && juce::File (p).existsAsFile())
            files.add (juce::File (p));
    const auto names = context::attachFiles (files, attachmentFolder());
    refreshAttachments();
    window.relayout();
    session.status (context::attachStatus (names, session.store.songName));
}

void ConversationDock::refreshChips()
{
    // The list is rebuilt whole from the pins and the window's state, so call this after either
    // has changed.
    contextTray.setChips (context::chipList (contextPins, window.automaticChips()));
}

void ConversationDock::playBlindTake (const juce::String& relativePath)
{
    const auto file = veskdawRoot().getChildFile (relativePath);
    // getChildFile() resolves ".." and takes an absolute path as it stands, so the result can lie
    // outside the root; such a path is refused like a missing file.
    if (! file.isAChildOf (veskdawRoot()) || ! file.existsAsFile())
    {
        session.status ("that take's audio is gone (round already decided?)");
        return;
    }
    // Blind takes play through the browser's preview player.
    if (window.playPreview (file))
        session.status ("playing " + file.getFileName() + " - pick by label");
    else
        session.status ("! that take's audio cannot be read - pick by label");
}

void ConversationDock::showVariants (const juce::var& takes)
{
    // A flat list, four strings per take in the order label, wav, lufs, peak. Readers count in
    // fours, so a missing field still adds its fallback to keep later takes aligned.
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
    // Eight strings are two takes, the least that can be compared. Three takes give 12 strings,
    // and 12 / 4 is the count logged below.
    if (items.size() < 8)
        return;
    chat.add (ChatPanel::BlindRound, {}, items);
    session.activity ("[blind round] " + juce::String (items.size() / 4) + " takes - listen, then pick");
    session.status ("blind round: listen, then PICK a take");
}

//==============================================================================
void ConversationDock::showConvsMenu()
{
    const auto folder = convs::chatFolder (veskdawRoot());
    const auto song = session.store.songName;
    const auto entries = convs::menuEntries (folder, song);
    juce::PopupMenu m;
    m.addSectionHeader ("CONVERSATIONS - " + song);
    // Id 1 is the new chat and ids from 100 are the stored ones, so 102 means entries[2]. A
    // dismissed menu returns 0 and matches neither.
    m.addItem (1, "NEW CHAT", ! takePending());
    m.addSeparator();
    for (int i = 0; i < (int) entries.size(); ++i)
        m.addItem (100 + i, entries[(size_t) i].label, true, entries[(size_t) i].name == conv);
    // The button is a member of this dock, so once it is gone the dock is going too and the
    // callback must not touch this.
    juce::Component::SafePointer<juce::Component> alive (&chatsBtn);
    // entries is captured by value, so an id still means the row the user saw even if the folder
    // changes while the menu is open.
    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&chatsBtn), [this, alive, entries] (int id) {
        if (alive == nullptr)
            return;
        if (id == 1)
            switchConv (convs::newName (juce::Time::currentTimeMillis()));
        else if (id >= 100 && id - 100 < (int) entries.size())
            switchConv (entries[(size_t) (id - 100)].name);
    });
}

void ConversationDock::switchConv (const juce::String& name)
{
    if (name == conv)
        return;
    // Stored conversations stay clickable in the menu while a take is pending; this check is what
    // refuses them.
    if (takePending())
    {
        session.activity (juce::String ("[ui] ") + resolveTakeFirst);
        return;
    }
    conv = name;
    const auto folder = convs::chatFolder (veskdawRoot());
    folder.createDirectory();
    // Must come before replayChronicle(), which sets conv again from this file.
    convs::writeCurrent (folder, session.store.songName, name);
    replayChronicle();
    session.status (convs::switchStatus (name));
}

void ConversationDock::replayChronicle()
{
    // Read before replayedSong is overwritten below, or the first replay would look like a later
    // one.
    const bool replayedBefore = replayedSong.isNotEmpty();
    const auto song = session.store.songName;
    replayedSong = song;
    const auto folder = convs::chatFolder (veskdawRoot());
    conv = convs::readCurrent (folder, song);
    auto entries = convs::readChronicle (convs::chronicleFile (folder, song, conv));
    convs::joinStreamedPieces (entries);
    const auto plan = convs::planReplay (entries, replayedBefore, conv);

    // The history is replaced even when the chronicle is empty, so asks from another conversation
    // do not linger in the prompt.
    prompt.clearHistory();
    for (const auto& t : plan.userTexts)
        prompt.pushHistory (t);
    // The plan decides this: a first replay with nothing stored leaves the chat as it is.
    if (plan.clearChat)
        chat.clear();
    // Each earlier ask keeps its own time and its run's action count.
    for (const auto& a : plan.adds)
        chat.getStore().addReplayed (a.kind, a.text, a.timeMs, a.actions);
}

} // namespace veskdaw
