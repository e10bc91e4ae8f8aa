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
// prompt, the layout) goes through the host.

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
    struct Host
    {
        std::function<void (bool repaintAll)> relayout;        // the window laid out again
        std::function<void (Target, int entry, engine::Plugin*)> openFace; // a module's face
        std::function<void()> runCheck, runAutoMaster;
        std::function<void (const juce::String&)> askAgent;    // the prompt sent with the master pointed at
        std::function<void()> contextChanged;                  // the prompt's context chips
        std::function<void (int code)> stripSelected;          // the strip a rack opened from becomes the selection
        std::function<void()> jobsChanged;                     // the master jobs' verdict and flags shown again
        std::function<engine::Engine*()> engine;
    };

    RackDock (SongSession&, Host);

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
    // The host asked to show the jobs' state again (they changed).
    void refreshJobs() { host.jobsChanged(); }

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
    Host host;
};

} // namespace veskdaw::rack
