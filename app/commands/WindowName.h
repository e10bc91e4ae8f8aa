#pragma once
// The name of the window a component sits in (its title bar): set only when
// it changes, and only once the component is inside a document window.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class WindowName
{
public:
    // Names the top-level document window of `inside`; false when there is
    // none yet (the name is set again on the next call).
    bool show (juce::Component& inside, const juce::String& name);
    const juce::String& shown() const noexcept { return last; }

private:
    juce::String last;
};

} // namespace veskdaw
