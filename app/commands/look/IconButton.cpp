/*
 * Paints a toolbar button in two layers: a lit or plain background, then an icon chosen by
 * iconKind and sized from the button's bounds. The lit look depends on the toggle state and, for
 * kind 0, on the button's text, so changing that text changes both icon and background. The beat
 * phase is read during painting and no repaint is requested here, so the owner must repaint for
 * the pulse to move.
 */
#include "IconButton.h"

#include "Theme.h"

IconButton::IconButton (const juce::String& name, int kind) : juce::Button (name), iconKind (kind)
{
    setButtonText (name);
}

bool IconButton::isLit() const
{
    // Kind 0 needs no toggle state: the text "Stop" alone lights it, and paintButton tests the
    // same text to choose the square or the triangle.
    return getToggleState() || (iconKind == 0 && getButtonText() == "Stop");
}

float IconButton::pulse() const
{
    if (iconKind != 0 || ! beatPhase)
        return 0.0f;
    const float v = beatPhase();
    // Falls fast after the beat: phase 0 gives 1, 0.5 gives 0.25 and 1 gives 0. A phase that is
    // not a number fails both comparisons and gives 0.
    return (v >= 0.0f && v <= 1.0f) ? (1.0f - v) * (1.0f - v) : 0.0f;
}

void IconButton::paintButton (juce::Graphics& g, bool over, bool down)
{
    using namespace theme;
    // Must stay a named local, so that it lasts until painting ends.
    DimScope dim (g, ! isEnabled());
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    const auto white = juce::Colours::white;

    if (isLit())
    {
        const auto c = iconKind == 1 ? rec : accent;
        const float p = pulse();
        glowRing (g, r, c, 7.0f, glowSpread (p));
        // The pulse deepens the tint: the share of the lit colour goes from 0.2 at rest to 0.42 on
        // the beat, or from 0.26 to 0.48 under the pointer.
        const auto b = panelHi.interpolatedWith (c, (over ? 0.26f : 0.2f) + 0.22f * p);
        g.setGradientFill (juce::ColourGradient (b.brighter (0.1f + 0.1f * p), 0, r.getY(), b.darker (0.1f), 0,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (r, 7);
        g.setColour (c.withAlpha (juce::jmin (1.0f, 0.75f + 0.25f * p)));
        g.drawRoundedRectangle (r.reduced (0.5f), 7, 1);
    }
    else
    {
        // Pressed wins over hovered, since a pressed button is usually under the pointer too.
        const float a = down ? 0.14f : over ? 0.1f : 0.05f;
        g.setGradientFill (juce::ColourGradient (white.withAlpha (a), 0, r.getY(), white.withAlpha (0.45f * a), 0,
                                                 r.getBottom(), false));
        g.fillRoundedRectangle (r, 7);
        if (over || down)
        {
            g.setColour (white.withAlpha (down ? 0.16f : 0.09f));
            g.drawRoundedRectangle (r.reduced (0.5f), 7, 1);
        }
    }

    // The icon takes the middle 40 percent each way: a button 42 wide leaves 40 after the inset,
    // so the icon starts at x = 13 and is 16 wide.
    const juce::Rectangle<float> i (r.getX() + 0.3f * r.getWidth(), r.getY() + 0.3f * r.getHeight(),
                                    0.4f * r.getWidth(), 0.4f * r.getHeight());
    const juce::PathStrokeType stroke (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    switch (iconKind)
    {
        case 0:
            if (getButtonText() == "Stop")
            {
                g.setColour (accent);
                g.fillRoundedRectangle (i, 2);
                g.setColour (accent.withAlpha (0.35f));
                g.drawRoundedRectangle (i.expanded (2.5f), 3.5f, 1.2f);
            }
            else
            {
                juce::Path tri;
                tri.addTriangle (i.getX() + 1, i.getY(), i.getX() + 1, i.getBottom(), i.getRight() + 1, i.getCentreY());
                g.setColour (over ? theme::text : theme::text.withAlpha (0.92f));
                g.fillPath (tri);
            }
            break;

        case 1:
            if (getToggleState())
            {
                const double t = (double) juce::Time::getMillisecondCounter();
                // The halo's alpha swings between 0.25 and 0.5, once in about 785 ms (2 pi /
                // 0.008). It follows the clock, so it moves only as often as the button is
                // repainted.
                const float breathe = 0.25f + 0.25f * (0.5f + 0.5f * (float) std::sin (0.008 * t));
                g.setColour (rec.withAlpha (breathe));
                g.fillEllipse (i.expanded (3));
                g.setColour (rec);
                g.fillEllipse (i);
                g.setColour (white.withAlpha (0.85f));
                g.fillEllipse (i.reduced (0.36f * i.getWidth()));
            }
            else
            {
                g.setColour (textDim);
                g.fillEllipse (i);
            }
            break;

        case 2:
        {
            const auto c = getToggleState() ? accent : textDim;
            juce::Path arc;
            // Angles run clockwise from the top in radians. The end is 2 pi - 0.6, so the ring
            // stays open by 0.6 on either side of the top, and the arrowhead sits at the upper
            // right.
            arc.addCentredArc (i.getCentreX(), i.getCentreY(), i.getWidth() / 2, i.getHeight() / 2, 0, 0.6f,
                               5.6831856f, true);
            g.setColour (c);
            g.strokePath (arc, stroke);
            const float X = i.getX() + i.getWidth() / 2 + 0.42f * i.getWidth(), Y = i.getY() + 1;
            juce::Path head;
            head.addTriangle (X - 3.5f, Y - 2.5f, X - 3.5f, Y + 3.5f, X + 2.5f, Y + 0.5f);
            g.fillPath (head);
            break;
        }

        case 3:
        case 4:
        {
            const bool undo = iconKind == 3;
            const float cx = r.getX() + r.getWidth() / 2, cy = i.getY() + i.getHeight() / 2 + 1;
            const float rx = 0.42f * 0.48f * r.getWidth(), ry = 0.9f * rx;
            // Undo and redo mirror each other: negative angles run down the left side and positive
            // ones down the right, each from near the top to just past the bottom.
            const float a0 = undo ? -0.35f : 0.35f, a1 = undo ? -3.2986722f : 3.2986722f;
            juce::Path arc;
            arc.addCentredArc (cx, cy, rx, ry, 0, a0, a1, true);
            g.setColour (over ? theme::text : textDim);
            g.strokePath (arc, stroke);
            // For an angle as small as 0.35 the sine is nearly the angle itself, so rx * a0 puts
            // the arrowhead close to where the arc starts.
            const float X = cx + rx * a0, Y = i.getY() + 0.5f;
            juce::Path head;
            head.addTriangle (X, Y - 3, X, Y + 3.5f, undo ? X - 4.5f : X + 4.5f, Y + 0.5f);
            g.fillPath (head);
            break;
        }

        // An unknown kind keeps its background and gets no icon.
        default:
            break;
    }
}
