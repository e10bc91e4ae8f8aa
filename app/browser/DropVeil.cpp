/*
 * Turns dragged file paths into a short list of rows and paints them as a centred card over a
 * dimmed window. A feed replaces the rows, the overflow count and the audio flag together, then
 * shows and repaints the component. The chat flag is only read here, so a caller that changes it
 * between feeds must ask for the repaint itself.
 */
#include "browser/DropVeil.h"

#include "media/FileDrops.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

DropVeil::DropVeil()
{
    // Neither the veil nor its children take mouse hits, so the components underneath stay the
    // ones found under the pointer.
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
}

void DropVeil::feed (const juce::StringArray& paths)
{
    rows.clear();
    moreCount = 0;
    anyAudio = false;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        const auto route = drops::routeForFile (file);
        // Checked before the row limit, so an audio file in sixth place still changes the title
        // although it gets no row.
        if (route.kind == "audio")
            anyAudio = true;
        if (rows.size() < maxRows)
            rows.add ({ file.getFileName(), route.hint, route.routable });
        else
            ++moreCount;
    }
    setVisible (true);
    toFront (false);
    repaint();
}

juce::String DropVeil::title() const
{
    // The chat wins over audio, because a drop there attaches the files whatever their type.
    if (overChat)
        return "DROP ON THE CHAT - ANY FILE BECOMES AGENT CONTEXT";
    if (anyAudio)
        return "DROP ANYWHERE - AUDIO LANDS ON THE LANE UNDER THE HAND";
    return "DROP ANYWHERE - I WILL ROUTE IT";
}

void DropVeil::paint (juce::Graphics& g)
{
    if (rows.isEmpty())
        return;
    g.fillAll (juce::Colours::black.withAlpha (0.3f));

    // Seven files give five rows and a count of 2, so 64 + 110 + 16 = 190 pixels; the title, gap,
    // rows and last line use 152 of the 166 left inside the padding.
    const int h = 64 + 22 * rows.size() + (moreCount > 0 ? 16 : 0);
    const int cx = getWidth() / 2, cy = getHeight() / 2;
    const auto left = (float) (cx - 280), top = (float) (cy - h / 2);
    theme::card (g, { left, top, 560.0f, (float) h }, theme::panelHi, 10.0f, 1.0f);
    g.setColour (theme::accent.withAlpha (0.35f));
    g.drawRoundedRectangle (left + 0.6f, top + 0.6f, 558.8f, std::max (0.0f, (float) h - 1.2f), 10.0f, 1.2f);

    auto box = juce::Rectangle<int> ((int) left + 18, (int) top + 12, 524, std::max (0, h - 24));
    g.setFont (theme::caps (10.0f));
    g.setColour (theme::text.withAlpha (0.9f));
    g.drawText (title(), box.removeFromTop (std::min (box.getHeight(), 20)), juce::Justification::centredLeft, true);
    box.removeFromTop (std::min (box.getHeight(), 6));

    for (auto& row : rows)
    {
        auto line = box.removeFromTop (std::min (box.getHeight(), 22));
        // Over the chat the routes don't apply, so a file without one loses its warning colour
        // too.
        const bool plain = row.routable || overChat;
        g.setFont (theme::ui (11.0f, juce::Font::bold));
        g.setColour (plain ? theme::text : theme::bad.withAlpha (0.9f));
        g.drawText (row.fileName, line.removeFromLeft (std::min (524, 190)), juce::Justification::centredLeft, true);
        g.setFont (theme::ui (10.5f));
        g.setColour (plain ? theme::textMute : theme::bad.withAlpha (0.75f));
        g.drawText ("-> " + (overChat ? juce::String ("attach to the chat (agent context)") : row.hint), line,
                    juce::Justification::centredLeft, true);
    }
    if (moreCount > 0)
    {
        g.setFont (theme::ui (10.0f));
        g.setColour (theme::textMute);
        g.drawText ("... and " + juce::String (moreCount) + " more", box.removeFromTop (std::min (box.getHeight(), 16)),
                    juce::Justification::centredLeft, true);
    }
}

} // namespace veskdaw
