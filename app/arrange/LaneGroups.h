#pragma once
// Lane groups: runs of adjacent lanes of one family (kit, vocals, sketches,
// spectral voices) gathered under a header bar that folds them and mutes or
// solos them together.

#include "song/Song.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct LaneGroup
{
    juce::String key;
    int first = 0;
    int count = 0;
    bool operator== (const LaneGroup& o) const { return key == o.key && first == o.first && count == o.count; }
};

// The family of a track: "kit", "vocals", "sketches", "spectral", or empty.
juce::String laneFamilyKey (const veskdaw::SongTrack& track);

// Groups of the lane list (null: a lane without a track). Only with 13 lanes
// or more; each run of two or more adjacent lanes with one non-empty key.
std::vector<LaneGroup> findLaneGroups (const std::vector<const veskdaw::SongTrack*>& laneTracks);

// One Ctrl-wheel step on a group bar: 1.12 up or down, within 0.55..3.2.
float stepRowScale (float rowScale, double delta);

class GroupBar : public juce::Component
{
public:
    GroupBar();
    ~GroupBar() override;

    std::function<void()> onToggle;
    std::function<void (bool)> onMute, onSolo;
    std::function<void (double, bool)> onWheel;
    juce::String key;
    int laneCount = 0;
    bool collapsed = false;
    bool allMuted = false;
    bool anySoloed = false;
    bool takeChanges = false;
    std::vector<juce::Colour> laneColours;

    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override;
    void paint (juce::Graphics& g) override;
};
