/*
 * Keeps a label and a copy of its text in step, and lends JUCE a logger that discards its lines.
 */
#include "StatusLine.h"

namespace veskdaw
{

StatusLine::StatusLine()
{
    label.setTitle ("Status");
    label.setJustificationType (juce::Justification::centredLeft);
    label.setInterceptsMouseClicks (false, false);
}

StatusLine::~StatusLine()
{
    // never leave JUCE a logger that is gone
    if (juce::Logger::getCurrentLogger() == &logger)
        juce::Logger::setCurrentLogger (nullptr);
}

void StatusLine::quietLog (bool on)
{
    juce::Logger::setCurrentLogger (on ? &logger : nullptr);
}

void StatusLine::set (const juce::String& text)
{
    current = text;
    // No notification, so setting the status does not fire the label's change callbacks.
    label.setText (text, juce::dontSendNotification);
}

} // namespace veskdaw
