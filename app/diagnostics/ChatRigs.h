#pragma once
// The snapshot mode's rigs on the conversation: the chronicle rig (what the
// chat holds before and after a song switch) and the blind round (a round of
// takes A and B planted in the event file, the pick, and what reached the
// request file). They reach the window through ChatRigHost only.

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{

class ChatPanel;

struct ChatRigHost
{
    ChatPanel& chat;
    juce::File ipcDir;                                // the producer's exchange folder
    std::function<juce::String()> songName;           // the current song's name
    std::function<void (const juce::File&)> loadSong; // the song switched as the song box would
    std::function<void()> pollEvents;                 // the window's event polling
    std::function<void (const juce::String&)> print;  // one line to standard output
};

// "[chronicle] stage=boot|switch song= user= agent= status=" lines before and
// after switching to songs/<name>.json (when it exists in the songs folder).
void runChronicleRig (const ChatRigHost&, const juce::File& songsFolder, const juce::String& name);

// Stage 1 plants the round in the event file and polls, 2 prints the census
// and picks A, 3 prints the census with what reached the request file.
void runBlindStage (const ChatRigHost&, int stage);

} // namespace veskdaw
