#pragma once
// The snapshot mode's rigs on the conversation: the chronicle rig (what the
// chat holds before and after a song switch) and the blind round (a round of
// takes A and B planted in the event file, the pick, and what reached the
// request file). They read the chat and the sessions, print their lines to
// standard output and ask the window only for the song switch.

#include <juce_core/juce_core.h>

namespace veskdaw
{

class ChatPanel;
class SongSession;
class ProducerSession;

struct ChatRig
{
    // The song switched as the song box would.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void loadSong (const juce::File&) = 0;
    };

    ChatPanel& chat;
    juce::File ipcDir;          // the producer's exchange folder
    const SongSession& song;    // the current song's name
    ProducerSession& producer;  // the event polling
    Window& window;
};

// "[chronicle] stage=boot|switch song= user= agent= status=" lines before and
// after switching to songs/<name>.json (when it exists in the songs folder).
void runChronicleRig (const ChatRig&, const juce::File& songsFolder, const juce::String& name);

// Stage 1 plants the round in the event file and polls, 2 prints the census
// and picks A, 3 prints the census with what reached the request file.
void runBlindStage (const ChatRig&, int stage);

} // namespace veskdaw
