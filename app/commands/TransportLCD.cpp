/*
 * Draws a readout of the playhead and lays a text field over it while a position is typed. The
 * text is asked from textProvider at each paint, and refresh compares it with the text last
 * painted, so an unchanged position costs no repaint. A click opens the field only when onCommit
 * is set. Return, focus loss and Escape all end in finish, which lets go of the field and, except
 * on Escape, hands on what was typed.
 */
#include "TransportLCD.h"

#include "look/Theme.h"

TransportLCD::TransportLCD()
{
    setTitle ("Position");
    setDescription ("Playhead position; click to type a bar or m:ss to jump to");
    setMouseCursor (juce::MouseCursor::IBeamCursor);
}

TransportLCD::~TransportLCD() = default;

juce::String TransportLCD::shownText() const
{
    return textProvider ? textProvider() : juce::String ("1.1.1 | 0:00.0");
}

void TransportLCD::refresh()
{
    // Before the first paint there is nothing to compare with, so everPainted forces that repaint.
    if (! everPainted || shownText() != painted)
        repaint();
}

void TransportLCD::paint (juce::Graphics& g)
{
    auto r = getLocalBounds().toFloat().reduced (1.0f);
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
    g.setColour (theme::inset);
    g.fillRoundedRectangle (r, 6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.4f), 0.0f, r.getY(),
                                             juce::Colours::black.withAlpha (0.0f), 0.0f, r.getY() + 8.0f, false));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (theme::accent.withAlpha (0.14f));
    g.fillRoundedRectangle (r.reduced (2.0f), 4.5f);
    g.setColour (theme::line);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    const auto text = shownText();
    // Remembers the very string drawn below, so refresh compares with what is on screen and not
    // with a second answer from the provider.
    painted = text;
    everPainted = true;
    g.setFont (theme::mono (17.0f, 1));
    const int w = getWidth(), h = getHeight();
    g.setColour (theme::accent.withAlpha (0.28f));
    g.drawText (text, 11, 1, w - 22, h, juce::Justification::centredLeft, true);
    g.setColour (theme::accent.brighter (0.32f));
    g.drawText (text, 10, 0, w - 20, h, juce::Justification::centredLeft, true);
}

void TransportLCD::mouseDown (const juce::MouseEvent&)
{
    if (! onCommit || editor != nullptr)
        return;
    editor = std::make_unique<juce::TextEditor>();
    editor->setFont (theme::mono (14.0f, 1));
    editor->setJustification (juce::Justification::centredLeft);
    editor->setTextToShowWhenEmpty ("bar.beat  or  m:ss", theme::textMute.withAlpha (0.8f));
    editor->onReturnKey = [this] { finish (true); };
    editor->onFocusLost = [this] { finish (true); };
    editor->onEscapeKey = [this] { finish (false); };
    addAndMakeVisible (*editor);
    resized();
    // Focus comes last because a component can take it only once it is showing.
    editor->grabKeyboardFocus();
}

void TransportLCD::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds().reduced (4, 3));
}

void TransportLCD::finish (bool commit)
{
    // A focus loss that arrives after the field was released ends here, so Return does not commit
    // twice and Escape does not turn into a commit.
    if (editor == nullptr)
        return;
    const auto text = editor->getText().trim();
    editor->setVisible (false);
    // The editor goes after this call returns: it is the caller.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TransportLCD> (this),
                                      dying = std::shared_ptr<juce::TextEditor> (editor.release())] {
        juce::ignoreUnused (dying);
        if (safe != nullptr)
            safe->repaint();
    });
    // The member is already null here, so isEditing() answers false inside onCommit.
    if (commit && text.isNotEmpty() && onCommit)
        onCommit (text);
    repaint();
}
