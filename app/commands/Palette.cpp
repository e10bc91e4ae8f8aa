/*
 * Ranks the keymap's actions against a typed query and draws the resulting drop-down.
 * paletteMatchList returns pointers into the keymap's own list, so they hold only while that list
 * is unchanged. PaletteDrop copies the label and key text out of them, and painting and clicking
 * then need only the row index.
 */
#include "Palette.h"

#include "look/Theme.h"

#include <algorithm>

std::vector<const KeymapAction*> paletteMatchList (const Keymap& km, const juce::String& query, int limit)
{
    auto q = query;
    // Slashes go before the trim, so "//  Mix" becomes "mix"; a blank ahead of the slash would
    // keep the slash in the query.
    while (q.startsWith ("/"))
        q = q.substring (1);
    q = q.trim().toLowerCase();
    const auto words = juce::StringArray::fromTokens (q, " ", "");
    std::vector<std::pair<int, const KeymapAction*>> scored;
    for (const auto& a : km.getActions())
    {
        if (a.hidden || a.label.isEmpty() || ! a.run)
            continue;
        const auto label = a.label.toLowerCase();
        const auto hay = label + " " + a.id.toLowerCase();
        // An empty query has no words to score, so each usable action gets 1 and the keymap's
        // order stands.
        int score = q.isEmpty() ? 1 : 0;
        bool out = false;
        for (const auto& w : words)
        {
            if (w.isEmpty())
                continue;
            if (! hay.contains (w))
            {
                out = true;
                break;
            }
            // For the label "Mixer Reset", the query "mix re" scores 3 + 1 = 4: the bonus looks at
            // the start of the whole label, not of each word.
            score += 1 + (label.startsWith (w) ? 2 : 0);
        }
        if (! out)
            scored.emplace_back (score, &a);
    }
    std::stable_sort (scored.begin(), scored.end(), [] (const auto& x, const auto& y) { return x.first > y.first; });
    std::vector<const KeymapAction*> hits;
    for (const auto& s : scored)
    {
        // The cut comes after sorting, so the best hits survive; a limit of 0 or less gives an
        // empty list.
        if ((int) hits.size() >= limit)
            break;
        hits.push_back (s.second);
    }
    return hits;
}

PaletteDrop::PaletteDrop()
{
    setTitle ("Commands");
    setVisible (false);
}

void PaletteDrop::setRows (const std::vector<const KeymapAction*>& hits)
{
    rows.clear();
    emptyNote = {};
    for (const auto* a : hits)
        rows.emplace_back (a->label, a->keyText);
    repaint();
}

void PaletteDrop::setEmptyNote (const juce::String& text)
{
    rows.clear();
    emptyNote = text;
    repaint();
}

juce::Rectangle<int> PaletteDrop::boundsAbove (juce::Rectangle<int> box, int n)
{
    const int h = 24 * n + 8;
    return { box.getX(), box.getY() - 4 - h, juce::jmax (240, box.getWidth()), h };
}

void PaletteDrop::paint (juce::Graphics& g)
{
    const int w = getWidth();
    theme::card (g, getLocalBounds().toFloat(), theme::panel, 8.0f, 1.0f);
    if (! rows.empty())
    {
        // The first row is always the highlighted one; the band spans y 5 to 27 inside that row's
        // 4 to 28.
        g.setColour (theme::accent.withAlpha (0.16f));
        g.fillRoundedRectangle (4.0f, 5.0f, (float) juce::jmax (0, w - 8), 22.0f, 5.0f);
    }
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const juce::Rectangle<int> box (12, 4 + 24 * i, juce::jmax (0, w - 24), 24);
        g.setFont (theme::ui (12.0f));
        g.setColour (theme::text);
        g.drawText (rows[(size_t) i].first, box, juce::Justification::centredLeft, true);
        g.setFont (theme::mono (10.0f));
        g.setColour (theme::textDim);
        g.drawText (rows[(size_t) i].second, box, juce::Justification::centredRight, true);
    }
    if (rows.empty() && emptyNote.isNotEmpty())
    {
        g.setFont (theme::ui (12.0f));
        g.setColour (theme::textDim);
        g.drawText (emptyNote, juce::Rectangle<int> (12, 4, juce::jmax (0, w - 24), 24), juce::Justification::centredLeft, true);
    }
}

void PaletteDrop::mouseDown (const juce::MouseEvent& e)
{
    pickAt (e.y);
}

// Inverts paint's row layout, so the 4 and 24 must change together: y 52 gives row 2. Integer
// division also gives the top 4 px to row 0, and a click below the last row does nothing.
void PaletteDrop::pickAt (int y)
{
    const int row = (y - 4) / 24;
    if (row < (int) rows.size() && onPick)
        onPick (row);
}
