#pragma once
// The drop veil: while files from the desktop hover over the window, a card
// in its middle lists each file with the route it will take. It paints only;
// the drop dock (DropDock) feeds it and shows, moves and hides it.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class DropVeil : public juce::Component
{
public:
    struct Row
    {
        juce::String fileName;
        juce::String hint;
        bool routable = false;
    };

    static constexpr int maxRows = 5;

    juce::Array<Row> rows;
    int moreCount = 0;      // dragged files beyond the listed rows
    bool anyAudio = false;  // some dragged file routes as audio
    bool overChat = false;  // the pointer is over the chat area

    DropVeil();

    // Rebuilds the rows from the dragged paths (routed by extension and
    // content), then shows the veil on top without taking focus.
    void feed (const juce::StringArray& paths);

    // The title line for the current flags.
    juce::String title() const;

    void paint (juce::Graphics&) override;
};

} // namespace veskdaw
