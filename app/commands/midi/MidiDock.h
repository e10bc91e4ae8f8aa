#pragma once
// The MIDI hands' group: the input callback (MidiInputHands), MIDI learn and
// the song's CC bindings resolved against the live Edit, the scene pads and
// their lights, ports plugged in while the program runs and the live input
// routed into a track's instrument. What a message means is decided by
// MidiInputHands and MidiHands; this group carries the decisions out on the
// engine and tells the window the rest through a small interface the window
// implements (status line, chat, the followed clock, the commands hardware
// actions name).
//
// Threads: MidiInputHands decides on the MIDI thread and posts; everything
// here runs on the message thread.

#include "commands/CommandTable.h"
#include "commands/MenuModel.h"
#include "MidiInputHands.h"

#include <song/Song.h>

#include <functional>
#include <memory>

namespace engine { class AutomatableParameter; class Edit; class Engine; }

namespace veskdaw
{

class MidiDock
{
public:
    // What the dock needs of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual engine::Engine* engine() = 0;
        virtual engine::Edit* edit() = 0;
        virtual const Song& song() = 0;
        // The lane selection's primary track, -1 for none.
        virtual int primaryTrack() = 0;
        virtual void status (const juce::String&) = 0;
        // A chat line, and a chat action pill with its chips.
        virtual void info (const juce::String&) = 0;
        virtual void pill (const juce::String& text, const juce::StringArray& chips) = 0;
        // A narration line.
        virtual void activity (const juce::String&) = 0;
        // The followed clock: the song's tempo (true when it took) and the
        // transport's start or stop (with its status line).
        virtual bool followTempo (double bpm) = 0;
        virtual void clockStartStop (bool start) = 0;
        // The song session's learn and forget of a binding (true when the
        // song's bindings changed).
        virtual bool learnBinding (MidiLearn&, int cc) = 0;
        virtual bool forgetBinding (int index) = 0;
        virtual bool forgetAllBindings() = 0;
        // A command of the command table with its argument.
        virtual bool runCommand (const juce::String& id, const juce::var& arg) = 0;
    };

    // Installed by the parts that own these when they are built; an action
    // whose hook is missing says so on the status line.
    struct PartHooks
    {
        std::function<int()> currentScene, numScenes; // the live grid
        std::function<void (int)> launchScene;
        std::function<bool (int)> scenePlaying;
        std::function<void()> stopAllClips;
        std::function<void()> toggleJam, nextVibe;
        std::function<void (int note, float velocity)> jamNote;
    } parts;

    explicit MidiDock (Window&);
    ~MidiDock();

    // Opens every input port (the profiles read, their errors into the chat)
    // and the pads' output; clock following when asked here or by
    // VESKDAW_CLOCK_FOLLOW.
    void start (bool clockFollow);
    // Closes the ports; posted work still queued is dropped.
    void stop();
    MidiInputHands* hands() noexcept { return midiHands.get(); }

    // Ports that came or went: opened, reported, routed to the selected track.
    void checkHotplug();
    // Live MIDI input (every engine MIDI input, monitored) into a song track's
    // instrument; returns the track's name, empty when nothing was routed.
    juce::String routeInputs (int songTrack);
    // The input follows the selected track (only once the ports are open).
    void followTrack (int songTrack);

    // The followed clock's tempo: the song's tempo (one decimal) into the
    // live Edit, with its status line.
    void followClockTempo (double bpm);

    // A profile's action: its command of the table ("consumed" and unknown
    // names do nothing).
    void applyHwAction (const juce::String& action, float value);
    // A CC: the learn when armed, else every parameter bound to it.
    void applyCcMessage (int number, float value);
    // The song's bindings resolved against the live Edit again.
    void rebuildCcMap();
    void clearCcMap() { ccBindings.list.clear(); }
    int numCcBindings() const noexcept { return (int) ccBindings.list.size(); }

    // MIDI learn of a track's "volume" or "pan"; Escape cancels.
    void armLearn (int track, const juce::String& param);
    bool cancelLearn();
    const MidiLearn& learn() const noexcept { return midiLearn; }

    // A pad note: a scene launched or every clip stopped; the lights follow.
    void applyPadNote (int note);
    void lightPads();
    // The controllers' scene steps.
    void stepScene (int delta);

    // The engine parameter of a song track ("master": the master chain)
    // whose name contains the text, ignoring case; null without an Edit.
    engine::AutomatableParameter* findParamOnTrack (const juce::String& track, const juce::String& param) const;

    // The engine's MIDI ports (outputs with their clock, inputs enabled) and
    // the audio buffer size, for the Settings menu.
    void fillMenuState (MenuState&) const;

    // Binds the hardware's commands: scene steps, faders and knobs, the jam
    // switch, the bindings and ports of the Settings menu (record is the
    // record dock's).
    void bindCommands (CommandTable&);

private:
    // The input callback's decisions, carried out here.
    struct HandsSink final : MidiInputHands::Sink
    {
        explicit HandsSink (MidiDock& d) : dock (d) {}
        void tempo (double bpm) override { dock.followClockTempo (bpm); }
        void startStop (bool start) override { dock.window.clockStartStop (start); }
        void hwAction (const juce::String& action, float value) override { dock.applyHwAction (action, value); }
        void cc (int number, float value) override { dock.applyCcMessage (number, value); }
        void note (int note, float velocity) override { dock.playedNote (note, velocity); }
        MidiDock& dock;
    };

    Window& window;
    HandsSink handsSink { *this };
    std::unique_ptr<MidiInputHands> midiHands;
    MidiLearn midiLearn;
    CcBindings<engine::AutomatableParameter> ccBindings;
    std::unique_ptr<engine::MidiOutputPort> padOutput;
    const engine::Edit* routedEdit = nullptr;

    void reportErrors (const juce::StringArray&);
    void playedNote (int note, float velocity);
    void openPadOutput();
    int sceneCount() const;
};

} // namespace veskdaw
