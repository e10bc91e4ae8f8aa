#pragma once
// A panel of the window whose full view is not built yet: it names itself
// and shows the lines it is given (the arrangement lists the song's tracks),
// so the window's layout and the snapshot captures see every region.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class PlaceholderPanel : public juce::Component
{
public:
    explicit PlaceholderPanel (const juce::String& name);
    void setLines (const juce::StringArray& lines);
    const juce::StringArray& getLines() const noexcept { return lines; }
    void paint (juce::Graphics&) override;

private:
    juce::StringArray lines;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderPanel)
};

} // namespace veskdaw
