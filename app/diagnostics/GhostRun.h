#pragma once
// The ghost run of the snapshot mode. Each stage writes what the producer
// would write (ghost and take files, event and receipt lines) or presses what
// the user would press, lets the window's ordinary polling read it, and
// prints one census line of everything the take review shows. It reaches the
// window through GhostRunHost only.

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw
{

class GhostRunHost
{
public:
    virtual ~GhostRunHost() = default;

    // Where the producer's files go: the songs folder and the exchange folder.
    virtual juce::File ghostSongsDir() const = 0;
    virtual juce::File ghostIpcDir() const = 0;
    // The current song's name, its file, and its first track's name (empty
    // without tracks).
    virtual juce::String ghostSongName() const = 0;
    virtual juce::File ghostSongFile() const = 0;
    virtual juce::String ghostFirstTrack() const = 0;

    // The window's polling of events and receipts.
    virtual void ghostPoll() = 0;
    // The user's presses: the roll opened on a song track or a take-only
    // track with its first note hunk held back, the roll closed, KEEP, PASS
    // (which arms the note box first), the note box's text, a preset reason,
    // and the chat card's PASS.
    virtual void ghostOpenRoll (int track, bool takeTrack) = 0;
    virtual void ghostCloseRoll() = 0;
    virtual void ghostKeep() = 0;
    virtual void ghostPass() = 0;
    virtual bool ghostPassArmed() const = 0;
    virtual void ghostPassNote (const juce::String& text) = 0;
    virtual void ghostPassPreset (int index) = 0;
    virtual void ghostChatPass() = 0;

    // The census of the stage ("stage=N baseTracks= ..."), and the note
    // cards' line.
    virtual juce::String ghostCensus (int stage) const = 0;
    virtual juce::String ghostCardsLine (int stage) const = 0;

    // Agent mode, switched at once (no fade), for the runs that show the
    // take streaming in the agent view.
    virtual bool ghostAgentMode() const = 0;
    virtual void ghostSetAgentMode (bool on) = 0;
};

// The request the window last wrote into the exchange folder, as the census
// shows it: " reqType=<type or -> reqReason=<0|1> reqHeldBack=<n>" (no
// file, or no object in it: "-", 0, 0).
juce::String ghostRequestCensus (const juce::File& ipcDir);

// One stage (1 to 11) of the run; the census line, "[ghost-e2e] " first, and
// with cards the cards line go to print. With `agentMode` the take streams
// in the agent view: agent mode goes on at stage 2 and off at stage 4, where
// the finished take opens in the roll.
void runGhostStage (GhostRunHost& host, int stage, bool cards, const std::function<void (const juce::String&)>& print,
                    bool agentMode = false);

} // namespace veskdaw
