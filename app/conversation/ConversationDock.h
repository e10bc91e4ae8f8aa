#pragma once
// The conversation column's stores and trays as one group: the song's stored
// conversations (the Chats menu, switching, the replay of a conversation into
// the chat and the prompt history), the context tray's pins and chips, the
// song's attachments (the "+" button and its tray) and the blind rounds of
// the chat. The group owns those widgets and their state and works on the
// chat and the prompt box it is given, on the song and producer sessions; the
// window adds it to itself, gives it its rectangles and answers its Window.

#include "ChatPanel.h"
#include "ContextTray.h"
#include "ContextTrayView.h"
#include "PromptBox.h"

#include <producer/EventReader.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace veskdaw
{

class ConversationDock
{
public:
    // What the dock needs of the window: the lanes' colours, the chips the
    // window's state gives, a file opened or played for the user, and a new
    // layout. The song, the take and the narration are the song session's;
    // a blind round's pick goes out through the producer session.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual juce::Colour trackColour (int track) = 0;
        // The chips the window's state gives (selection, loop, master, rack, slot).
        virtual juce::StringArray automaticChips() = 0;
        // Opens a file in the system's viewer; false when it cannot.
        virtual bool openFile (const juce::File&) = 0;
        // Plays a file once; false when it cannot be read.
        virtual bool playPreview (const juce::File&) = 0;
        // The attachments changed: the window lays out again.
        virtual void relayout() = 0;
    };

    struct Areas
    {
        juce::Rectangle<int> contextTray, attachBtn, attachTray, chatsBtn;
        bool attachVisible = false, attachTrayVisible = false;
    };

    ConversationDock (SongSession&, ProducerSession&, ChatPanel&, PromptBox&, Window&);

    juce::TextButton chatsBtn { "Chats" }, attachBtn { "+" };
    ContextTrayView contextTray;
    AttachTrayView attachTray;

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
    // A take waits for its verdict: the conversation may not change.
    bool takePending() const;

    SongSession& session;
    ProducerSession& producer;
    Window& window;
    ChatPanel& chat;
    PromptBox& prompt;
    juce::StringArray contextPins;
    juce::String conv { "main" }, replayedSong;
    std::unique_ptr<juce::FileChooser> chooser;
};

} // namespace veskdaw
