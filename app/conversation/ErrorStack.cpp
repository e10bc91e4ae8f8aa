/*
 * Keeps error cards in a list and lays them out on one grid: row i starts at y = 44 * i and shows
 * items[i], for the first three items. Painting, sizing and click handling all rely on that grid,
 * so its numbers must change together. push shows the component and dismissing the last card hides
 * it; both call onChange, then repaint.
 */
#include "ErrorStack.h"

#include "commands/look/Theme.h"

namespace veskdaw
{

ErrorStack::ErrorStack()
{
    setTitle ("Errors");
    setVisible (false);
}

void ErrorStack::push (const juce::String& text, const juce::String& actionLabel, std::function<void()> action)
{
    items.push_back ({ text, actionLabel, std::move (action), now() });
    setVisible (true);
    toFront (false);
    if (onChange)
        onChange();
    repaint();
}

int ErrorStack::heightFor (int count)
{
    if (count <= 0)
        return 0;
    // A row is a 40 px card plus a 4 px gap; the extra 16 px hold the "more" line. Five items give
    // 3 * 44 + 16 = 148.
    return juce::jmin (count, 3) * 44 + (count > 3 ? 16 : 0);
}

juce::Rectangle<int> ErrorStack::boundsFor (int count, int windowWidth, int windowHeight, int promptTop, bool promptVisible)
{
    if (count <= 0)
        return {};
    const int h = heightFor (count);
    const int reference = (promptVisible && promptTop > 100) ? promptTop : windowHeight - 12;
    // Two cards with the prompt's top at 700 give 700 - 88 - 6 = 606, so they end at 694. The 46
    // keeps a tall stack's top from rising above 40.
    const int top = juce::jmax (reference - h, 46) - 6;
    return { windowWidth - 10 - 360, top, 360, h };
}

void ErrorStack::paint (juce::Graphics& g)
{
    const float W = (float) getWidth();
    const int shown = juce::jmin ((int) items.size(), 3);
    for (int i = 0; i < shown; ++i)
    {
        const auto& it = items[(size_t) i];
        const float y = 44.0f * (float) i;
        theme::card (g, { 0.0f, y, W, 40.0f }, theme::panelHi, 7.0f, 0.0f);
        g.setColour (theme::bad.withAlpha (0.85f));
        g.fillRoundedRectangle (0.0f, y, 3.0f, 40.0f, 1.5f);
        // The unsigned difference stays right when the millisecond counter wraps.
        if (now() - it.bornMs <= 899u)
        {
            g.setColour (theme::bad.withAlpha (0.3f));
            g.drawRoundedRectangle (0.8f, y + 0.8f, W - 1.6f, 38.4f, 7.0f, 1.4f);
        }
        // Space is handed out from the right. At W = 360 the "x" takes 332 to 350, an action
        // button 254 to 330, and the text gets what is left.
        const float R = juce::jmax (0.0f, W - 20.0f), c = juce::jmin (R, 18.0f);
        g.setColour (theme::textMute);
        g.setFont (theme::ui (12.0f, 1));
        g.drawText ("x", juce::Rectangle<float> (R - c + 10.0f, y + 4.0f, c, 32.0f), juce::Justification::centred);
        float left = R - c;
        if (it.actionLabel.isNotEmpty() && it.action)
        {
            const float b = juce::jmin (left, 80.0f);
            left -= b;
            const juce::Rectangle<float> box (left + 12.0f, y + 12.0f, juce::jmax (0.0f, b - 4.0f), 16.0f);
            g.setColour (theme::accent.withAlpha (0.34f));
            g.fillRoundedRectangle (box, 8.0f);
            g.setColour (theme::accent.brighter (0.5f));
            g.setFont (theme::caps (7.5f));
            g.drawText (it.actionLabel, box.withTrimmedLeft (7.0f).withTrimmedRight (6.0f), juce::Justification::centredLeft, false);
        }
        g.setColour (theme::text.withAlpha (0.92f));
        g.setFont (theme::ui (11.0f));
        g.drawText (it.text, juce::Rectangle<float> (10.0f, y + 4.0f, left, 32.0f), juce::Justification::centredLeft, true);
    }
    if (items.size() > 3)
    {
        g.setColour (theme::textMute);
        g.setFont (theme::caps (7.5f));
        g.drawText ("... and " + juce::String ((int) items.size() - 3) + " more",
                    juce::Rectangle<float> (8.0f, 132.0f, W - 16.0f, 14.0f), juce::Justification::centredLeft, false);
    }
}

void ErrorStack::mouseDown (const juce::MouseEvent& e)
{
    clickAt (e.getPosition());
}

void ErrorStack::clickAt (juce::Point<int> p)
{
    const int W = getWidth();
    // Division rounds towards zero, so a y of -10 would otherwise count as row 0.
    if (p.y < 0)
        return;
    const int row = p.y / 44;
    if (row >= juce::jmin ((int) items.size(), 3))
        return;
    // A copy, because the erase destroys the stored item. The card is gone before its action runs,
    // so the action may push a new error.
    const auto item = items[(size_t) row];
    const bool runAction = item.action && item.actionLabel.isNotEmpty() && p.x > W - 108 && p.x <= W - 26;
    items.erase (items.begin() + row);
    if (runAction)
        item.action();
    if (items.empty())
        setVisible (false);
    if (onChange)
        onChange();
    repaint();
}

} // namespace veskdaw
