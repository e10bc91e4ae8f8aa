/*
 * Draws the pane of song versions and turns mouse and keyboard input into callbacks. setRows()
 * takes the data, and rebuildLayout() turns the rows that pass the lane filter into positioned
 * items: NOW, day separators and cards. Painting and hit testing both read those items with the
 * same scroll offset, so what is drawn and what is clicked agree. The header, chips and graph sit
 * above the list at fixed heights, and listTop() moves the list according to which of them are
 * shown. A pick only calls onPick; the highlight changes when the owner sets the selected id.
 */
#include "conversation/TimeMachinePanel.h"

#include "commands/look/Theme.h"

#include <cmath>

namespace veskdaw
{
namespace
{
constexpr int kMaxChips = 12;

juce::String firstChars (const juce::String& s, int n) { return s.substring (0, n); }
} // namespace

HistoryPanel::HistoryPanel()
{
    setWantsKeyboardFocus (true);
}

//==============================================================================
bool HistoryPanel::passesFilter (const Row& r) const
{
    // An empty filter lets rows through unconditionally; otherwise the lane name must match an
    // entry of touched exactly.
    return filterLane.isEmpty() || r.touched.contains (filterLane);
}

// Rows of kind 3 and 4 are left out because graphDots() draws them as markers below the curve. A
// row without statistics has no mass to plot yet.
bool HistoryPanel::isGraphRow (const Row& r) const
{
    return r.statsReady && r.kind <= 2 && passesFilter (r);
}

// A curve needs two points, so the count stops at the second match. The answer can change when
// statistics arrive or the filter changes, and listTop() changes with it.
bool HistoryPanel::graphShown() const
{
    if (allSongs)
        return false;
    int n = 0;
    for (const auto& r : rows)
        if (isGraphRow (r) && ++n >= 2)
            return true;
    return false;
}

int HistoryPanel::listTop() const
{
    // The numbers follow the painted blocks: the chips end at 46, and the graph box starts at 51
    // and is 34 high, ending at 85. The list therefore starts at 51 without the graph and at 88
    // with it.
    return allSongs ? 30 : (graphShown() ? 88 : 51);
}

int HistoryPanel::visibleHeight() const
{
    return juce::jmax (0, getHeight() - listTop() - 6);
}

void HistoryPanel::clampScroll()
{
    // With 500 px of content and 300 px visible, scrollY stays within 0 to 200. Content shorter
    // than the view gives an upper limit of 0, which puts the list back at its top.
    scrollY = juce::jlimit (0.0f, (float) juce::jmax (0, contentHeight - visibleHeight()), scrollY);
}

// Gives the day number in local time, or -1 for a missing time. For example, epoch 82800 is 23:00
// UTC on day 0; with an offset of two hours it becomes 90000 / 86400 = 1, the next local day. The
// offset is taken at that moment, so daylight saving is respected.
juce::int64 HistoryPanel::localDay (juce::int64 epoch)
{
    if (epoch < 1)
        return -1;
    const juce::Time t (epoch * 1000);
    return (epoch + t.getUTCOffsetSeconds()) / 86400;
}

juce::String HistoryPanel::dayLabel (juce::int64 epoch) const
{
    // A positive nowEpoch replaces the clock, which makes the TODAY and YESTERDAY labels
    // repeatable.
    const auto now = nowEpoch > 0 ? nowEpoch : juce::Time::currentTimeMillis() / 1000;
    const auto day = localDay (epoch), today = localDay (now);
    // The day >= 0 test keeps a row without a time from matching here; it falls through to the
    // month label.
    if (day >= 0 && day == today)
        return "TODAY";
    if (day >= 0 && day == today - 1)
        return "YESTERDAY";
    const juce::Time t (juce::jmax ((juce::int64) 0, epoch) * 1000);
    return t.getMonthName (true).toUpperCase() + " " + juce::String (t.getDayOfMonth());
}

juce::String HistoryPanel::cleanSubject (const Row& r) const
{
    auto s = r.subject;
    // For a song named demo, "accept proposal on demo: warmer bass" becomes "warmer bass". A
    // subject with the prefix but no colon becomes empty, and the wording for its kind below takes
    // over.
    for (const auto* prefix : { "accept proposal on ", "reject take on ", "revise take on " })
        if (s.startsWith (juce::String (prefix) + songName))
            s = s.fromFirstOccurrenceOf (":", false, false).trim();
    if (s.isEmpty() || s == "(ui)")
    {
        switch (r.kind)
        {
            case 0: return "accepted from the canvas";
            case 3: return "a take that was let go";
            case 4: return "reshaped by feedback";
            default: return r.subject;
        }
    }
    return s;
}

//==============================================================================
void HistoryPanel::setRows (std::vector<Row> newRows, const juce::String& song, bool all, const juce::String& sum,
                            const juce::StringArray& newLanes)
{
    // Statistics rows replace log rows of the same song and scope, and that must not move the list
    // or lose the highlight. A change of song or scope, or a first fill, starts from the top with
    // nothing selected.
    const bool same = song == songName && all == allSongs && ! rows.empty();
    if (! same)
    {
        scrollY = 0.0f;
        selectedSha = {};
    }
    rows = std::move (newRows);
    songName = song;
    allSongs = all;
    summary = sum;
    lanes = newLanes;
    // A filter on a lane the new list lacks would hide rows with no chip left to switch it off.
    if (! lanes.contains (filterLane))
        filterLane = {};
    // The images are keyed by id, path and size only, so they would survive a change in strips or
    // in lane order, which decides the colours.
    stripCache.clear();
    rebuildLayout();
    clampScroll();
    // Both are indices into lists that have just been rebuilt; the next mouse move sets them
    // again.
    hoverItem = hoverDot = -1;
    repaint();
}

void HistoryPanel::setFilter (const juce::String& lane)
{
    // An unknown lane clears the filter. The names come from setRows(), so that call has to come
    // first.
    filterLane = lanes.contains (lane) ? lane : juce::String();
    rebuildLayout();
    scrollY = 0.0f;
    repaint();
}

void HistoryPanel::scrollToSha (const juce::String& sha)
{
    // Only laid out cards are searched, so an id hidden by the filter leaves the scroll position
    // alone.
    for (const auto& it : items)
        if (it.type == 2 && rows[(size_t) it.row].sha == sha)
        {
            const float V = (float) visibleHeight();
            // Places the top of the card about a third of the way down. A card at y 400 in a 200
            // px view gives 400 - 70 = 330, then limited to the scroll range.
            scrollY = juce::jlimit (0.0f, (float) juce::jmax (0, contentHeight - (int) V), (float) it.y - 0.35f * V);
            repaint();
            return;
        }
}

void HistoryPanel::tick()
{
    // This counter is the clock of the animations: the shimmer, the pulses and the playing bars
    // are computed from it while painting.
    anim += 1.0f;
    bool waiting = false;
    // Cards in the all-songs scope have no strip, so missing statistics cause no animation there.
    if (! allSongs)
        for (const auto& r : rows)
            waiting = waiting || ! r.statsReady;
    // Without a selection or a pending strip nothing in the list moves, and the repaint is
    // skipped.
    if (selectedSha.isNotEmpty() || waiting)
        repaint (0, listTop(), getWidth(), juce::jmax (0, getHeight() - listTop()));
}

// Must run after a change of rows, scope or filter, since the items hold indices into rows.
// Positions are in content pixels before scrolling. For one song whose first row has a time: NOW
// at 4, the separator at 36, the card at 54 with height 54, the next item at 110. With that single
// card contentHeight is 114.
void HistoryPanel::rebuildLayout()
{
    items.clear();
    int y = 4;
    if (! allSongs && ! rows.empty())
    {
        // NOW goes in first, which itemAt() and paintList() rely on when they look at items[0] for
        // the pinned row.
        items.push_back ({ 0, -1, y, 30, {} });
        y += 32;
    }
    // Starts at a value no dated row yields, so the first dated row gets a separator.
    juce::int64 lastDay = -2;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        if (! passesFilter (r))
            continue;
        // A row without a time adds no separator and simply follows the row before it.
        if (r.epoch > 0)
        {
            const auto day = localDay (r.epoch);
            if (day != lastDay)
            {
                items.push_back ({ 1, -1, y, 16, dayLabel (r.epoch) });
                y += 18;
            }
            lastDay = day;
        }
        const int h = allSongs ? 22 : 54;
        items.push_back ({ 2, (int) i, y, h, {} });
        y += h + 2;
    }
    contentHeight = y + 4;
    clampScroll();
}

//==============================================================================
int HistoryPanel::considered() const
{
    // Lanes beyond this limit get no chip, and the "+n" chip counts within the limit too.
    return juce::jmin (kMaxChips, lanes.size());
}

// Index 0 is the ALL LANES chip, and index k stands for lanes[k - 1]. The measured text includes "
// 00", so the width does not jump when a count of one or two digits appears. A text of 40 px gives
// 66, and the result stays between 44 and 108.
int HistoryPanel::chipW (int index) const
{
    if (index == 0)
        return 74;
    const float w = theme::measure (theme::caps (8.5f), firstChars (lanes[index - 1], 9) + " 00");
    return w < 18.0f ? 44 : (w < 82.0f ? (int) w + 26 : 108);
}

int HistoryPanel::chipX (int index) const
{
    // The first lane chip starts at 14 + 74 + 6 = 94. Painting and clicking both use this sum.
    int x = 14;
    for (int i = 0; i < index; ++i)
        x += chipW (i) + 6;
    return x;
}

int HistoryPanel::visibleChips() const
{
    const int n = considered();
    // First tries to fit the full set with the 14 px right margin. If that fails, 56 px are kept
    // free: a 6 px gap, the 36 px "+n" chip and the margin.
    if (n == 0 || chipX (n) + chipW (n) <= getWidth() - 14)
        return n;
    int best = 0;
    for (int k = 1; k <= n; ++k)
        if (chipX (k) + chipW (k) <= getWidth() - 56)
            best = k;
    return best;
}

// Returns the curve's dots first, oldest to newest, then the markers. The list is built anew on
// each call in the same order, so an index from nearestDot() still fits a later call as long as
// rows, filter and width are unchanged.
std::vector<HistoryPanel::GDot> HistoryPanel::graphDots() const
{
    std::vector<GDot> dots;
    if (allSongs)
        return dots;
    std::vector<int> curve;   // oldest first
    for (int i = (int) rows.size(); --i >= 0;)
        if (isGraphRow (rows[(size_t) i]))
            curve.push_back (i);
    const int n = (int) curve.size();
    const float W = (float) juce::jmax (0, getWidth() - 48);
    int m = 0, M = 0;
    for (int k = 0; k < n; ++k)
    {
        const int mass = rows[(size_t) curve[(size_t) k]].mass;
        m = k == 0 ? mass : juce::jmin (m, mass);
        M = k == 0 ? mass : juce::jmax (M, mass);
    }
    for (int k = 0; k < n; ++k)
    {
        const auto& r = rows[(size_t) curve[(size_t) k]];
        const float x = n == 1 ? 24.0f + W / 2.0f : 24.0f + (float) k * W / (float) (n - 1);
        // Heights are scaled from 92 % of the smallest mass up to the largest, so the lowest dot
        // stays just above the baseline. With masses from 100 to 200, a mass of 100 gives 8 / 108
        // = 0.07 and y 75.1, and 200 gives y 64. The divisor is at least 1, which covers songs
        // whose masses are all zero.
        const float t = juce::jlimit (0.0f, 1.0f, ((float) r.mass - 0.92f * (float) m) / juce::jmax ((float) M - 0.92f * (float) m, 1.0f));
        dots.push_back ({ curve[(size_t) k], x, 76.0f - 12.0f * t, false });
    }
    // A copy is needed because the loop below appends markers to dots, while the neighbours must
    // be searched among curve points only.
    const auto curvePoints = dots;
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& r = rows[(size_t) i];
        if (! r.statsReady || r.kind <= 2 || ! passesFilter (r))
            continue;
        int at = -1;
        // Finds the last curve point that is not later than this row. Between points at x 24 and
        // 124 the marker lands at 74, its y of 81 keeping it under the baseline at 76.
        for (int k = 0; k < (int) curvePoints.size(); ++k)
            if (rows[(size_t) curvePoints[(size_t) k].row].epoch <= r.epoch)
                at = k;
        float x;
        if (at < 0)
            x = 24.0f + W;
        else if (at + 1 < (int) curvePoints.size())
            x = (curvePoints[(size_t) at].x + curvePoints[(size_t) at + 1].x) / 2.0f;
        else
            x = curvePoints[(size_t) at].x + 6.0f;
        dots.push_back ({ i, juce::jmin (x, 24.0f + W), 81.0f, true });
    }
    return dots;
}

int HistoryPanel::nearestDot (juce::Point<float> p) const
{
    int best = -1;
    // Dots farther than 9 px do not count. On equal distance the later entry wins, which matches
    // the paint order, where later dots lie on top.
    float bestD = 9.0f;
    const auto dots = graphDots();
    for (int i = 0; i < (int) dots.size(); ++i)
    {
        const float d = p.getDistanceFrom ({ dots[(size_t) i].x, dots[(size_t) i].y });
        if (d <= bestD)
        {
            bestD = d;
            best = i;
        }
    }
    return best;
}

int HistoryPanel::itemAt (juce::Point<int> p) const
{
    const int top = listTop();
    if (p.x <= 7 || p.x >= getWidth() - 8 || p.y < top || p.y >= getHeight() - 6)
        return -1;
    // Once the list has scrolled past NOW, paintList() pins that row over the top 30 px. This test
    // uses the same condition, so a click there reaches NOW and not the card hidden beneath it.
    if (! allSongs && ! items.empty() && items[0].type == 0 && scrollY > (float) items[0].y + 2.0f && p.y < top + 30)
        return 0;
    // Converts to content pixels: with the list top at 88 and a scroll of 100, a mouse y of 138 is
    // content y 150. The 2 px gaps between items hit nothing.
    const float cy = (float) p.y + scrollY - (float) top;
    for (int i = 0; i < (int) items.size(); ++i)
        if (cy >= (float) items[(size_t) i].y && cy < (float) (items[(size_t) i].y + items[(size_t) i].h))
            return i;
    return -1;
}

//==============================================================================
void HistoryPanel::pick (int row)
{
    if (! onPick)
        return;
    // A negative row stands for NOW and is reported as two empty strings.
    if (row < 0)
        onPick ({}, {});
    else
        onPick (rows[(size_t) row].sha, rows[(size_t) row].path);
}

void HistoryPanel::mouseMove (const juce::MouseEvent& e)
{
    const int item = itemAt (e.getPosition());
    // graphDots() can return dots even when the graph is too sparse to be shown, so hovering must
    // check graphShown() first.
    const int dot = graphShown() ? nearestDot (e.position) : -1;
    // Repaints only when the hovered thing changes, not on each pixel of movement.
    if (item != hoverItem || dot != hoverDot)
    {
        hoverItem = item;
        hoverDot = dot;
        repaint();
    }
}

void HistoryPanel::mouseExit (const juce::MouseEvent&)
{
    hoverItem = hoverDot = -1;
    repaint();
}

// Tests the regions from top to bottom, and the first one that is hit ends the call. The
// rectangles repeat the numbers used in paintHeader() and paintChips(), so a change to the layout
// has to be made in both places.
void HistoryPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const int w = getWidth();
    if (p.x >= w - 30 && p.x < w - 10 && p.y >= 6 && p.y <= 25)
    {
        if (onClose)
            onClose();
        return;
    }
    if (p.x >= w - 252 && p.x < w - 152 && p.y >= 7 && p.y <= 25)
    {
        if (allSongs && onScope)
            onScope (false);
        return;
    }
    if (p.x >= w - 148 && p.x < w - 48 && p.y >= 7 && p.y <= 25)
    {
        if (! allSongs && onScope)
            onScope (true);
        return;
    }
    if (! allSongs && p.y >= 28 && p.y <= 45)
    {
        const int shown = visibleChips();
        // Starts at 0 to include ALL LANES and stops at the last visible chip, so the "+n" chip
        // does not react.
        for (int k = 0; k <= shown; ++k)
        {
            const int x = chipX (k);
            if (p.x >= x && p.x < x + chipW (k))
            {
                const auto lane = k == 0 ? juce::String() : lanes[k - 1];
                // Clicking the active lane again removes the filter.
                filterLane = (lane == filterLane) ? juce::String() : lane;
                rebuildLayout();
                scrollY = 0.0f;
                repaint();
                return;
            }
        }
    }
    if (! allSongs && graphShown())
    {
        const int d = nearestDot (e.position);
        if (d >= 0)
        {
            const auto dot = graphDots()[(size_t) d];
            scrollToSha (rows[(size_t) dot.row].sha);
            pick (dot.row);
            return;
        }
        // A click in the graph box that misses the dots is consumed here and goes no further.
        if (p.x >= 14 && p.x < w - 14 && p.y >= 51 && p.y <= 84)
            return;
    }
    // The all-songs list is for reading only: its cards cannot be staged.
    if (allSongs)
        return;
    const int i = itemAt (p);
    if (i < 0)
        return;
    const auto& it = items[(size_t) i];
    if (it.type == 2)
        pick (it.row);
    else if (it.type == 0 && selectedSha.isNotEmpty())
        pick (-1);
}

void HistoryPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A positive deltaY means scrolling up, hence the subtraction.
    scrollY -= wheel.deltaY * 110.0f;
    clampScroll();
    repaint();
}

bool HistoryPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }
    const bool up = key == juce::KeyPress::upKey, down = key == juce::KeyPress::downKey;
    if (! up && ! down)
        return false;
    // Row indices in the order shown, so the arrows skip separators and cards hidden by the
    // filter.
    std::vector<int> cards;
    for (const auto& it : items)
        if (it.type == 2)
            cards.push_back (it.row);
    // The arrow keys are consumed even when there is nothing to pick, so they do not reach the
    // parent component.
    if (allSongs || ! onPick || cards.empty())
        return true;
    int k = -1;
    if (selectedSha.isNotEmpty())
        for (int i = 0; i < (int) cards.size(); ++i)
            if (rows[(size_t) cards[(size_t) i]].sha == selectedSha)
                k = i;
    // Down moves one card on and stops at the last; up from the first card returns to NOW. If the
    // selected version is hidden by the filter, k stays -1: down then takes the first card and up
    // goes back to NOW.
    if (k >= 0)
    {
        if (down && k + 1 < (int) cards.size())
            pick (cards[(size_t) k + 1]);
        else if (up)
            pick (k == 0 ? -1 : cards[(size_t) k - 1]);
    }
    else if (down)
        pick (cards[0]);
    else if (selectedSha.isNotEmpty())
        pick (-1);
    return true;
}

//==============================================================================
juce::Colour HistoryPanel::kindColour (int kind) const
{
    switch (kind)
    {
        case 0: return theme::good;
        case 1: return theme::accentB;
        case 3: return theme::bad;
        case 4: return theme::warn;
        default: return theme::textMute;
    }
}

juce::Colour HistoryPanel::laneColour (const juce::String& name) const
{
    const int i = lanes.indexOf (name);
    // The position in the lane list picks the colour and repeats after ten, so the eleventh lane
    // looks like the first. A name that is not in the list, such as a lane since removed, gets its
    // family colour.
    return i >= 0 ? theme::trackColour (i % 10) : theme::familyColour (name);
}

juce::Image HistoryPanel::stripImage (const Row& r, int w, int h)
{
    // The size is part of the key because the picture is drawn for exact pixels. A resize adds new
    // entries, and the old ones stay until setRows() clears the cache.
    const auto key = r.sha + r.path + juce::String (w) + "x" + juce::String (h);
    if (auto it = stripCache.find (key); it != stripCache.end())
        return it->second;
    juce::Image img (juce::Image::ARGB, juce::jmax (w, 8), juce::jmax (h, 4), true);
    juce::Graphics g (img);
    // The height is shared evenly by the strips. With h 30 and 6 strips a band is 5 px, a note
    // 0.45 * 5 = 2.25 px high, and one pixel separates the bands. Across, 320 px for 64 beats
    // gives 5 px a beat.
    const float b = (float) h / (float) juce::jmax ((int) r.strips.size(), 1);
    const float q = juce::jlimit (1.4f, 3.0f, 0.45f * b);
    const float s = (float) w / (float) juce::jmax (r.beats, 1.0);
    for (int i = 0; i < (int) r.strips.size(); ++i)
    {
        const auto& st = r.strips[(size_t) i];
        const auto c = laneColour (st.name);
        const float y0 = (float) i * b;
        const float bandH = juce::jmax (b - (b >= 3.0f ? 1.0f : 0.0f), 1.0f);
        g.setColour (c.withAlpha (0.05f));
        g.fillRect (0.0f, y0, (float) w, bandH);
        const int n = st.density.size();
        for (int rr = 0; rr < n; ++rr)
        {
            const auto& line = st.density[rr];
            const float rowH = juce::jmax ((bandH - 0.4f) / (float) n, 1.0f);
            const float cw = juce::jmax ((float) w / (float) juce::jmax (line.length(), 1), 1.0f);
            for (int k = 0; k < line.length(); ++k)
            {
                // A density character is one hexadecimal digit, and zero or a non-digit leaves its
                // cell blank. The digit 8 gives an opacity of about 0.36 and f gives 0.63; the
                // added 0.08 keeps the faintest cells visible.
                const int d = juce::CharacterFunctions::getHexDigitValue (line[k]);
                if (d < 1)
                    continue;
                g.setColour (c.withAlpha (std::pow ((float) d / 15.0f, 1.1f) * 0.55f + 0.08f));
                g.fillRect ((float) k * (float) w / (float) line.length(), y0 + (float) rr * rowH, cw, rowH);
            }
        }
        int low = 127, high = 0;
        // Added and removed notes share one pitch range, so a note that moved can be compared
        // between the two colours.
        for (const auto* set : { &st.added, &st.removed })
            for (const auto& p : *set)
            {
                low = juce::jmin (low, p.pitch);
                high = juce::jmax (high, p.pitch);
            }
        auto place = [&] (const Pt& p) {
            const float span = juce::jmax (b - q - 1.2f, 0.0f);
            // High pitches go to the top: in a range of 60 to 72, pitch 72 gives 0 and 66 gives
            // 0.5. A single pitch is centred, which also avoids dividing by zero.
            const float t = high == low ? 0.5f : 1.0f - (float) (p.pitch - low) / (float) (high - low);
            return juce::Rectangle<float> (p.start * s, y0 + 0.6f + t * span, juce::jmax (p.len * s, 1.3f), q);
        };
        // Removed notes are drawn first, so added ones stay visible where they overlap.
        g.setColour (theme::bad.withAlpha (0.85f));
        for (const auto& p : st.removed)
            g.fillRect (place (p));
        g.setColour (theme::good.withAlpha (0.95f));
        for (const auto& p : st.added)
            g.fillRect (place (p));
        if (st.marked)
        {
            g.setColour (theme::warn.withAlpha (0.85f));
            g.fillRect (0.0f, y0 + 1.0f, 2.0f, juce::jmax (b - 2.0f, 1.0f));
        }
    }
    stripCache[key] = img;
    return img;
}

//==============================================================================
void HistoryPanel::segAt (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, juce::Colour c, bool active)
{
    g.setColour (active ? c.withAlpha (0.18f) : theme::inset);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (active ? c : theme::line);
    g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (active ? theme::text : theme::textDim);
    g.setFont (theme::caps (8.5f));
    g.drawText (text, r, juce::Justification::centred, false);
}

void HistoryPanel::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (theme::panel.brighter (0.1f), 0, 0, theme::panel.darker (0.07f), 0, b.getBottom(), false));
    g.fillRoundedRectangle (b, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawHorizontalLine (1, 10.0f, b.getRight() - 10.0f);
    g.setColour (theme::line);
    g.drawRoundedRectangle (b.reduced (0.5f), 10.0f, 1.0f);
    paintHeader (g);
    if (! allSongs)
        paintChips (g);
    if (graphShown())
        paintGraph (g);
    paintList (g);
}

void HistoryPanel::paintHeader (juce::Graphics& g)
{
    const int w = getWidth();
    const int titleW = juce::jmin (w - 28, 118);
    g.setColour (theme::text);
    g.setFont (theme::caps (12.5f));
    g.drawText ("TIME MACHINE", 14, 6, titleW, 20, juce::Justification::centredLeft, false);
    g.setColour (theme::textDim);
    g.setFont (theme::ui (11.0f));
    const auto sub = allSongs ? summary
                              : songName + (filterLane.isNotEmpty() ? " - takes that touched '" + filterLane + "'"
                                                                    : juce::String (" - every take since day one"));
    // The 250 px taken off the width keep this text clear of the two scope buttons and the close
    // mark.
    g.drawText (sub, 14 + titleW, 6, juce::jmax (0, w - 28 - titleW - 250), 20, juce::Justification::centredLeft, true);
    g.setColour (theme::textMute);
    g.setFont (theme::ui (12.0f));
    g.drawText ("x", w - 30, 6, 20, 20, juce::Justification::centred, false);
    segAt (g, { (float) w - 252, 7, 100, 19 }, "THIS SONG", theme::accent, ! allSongs);
    segAt (g, { (float) w - 148, 7, 100, 19 }, "ALL SONGS", theme::accentB, allSongs);
}

void HistoryPanel::paintChips (juce::Graphics& g)
{
    segAt (g, { 14, 28, 74, 18 }, "ALL LANES", theme::accent, filterLane.isEmpty());
    const int shown = visibleChips();
    for (int k = 1; k <= shown; ++k)
    {
        const auto& lane = lanes[k - 1];
        const auto c = laneColour (lane);
        const juce::Rectangle<float> r ((float) chipX (k), 28, (float) chipW (k), 18);
        const bool on = filterLane == lane;
        g.setColour (c.withAlpha (on ? 0.34f : 0.155f));
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (c.withAlpha (on ? 0.5225f : 0.1925f));
        g.drawRoundedRectangle (r.reduced (0.5f), 9.0f, 1.0f);
        g.setColour (c.brighter (0.3f));
        g.fillEllipse (r.getX() + 4, 33, 4, 4);
        int count = 0;
        // Counts over the whole set of loaded rows, not the filtered ones, so the other chips keep
        // their numbers while a filter is on. Rows without statistics are not counted yet, and a
        // zero is not shown.
        for (const auto& row : rows)
            if (row.statsReady && row.touched.contains (lane))
                ++count;
        g.setColour (c.brighter (0.5f));
        g.setFont (theme::caps (8.5f));
        g.drawText (firstChars (lane, 9) + (count > 0 ? " " + juce::String (count) : juce::String()),
                    r.withTrimmedLeft (13).withTrimmedRight (6), juce::Justification::centredLeft, false);
    }
    if (shown < considered())
    {
        const juce::Rectangle<float> r ((float) chipX (shown + 1), 28, 36, 18);
        g.setColour (theme::textMute.withAlpha (0.155f));
        g.fillRoundedRectangle (r, 9.0f);
        g.setColour (theme::textMute.withAlpha (0.2475f));
        g.drawRoundedRectangle (r.reduced (0.5f), 9.0f, 1.0f);
        g.setColour (theme::textMute);
        g.setFont (theme::caps (8.5f));
        g.drawText ("+" + juce::String (considered() - shown), r, juce::Justification::centred, false);
    }
}

void HistoryPanel::paintGraph (juce::Graphics& g)
{
    const float w = (float) getWidth();
    g.setColour (theme::inset.withAlpha (0.75f));
    g.fillRoundedRectangle (14, 51, w - 28, 34, 5);
    g.setColour (theme::textMute.withAlpha (0.14f));
    // This baseline at y 76 is the same one graphDots() measures its heights from.
    g.drawHorizontalLine (76, 20, w - 20);
    const auto dots = graphDots();
    std::vector<GDot> curve;
    for (const auto& d : dots)
        if (! d.marker)
            curve.push_back (d);
    if (curve.size() >= 2)
    {
        juce::Path line, area;
        line.startNewSubPath (curve[0].x, curve[0].y);
        // The filled shape runs along the curve but starts and ends on the baseline, unlike the
        // open line drawn over it.
        area.startNewSubPath (curve[0].x, 76);
        for (const auto& d : curve)
        {
            line.lineTo (d.x, d.y);
            area.lineTo (d.x, d.y);
        }
        area.lineTo (curve.back().x, 76);
        area.closeSubPath();
        g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.2f), 0, 51, theme::accent.withAlpha (0.02f), 0, 85, false));
        g.fillPath (area);
        g.setColour (theme::accent.withAlpha (0.5f));
        g.strokePath (line, juce::PathStrokeType (1.2f));
        g.setColour (theme::textMute.withAlpha (0.18f));
        // Where two neighbouring dots fall on different local days, a vertical line halfway
        // between them marks the change; dots at 100 and 140 give a line at 120.
        for (size_t i = 1; i < curve.size(); ++i)
            if (localDay (rows[(size_t) curve[i - 1].row].epoch) != localDay (rows[(size_t) curve[i].row].epoch))
                g.drawVerticalLine ((int) ((curve[i - 1].x + curve[i].x) / 2), 54, 82);
    }
    for (int i = 0; i < (int) dots.size(); ++i)
    {
        const auto& d = dots[(size_t) i];
        const auto& r = rows[(size_t) d.row];
        // hoverDot is an index into this same list, so the markers must not be split off before
        // this loop.
        const bool hovered = i == hoverDot, staged = r.sha == selectedSha && selectedSha.isNotEmpty();
        const auto c = kindColour (r.kind);
        if (d.marker)
        {
            const float hd = hovered ? 3.4f : 2.6f;
            juce::Path diamond;
            diamond.addQuadrilateral (d.x, d.y - hd, d.x + hd, d.y, d.x, d.y + hd, d.x - hd, d.y);
            g.setColour (c.withAlpha (hovered ? 0.95f : 0.65f));
            g.fillPath (diamond);
        }
        else
        {
            g.setColour (c.withAlpha (staged || hovered ? 1.0f : 0.8f));
            g.fillEllipse (d.x - 2.6f, d.y - 2.6f, 5.2f, 5.2f);
        }
        if (staged)
        {
            // The ring swings between 3 and 6 px as the animation counter advances.
            const float rr = 4.5f + 1.5f * std::sin (0.18f * anim);
            g.setColour (theme::good.withAlpha (0.3f));
            g.drawEllipse (d.x - rr, d.y - rr, 2 * rr, 2 * rr, 1.4f);
        }
        if (hovered)
        {
            g.setColour (juce::Colours::white.withAlpha (0.85f));
            g.drawEllipse (d.x - 4.2f, d.y - 4.2f, 8.4f, 8.4f, 1.0f);
        }
    }
}

void HistoryPanel::paintEmpty (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX() + 13;
    g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.2f), 0, area.getY(), theme::accentB.withAlpha (0.03f), 0, area.getBottom(), false));
    g.fillRect (x, area.getY() + 6, 1.0f, juce::jmax (0.0f, area.getHeight() - 12));
    const float alphas[] = { 0.3f, 0.22f, 0.14f };
    for (int i = 0; i < 3; ++i)
    {
        g.setColour (theme::textMute.withAlpha (alphas[i]));
        g.drawEllipse (x - 2.5f, area.getY() + 16 + 30 * (float) i - 3, 6, 6, 1.0f);
    }
    g.setColour (theme::textMute);
    g.setFont (theme::ui (11.0f));
    g.drawText ("no committed history yet - accepts land here automatically", area, juce::Justification::centred, true);
}

void HistoryPanel::paintList (juce::Graphics& g)
{
    const int top = listTop();
    const juce::Rectangle<float> area (8, (float) top, (float) getWidth() - 16, (float) visibleHeight());
    if (rows.empty())
    {
        paintEmpty (g, area);
        return;
    }
    bool anyCard = false;
    for (const auto& it : items)
        anyCard = anyCard || it.type == 2;
    // Here rows exist but the filter has removed them from the layout; NOW may still be among the
    // items, so an empty items list would be the wrong test.
    if (! anyCard && filterLane.isNotEmpty())
    {
        g.setColour (theme::textMute);
        g.setFont (theme::ui (11.0f));
        g.drawText ("no take touched '" + filterLane + "' - it has been stable", area, juce::Justification::centred, true);
        return;
    }
    // The clip keeps half-scrolled cards out of the header and graph, and is undone when the
    // method returns.
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (area.toNearestInt());
    g.setGradientFill (juce::ColourGradient (theme::accent.withAlpha (0.35f), 0, area.getY(), theme::accentB.withAlpha (0.1f), 0, area.getBottom(), false));
    g.fillRect (20.5f - 0.5f, area.getY(), 1.0f, area.getHeight());
    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& it = items[(size_t) i];
        // Turns content pixels into component pixels, the reverse of what itemAt() does. Items
        // outside the area are skipped, so their strip images are not built until they are
        // scrolled into view.
        const juce::Rectangle<float> r (8, (float) top + (float) it.y - scrollY, (float) getWidth() - 16, (float) it.h);
        if (! r.intersects (area))
            continue;
        if (it.type == 0)
            paintNow (g, r);
        else if (it.type == 1)
            paintSep (g, r, it.label);
        else
            paintCard (g, r, i);
    }
    // Painted after the items so that it covers them, with a short shadow below to separate it
    // from the cards.
    if (! allSongs && ! items.empty() && items[0].type == 0 && scrollY > (float) items[0].y + 2.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), 0, (float) top + 30,
                                                 juce::Colours::transparentBlack, 0, (float) top + 40, false));
        g.fillRect (8.0f, (float) top, area.getWidth(), 40.0f);
        paintNow (g, { 8, (float) top, area.getWidth(), 30 });
    }
    const float V = area.getHeight();
    // The thumb has the same share of the track as the view has of the content: a 300 px view of
    // 900 px gives 100 px, and a scroll of 600 puts it 200 px down, at the very bottom. It never
    // gets shorter than 14 px.
    if ((float) contentHeight > V && contentHeight > 0)
    {
        g.setColour (theme::textMute.withAlpha (0.35f));
        g.fillRoundedRectangle ((float) getWidth() - 11, (float) top + scrollY / (float) contentHeight * V, 2,
                                juce::jmax (V / (float) contentHeight * V, 14.0f), 1.0f);
    }
}

void HistoryPanel::paintSep (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label)
{
    const auto f = theme::caps (8.0f);
    const float tw = theme::measure (f, label) + 12;
    g.setColour (theme::textMute.withAlpha (0.85f));
    g.setFont (f);
    g.drawText (label, juce::Rectangle<float> (r.getX() + 26, r.getY(), tw, r.getHeight()), juce::Justification::centredLeft, false);
    g.setColour (theme::line.withAlpha (0.65f));
    g.drawHorizontalLine ((int) r.getCentreY(), r.getX() + 26 + tw + 4, r.getRight() - 6);
    g.drawHorizontalLine ((int) r.getCentreY(), 17, 25);
}

void HistoryPanel::paintNow (juce::Graphics& g, juce::Rectangle<float> r)
{
    // The same painter serves the row in the list and the pinned copy. While a version is staged,
    // it changes colour and text and shows a return arrow, for which 34 px of the text are given
    // up.
    const bool staged = selectedSha.isNotEmpty();
    const auto c = staged ? theme::accent : theme::good;
    const juce::Rectangle<float> box (r.getX() + 26, r.getY() + 1, r.getWidth() - 26, r.getHeight() - 2);
    g.setColour (theme::panelHi.interpolatedWith (c, staged ? 0.10f : 0.05f));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (c.withAlpha (staged ? 0.55f : 0.25f));
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);
    const float cy = box.getCentreY();
    g.setColour (c.withAlpha (0.25f));
    g.fillEllipse (21 - 6.5f, cy - 6.5f, 13, 13);
    g.setColour (c);
    g.fillEllipse (21 - 3.5f, cy - 3.5f, 7, 7);
    g.setFont (theme::caps (10.5f));
    g.drawText ("NOW", juce::Rectangle<float> (box.getX() + 10, box.getY(), juce::jmin (box.getWidth() - 20, 40.0f), box.getHeight()),
                juce::Justification::centredLeft, false);
    g.setColour (theme::textDim);
    g.setFont (theme::ui (10.5f));
    g.drawText (staged ? juce::String ("the working state - click to come back") : "the working state - " + songName,
                box.withTrimmedLeft (54).withTrimmedRight (staged ? 34 : 8), juce::Justification::centredLeft, true);
    if (staged)
    {
        const float bx = box.getRight() - 18;
        g.setColour (theme::accent.withAlpha ((0.55f + 0.25f * std::sin (0.18f * anim)) * 0.35f));
        g.fillEllipse (bx - 14, cy - 14, 28, 28);
        g.setColour (theme::accent.withAlpha (0.85f));
        g.drawEllipse (bx - 11, cy - 11, 22, 22, 1.2f);
        g.drawLine (bx - 4, cy, bx + 5, cy, 1.6f);
        juce::Path head;
        head.addTriangle (bx - 6, cy, bx - 1, cy - 3, bx - 1, cy + 3);
        g.fillPath (head);
    }
}

void HistoryPanel::paintDiffBars (juce::Graphics& g, juce::Rectangle<float> box, const Row& r)
{
    if (! r.statsReady || (r.added == 0 && r.removed == 0))
        return;
    const float mid = box.getCentreY();
    float x = box.getRight();
    // The square root keeps small edits visible beside large ones: 100 notes give 17 px, and from
    // 576 on the bar stays at its limit of 38 px. If just one of the counts is zero, its bar is
    // still 2 px long.
    const float remLen = juce::jmin (1.5f * std::sqrt ((float) r.removed) + 2.0f, 38.0f);
    const float addLen = juce::jmin (1.5f * std::sqrt ((float) r.added) + 2.0f, 38.0f);
    g.setColour (theme::bad.withAlpha (0.8f));
    g.fillRoundedRectangle (x - remLen, mid + 1, remLen, 3, 1.5f);
    // The layout runs from right to left: removed bar, added bar, then the counts in whatever room
    // remains.
    x -= remLen + 4;
    g.setColour (theme::good.withAlpha (0.9f));
    g.fillRoundedRectangle (x - addLen, mid - 4, addLen, 3, 1.5f);
    x -= addLen;
    juce::String counts = "+" + juce::String (r.added);
    counts << (counts.isNotEmpty() ? " -" : "-") << r.removed;
    g.setColour (theme::textDim);
    g.setFont (theme::ui (9.5f));
    g.drawText (counts, juce::Rectangle<float> (box.getX(), box.getY(), juce::jmax (0.0f, x - 2 - box.getX()), box.getHeight()),
                juce::Justification::centredRight, false);
}

void HistoryPanel::paintStrip (juce::Graphics& g, juce::Rectangle<float> box, const Row& r, bool selected, bool hovered)
{
    g.setColour (theme::inset);
    g.fillRoundedRectangle (box, 4.0f);
    if (! r.statsReady)
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (box.reduced (1.0f).toNearestInt());
        // The light band moves 5 px a tick from 140 px left of the box to 140 px right of it, so
        // it enters and leaves unseen. A 320 px box repeats after 600 / 5 = 120 ticks.
        const float x = box.getX() + std::fmod (5.0f * anim, box.getWidth() + 280.0f) - 140.0f;
        juce::ColourGradient shimmer (juce::Colours::transparentBlack, x - 140, 0, juce::Colours::transparentBlack, x + 140, 0, false);
        shimmer.addColour (0.5, theme::accent.withAlpha (0.1f));
        g.setGradientFill (shimmer);
        g.fillRect (box);
    }
    else if (! r.strips.empty() && box.getWidth() - 6 >= 24 && box.getHeight() - 4 >= 4)
    {
        // The image is 6 px narrower and 4 px lower than the box, and the offset of 3 and 2
        // centres it. The test above skips boxes too small to show anything readable.
        g.drawImageAt (stripImage (r, (int) box.getWidth() - 6, (int) box.getHeight() - 4), (int) box.getX() + 3, (int) box.getY() + 2);
    }
    const float cy = box.getCentreY(), rx = box.getRight() - 14;
    if (selected)
    {
        g.setColour (theme::inset.withAlpha (0.7f));
        g.fillRoundedRectangle (rx - 12, cy - 11, 24, 22, 4);
        g.setColour (theme::good.withAlpha (0.9f));
        for (int i = 0; i < 3; ++i)
        {
            // The offset of 1.15 per bar makes the three bars move out of step, each between 3.5
            // and 8.5 px high.
            const float h = std::abs (std::sin (0.23f * anim + 1.15f * (float) i)) * 5.0f + 3.5f;
            g.fillRect (rx - 8.8f + 6.0f * (float) i, cy + 7 - h, 3.6f, h);
        }
    }
    else if (hovered)
    {
        g.setColour (theme::inset.withAlpha (0.8f));
        g.fillEllipse (rx - 11, cy - 11, 22, 22);
        g.setColour (theme::good.withAlpha (0.95f));
        g.drawEllipse (rx - 9, cy - 9, 18, 18, 1.1f);
        juce::Path tri;
        tri.addTriangle (rx - 3, cy - 4.5f, rx - 3, cy + 4.5f, rx + 5, cy);
        g.fillPath (tri);
    }
}

// Takes the index of the item, not of the row, because hoverItem counts items. The position on the
// rail shows the outcome: kinds up to 2 sit on it as dots, while 3 and 4 branch off to a diamond
// at the card's edge.
void HistoryPanel::paintCard (juce::Graphics& g, juce::Rectangle<float> r, int itemIndex)
{
    const auto& it = items[(size_t) itemIndex];
    const auto& row = rows[(size_t) it.row];
    const bool selected = selectedSha.isNotEmpty() && row.sha == selectedSha;
    const bool hovered = itemIndex == hoverItem;
    const auto kc = kindColour (row.kind);
    const juce::Rectangle<float> box (r.getX() + 26, r.getY() + 1, r.getWidth() - 26, r.getHeight() - 2);
    const float cy = box.getCentreY();

    if (row.kind <= 2)
    {
        g.setColour (kc.withAlpha (selected || hovered ? 1.0f : 0.85f));
        g.fillEllipse (21 - 3, cy - 3, 6, 6);
        if (row.kind == 0)
        {
            g.setColour (kc.withAlpha (0.25f));
            g.drawEllipse (21 - 5.5f, cy - 5.5f, 11, 11, 1.0f);
        }
    }
    else
    {
        g.setColour (kc.withAlpha (0.4f));
        g.drawHorizontalLine ((int) cy, 21, box.getX());
        juce::Path d;
        d.addQuadrilateral (box.getX() + 3, cy - 3.4f, box.getX() + 6.4f, cy, box.getX() + 3, cy + 3.4f, box.getX() - 0.4f, cy);
        g.setColour (kc.withAlpha (selected || hovered ? 1.0f : 0.75f));
        g.fillPath (d);
    }

    auto fill = hovered ? theme::panelHi : theme::panel.brighter (0.02f);
    if (selected)
        fill = fill.interpolatedWith (theme::good, 0.09f);
    if (row.kind >= 3)
        fill = fill.interpolatedWith (kc, 0.035f);
    g.setColour (fill);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (selected ? theme::good.withAlpha (0.33f)
                          : row.kind >= 3 ? kc.withAlpha (hovered ? 0.45f : 0.22f) : theme::line.withAlpha (hovered ? 1.0f : 0.55f));
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.0f);

    const auto text = box.reduced (9, 3).withTrimmedTop (0);
    const float leftW = juce::jmin (text.getWidth(), 78.0f);
    const auto left = text.withWidth (leftW);
    const auto R = text.withTrimmedLeft (leftW);
    // The column is narrow, so "3 days ago" is shown as "3 days"; text without that ending is kept
    // whole.
    const auto age = row.age.upToLastOccurrenceOf (" ago", false, false);

    if (! allSongs)
    {
        g.setFont (theme::ui (10.0f));
        g.setColour (selected ? theme::good : theme::textDim);
        g.drawText (age, left.withHeight (left.getHeight() / 2), juce::Justification::topLeft, true);
        g.setFont (theme::mono (8.5f));
        g.setColour (theme::textMute);
        g.drawText (row.sha, left.withTrimmedTop (left.getHeight() / 2), juce::Justification::bottomLeft, true);
        const float lineH = juce::jmin (text.getHeight(), 16.0f);
        const auto first = R.withHeight (lineH);
        const float barsW = juce::jmin (R.getWidth(), 176.0f);
        g.setFont (theme::ui (11.0f));
        g.setColour (row.kind == 0 ? theme::text : theme::textDim);
        // Once the statistics are in, the subject gives up 88 px, half the width reserved for the
        // counts and bars at the right.
        g.drawText (cleanSubject (row), first.withTrimmedRight (row.statsReady ? barsW * 0.5f : 0.0f), juce::Justification::centredLeft, true);
        paintDiffBars (g, first.withLeft (first.getRight() - barsW), row);
        // A 54 px card leaves 46 px for text; after the 16 px first line and a 4 px margin the
        // strip is 26 px high.
        const juce::Rectangle<float> strip (R.getX(), box.getY() + lineH + 5, R.getWidth(), text.getHeight() - lineH - 4);
        if (strip.getHeight() > 2)
            paintStrip (g, strip, row, selected, hovered);
        return;
    }

    g.setFont (theme::ui (10.0f));
    g.setColour (theme::textDim);
    g.drawText (age, left, juce::Justification::centredLeft, true);
    float x = R.getX();
    if (row.song.isNotEmpty())
    {
        const float tw = theme::measure (theme::caps (8.5f), row.song);
        // The pill grows with the name until it reaches 110 px: a name of 50 px gives 74, and one
        // of 86 or more is cut off.
        const float pw = juce::jmin (tw < 86 ? tw + 24 : 110.0f, R.getWidth());
        const juce::Rectangle<float> pill (x, box.getY() + 6, pw, box.getHeight() - 12);
        g.setColour (theme::accent.withAlpha (0.186f));
        g.fillRoundedRectangle (pill, pill.getHeight() / 2);
        g.setColour (theme::accent.withAlpha (0.22f));
        g.drawRoundedRectangle (pill, pill.getHeight() / 2, 1.0f);
        g.setColour (theme::accent.brighter (0.3f));
        g.fillEllipse (pill.getX() + 4, pill.getCentreY() - 2, 4, 4);
        g.setColour (theme::accent.brighter (0.5f));
        g.setFont (theme::caps (8.5f));
        g.drawText (row.song, pill.withTrimmedLeft (13), juce::Justification::centredLeft, true);
        x = pill.getRight() + 6;
    }
    g.setFont (theme::ui (10.5f));
    g.setColour (row.kind == 0 ? theme::text : theme::textDim);
    // The subject is shown unshortened here, since cleanSubject() only strips the prefix for the
    // current song and these rows may belong to others.
    g.drawText (row.subject, juce::Rectangle<float> (x, box.getY(), juce::jmax (0.0f, R.getRight() - x), box.getHeight()),
                juce::Justification::centredLeft, true);
}

} // namespace veskdaw
