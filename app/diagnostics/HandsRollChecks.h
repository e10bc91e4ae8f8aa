#pragma once
// The hands self-test's piano roll, prompt history and chat fold checks, run
// between the drops and the clip verbs. They drive the window's own roll,
// prompt box and chat through RollCheckHost, the way the keys and the
// mouse reach them; every roll edit goes through the window's edit path, so
// one undo takes back a roll operation.

#include "diagnostics/CheckLog.h"
#include "song/Song.h"

class PianoRollEditor;

namespace veskdaw
{

class PromptBox;
class ChatPanel;

class RollCheckHost
{
public:
    virtual ~RollCheckHost() = default;

    virtual Song& handsSong() = 0;
    // The window's roll, opened on a track (not forced) and closed as the
    // back button closes it.
    virtual PianoRollEditor& handsRoll() = 0;
    virtual void handsOpenRoll (int track) = 0;
    virtual void handsCloseRoll() = 0;
    // A text typed into one of the roll's property chips (0 pitch, 1
    // velocity, 2 position, 3 length) and committed.
    virtual void handsRollProp (int kind, const juce::String& text) = 0;
    // The window's undo of one step.
    virtual void handsUndo() = 0;
    virtual PromptBox& handsPromptBox() = 0;
    virtual ChatPanel& handsChat() = 0;
};

// Opens the roll on track 0, runs its checks, the prompt history's and the
// chat folds', the undo of a roll operation, and closes the roll.
void checkRollPromptAndChat (CheckLog&, RollCheckHost&);

// The roll's vertical scroll range: what its pitch rows need beyond the
// height left under the top band (none for a compact or drum roll).
double rollScrollRange (const PianoRollEditor&);

} // namespace veskdaw
