#pragma once
// Recording's side of the window: "transport.record" arms the selected
// lane's inputs on the live Edit (refused while a take waits: KEEP would
// discard the recording); switching it off stops the transport and harvests
// the take into the song through the edit runner as one structure edit, and a
// punch recording switches itself off at its out point. The Rec button runs
// the command like the keys and the controllers do and never flips itself:
// it shows whether the recorder is armed.

#include <commands/CommandTable.h>
#include <commands/look/IconButton.h>
#include <live/TakeRecorder.h>

#include <functional>
#include <utility>

namespace veskdaw
{

class SongSession;
struct Song;

class RecordDock
{
public:
    struct Host
    {
        // The "Loop" button on over a valid loop region, and the region in beats.
        std::function<bool()> loopOn;
        std::function<std::pair<double, double>()> loopRange;
        // Nothing was kept: the lanes are made again (the engine is, from the song it plays).
        std::function<void()> rebuildLanes;
        // The transport's loop as the window has it (a punch switched it off).
        std::function<void()> applyLoop;
        // Level 2: an error card and an "[error] " line.
        std::function<void (int level, const juce::String&)> narrate;
    };

    explicit RecordDock (SongSession&);

    Host host;
    IconButton recBtn { "Rec", 1 };
    TakeRecorder recorder;

    // The button as a child of `parent`.
    void addTo (juce::Component& parent);
    // Recording on (arm) or off (harvest); the button shows the outcome.
    void setArmed (bool armed);
    bool isArmed() const { return recorder.isArmed(); }
    // "transport.record": on or off as its argument says, else the other way
    // round; the Rec button runs it with the state it asks for.
    void bindCommands (CommandTable&);
    // The UI tick: auto punch-out.
    void tick (double beat);

private:
    void arm (bool armed);
    void harvest();

    SongSession& session;
};

} // namespace veskdaw
