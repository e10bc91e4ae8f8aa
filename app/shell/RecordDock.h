#pragma once
// Recording's side of the window: "transport.record" arms the selected
// lane's inputs on the live Edit (refused while a take waits: KEEP would
// discard the recording); switching it off stops the transport and harvests
// the take into the song through the edit runner as one structure edit, and a
// punch recording switches itself off at its out point. The Rec button runs
// the command like the keys and the controllers do and never flips itself:
// it shows whether the recorder is armed. The loop switch and region are the
// transport dock's; what only the window does comes through Window.

#include <commands/CommandTable.h>
#include <commands/look/IconButton.h>
#include <live/TakeRecorder.h>

namespace veskdaw
{

class SongSession;
class TransportDock;
struct Song;

class RecordDock
{
public:
    // What recording needs of the window itself.
    class Window
    {
    public:
        virtual ~Window() = default;
        // Nothing was kept: the lanes are made again (the engine is, from the song it plays).
        virtual void rebuildLanes() = 0;
        // Level 2: an error card and an "[error] " line.
        virtual void narrate (int level, const juce::String&) = 0;
    };

    RecordDock (SongSession&, TransportDock&, Window&);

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
    TransportDock& transport;
    Window& window;
};

} // namespace veskdaw
