/*
 * Checks the hub's chat side: stored conversations, pins and attachments, the context chips and
 * the asks that go out. Input enters through the hub's own methods or the trays' callbacks.
 * Results are read from the chat messages, the chips and the status text, and from files: the
 * chats and the current choice under songs/.chat, and request.json and cancel in the IPC folder.
 * Each test builds its own environment and hub, so no chat or pin carries over through them.
 */
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <conversation/Conversations.h>

#include <gtest/gtest.h>

namespace
{
// Matches any part of a message's text, but only in the given kind. In these tests 0 finds the
// user's lines, 1 the agent's, and 4 the hub's own notes such as the replay count and the verdict.
bool chatHas (MainComponent& hub, int kind, const juce::String& text)
{
    for (const auto& m : hub.getChat().messages())
        if (m.kind == kind && m.text.contains (text))
            return true;
    return false;
}
} // namespace

TEST (HubConversation, SwitchingReplaysTheStoredChatAndKeepsTheChoice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto song = hub.getStore().songName;
    ASSERT_TRUE (song.isNotEmpty());
    const auto folder = env.root.getChildFile ("songs/.chat");
    folder.createDirectory();
    // Five lines, one of them not JSON, which the replay has to skip without dropping those after
    // it. The note below counts 3 messages, fewer than the four that parse, so the figure is
    // neither a line count nor a record count.
    folder.getChildFile (song + "~idea.jsonl")
        .replaceWithText ("{\"role\":\"user\",\"text\":\"make the bass busier\"}\n"
                          "not json\n"
                          "{\"role\":\"agent\",\"text\":\"Busier\"}\n"
                          "{\"role\":\"agent\",\"text\":\"Busier bass, bars 1-8\"}\n"
                          "{\"role\":\"verdict\",\"verdict\":\"reject\",\"text\":\"too much\"}\n");

    hub.getConversations().switchConv ("idea");
    EXPECT_EQ (hub.getConversations().currentConv(), "idea");
    // The choice is kept as the bare conversation name in a file beside the chats, named after the
    // song.
    EXPECT_EQ (folder.getChildFile (song + ".conv").loadFileAsString(), "idea");
    EXPECT_TRUE (chatHas (hub, 4, "3 earlier messages on this project"));
    EXPECT_TRUE (chatHas (hub, 0, "make the bass busier"));
    EXPECT_TRUE (chatHas (hub, 1, "Busier bass, bars 1-8"));
    EXPECT_TRUE (chatHas (hub, 4, "you REJECTED this take: too much"));
    EXPECT_EQ (hub.getStatusText(), "fresh conversation - this project's other chats stay saved");

    // Back to main, which has no chronicle: a fresh, empty chat.
    hub.getConversations().switchConv ("main");
    EXPECT_FALSE (chatHas (hub, 0, "make the bass busier"));
    EXPECT_EQ (folder.getChildFile (song + ".conv").loadFileAsString(), "main");

    // Loading the song again reads its current conversation.
    veskdaw::convs::writeCurrent (folder, song, "idea");
    ASSERT_TRUE (hub.loadSong (hub.getStore().songFile));
    EXPECT_EQ (hub.getConversations().currentConv(), "idea");
    EXPECT_TRUE (chatHas (hub, 0, "make the bass busier"));
}

TEST (HubConversation, PinsAreKeptOnceAndAttachmentsStayInTheSongsFolder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);

    auto& tray = hub.getConversations().contextTray;
    // The test calls this callback itself, so an unset one must end the test here.
    ASSERT_TRUE (tray.onPin);
    tray.onPin ("groove", "boom bap");
    // The same pin again must add neither a second entry nor a second chat line.
    tray.onPin ("groove", "boom bap");
    EXPECT_EQ (hub.getConversations().pins(), juce::StringArray ("groove|boom bap"));
    EXPECT_TRUE (tray.getChips().contains ("pin:groove|boom bap"));
    int pinnedLines = 0;
    for (const auto& m : hub.getChat().messages())
        pinnedLines += m.text.contains ("pinned to context: boom bap") ? 1 : 0;
    EXPECT_EQ (pinnedLines, 1);
    tray.onChipClick (5);   // out of range: nothing
    // Clicking a pin's chip unpins it. The pin is the only one, so the list is empty afterwards.
    tray.onChipClick (0);
    EXPECT_TRUE (hub.getConversations().pins().isEmpty());

    const auto source = env.scratch.getChildFile ("notes.txt");
    source.replaceWithText ("chord ideas");
    // Only the full path is taken: the relative one leaves no item, which is why the tray holds
    // exactly one below.
    hub.attachFilesToChat ({ source.getFullPathName(), "relative/ignored.txt" });
    const auto folder = hub.getConversations().attachmentFolder();
    EXPECT_TRUE (folder.isAChildOf (env.root.getChildFile ("songs/.attach")));
    EXPECT_TRUE (folder.getChildFile ("notes.txt").existsAsFile());
    auto& attach = hub.getConversations().attachTray;
    ASSERT_EQ (attach.getItems().size(), 1u);
    EXPECT_TRUE (attach.isVisible());
    EXPECT_FALSE (attach.getBounds().isEmpty());

    // Removing an item also deletes the file in the attachment folder, not just its entry in the
    // tray.
    attach.onRemove (attach.getItems()[0].file);
    EXPECT_FALSE (folder.getChildFile ("notes.txt").exists());
    EXPECT_TRUE (attach.getItems().empty());
    EXPECT_TRUE (hub.getStatusText().contains ("THE INBOX: removed notes.txt"));
}

TEST (HubConversation, SelectedNotesReachTheTrayAndTheInlineAskSendsThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto& song = hub.getStore().song;
    ASSERT_GT (song.tracks.size(), 1u);
    // The chip and the status line both quote this track's note count, so it needs notes to
    // select.
    ASSERT_FALSE (song.tracks[1].notes.empty());

    // Nothing selected: the inline ask says what to do and stays shut.
    hub.showInlineAsk();
    EXPECT_FALSE (hub.isInlineAskOpen());
    EXPECT_EQ (hub.getStatusText(), "select notes first - then Cmd+Enter asks about them");

    hub.selectNotesOnTrack (1);
    const int n = (int) song.tracks[1].notes.size();
    // The chips are rebuilt by this call, so the new selection can be checked at once. The chip's
    // text is a kind and track index, a bar, then the label: notes#1, then the track's name and
    // count.
    hub.refreshContextChips();
    EXPECT_TRUE (hub.getConversations().contextTray.getChips().contains ("notes#1|" + song.tracks[1].name + " : " + juce::String (n) + " notes"));

    hub.showInlineAsk();
    ASSERT_TRUE (hub.isInlineAskOpen());
    EXPECT_EQ (hub.getStatusText(), "ask about " + juce::String (n) + " notes - enter sends, esc cancels");
    // The editor is found by its component ID; the cast gives null if there is none, and the
    // assert stops before it is used.
    auto* ask = dynamic_cast<juce::TextEditor*> (hub.findChildWithID ("inlineAsk"));
    ASSERT_NE (ask, nullptr);
    ask->setText ("make these swing");
    // Calls the editor's return handler directly, so the test needs no keyboard focus.
    ask->onReturnKey();
    EXPECT_FALSE (hub.isInlineAskOpen());
    const auto request = hub.getIpcDir().getChildFile ("request.json").loadFileAsString();
    EXPECT_TRUE (request.contains ("make these swing"));
    // A plain text match, so the space after the colon counts: the same JSON written more tightly
    // would fail here.
    EXPECT_TRUE (request.contains ("\"type\": \"notes\"")) << request;
}

TEST (HubConversation, TheAskNamesTheOpenConversationAndStopOnlyStops)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto request = env.ipc.getChildFile ("request.json");

    // No run under way: the stop command sends nothing, not even the typed text.
    hub.setPromptText ("make the drums louder");
    // The command counts as handled even with nothing to stop, so only the missing request file
    // shows that no ask went out.
    EXPECT_TRUE (hub.runCommand ("agent.stop"));
    EXPECT_FALSE (request.existsAsFile());

    hub.getConversations().switchConv ("idea");
    hub.setPromptText ("make the drums louder");
    // This ask starts the run that the stop command below acts on.
    hub.sendPrompt();
    const auto text = request.loadFileAsString();
    EXPECT_TRUE (text.contains ("\"conv\": \"idea\"")) << text;
    EXPECT_TRUE (text.contains ("make the drums louder")) << text;

    // While the run works the stop command asks it to stop and writes no new ask.
    request.deleteFile();
    hub.setPromptText ("something else");
    EXPECT_TRUE (hub.runCommand ("agent.stop"));
    EXPECT_FALSE (request.existsAsFile());
    // The stop travels as a file of its own, next to where the request goes.
    EXPECT_TRUE (env.ipc.getChildFile ("cancel").existsAsFile());
}

TEST (HubConversation, TheLiveGridsSelectedSlotShowsInTheTray)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1680, 1020);
    const auto& song = hub.getStore().song;
    ASSERT_GT (song.tracks.size(), 1u);
    auto& grid = hub.getLiveDock().grid;
    grid.pointTrack = 1;
    // Slots count from 0 and the chip's scenes from 1, so slot 2 reads as scene 3.
    grid.pointSlot = 2;
    hub.refreshContextChips();
    EXPECT_TRUE (hub.getConversations().contextTray.getChips().contains ("slot#1|" + song.tracks[1].name + " : scene 3"))
        << hub.getConversations().contextTray.getChips().joinIntoString (", ");

    // A slot outside the song's tracks shows nothing.
    grid.pointTrack = (int) song.tracks.size();
    hub.refreshContextChips();
    for (const auto& chip : hub.getConversations().contextTray.getChips())
        EXPECT_FALSE (chip.startsWith ("slot")) << chip;
}
