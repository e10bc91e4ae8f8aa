#include "ChatPanel.h"

namespace veskdaw
{

namespace
{
juce::Colour kindColour (ChatPanel::Kind k)
{
    switch (k)
    {
        case ChatPanel::User:       return juce::Colour (0xffe8ecf4);
        case ChatPanel::Producer:   return juce::Colour (0xffc9d3e6);
        case ChatPanel::ToolPill:
        case ChatPanel::ActionPill: return juce::Colour (0xff7fb8ff);
        case ChatPanel::Error:      return juce::Colour (0xffff6b6b);
        case ChatPanel::Report:     return juce::Colour (0xffb9c2d0);
        default:                    return juce::Colour (0xff8590a3);
    }
}

juce::String shownText (const ChatPanel::Msg& m)
{
    auto t = m.text;
    if (m.kind == ChatPanel::User)
        t = "you: " + t;
    else if (m.kind == ChatPanel::ToolPill || m.kind == ChatPanel::ActionPill)
        t = "[" + t + "]" + (m.count > 1 ? " x" + juce::String (m.count) : juce::String());
    else if (m.kind == ChatPanel::Error)
        t = "error: " + t;
    return t;
}
} // namespace

ChatPanel::ChatPanel()
{
    setTitle ("Chat");
    setDescription ("Conversation with the producer");
    setOpaque (false);
}

void ChatPanel::add (int kind, juce::String text, juce::StringArray items)
{
    const auto k = (Kind) juce::jlimit (0, (int) RunHeader, kind);
    text = text.replace ("\r\n", "\n").trimEnd();
    // A pill that repeats the one before it counts up instead of stacking.
    if ((k == ToolPill || k == ActionPill) && ! msgs.empty()
        && msgs.back().kind == k && msgs.back().text == text)
    {
        ++msgs.back().count;
        changed();
        return;
    }
    Msg m;
    m.kind = k;
    m.text = std::move (text);
    m.items = std::move (items);
    m.timeMs = juce::Time::currentTimeMillis();
    msgs.push_back (std::move (m));
    while ((int) msgs.size() > kMaxMessages)
        msgs.pop_front();
    changed();
}

void ChatPanel::addFinal (juce::String text)
{
    text = text.trimEnd();
    if (! msgs.empty() && msgs.back().kind == Producer && msgs.back().text == text)
        return;
    add (Producer, text);
}

void ChatPanel::setStatusText (const juce::String& t)
{
    if (t == statusText)
        return;
    statusText = t;
    repaint();
}

void ChatPanel::clear()
{
    msgs.clear();
    changed();
}

void ChatPanel::changed()
{
    scrollUp = 0;
    repaint();
    if (onChanged)
        onChanged();
}

void ChatPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& w)
{
    scrollUp = juce::jmax (0.0f, scrollUp + w.deltaY * 120.0f);
    repaint();
}

void ChatPanel::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().toFloat().reduced (8.0f, 4.0f);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xff8590a3));
    g.drawText (statusText, area.removeFromTop (16.0f), juce::Justification::centredLeft, true);

    const float width = juce::jmax (20.0f, area.getWidth());
    float bottom = area.getBottom() + scrollUp;
    g.reduceClipRegion (area.toNearestInt());
    const juce::Font font (12.5f);
    for (auto it = msgs.rbegin(); it != msgs.rend() && bottom > area.getY(); ++it)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, shownText (*it), 0.0f, font.getAscent(), width, juce::Justification::left);
        const float h = juce::jmax (font.getHeight(), glyphs.getBoundingBox (0, -1, true).getBottom()) + 6.0f;
        bottom -= h;
        if (bottom < area.getBottom())
        {
            g.setColour (kindColour (it->kind));
            glyphs.moveRangeOfGlyphs (0, -1, area.getX(), bottom + 3.0f);
            glyphs.draw (g);
        }
    }
}

} // namespace veskdaw
