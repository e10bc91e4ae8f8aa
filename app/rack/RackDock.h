#pragma once
// The effect rack as a panel group: the rack panel and whether it shows. The
// group installs the panel's callbacks and carries its edits through the
// song session's edit runner: every chain edit (add, remove, move, bypass,
// replace) is one structure edit (one undo step, saved, the live Edit
// patched by delta or rebuilt, the lanes rebuilt); a knob gesture is one
// structure gesture whose steps write the song while the knob moves the
// engine parameter directly and whose end saves and patches, so that undo
// restores what is heard. Both are refused while a take waits for its
// verdict. The modules find their plugins through the engine's effect map
// (gaps kept), never by counting. The status and narration lines go through
// the session; what the rest of the window does (faces, the master jobs, the
// prompt, the layout) goes through its window.

#include "rack/FxRackPanel.h"
#include "rack/RackChain.h"

#include <commands/CommandTable.h>

#include <functional>

namespace engine
{
class Engine;
}

namespace veskdaw
{
class SongSession;
}

namespace veskdaw::rack
{

class RackDock
{
public:
    // What the rack needs of the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        virtual void relayout (bool repaintAll) = 0; // the window laid out again
        virtual void openFace (Target, int entry, engine::Plugin*) = 0; // a module's face
        // The master jobs: the check and auto-master started, and their
        // verdict and busy flags shown again (showJobs) when they changed.
        virtual void runCheck() = 0;
        virtual void runAutoMaster() = 0;
        virtual void jobsChanged() = 0;
        virtual void askAgent (const juce::String&) = 0; // the prompt sent with the master pointed at
        virtual void contextChanged() = 0;               // the prompt's context chips
        virtual void stripSelected (int code) = 0;       // the strip a rack opened from becomes the selection
        virtual engine::Engine* engine() = 0;            // its plug-in list (none: no engine yet)
    };

    RackDock (SongSession&, Window&);

    FxRackPanel panel;
    bool shown = false;

    void open (Target);
    // A mixer strip's rack: a track index, -1 the master, -2 - k bus k.
    void openOfStrip (int code);
    void close();
    // The Edit menu's racks: a track's (the command's argument, else the
    // selection's primary track, else the first) and the master's.
    void bindCommands (CommandTable&);
    // The panel in the area the window gives it, shown while `visible`.
    void layout (juce::Rectangle<int> area, bool visible);

    bool chainEdit (const ChainEdit&);
    bool knob (int entry, const juce::String& key, float songValue);
    void knobEnd();
    engine::Plugin* pluginAt (int entry) const;
    // The master check's verdict and the jobs' busy flags shown on the card.
    void showJobs (const juce::var& verdict, bool checking, bool mastering);
    // The window asked to show the jobs' state again (they changed).
    void refreshJobs() { window.jobsChanged(); }

    juce::StringArray faustFx() const;
    juce::StringArray vst3Inserts() const;
    juce::StringArray clapInserts() const;

    // Snapshot runs: the master chain with a finished check's card (no tool
    // runs), or the first track with effects; the census line it drew.
    juce::String snapView (bool master);
    // The verdict the master rack's capture shows: a failed true peak with its
    // hint among five checks, as a finished check leaves it.
    static juce::var snapVerdict();

private:
    SongSession& session;
    Window& window;
};

} // namespace veskdaw::rack
