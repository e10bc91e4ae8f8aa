#pragma once
// The chat's message record and its laid-out display lines. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace veskdaw
{

// The message kinds; callers pass them as numbers, so the values are fixed.
struct ChatKinds
{
    enum Kind
    {
        User = 0, Producer = 1, ToolPill = 2, ActionPill = 3, Info = 4, Error = 5,
        TakeCard = 6, Ears = 7, Perception = 8, Report = 9, LiveComponent = 10,
        BlindRound = 11, RunHeader = 12
    };
};

// One styled piece of a display line; x and w relative to the text origin.
struct ChatRun
{
    juce::String text;
    juce::Font font;
    juce::Colour colour;
    float x = 0, w = 0;
};

struct ChatDispLine
{
    float y = 0, h = 0;
    int start = 0;              // index in the message's plain text
    std::vector<ChatRun> runs;
};

struct ChatMsg
{
    ChatKinds::Kind kind = ChatKinds::Info;
    juce::String text;
    juce::StringArray items;
    float height = 20.0f;
    bool expanded = false;
    bool streaming = false;
    bool thinking = false;
    int run = 0;
    bool folded = false;
    juce::int64 timeMs = 0;
    int knownActions = -1;     // a replayed ask: its run's recorded action count
    std::vector<float> peaks;
    std::vector<ChatDispLine> lines;
    juce::String plain;
    float maxLineWidth = 0, textHeight = 0;
    float textX = 0, textY = 0;
    float top = 0;
    std::unique_ptr<juce::Component> component;
    int componentHeight = 0;
};

// A text position: message index and character index into its plain text.
struct ChatSelPt
{
    int msg = -1;
    int pos = 0;
    bool operator== (const ChatSelPt& o) const noexcept { return msg == o.msg && pos == o.pos; }
    bool operator< (const ChatSelPt& o) const noexcept { return msg != o.msg ? msg < o.msg : pos < o.pos; }
};

} // namespace veskdaw
