#pragma once
// The chat's message store: adding, merging repeats, streaming, finals,
// thinking lines, the 400-message cap and run folding. Runs without a window;
// the panel installs the callbacks that repaint and resize its content.

#include "ChatTypes.h"

#include <deque>
#include <functional>

namespace veskdaw
{

class ChatStore : public ChatKinds
{
public:
    using Msg = ChatMsg;

    static constexpr int kMaxMessages = 400;
    static constexpr int kPruneCount = 100;
    static constexpr int kRunsOpen = 3;

    ChatStore();

    void add (int kind, juce::String text, juce::StringArray items = {});
    // A message of a stored conversation played back: it keeps its own time
    // (0: now) and, for an ask, the action count its run recorded (-1: count
    // the pills that follow it).
    void addReplayed (int kind, juce::String text, juce::int64 timeMs, int actions);
    // The producer's final answer: an info line when it was already streamed.
    void addFinal (const juce::String& text);
    // Streamed producer text (the whole text so far) or thinking.
    void streamText (juce::String text, bool thinking);
    // Embeds a component as a message; the store owns it. Null adds nothing.
    juce::Component* addLive (std::unique_ptr<juce::Component> component, int height);
    void setLiveHeight (juce::Component* component, int height);
    void setProposalPeaks (std::vector<float> peaks);
    void setPeaksOn (int kind, std::vector<float> peaks);
    void clear();
    void toggleRun (int run);
    // Shows a long text whole or collapsed again.
    void toggleExpanded (int index);
    // The newest blind round shows the picked label; false without one.
    bool labelBlindRound (const juce::String& label);

    // The message width; a change measures every message again.
    void setWidth (float width);
    float getWidth() const noexcept { return width; }

    const std::deque<Msg>& messages() const noexcept { return msgs; }
    float getTotalHeight() const noexcept { return totalHeight; }
    bool isStreamOpen() const noexcept { return streamOpen; }

    bool engaged = false;
    bool offline = false;
    juce::uint32 lastActivityMs = 0;
    juce::uint32 lastStreamMs = 0;
    int lastStreamLen = 0;
    double tokRate = 0;
    // Resets the rate estimate when the producer is put to work.
    void engagedRisingEdge();

    // Clocks, replaceable by tests.
    std::function<juce::int64()> wallClockMs;
    std::function<juce::uint32()> counterMs;

    // Installed by the panel.
    std::function<void()> onSync;            // content size or placement changed
    std::function<void()> onRepaint;         // a message changed in place
    std::function<bool()> clearSelection;    // returns whether there was one
    std::function<void (juce::Component*)> onLiveDropped;

    // Text normalisation used by add and streamText.
    static juce::String normalise (juce::String text);
    // The header text of a folded run.
    static juce::String runHeaderText (const Msg& user, int actions, bool errored);

    void refreshRunFolds();
    void pruneThinkTail();
    void prune();
    void remeasureAll();

private:
    std::deque<Msg> msgs;
    float width = 300;
    float totalHeight = 6;
    bool streamOpen = false;

    void addInner (int kind, juce::String text, juce::StringArray items);
    void append (Msg m);
    void remeasure (Msg& m);
    void sync();
    void repaint();
    void dropSelection();
};

} // namespace veskdaw
