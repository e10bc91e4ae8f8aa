#pragma once
// The conversation column's stores and trays as one group: the song's stored
// conversations (the Chats menu, switching, the replay of a conversation into
// the chat and the prompt history), the context tray's pins and chips, the
// song's attachments (the "+" button and its tray) and the blind rounds of
// the chat. The group owns those widgets and their state and works on the
// chat and the prompt box it is given; the window adds it to itself, gives it
// its rectangles and fills the host's hooks.

#include "ChatPanel.h"
#include "ContextTray.h"
#include "ContextTrayView.h"
#include "PromptBox.h"

#include <producer/EventReader.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace veskdaw
{

class ConversationDock
{
public:
    struct Host
    {
        std::function<void (const juce::String&)> status;
        std::function<void (const juce::String&)> activity;
        std::function<juce::String()> songName;
        // A take waits for its verdict: the conversation may not change.
        std::function<bool()> takePending;
        std::function<juce::Colour (int track)> trackColour;
        // The chips the window's state gives (selection, loop, master, rack, slot).
        std::function<juce::StringArray()> automaticChips;
        // Opens a file in the system's viewer; false when it cannot.
        std::function<bool (const juce::File&)> openFile;
        // Plays a file once; false when it cannot be read.
        std::function<bool (const juce::File&)> playPreview;
        // A blind round's pick goes to the producer.
        std::function<void (const juce::String& label)> pickVariant;
        // The attachments changed: the window lays out again.
        std::function<void()> relayout;
        // The render of the take under review (its waveform goes on the take's card).
        std::function<juce::File()> takeRender;
    };

    struct Areas
    {
        juce::Rectangle<int> contextTray, attachBtn, attachTray, chatsBtn;
        bool attachVisible = false, attachTrayVisible = false;
    };

    ConversationDock (ChatPanel&, PromptBox&);

    juce::TextButton chatsBtn { "Chats" }, attachBtn { "+" };
    ContextTrayView contextTray;
    AttachTrayView attachTray;
    Host host;

    // The widgets on `parent` (the tray and "+" shown, the others hidden) and
    // the chat's blind-round callbacks.
    void open (juce::Component& parent);
    void layout (const Areas&);
    // The chat follows the producer: action pills, the ears (with the
    // take's waveform), perception, streamed text, blind rounds and the
    // run's receipt.
    void follow (const FollowEvents&);
    // The chat column comes and goes with the Agent toggle.
    void hide();

    // Stored conversations.
    void showConvsMenu();
    void switchConv (const juce::String& name);
    // The current song's current conversation into the chat and the prompt history.
    void replayChronicle();
    const juce::String& currentConv() const noexcept { return conv; }

    // The context tray: the pins and the automatic chips.
    void refreshChips();
    const juce::StringArray& pins() const noexcept { return contextPins; }

    // Attachments: copied into the song's folder, listed in the tray.
    void attachFiles (const juce::StringArray& paths);
    juce::File attachmentFolder() const;
    void refreshAttachments();

    // A "variants" event's takes as a blind round (four fields each; fewer
    // than two takes show nothing).
    void showVariants (const juce::var& takes);
    void playBlindTake (const juce::String& relativePath);

private:
    ChatPanel& chat;
    PromptBox& prompt;
    juce::StringArray contextPins;
    juce::String conv { "main" }, replayedSong;
    std::unique_ptr<juce::FileChooser> chooser;
};

} // namespace veskdaw
