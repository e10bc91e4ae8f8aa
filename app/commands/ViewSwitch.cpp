/*
 * Draws a row of equal segments, lights the current one and reports clicks. It works in segment
 * indices throughout: currentView must answer a segment, not a window view, and onPick receives
 * one, with segmentOfView and viewOfSegment to translate between the two. A click does not move
 * the light by itself. That happens when currentView gives a new answer, which followView notices
 * on a frame tick and answers with a repaint.
 */
#include "ViewSwitch.h"

#include "look/Theme.h"

ViewSwitch::ViewSwitch()
{
    veskdaw::FrameTick::Client c;
    c.frame = [this] (int) { followView(); };
    c.watches = true;
    frameTick = veskdaw::FrameTick::join (std::move (c));
}

ViewSwitch::~ViewSwitch()
{
    // The tick's callback holds this, so the subscription goes before the members that callback
    // reads.
    frameTick.reset();
}

const char* ViewSwitch::segmentLabel (int index)
{
    static const char* labels[numSegments] = { "AGENT", "ARRANGE", "SCORE", "MIX", "LIVE" };
    // An index out of range takes the nearest label: -1 gives "AGENT" and 9 gives "LIVE".
    return labels[juce::jlimit (0, numSegments - 1, index)];
}

int ViewSwitch::segmentOfView (bool agentMode, int view)
{
    // Segments and views are ordered differently: view 1 (mix) is segment 3 and view 3 (score) is
    // segment 2. An unknown view lights ARRANGE.
    return agentMode ? 0 : view == 1 ? 3 : view == 2 ? 4 : view == 3 ? 2 : 1;
}

int ViewSwitch::viewOfSegment (int segment)
{
    // Undoes segmentOfView for segments 1 to 4. The -1 for AGENT is no view, so a caller must test
    // for it before setting one.
    return segment == 0 ? -1 : segment == 1 ? 0 : segment == 2 ? 3 : segment == 3 ? 1 : 2;
}

int ViewSwitch::segmentAt (float x) const
{
    const float sw = (float) getWidth() / (float) numSegments;
    // A component without width would otherwise divide by zero below.
    if (sw <= 0.0f)
        return 0;
    // At a width of 500, x = 250 falls in segment 2, and x = 500 would give 5 and is held at 4.
    return juce::jlimit (0, numSegments - 1, (int) std::floor (x / sw));
}

void ViewSwitch::paint (juce::Graphics& g)
{
    using namespace theme;
    const auto white = juce::Colours::white;
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (inset.withAlpha (0.9f));
    g.fillRoundedRectangle (r, 8);
    g.setColour (white.withAlpha (0.055f));
    g.drawRoundedRectangle (r.reduced (0.5f), 8, 1);

    const int cur = currentView ? currentView() : 1;
    // Drawing divides the inset width while segmentAt divides the full one, so the inner borders
    // of the two differ by less than a pixel.
    const float sw = r.getWidth() / (float) numSegments;

    for (int j = 0; j < numSegments; ++j)
    {
        const float x = r.getX() + (float) j * sw;
        const juce::Rectangle<float> pill (x + 2, r.getY() + 2, juce::jmax (0.0f, sw - 4), juce::jmax (0.0f, r.getHeight() - 4));
        juce::Colour labelColour = textMute;

        if (j == cur)
        {
            const auto k = j == 0 ? agent : accent;
            const float alphas[3] = { 0.165f, 0.11f, 0.055f };
            // Three rings, each 0.7 pixels further out and fainter, make the glow. They come
            // before the fill, which covers what falls inside the pill.
            for (int i = 0; i < 3; ++i)
            {
                g.setColour (k.withAlpha (alphas[i]));
                g.drawRoundedRectangle (pill.expanded (0.7f * (float) (i + 1)), 7.5f, 1.4f);
            }
            const juce::Rectangle<float> bar (pill.getX() + 4, r.getY() + 3, juce::jmax (0.0f, pill.getWidth() - 8), 1.8f);
            if (j == 0)
            {
                g.setColour (agent.withAlpha (0.34f));
                g.fillRoundedRectangle (pill, 5.5f);
                g.setColour (agent.withAlpha (0.55f));
                g.drawRoundedRectangle (pill.reduced (0.5f), 5.5f, 1);
                g.setColour (agent.withAlpha (0.95f));
                g.fillRoundedRectangle (bar, 0.9f);
            }
            else
            {
                g.setGradientFill (brand (pill, 0.32f));
                g.fillRoundedRectangle (pill, 5.5f);
                g.setColour (accent.withAlpha (0.38f));
                g.drawRoundedRectangle (pill.reduced (0.5f), 5.5f, 1);
                g.setGradientFill (brand (pill, 0.95f));
                g.fillRoundedRectangle (bar, 0.9f);
            }
            labelColour = text;
        }
        else if (j == hoverIndex)
        {
            // Reached only for a segment that is not current, so hovering does not change the lit
            // one.
            g.setColour ((j == 0 ? agent : white).withAlpha (0.07f));
            g.fillRoundedRectangle (pill, 5.5f);
            labelColour = textMute.brighter (0.25f);
        }

        g.setColour (labelColour);
        g.setFont (caps (10.5f));
        g.drawText (segmentLabel (j), juce::Rectangle<float> (x, r.getY(), sw, r.getHeight()).toNearestInt(),
                    juce::Justification::centred, true);
    }
}

void ViewSwitch::mouseMove (const juce::MouseEvent& e)
{
    const int i = segmentAt (e.position.x);
    // Repaints only when the pointer crosses into another segment, not on each move.
    if (i != hoverIndex)
    {
        hoverIndex = i;
        repaint();
    }
}

void ViewSwitch::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void ViewSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (onPick)
        onPick (segmentAt (e.position.x));
}

void ViewSwitch::followView()
{
    const int v = currentView ? currentView() : 0;
    if (v != shownIndex)
    {
        // Starts at -1, so the first tick that gets a segment index repaints.
        shownIndex = v;
        repaint();
    }
}
