#pragma once
// The hands self-test's piano roll, prompt history and chat fold checks, run
// between the drops and the clip verbs. They drive the window's own roll,
// prompt box and chat through RollCheckHost, the way the keys and the
// mouse reach them; every roll edit goes through the window's edit path, so
// one undo takes back a roll operation.

#include "diagnostics/CheckLog.h"
#include "diagnostics/SelfTestHost.h"
#include "song/Song.h"

class PianoRollEditor;

namespace veskdaw
{

class PromptBox;
class ChatPanel;

// The song, opening and closing the roll and undo: SelfTestHost.
class RollCheckHost : public virtual SelfTestHost
{
public:
    // The window's roll.
    virtual PianoRollEditor& handsRoll() = 0;
    // A text typed into one of the roll's property chips (0 pitch, 1
    // velocity, 2 position, 3 length) and committed.
    virtual void handsRollProp (int kind, const juce::String& text) = 0;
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
