/*
 * Hands a name to the document window above a component, skips repeats, and remembers nothing
 * until such a window exists.
 */
#include "WindowName.h"

namespace veskdaw
{

bool WindowName::show (juce::Component& inside, const juce::String& name)
{
    auto* window = dynamic_cast<juce::DocumentWindow*> (inside.getTopLevelComponent());
    if (window == nullptr)
        return false;
    if (name != last)
    {
        last = name;
        window->setName (name);
    }
    return true;
}

} // namespace veskdaw
