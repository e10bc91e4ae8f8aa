#pragma once
// Which plugin a face shows, what it is called, and the list of open face
// windows: one window per plugin, cascaded as they open, all destroyed
// together before the plugins they show can go, the shown ones remembered so
// that the shell can open them again where they were. Message thread only.

#include "Chrome.h"
#include "FaceParams.h"

#include <song/Song.h>

#include <engine/model/Edit.h>

#include <memory>
#include <vector>

namespace faces
{
// Plugin n of song track `track` (n = -1 the instrument, n >= 0 the n-th
// insert), walking the track's engine plugins in order and skipping
// volume-and-pan and level meters; none when there is no such plugin.
engine::Plugin* nthFacePlugin (engine::Edit* edit, const veskdaw::Song& song, int track, int n);

struct FaceLabels
{
    juce::String title;
    juce::String kindLabel;   // "faust voice", "faust fx", "vst3 native" or "engine plugin"
    juce::String badge;       // the generated face's badge ("" for a native editor)
};

// The labels of a plugin's face; a Faust plugin without a DSP yet has it
// built first, so that its parameters exist. `native` says whether a hosted
// plug-in's own editor will be shown.
FaceLabels labelsFor (engine::Plugin& plugin, bool native);

// A hosted plug-in's own editor when it can make one, else none. A plug-in
// has at most one live editor: while a frame owns it, none is handed out
// again (the shelf raises that frame instead).
std::unique_ptr<juce::Component> nativeEditor (engine::Plugin& plugin);

// The content of a face: the hosted plug-in's own editor when it can make
// one (the title and kind label then say so), else a generated face.
std::unique_ptr<juce::Component> makeFaceContent (engine::Plugin& plugin, const juce::String& owner, FaceLabels& labels);

// The top-left offset from the main window of the k-th face window opened
// since the list was last emptied.
inline juce::Point<int> cascadeOffset (int k) { return { 60 + 28 * k, 90 + 28 * k }; }

class FaceShelf
{
public:
    struct Reopen
    {
        FaceSpot spot;
        juce::String title;        // reopened only when the spot still shows this title
        juce::Point<int> position;
    };

    ~FaceShelf() { closeAll(); }

    // Takes the window of `plugin`; it opens at the next cascade step unless
    // `position` is given.
    FaceWindow* add (std::unique_ptr<FaceWindow> window, engine::Plugin* plugin, FaceSpot spot, const juce::String& title);
    // The window already showing `plugin`, or none.
    FaceWindow* find (const engine::Plugin* plugin) const;
    // That window shown again and brought to front (one face per plugin), or none.
    FaceWindow* raise (const engine::Plugin* plugin) const;
    int size() const noexcept { return (int) entries.size(); }
    FaceWindow* window (int i) const { return entries[(size_t) i].window.get(); }

    // Destroys every window (frame, face or editor with it) and returns the
    // places of those that were shown.
    std::vector<Reopen> closeAll();

private:
    struct Entry
    {
        std::unique_ptr<FaceWindow> window;
        const engine::Plugin* plugin = nullptr;
        FaceSpot spot;
        juce::String title;
    };
    std::vector<Entry> entries;
};
} // namespace faces
