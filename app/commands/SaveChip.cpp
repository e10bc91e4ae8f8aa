/*
 * Draws the save state as a dot and a short text, and asks for a save on a click, Space or Return.
 * paint keeps the snapshot it drew, and refresh repaints only when a fresh one differs. The
 * countdown, the save's age and the end of the flash therefore show only if refresh keeps being
 * called.
 */
#include "commands/SaveChip.h"
#include "song/SongStore.h"

namespace veskdaw
{

SaveChip::SaveChip()
{
    setTitle ("Save state");
    setWantsKeyboardFocus (true);
    setTooltip ("autosaves after edits pause - journal guards crashes - click to save now");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String SaveChip::currentText() const
{
    const auto now = juce::Time::getMillisecondCounter();
    if (currentlyDirty())
        return saveChipText (true, countdownTicks ? countdownTicks() : 0, now, now);
    // Without a lastSaveMs callback both times are now, which gives an age of zero.
    return saveChipText (false, 0, now, lastSaveMs ? lastSaveMs() : now);
}

SaveChip::Shown SaveChip::current() const
{
    return { currentText(), currentlyDirty(), juce::Time::getMillisecondCounter() < (juce::uint32) flashUntilMs };
}

bool SaveChip::shownIsCurrent() const
{
    return shown.has_value() && *shown == current();
}

void SaveChip::refresh()
{
    if (getWidth() > 0 && getHeight() > 0 && ! shownIsCurrent())
        repaint();
}

void SaveChip::paint (juce::Graphics& g)
{
    const auto now = current();
    // Stored before the width check, so a chip too narrow to draw still counts as shown and
    // refresh leaves it alone.
    shown = now;
    if (getWidth() < 8)
        return;
    const auto b = getLocalBounds().toFloat();
    g.setColour (look.inset.withAlpha (0.8f));
    g.fillRoundedRectangle (b, 5.0f);

    if (now.flash)
    {
        g.setColour (look.accent.withAlpha (0.55f));
        g.drawRoundedRectangle (b.reduced (0.6f), 5.0f, 1.2f);
    }

    g.setColour (now.dirty ? look.warn : look.good.withAlpha (0.65f));
    g.fillEllipse (5.0f, b.getCentreY() - 2.5f, 5.0f, 5.0f);

    g.setFont (look.font);
    g.setColour (now.dirty ? look.warn : look.textMute);
    g.drawText (now.text, b.withTrimmedLeft (11.0f), juce::Justification::centred, false);
}

void SaveChip::click()
{
    if (onSaveNow)
        onSaveNow();
    // Timed after onSaveNow returns, so a slow save does not use up the flash: set at 10000, it
    // lasts while the counter is below 10700.
    flashUntilMs = (juce::int32) (juce::Time::getMillisecondCounter() + 700u);
    repaint();
}

void SaveChip::mouseDown (const juce::MouseEvent&)
{
    click();
}

bool SaveChip::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey)
    {
        click();
        return true;
    }
    return false;
}

} // namespace veskdaw
