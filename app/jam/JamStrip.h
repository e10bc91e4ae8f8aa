#pragma once
// The jam strip: the timeline of a running jam, one block per phrase of the
// band, follow and repeat marks, punch marks, filled as the phrases play.
// JamStripModel holds what it shows (window-free; the jam session writes it);
// JamStrip paints a model and takes no clicks.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace veskdaw
{

struct JamStripModel
{
    struct Block
    {
        double start = 0.0;   // beats, as the band sent it
        double bars = 0.0;    // at least 0.25 for a real block; 0 for a gap
        bool repeat = false;
        bool follow = false;
    };

    std::vector<Block> blocks;
    std::vector<bool> followMarks;
    std::vector<double> punches;
    double playedBeats = 0.0;
    float pulse = 0.0f;
    bool live = false;
    double bpm = 120.0;

    void addBlock (int phrase, double start, double bars, bool repeat);
    void addPunch (double beat) { punches.push_back (beat); }
    // Phrase `phrase` follows the human player (a mark kept for a block not
    // made yet). False when nothing visible changed.
    bool markFollow (int phrase);
    // Empties blocks, marks and punches; played beats 0.
    void reset();
    double totalBeats() const;
    // The played beats for a player's progress: p = phrase + position / length.
    double beatsAtProgress (double p) const;
    // "blocks=3 follow=1 repeats=1 punches=1 playedBeats=10.0"
    juce::String dump() const;
};

class JamStrip : public juce::Component
{
public:
    JamStrip();
    JamStripModel model;

    void addBlock (int phrase, double start, double bars, bool repeat);
    void addPunch (double beat);
    void markFollow (int phrase);
    juce::String dump() const { return model.dump(); }
    // The band plays into a device with no output: the strip says so.
    void setSilent (bool);
    bool isSilent() const noexcept { return silent; }
    static juce::String silentText() { return "NO AUDIO OUTPUT - THE NULL DEVICE PLAYS THE BAND SILENTLY"; }
    // One UI tick: the breathing pulse while live and visible, and the played
    // beats from the player's progress (p as in the model); repaints when
    // something moved.
    void tick (double progress);
    void paint (juce::Graphics&) override;

private:
    bool silent = false;
    void paintBand (juce::Graphics&);
    void paintSilentNote (juce::Graphics&, juce::Rectangle<float> inner);
};

} // namespace veskdaw
