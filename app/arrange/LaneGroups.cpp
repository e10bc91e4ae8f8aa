/*
 * Gathers neighbouring lanes into groups by words found in their track names, and draws the bar
 * that heads such a group. laneFamilyKey gives one track's family, and findLaneGroups walks the
 * lane list once and keeps the runs that share a key. GroupBar works from its public fields: the
 * owner fills them, paint reads them, and clicks and wheel turns leave through the callbacks. The
 * bar does not change its own collapsed, mute or solo state, so the owner has to update the fields
 * and repaint.
 */
#include "LaneGroups.h"

#include "commands/look/Theme.h"

#include <algorithm>

// The order of the tests decides between families: "Sketch Kick" is "sketches", and "Vocal Clap"
// is "kit" because the kit words come before the vocal ones. Words match anywhere in the
// lower-cased name, but "spectral" has to start it.
juce::String laneFamilyKey (const veskdaw::SongTrack& track)
{
    if (track.source.kind == "bus")
        return {};
    const auto n = track.name.toLowerCase();
    if (n.contains ("sketch"))
        return "sketches";
    if (n.startsWith ("spectral"))
        return "spectral";
    for (auto* w : { "kick", "snare", "hat", "clap", "perc", "cymbal", "tom", "ride", "crash", "rim", "shaker",
                     "conga", "bongo", "cowbell", "tamb", "clave", "808" })
        if (n.contains (w))
            return "kit";
    for (auto* w : { "vocal", "vox", "choir", "adlib" })
        if (n.contains (w))
            return "vocals";
    return {};
}

std::vector<LaneGroup> findLaneGroups (const std::vector<const veskdaw::SongTrack*>& lanes)
{
    std::vector<LaneGroup> out;
    const int n = (int) lanes.size();
    if (n < 13)
        return out;
    for (int c = 0; c < n;)
    {
        const auto key = lanes[(size_t) c] != nullptr ? laneFamilyKey (*lanes[(size_t) c]) : juce::String();
        // Starting at c + 1 makes the scan advance past a null lane or a lane without a family
        // too. Lanes keyed kit, kit, empty, vocals give one group, first 0 and count 2; the single
        // vocals lane stays ungrouped.
        int end = c + 1;
        while (end < n && lanes[(size_t) end] != nullptr && laneFamilyKey (*lanes[(size_t) end]) == key)
            ++end;
        if (key.isNotEmpty() && end - c >= 2)
            out.push_back ({ key, c, end - c });
        c = end;
    }
    return out;
}

float stepRowScale (float rowScale, double delta)
{
    // The two factors are reciprocal, so a step up and a step down cancel out unless a limit cuts
    // in: 3.0 goes to 3.2, not 3.36. A delta of zero counts as a step down.
    const float f = delta > 0.0 ? 1.12f : 1.0f / 1.12f;
    return juce::jlimit (0.55f, 3.2f, rowScale * f);
}

GroupBar::GroupBar() = default;
GroupBar::~GroupBar() = default;

void GroupBar::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || (e.mods.isLeftButtonDown() && e.mods.isCtrlDown()) || e.mods.isPopupMenu())
        return;
    const auto p = e.getPosition();
    // Letting go outside the bar cancels the click.
    if (! getLocalBounds().contains (p))
        return;
    const int half = getHeight() / 2;
    // This strip spans both buttons that paint draws, at x 166 and 184 and 16 pixels square. The
    // gap between them belongs to mute up to x 182. Change the numbers here and in paint together.
    if (p.x >= 166 && p.x <= 199 && p.y >= half - 8 && p.y < half + 8)
    {
        if (p.x > 182)
        {
            // The callbacks get the state wanted, not the present one. With some lanes muted
            // allMuted is false, so a click asks to mute them all.
            if (onSolo)
                onSolo (! anySoloed);
        }
        else if (onMute)
            onMute (! allMuted);
        return;
    }
    if (onToggle)
        onToggle();
}

void GroupBar::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // With no vertical movement the horizontal delta stands in, its sign turned.
    if (onWheel)
        onWheel (w.deltaY != 0.0f ? w.deltaY : -w.deltaX, e.mods.isCtrlDown() || e.mods.isCommandDown());
}

void GroupBar::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float cy = 1.0f + (H - 2.0f) / 2.0f;
    // The middle lane's colour tints the bar: index 2 of five.
    const auto c = laneColours.empty() ? theme::textDim : laneColours[laneColours.size() / 2];
    const auto r = juce::Rectangle<float> (1.0f, 1.0f, W - 2.0f, H - 2.0f);
    g.setGradientFill (juce::ColourGradient (c.withAlpha (collapsed ? 0.11f : 0.055f), 1.0f, 0, c.withAlpha (0.015f), W - 1.0f, 0, false));
    g.fillRoundedRectangle (r, 7.0f);
    g.setColour (c.withAlpha (collapsed ? 0.45f : 0.22f));
    g.drawRoundedRectangle (r, 7.0f, 1.0f);

    juce::Path tri;
    if (collapsed)
        tri.addTriangle (10.5f, cy - 4.5f, 10.5f, cy + 4.5f, 17.5f, cy);
    else
        tri.addTriangle (8.5f, cy - 2.5f, 17.5f, cy - 2.5f, 13.0f, cy + 4.5f);
    g.setColour (theme::text.withAlpha (0.85f));
    g.fillPath (tri);

    const auto keyText = key.toUpperCase();
    const auto capsFont = theme::caps (9.0f);
    const int kw = (int) capsFont.getStringWidthFloat (keyText);
    g.setFont (capsFont);
    g.setColour (theme::text.withAlpha (0.92f));
    g.drawText (keyText, 24, 0, kw + 4, (int) H, juce::Justification::centredLeft, true);
    const auto countText = juce::String (laneCount);
    const auto mono = theme::mono (8.5f, juce::Font::bold);
    const int nw = (int) mono.getStringWidthFloat (countText);
    g.setFont (mono);
    g.setColour (theme::textMute);
    g.drawText (countText, kw + 32, 0, 26, (int) H, juce::Justification::centredLeft, true);

    // The dots start after the measured key and count texts, and the GHOST chip follows the last
    // dot, so a longer key pushes both to the right.
    float x = (float) (kw + nw + 42);
    const size_t dots = std::min<size_t> (laneColours.size(), 10);
    for (size_t i = 0; i < dots; ++i, x += 7.0f)
    {
        g.setColour (laneColours[i].withAlpha (0.95f));
        g.fillEllipse (x, cy - 2.2f, 4.4f, 4.4f);
    }
    if (takeChanges)
    {
        const auto f = theme::caps (8.0f);
        const float gw = f.getStringWidthFloat ("GHOST");
        const auto chip = juce::Rectangle<float> (x + 4.0f, cy - 5.5f, gw + 14.0f, 11.0f);
        g.setColour (theme::good.withAlpha (0.279f));
        g.fillRoundedRectangle (chip, 5.5f);
        g.setColour (theme::good.withAlpha (0.275f));
        g.drawRoundedRectangle (chip.reduced (0.5f), 5.5f, 1.0f);
        g.setFont (f);
        g.setColour (theme::good.brighter (0.5f));
        g.drawText ("GHOST", juce::Rectangle<float> (x + 11.0f, cy - 5.5f, gw + 1.0f, 11.0f).toNearestInt(), juce::Justification::centredLeft, false);
    }

    auto button = [&] (float bx, juce::Colour col, bool on, const char* label) {
        // The top edge uses the same integer half height as mouseUp, which keeps the drawn button
        // and its click area aligned at odd heights.
        const auto b = juce::Rectangle<float> (bx, (float) (getHeight() / 2 - 8), 16.0f, 16.0f);
        g.setColour (on ? col.withAlpha (0.85f) : theme::inset.withAlpha (0.6f));
        g.fillRoundedRectangle (b, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (on ? 0.95f : 0.45f));
        g.setFont (theme::ui (9.0f, juce::Font::bold));
        g.drawText (label, b.toNearestInt(), juce::Justification::centred, false);
    };
    button (166.0f, theme::warn, allMuted, "M");
    button (184.0f, theme::accentB, anySoloed, "S");
}
