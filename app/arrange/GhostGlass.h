#pragma once
// The glass laid over the lanes a take changes: a tinted pane with a pulsing
// outline and a sparkle tab per changed lane, coloured by the ghost mode, and
// a flash when the take is kept (green sweep) or passed (red drop).

#include "song/Song.h"
#include "song/SongDiff.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

// 0 no take shown, 1 streaming, 2 pending review, 3 auditioning or listening.
int ghostModeFor (bool streamingShown, bool pending, bool auditioning, bool listeningLive);

// Whether a take's difference marks a lane with a pane (notes or change lines).
bool diffShowsPane (const TrackDiff* d);
// Whether it changes anything at all (also automation): opens folded groups.
bool diffChangesLane (const TrackDiff* d);

// Copies at most 4,000 notes, taking every k-th note of a longer list.
void thinNotes (std::vector<veskdaw::SongNote>& out, const std::vector<veskdaw::SongNote>& in);

// A pane candidate: one lane's bounds in window coordinates and its name.
struct PaneLane
{
    juce::Rectangle<int> bounds;
    bool visible = true;
    const TrackDiff* diff = nullptr;
    juce::String name;
};
// The panes over the lanes: each changed, visible lane intersected with the
// lane region; at least 11 px of it must show.
void gatherPanes (const std::vector<PaneLane>& lanes, juce::Rectangle<int> region,
                  std::vector<juce::Rectangle<int>>& panes, juce::StringArray& names);

class GhostGlass : public juce::Component
{
public:
    GhostGlass();

    std::vector<juce::Rectangle<int>> panes;
    juce::StringArray paneNames;
    std::map<juce::String, juce::uint32> paneSeen;
    int mode = 0;
    int prevMode = 0;
    juce::uint32 modeChangedMs = 0;
    std::vector<juce::Rectangle<int>> flashRects;
    juce::uint32 flashStartMs = 0;
    int flashMs = 0;
    bool flashKept = false;
    bool ticking = false;
    int tickCount = 0;

    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    static bool instant();
    static void setInstantForTesting (int mode);

    void setPanes (std::vector<juce::Rectangle<int>> newPanes, int newMode, const juce::StringArray& names);
    void flash (bool kept);
    void tick();
    float paneAlpha (int index, juce::uint32 now) const;
    void paint (juce::Graphics& g) override;
    void paintFlash (juce::Graphics& g, float t);
};
