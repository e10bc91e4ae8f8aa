/*
 * Holds the prompt history as a list from oldest to newest and a position in it, where -1 means
 * not browsing. Starting to browse saves the box's text as the draft, and walking past the newest
 * entry or pressing Escape gives it back. The free functions below decide where Enter sends a text
 * and which placeholder fits, with no state of their own.
 */
#include "PromptHistory.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

void PromptHistory::push (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty() || t.startsWith ("/"))
        return;
    // Removing an equal entry first moves a repeat to the end instead of storing it twice.
    items.removeString (t);
    items.add (t);
    while (items.size() > kMaxEntries)
        items.remove (0);
    index = -1;
}

PromptHistory::Step PromptHistory::key (Key k, const juce::String& boxText, int caret)
{
    Step s;
    if (k == Key::Escape)
    {
        if (index < 0)
            return s;
        s.used = s.replace = true;
        s.text = draft;
        index = -1;
        return s;
    }
    if (index < 0)
    {
        // Only Up starts browsing, and only from an empty box or with the caret at the very start;
        // elsewhere the editor needs Up to move the caret.
        if ((boxText.isNotEmpty() && caret != 0) || items.isEmpty() || k == Key::Down)
            return s;
    }
    s.used = true;
    if (k == Key::Up)
    {
        if (index < 0)
        {
            draft = boxText;
            // One past the newest entry, so the decrement below lands on the newest. With entries
            // a and b, Up shows b, Up shows a, and two Downs show b and then the draft.
            index = items.size();
        }
        if (index == 0)
            return s;   // the oldest entry: nothing further back
        --index;
    }
    else
    {
        ++index;
    }
    s.replace = true;
    if (index < items.size())
        s.text = items[index];
    else
    {
        s.text = draft;
        index = -1;
    }
    return s;
}

juce::String PromptHistory::chipText() const
{
    return index < 0 ? juce::String() : juce::String (index + 1) + "/" + juce::String (items.size());
}

PromptRoute routeEnter (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return PromptRoute::Nothing;
    // "/Fable x" is sent, but "/fables" is a command, because the name must stand alone or be
    // followed by a space.
    if (t.equalsIgnoreCase ("/fable") || t.toLowerCase().startsWith ("/fable ") || ! t.startsWith ("/"))
        return PromptRoute::Send;
    return PromptRoute::Command;
}

juce::String noCommandMessage (const juce::String& text)
{
    return "no command matches '" + text + "' - try /fable, /loop, /grid, /arrange";
}

juce::String promptHint (float boxWidth, bool voiceOn, int voiceState, int pending, bool loopLab)
{
    const float w = boxWidth - 18.0f;
    const auto f = theme::ui (13.5f);
    auto fit = [&] (const juce::String& longer, const juce::String& shorter)
    { return f.getStringWidthFloat (longer) <= w ? longer : shorter; };

    if (voiceOn)
    {
        if (voiceState == 1)
            return fit ("voice mode - just talk; your words land here; Send is yours", "voice mode - just talk");
        // Any other voice state falls through to the hints below; pending is looked at only with
        // voice off.
        if (voiceState == 2)
            return "hearing you...";
        if (voiceState == 3)
            return "transcribing your words...";
    }
    else if (pending > 0)
        return "transcribing your words...";
    if (loopLab)
        return fit ("describe the loop you want (chips below constrain; drag a loop region to seed from it)...",
                    "describe the loop you want...");
    // The inner call picks between the two shorter texts, so the longest that fits wins; the
    // shortest is used even if it is too wide.
    return fit ("talkback - tell the producer what to change   (/ = command palette)",
                fit ("tell the producer what you want", "ask the producer..."));
}

} // namespace veskdaw
