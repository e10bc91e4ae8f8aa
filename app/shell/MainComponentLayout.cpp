// MainComponent: layout, painting and the keyboard focus ring.

#include "MainComponent.h"

void MainComponent::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (40).reduced (8, 6);
    for (auto* b : { &playBtn, &loopBtn, &undoBtn, &redoBtn })
    {
        b->setBounds (top.removeFromLeft (56));
        top.removeFromLeft (4);
    }
    top.removeFromLeft (4);
    lcd.setBounds (top.removeFromLeft (230));
    top.removeFromLeft (8);
    bpmLabel.setBounds (top.removeFromLeft (96));
    tapBtn.setBounds (top.removeFromLeft (44));
    top.removeFromLeft (4);
    clickBtn.setBounds (top.removeFromLeft (44));
    top.removeFromLeft (8);
    liveBtn.setBounds (top.removeFromRight (56));
    top.removeFromRight (4);
    mixBtn.setBounds (top.removeFromRight (56));
    top.removeFromRight (8);
    status.setBounds (top);

    auto chatArea = area.removeFromRight (juce::jlimit (260, 420, getWidth() / 4));
    chat.setBounds (chatArea.reduced (4));

    hScroll.setBounds (area.removeFromBottom (12));
    const int view = currentView();
    lanesView.setVisible (view == 0);
    mixerView.setVisible (view == 1);
    liveView.setVisible (view == 2);
    lanesView.setBounds (area);
    mixerView.setBounds (area);
    liveView.setBounds (area);

    errorStack.setBounds (veskdaw::ErrorStack::boundsFor ((int) errorStack.getItems().size(), getWidth(), getHeight(), 0, false));
    refreshFocusRing();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d1017));
    g.setColour (juce::Colour (0xff1b2130));
    g.drawHorizontalLine (40, 0.0f, (float) getWidth());
    g.drawVerticalLine (chat.getX() - 4, 40.0f, (float) getHeight());
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    if (focusRingShown && ! focusRingBounds.isEmpty())
    {
        g.setColour (juce::Colour (0xff4c9dff).withAlpha (0.9f));
        g.drawRoundedRectangle (focusRingBounds.toFloat().reduced (1.0f), 6.0f, 2.0f);
    }
}

//==============================================================================
void MainComponent::ModalitySpy::mouseDown (const juce::MouseEvent&)
{
    owner.lastMouseDownMs = juce::Time::getMillisecondCounter();
    if (owner.focusRingShown)
    {
        owner.focusRingShown = false;
        owner.refreshFocusRing();
    }
}

void MainComponent::globalFocusChanged (juce::Component* focused)
{
    if (focused != nullptr)
    {
        const bool keyboard = juce::Time::getMillisecondCounter() - lastMouseDownMs >= 401u;
        focusRingShown = keyboard;
        focusTarget = (keyboard && isParentOf (focused)) ? focused : nullptr;
    }
    else
    {
        focusRingShown = false;
        focusTarget = nullptr;
    }
    refreshFocusRing();
}

void MainComponent::showFocusRingOn (juce::Component& c)
{
    focusRingShown = true;
    focusTarget = isParentOf (&c) ? &c : nullptr;
    refreshFocusRing();
}

void MainComponent::refreshFocusRing()
{
    juce::Rectangle<int> area;
    if (auto* t = focusTarget.get())
    {
        area = getLocalArea (t->getParentComponent(), t->getBounds()).expanded (5);
        area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));
    }
    const auto old = focusRingBounds;
    focusRingBounds = area;
    if (old.getWidth() > 0 && old.getHeight() > 0)
        repaint (old);
    if (area.getWidth() > 0 && area.getHeight() > 0)
        repaint (area);
}

void MainComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &vScroll)
        resized();
    else if (bar == &hScroll)
        viewStart = newRangeStart;
}
