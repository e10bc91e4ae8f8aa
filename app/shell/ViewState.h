#pragma once
// Per-song view state kept outside the song: which lane groups are folded
// and the lane row density. One JSON object in "veskdaw/view_state.json" of
// the user's application data folder, keys song name + "|folds" (the folded
// group keys, sorted, joined with ",") and song name + "|scale" (the density,
// absent when within 0.01 of 1). Other songs' keys are kept on every save.
// Snapshot runs neither read nor write it.

#include <juce_core/juce_core.h>

#include <set>

namespace veskdaw
{

class ViewState
{
public:
    static constexpr float minRowDensity = 0.55f, maxRowDensity = 3.2f;

    struct Entry
    {
        std::set<juce::String> folded;
        float rowDensity = 1.0f;
    };

    // The file below appDataFolder; `snapshot` for a snapshot run.
    explicit ViewState (const juce::File& appDataFolder, bool snapshot = false);

    // The user's application data folder, snapshot mode from VESKDAW_SNAPSHOT.
    static ViewState forUser();

    static juce::File fileFor (const juce::File& appDataFolder)
    {
        return appDataFolder.getChildFile ("veskdaw/view_state.json");
    }
    const juce::File& file() const { return stateFile; }

    static float clampRowDensity (double density);

    // The song's state; no folds and density 1 when nothing is stored, the
    // file is damaged or in a snapshot run.
    Entry load (const juce::String& songName) const;

    // Stores the song's state. Nothing (false) in a snapshot run or when the
    // file could not be written.
    bool save (const juce::String& songName, const Entry& entry) const;

private:
    juce::File stateFile;
    bool snapshotRun;
};

} // namespace veskdaw
