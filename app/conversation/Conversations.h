#pragma once
// A song's stored conversations in songs/.chat: which one is current
// (<song>.conv, written here), the producer's chronicles (<song>.jsonl for
// "main", <song>~<name>.jsonl for the others, only read here), the menu's
// entries and the replay of a chronicle into the chat. Window-free.

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace veskdaw::convs
{

struct Entry
{
    juce::String role, text, verdict;
    juce::int64 timeMs = 0;   // when it was written ("t", seconds); 0 unknown
    int actions = -1;         // a "run" line: the run's action count
};

struct MenuEntry
{
    juce::String name, label;
};

// What a replay does to the chat and the prompt history.
struct ReplayPlan
{
    bool clearChat = false;
    struct Add
    {
        int kind = 4;
        juce::String text;
        juce::int64 timeMs = 0;   // an ask's own time; 0: now
        int actions = -1;         // an ask's action count when its run recorded one
    };
    std::vector<Add> adds;                            // in order
    juce::StringArray userTexts;                      // the prompt history, oldest first
};

juce::File chatFolder (const juce::File& payloadRoot);

// The current conversation of a song ("main" when the file is missing or empty).
juce::String readCurrent (const juce::File& folder, const juce::String& song);
// Writes <song>.conv whole through a temporary file; false on failure.
bool writeCurrent (const juce::File& folder, const juce::String& song, const juce::String& name);

juce::File chronicleFile (const juce::File& folder, const juce::String& song, const juce::String& conv);

// The chronicle's entries with a role, streamed pieces joined.
std::vector<Entry> readChronicle (const juce::File& file);
void joinStreamedPieces (std::vector<Entry>& entries);

// The first user text, cut at 34 characters, or "(empty chat)".
juce::String preview (const juce::File& chronicle);

// "main" first, then every other stored conversation of the song.
std::vector<MenuEntry> menuEntries (const juce::File& folder, const juce::String& song);

// A fresh conversation name: "c" + the time in ms as lower-case hex.
juce::String newName (juce::int64 nowMs);

// replayedBefore: a chronicle was already replayed in this run.
ReplayPlan planReplay (const std::vector<Entry>& entries, bool replayedBefore, const juce::String& conv);

// The status line after a switch.
juce::String switchStatus (const juce::String& name);

} // namespace veskdaw::convs
