/*
 * Walks a component tree depth first and turns it into counts plus one text line for each visible
 * interactive control without a readable name. takeA11yCensus starts the recursion at the root's
 * children, visit carries the inherited visibility down and fills one shared A11yCensus, and
 * text() formats the result.
 */
#include "diagnostics/A11yCensus.h"

#include <typeinfo>

namespace veskdaw
{

bool isInteractiveControl (const juce::Component& c)
{
    return dynamic_cast<const juce::Button*> (&c) != nullptr
        || dynamic_cast<const juce::Slider*> (&c) != nullptr
        || dynamic_cast<const juce::ComboBox*> (&c) != nullptr
        || dynamic_cast<const juce::TextEditor*> (&c) != nullptr;
}

juce::String accessibleNameOf (const juce::Component& c)
{
    if (auto title = c.getTitle(); title.isNotEmpty())
        return title;
    // A button whose title and text are both empty falls through to its component name.
    if (auto* button = dynamic_cast<const juce::Button*> (&c))
        if (auto text = button->getButtonText(); text.isNotEmpty())
            return text;
    return c.getName();
}

juce::String a11yTypeText (const juce::Component& c)
{
    juce::String out;
    for (auto ch : juce::String (typeid (c).name()))
        if (! juce::CharacterFunctions::isDigit (ch) && ch != 'N')
            out += ch;
    return out;
}

namespace
{
void visit (const juce::Component& c, bool ancestorsVisible, A11yCensus& census)
{
    ++census.walked;
    // A hidden parent doesn't end the walk: its children still add to walked, but the false passed
    // down keeps them out of the interactive counts.
    const bool visible = ancestorsVisible && c.isVisible();
    if (visible && isInteractiveControl (c))
    {
        ++census.interactive;
        if (accessibleNameOf (c).isNotEmpty())
            ++census.named;
        else
        {
            // These bounds are relative to the control's direct parent, not to the census root.
            const auto b = c.getBounds();
            census.unnamed.add ("[a11y-unnamed] " + a11yTypeText (c) + " @" + juce::String (b.getX()) + " "
                                + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
                                + juce::String (b.getHeight()));
        }
        if (c.getWantsKeyboardFocus())
            ++census.focusable;
    }
    for (auto* child : c.getChildren())
        visit (*child, visible, census);
}
} // namespace

A11yCensus takeA11yCensus (const juce::Component& root)
{
    A11yCensus census;
    // Starting with true leaves the root's own visible flag out of the result.
    for (auto* child : root.getChildren())
        visit (*child, true, census);
    return census;
}

juce::String A11yCensus::text() const
{
    // unnamed is derived, not stored: 5 interactive with 3 named gives unnamed=2, which matches
    // the number of lines that follow.
    auto out = "walked=" + juce::String (walked) + " interactive=" + juce::String (interactive) + " named="
             + juce::String (named) + " unnamed=" + juce::String (interactive - named) + " focusable="
             + juce::String (focusable);
    for (auto& line : unnamed)
        out << "\n" << line;
    return out;
}

juce::String a11yCensusDump (const juce::Component& root)
{
    return takeA11yCensus (root).text();
}

} // namespace veskdaw
