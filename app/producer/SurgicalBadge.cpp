/*
 * Turns a take verdict into a small tinted pill and plays one short flash over it when the wording
 * changes. setVerdict stores the text, the colour and the flash's start time; paint works out each
 * frame from the clock alone, so no animation state has to be advanced. The flash depends on tick
 * being called repeatedly: before the first tick, or while instant() holds, paint draws the
 * finished pill at once.
 */
#include "producer/SurgicalBadge.h"
#include <song/RunSettings.h>

#include "commands/look/Theme.h"

#include <cmath>

namespace veskdaw
{

namespace
{
constexpr double flashMs = 560.0;
float smooth (float u) { u = juce::jlimit (0.0f, 1.0f, u); return u * u * (3.0f - 2.0f * u); }
} // namespace

bool SurgicalBadge::instant()
{
    return runSettings().stillFrames();
}

SurgicalBadge::SurgicalBadge() : colour (theme::good)
{
    setVisible (false);
    setInterceptsMouseClicks (true, false);
}

bool SurgicalBadge::setVerdict (const juce::var& verdict)
{
    const auto old = text;
    const auto look = badgeForVerdict (verdict);
    text = look.text;
    setTooltip (look.tooltip);
    if (look.text.isNotEmpty())
        colour = look.tone == BadgeLook::Tone::dim ? theme::textDim : look.tone == BadgeLook::Tone::warn ? theme::warn : theme::good;
    // Setting the same text again leaves a running flash alone. Clearing the text and then
    // restoring it does flash, because the old text is empty by then.
    if (text.isNotEmpty() && text != old)
        flashStartMs = clock();
    setVisible (text.isNotEmpty());
    repaint();
    return text.isNotEmpty();
}

int SurgicalBadge::preferredWidth() const
{
    const int w = (int) theme::ui (9.0f, juce::Font::bold).getStringWidthFloat (text);
    // The two branches meet at a text width of 60 (60 + 30 = 90). Long text stops at 250 and paint
    // shortens it with an ellipsis.
    return w < 60 ? 90 : juce::jmin (w, 220) + 30;
}

bool SurgicalBadge::isFlashing() const
{
    return ticked && ! instant() && text.isNotEmpty() && clock() - flashStartMs <= flashMs;
}

void SurgicalBadge::tick()
{
    ticked = true;
    if (isVisible() && isFlashing())
        repaint();
}

void SurgicalBadge::paint (juce::Graphics& g)
{
    if (text.isEmpty())
        return;

    const float e = (ticked && ! instant()) ? smooth ((float) ((clock() - flashStartMs) / flashMs)) : 1.0f;
    // The fade-in runs at twice the pace of the sweep: full opacity at e = 0.5, which is 280 ms
    // in.
    const float o = juce::jmin (1.0f, 2.0f * e);
    const bool layer = o < 0.995f;
    if (layer)
        g.beginTransparencyLayer (o);

    const float x = 0.0f, y = 4.0f, w = (float) getWidth(), h = juce::jmax (0.0f, (float) getHeight() - 8.0f);
    const juce::Rectangle<float> pill (x, y, w, h);
    const float corner = h * 0.5f;
    g.setColour (colour.withAlpha (0.248f));
    g.fillRoundedRectangle (pill, corner);
    g.setColour (colour.withAlpha (0.3025f));
    g.drawRoundedRectangle (pill.reduced (0.5f), corner, 1.0f);

    const float cy = y + h * 0.5f;
    g.setColour (colour.brighter (0.3f));
    g.fillEllipse (x + 6.0f, cy - 2.0f, 4.0f, 4.0f);

    g.setColour (colour.brighter (0.5f));
    g.setFont (theme::ui (9.0f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<float> (x + 13.0f, y, juce::jmax (0.0f, w - 19.0f), h),
                juce::Justification::centredLeft, true);

    if (e < 1.0f)
    {
        juce::Path clip;
        clip.addRoundedRectangle (pill, corner);
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (clip);
        // The band is 24 wide, so starting 12 early puts its centre on the left edge at e = 0 and
        // on the right edge at e = 1. Its strength follows a half sine and is zero at both ends.
        const float bx = x + e * w - 12.0f;
        const float a = 0.3f * std::sin (juce::MathConstants<float>::pi * e);
        juce::ColourGradient shine (juce::Colours::white.withAlpha (0.0f), bx, 0.0f,
                                    juce::Colours::white.withAlpha (0.0f), bx + 24.0f, 0.0f, false);
        shine.addColour (0.5, juce::Colours::white.withAlpha (a));
        g.setGradientFill (shine);
        g.fillRect (juce::Rectangle<float> (bx, y, 24.0f, h));
    }

    if (layer)
        g.endTransparencyLayer();
}

} // namespace veskdaw
