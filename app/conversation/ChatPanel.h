#pragma once
// The chat panel's message list: every message the producer, the user and the
// program's subsystems add, newest at the bottom. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>

namespace veskdaw
{

class ChatPanel : public juce::Component
{
public:
    enum Kind
    {
        User = 0, Producer = 1, ToolPill = 2, ActionPill = 3, Info = 4, Error = 5,
        TakeCard = 6, Ears = 7, Perception = 8, Report = 9, LiveComponent = 10,
        BlindRound = 11, RunHeader = 12
    };

    struct Msg
    {
        Kind kind = Info;
        juce::String text;
        juce::StringArray items;
        juce::int64 timeMs = 0;
        int count = 1;          // repeated pills merged into one
    };

    static constexpr int kMaxMessages = 400;

    ChatPanel();

    void add (int kind, juce::String text, juce::StringArray items = {});
    // The producer's final answer of a run: closes a streamed message with
    // the same text instead of adding a copy.
    void addFinal (juce::String text);
    // The one-line text of the panel's header ("12 skills - KG online").
    void setStatusText (const juce::String&);
    const juce::String& getStatusText() const noexcept { return statusText; }

    const std::deque<Msg>& messages() const noexcept { return msgs; }
    void clear();

    std::function<void()> onChanged;

    void paint (juce::Graphics&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    std::deque<Msg> msgs;
    juce::String statusText;
    float scrollUp = 0;     // pixels scrolled up from the newest message

    void changed();
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChatPanel)
};

} // namespace veskdaw
