/*
 * Carries a question with several possible tracks from a file to a single click.
 * CandidateWatcher::poll turns the file into a CandidateRow, and CandidateChips shows such a row
 * and hands the pressed track to onPick. The chip rectangles are remade on each paint, and hit
 * tests use what the last layout left, so a press before the first paint finds nothing. The picked
 * flag ends the exchange: once it is set, presses give nothing and the chips are drawn muted.
 */
#include "Candidates.h"

#include "song/SongJson.h"

#include <commands/look/Theme.h>

#include <cstdio>

namespace veskdaw
{

juce::String CandidateRow::headerText (const juce::String& query)
{
    return "which one? (\"" + query + "\" matched several)";
}

juce::String CandidateRow::chipLabel (const Opt& o)
{
    char buf[64];
    std::snprintf (buf, sizeof buf, "%.1f", o.score);
    return o.track + "  " + juce::String (buf);
}

juce::String CandidateRow::answerText (const juce::String& track)
{
    return "the '" + track + "' lane is the one I mean " + juce::String::fromUTF8 ("\xe2\x80\x94") + " continue.";
}

void CandidateChipsModel::layout (const std::function<float (const juce::String&)>& labelWidth)
{
    hits.clear();
    float x = 0.0f;
    for (const auto& o : row.options)
    {
        // A label measured at 60 makes a chip 82 wide; if that chip starts at x 0, the next one
        // starts at 90.
        const float w = labelWidth (CandidateRow::chipLabel (o)) + 22.0f;
        hits.emplace_back (x, 20.0f, w, 22.0f);
        x += w + 8.0f;
    }
}

int CandidateChipsModel::chipAt (juce::Point<float> p) const
{
    for (size_t i = 0; i < hits.size(); ++i)
    {
        const auto& r = hits[i];
        if (p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom())
            return (int) i;
    }
    return -1;
}

std::optional<juce::String> CandidateChipsModel::press (juce::Point<float> p)
{
    // Tested before the hit test, so a second press gives nothing even on another chip. A press
    // that misses leaves the flag alone and the row still open.
    if (picked)
        return std::nullopt;
    const int i = chipAt (p);
    if (i < 0 || i >= (int) row.options.size())
        return std::nullopt;
    picked = true;
    return row.options[(size_t) i].track;
}

CandidateChips::CandidateChips (CandidateRow row)
{
    chips.row = std::move (row);
    setTitle ("Which track?");
}

void CandidateChips::paint (juce::Graphics& g)
{
    g.setFont (theme::ui (11.0f));
    g.setColour (theme::textDim);
    g.drawText (CandidateRow::headerText (chips.row.query), 0, 0, getWidth(), juce::jmin (16, getHeight()),
                juce::Justification::centredLeft, true);
    const auto font = theme::ui (12.0f);
    // The layout measures with the font the labels are drawn in, and must run before the hover
    // test below, which reads its rectangles. Rectangle i belongs to option i.
    chips.layout ([&font] (const juce::String& t) { return theme::measure (font, t); });
    const auto mouse = getMouseXYRelative().toFloat();
    const int hover = isMouseOver() ? chips.chipAt (mouse) : -1;
    for (size_t i = 0; i < chips.hits.size(); ++i)
    {
        const auto r = chips.hits[i];
        const bool lit = (int) i == hover && ! chips.picked;
        g.setColour ((chips.picked ? theme::panel : theme::agent).withAlpha (lit ? 0.35f : 0.18f));
        g.fillRoundedRectangle (r, 11.0f);
        g.setColour (chips.picked ? theme::textMute : theme::agent);
        g.drawRoundedRectangle (r.reduced (0.5f), 11.0f, 1.0f);
        g.setFont (font);
        g.setColour (chips.picked ? theme::textMute : theme::text);
        g.drawText (CandidateRow::chipLabel (chips.row.options[i]), r.toNearestInt(), juce::Justification::centred, true);
    }
}

void CandidateChips::pressAt (juce::Point<float> p)
{
    // The model is already marked as picked when onPick runs, so a handler that causes another
    // press gets no second answer.
    if (auto track = chips.press (p))
    {
        repaint();
        if (onPick)
            onPick (*track);
    }
}

void CandidateChips::mouseDown (const juce::MouseEvent& e)
{
    pressAt (e.position);
}

std::optional<CandidateRow> CandidateWatcher::poll (const juce::String& currentSong)
{
    auto version = fileVersionOf (file);
    if (version == FileVersion {} || version == lastSeen)
        return std::nullopt;
    // Noted before the file is read: a file refused below, for its contents or its song, is not
    // read again until its version changes.
    lastSeen = version;
    juce::MemoryBlock mb;
    if (! file.loadFileAsData (mb))
        return std::nullopt;
    juce::var v;
    if (! parseJsonText ((const char*) mb.getData(), mb.getSize(), v) || ! v.isObject())
        return std::nullopt;
    if (v.getProperty ("song", juce::String()).toString() != currentSong)
        return std::nullopt;
    CandidateRow row;
    row.query = v.getProperty ("query", juce::String()).toString();
    if (auto* opts = v.getProperty ("options", {}).getArray())
        for (const auto& o : *opts)
        {
            if (! o.isObject())
                continue;
            CandidateRow::Opt opt;
            opt.track = o.getProperty ("track", juce::String()).toString();
            opt.why = o.getProperty ("why", juce::String()).toString();
            const auto& s = o.getProperty ("score", 0.0);
            // A score that is not a number counts as 0; the option itself is kept.
            opt.score = (s.isDouble() || s.isInt() || s.isInt64()) ? (double) s : 0.0;
            row.options.push_back (opt);
        }
    if (row.options.empty())
        return std::nullopt;
    // Reached only with at least one option in the row. Refused files stay on disk.
    file.deleteFile();
    return row;
}

} // namespace veskdaw
