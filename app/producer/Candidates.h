#pragma once
// The producer's question "which one?": candidates.json in the payload root's
// agent/ipc names the tracks an ask could mean; the program shows them as a
// row of chips and answers with a fixed sentence.

#include "song/AtomicFile.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace veskdaw
{

struct CandidateRow
{
    struct Opt
    {
        juce::String track, why;
        double score = 0.0;
    };
    juce::String query;
    std::vector<Opt> options;

    static juce::String headerText (const juce::String& query);
    static juce::String chipLabel (const Opt& o);
    static juce::String answerText (const juce::String& track);
};

// The chips' state apart from their painting: the chip rectangles are made by
// the layout (no chip can be hit before it), and the row answers once.
struct CandidateChipsModel
{
    CandidateRow row;
    bool picked = false;
    std::vector<juce::Rectangle<float>> hits;

    // Lays the chips out from x = 0: each chip is its label's width (12 px
    // text, measured by `labelWidth`) plus 22 wide, at y 20, 22 high, 8 apart.
    void layout (const std::function<float (const juce::String&)>& labelWidth);
    // The chip under a point (left and top edges inside, right and bottom outside); -1 for none.
    int chipAt (juce::Point<float> p) const;
    // A press: the track of the chip under it, once per row.
    std::optional<juce::String> press (juce::Point<float> p);
};

// The row of chips in the chat: a header naming the query, one chip per
// option; the first click on a chip answers through `onPick`, after which
// the chips turn grey and stop reacting.
class CandidateChips : public juce::Component
{
public:
    explicit CandidateChips (CandidateRow row);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;

    std::function<void (const juce::String& track)> onPick;
    const CandidateChipsModel& model() const noexcept { return chips; }
    // A press at a point, as a click there does.
    void pressAt (juce::Point<float> p);

private:
    CandidateChipsModel chips;
};

class CandidateWatcher
{
public:
    explicit CandidateWatcher (juce::File candidatesFile) : file (std::move (candidatesFile)) {}

    // A new row when the file changed since the last look and is about the
    // current song and holds options; then the file is deleted. Every new
    // version of the file is seen, even two written within one second.
    std::optional<CandidateRow> poll (const juce::String& currentSong);

private:
    juce::File file;
    FileVersion lastSeen;
};

} // namespace veskdaw
