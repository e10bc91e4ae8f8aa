/*
 * Builds the frame around a face and keeps three sizes in step: content, frame and window. The
 * constructor decides whether the content is a direct child or sits in a viewport, and layout,
 * resizing and release all branch on that choice. A direct child that changes size resizes the
 * frame, which the window then follows. Mouse handling shares one flag, set on press, that tells a
 * drag of the bar from a click on the close box.
 */
#include "Chrome.h"

#include <commands/look/Theme.h>

namespace faces
{
Chrome::Chrome (juce::Component* c, bool owns, const Skin& s, const juce::String& t, const juce::String& sub)
    : skin (s), title (t), subtitle (sub), content (c), ownsContent (owns)
{
    // Decided once, by the height at construction. Content of exactly 760 px stays a direct child
    // in a 794 px frame; at 900 px it scrolls and the frame has the same 794.
    if (content != nullptr && content->getHeight() > tallest)
    {
        viewport = std::make_unique<juce::Viewport>();
        viewport->setScrollBarsShown (true, false, false, false);
        viewport->setScrollBarThickness (10);
        // The false keeps the viewport from deleting the content; ownership stays with
        // ownsContent.
        viewport->setViewedComponent (content, false);
        addAndMakeVisible (*viewport);
        setSize (juce::jmax (minWidth, content->getWidth() + 10), tallest + titleHeight);
    }
    else if (content != nullptr)
    {
        addAndMakeVisible (content);
        sizeToContent();
    }
    else
        setSize (minWidth, titleHeight);
}

Chrome::~Chrome()
{
    // Detaches the content before deleting it, and leaves it alive if it is not owned. After an
    // earlier releaseContent this gets null and deletes nothing.
    auto* c = releaseContent();
    if (ownsContent)
        delete c;
    viewport.reset();
}

juce::Component* Chrome::releaseContent()
{
    auto* c = content;
    // Cleared before the detaching, so callbacks during it find no content. The caller now owns
    // what is returned, whatever ownsContent says.
    content = nullptr;
    if (c == nullptr)
        return nullptr;
    if (viewport != nullptr)
        viewport->setViewedComponent (nullptr, false);
    else
        removeChildComponent (c);
    return c;
}

void Chrome::sizeToContent()
{
    if (content != nullptr)
        setSize (juce::jmax (minWidth, content->getWidth()), content->getHeight() + titleHeight);
}

void Chrome::resized()
{
    const auto below = juce::Rectangle<int> (0, titleHeight, getWidth(), juce::jmax (0, getHeight() - titleHeight));
    if (viewport != nullptr)
        viewport->setBounds (below);
    else if (content != nullptr)
        content->setTopLeftPosition (0, titleHeight);
}

void Chrome::childBoundsChanged (juce::Component* child)
{
    // Moving the child in resized also ends up here, but then sizeToContent asks for the size the
    // frame already has, and the exchange stops.
    if (viewport == nullptr && child == content && content != nullptr)
        sizeToContent();
}

void Chrome::mouseMove (const juce::MouseEvent& e)
{
    const bool h = inClose (e.getPosition());
    if (h != closeHover)
    {
        closeHover = h;
        repaint (0, 0, getWidth(), titleHeight);
    }
}

void Chrome::mouseExit (const juce::MouseEvent&)
{
    if (closeHover)
    {
        closeHover = false;
        repaint (0, 0, getWidth(), titleHeight);
    }
}

void Chrome::mouseDown (const juce::MouseEvent& e)
{
    // The bar covers y 0 to 33. A press on the close box must not start a drag, or mouseUp would
    // not report the click.
    dragFromBar = e.y <= titleHeight - 1 && ! inClose (e.getPosition());
    if (dragFromBar)
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            dragger.startDraggingComponent (top, e.getEventRelativeTo (top));
}

void Chrome::mouseDrag (const juce::MouseEvent& e)
{
    if (dragFromBar)
        if (auto* top = getTopLevelComponent(); top != nullptr && top != this)
            dragger.dragComponent (top, e.getEventRelativeTo (top), nullptr);
}

void Chrome::mouseUp (const juce::MouseEvent& e)
{
    // Read before the reset: a drag that began on the bar and ends over the close box must not
    // close the window.
    const bool wasDrag = dragFromBar;
    dragFromBar = false;
    if (! wasDrag && inClose (e.getPosition()) && onClose)
        onClose();
}

void Chrome::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float x = 0.0f, y = 0.0f, bar = (float) titleHeight;

    g.setGradientFill (juce::ColourGradient (theme::panelHi, x, y, theme::panel, x, y + bar, false));
    g.fillRect (x, y, w, bar);

    // A transparent accent selects the plain look with a 3 px edge; otherwise the edge is 5 px,
    // with a tint fading out at 45% of the width and a border around the whole frame.
    if (skin.accent.isTransparent())
    {
        g.setColour (skin.primary.withAlpha (0.9f));
        g.fillRect (x, y, 3.0f, bar);
    }
    else
    {
        g.setColour (skin.accent.withAlpha (0.95f));
        g.fillRect (x, y, 5.0f, bar);
        g.setGradientFill (juce::ColourGradient (skin.accent.withAlpha (0.16f), x, y, skin.accent.withAlpha (0.0f),
                                                 x + 0.45f * w, y, false));
        g.fillRect (x + 5.0f, y, w - 5.0f, bar);
        g.setColour (skin.accent.withAlpha (0.55f));
        g.drawRect (juce::Rectangle<float> (x, y, w, h).reduced (0.5f), 1.2f);
    }
    g.setColour (theme::line);
    // Row 33 is the last one of the 34 px bar, so it has to follow titleHeight.
    g.drawHorizontalLine (33, x, x + w);

    g.setColour (skin.primary.withAlpha (0.18f));
    g.fillEllipse (12.0f, y + 9.0f, 16.0f, 16.0f);
    theme::spark (g, juce::Rectangle<float> (8.0f, 8.0f).withCentre ({ 20.0f, y + 17.0f }), skin.primary);

    const auto titleFont = theme::ui (12.5f, 1);
    g.setFont (titleFont);
    g.setColour (theme::text);
    g.drawText (title, juce::Rectangle<float> (36.0f, 0.0f, w - 150.0f, bar), juce::Justification::centredLeft, true);
    g.setFont (theme::mono (9.5f));
    g.setColour (theme::textMute);
    g.drawText (subtitle, juce::Rectangle<float> (46.0f + theme::measure (titleFont, title), 0.0f, 200.0f, bar),
                juce::Justification::centredLeft, true);

    const auto box = closeBox (getWidth()).toFloat();
    g.setColour (closeHover ? theme::bad.withAlpha (0.85f) : theme::panel);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (closeHover ? theme::text : theme::textDim);
    // The cross is centred in closeBox, at w - 19 and y 17; these numbers must move with that box.
    g.drawLine (w - 23.0f, 13.0f, w - 15.0f, 21.0f, 1.4f);
    g.drawLine (w - 23.0f, 21.0f, w - 15.0f, 13.0f, 1.4f);
}

//==============================================================================
FaceWindow::FaceWindow (const juce::String& name, juce::Colour background, Chrome* chrome, bool onDesktop)
    : juce::DocumentWindow (name, background, 0, onDesktop)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setDropShadowEnabled (true);
    setResizable (false, false);
    // The window owns the frame and, through the true, resizes itself whenever the frame does.
    setContentOwned (chrome, true);
}
} // namespace faces
