/*
 * Holds the jam's phrases as blocks measured in beats and paints them as one row that fills up as
 * they play. The session writes blocks, follow marks and punches into the model, and tick turns
 * the player's phrase and fraction into played beats. Painting then scales everything by the
 * summed block lengths. Follow marks are stored apart from the blocks, so a mark and its block may
 * come in either order.
 */
#include "jam/JamStrip.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw
{

void JamStripModel::addBlock (int phrase, double start, double bars, bool repeat)
{
    if (phrase < 0)
        return;
    // Phrase numbers are indices, so a number that skips ahead fills the gap with default blocks:
    // phrase 3 on an empty strip makes four entries.
    if ((int) blocks.size() <= phrase)
        blocks.resize ((size_t) phrase + 1);
    // Picks up a mark that markFollow stored before this block arrived.
    const bool follow = phrase < (int) followMarks.size() && followMarks[(size_t) phrase];
    // The minimum of a quarter bar keeps the length above zero, which is how markFollow and
    // paintBand tell a real block from a filler.
    blocks[(size_t) phrase] = { start, juce::jmax (0.25, bars), repeat, follow };
    live = true;
}

bool JamStripModel::markFollow (int phrase)
{
    if (phrase < 0)
        return false;
    if ((int) followMarks.size() <= phrase)
        followMarks.resize ((size_t) phrase + 1, false);
    followMarks[(size_t) phrase] = true;
    // True means that a visible block changed, which the widget uses to decide on a repaint.
    // Otherwise the mark waits for addBlock.
    if (phrase < (int) blocks.size() && blocks[(size_t) phrase].bars > 0.0)
    {
        blocks[(size_t) phrase].follow = true;
        return true;
    }
    return false;
}

void JamStripModel::reset()
{
    // live and pulse keep their values here, so the caller sets live for the new state itself.
    blocks.clear();
    followMarks.clear();
    punches.clear();
    playedBeats = 0.0;
}

double JamStripModel::totalBeats() const
{
    double t = 0.0;
    // A bar counts as four beats here, whatever the song's meter.
    for (const auto& b : blocks)
        t += b.bars * 4.0;
    return t;
}

double JamStripModel::beatsAtProgress (double p) const
{
    if (p <= 0.0)
        return 0.0;
    // The whole part of p counts finished blocks and the rest is a share of the next. With three
    // blocks of 4 bars, 2.25 gives 16 + 16 + 4 = 36 beats. Past the last block the result stays at
    // the total.
    const int k = (int) p;
    double beats = 0.0;
    for (int i = 0; i < k && i < (int) blocks.size(); ++i)
        beats += blocks[(size_t) i].bars * 4.0;
    if (k < (int) blocks.size())
        beats += (p - k) * blocks[(size_t) k].bars * 4.0;
    return beats;
}

juce::String JamStripModel::dump() const
{
    int follow = 0, repeats = 0;
    for (const auto& b : blocks)
    {
        follow += b.follow ? 1 : 0;
        repeats += b.repeat ? 1 : 0;
    }
    return "blocks=" + juce::String ((int) blocks.size()) + " follow=" + juce::String (follow) + " repeats="
           + juce::String (repeats) + " punches=" + juce::String ((int) punches.size())
           + " playedBeats=" + juce::String (playedBeats, 1);
}

//==============================================================================
JamStrip::JamStrip()
{
    // Clicks pass through to whatever lies beneath the strip.
    setInterceptsMouseClicks (false, false);
    setTitle ("Jam strip");
}

void JamStrip::addBlock (int phrase, double start, double bars, bool repeat)
{
    model.addBlock (phrase, start, bars, repeat);
    repaint();
}

void JamStrip::addPunch (double beat)
{
    model.addPunch (beat);
    repaint();
}

void JamStrip::markFollow (int phrase)
{
    if (model.markFollow (phrase))
        repaint();
}

void JamStrip::tick (double progress)
{
    bool moved = false;
    // The pulse moves only while it can be seen; the wrap at two pi leaves no jump in the sine
    // made from it.
    if (isVisible() && model.live)
    {
        model.pulse = std::fmod (model.pulse + 0.05f, juce::MathConstants<float>::twoPi);
        moved = true;
    }
    const double beats = model.beatsAtProgress (progress);
    // Changes of up to 0.01 beats are ignored, so a stopped player causes no repaints.
    if (std::abs (beats - model.playedBeats) > 0.01)
    {
        model.playedBeats = beats;
        moved = true;
    }
    if (moved)
        repaint();
}

void JamStrip::setSilent (bool on)
{
    if (on == silent)
        return;
    silent = on;
    repaint();
}

void JamStrip::paintSilentNote (juce::Graphics& g, juce::Rectangle<float> inner)
{
    if (! silent)
        return;
    const auto font = theme::caps (7.0f);
    const auto text = silentText();
    // The box is as wide as its text but never wider than the strip, and a strip too narrow for
    // both margins shows none.
    const float w = juce::jmin (inner.getWidth() - 8.0f, theme::measure (font, text) + 12.0f);
    if (w <= 0.0f)
        return;
    const juce::Rectangle<float> box (inner.getRight() - 4.0f - w, inner.getY() + 2.0f, w, juce::jmin (12.0f, inner.getHeight() - 4.0f));
    g.setColour (theme::inset.withAlpha (0.85f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (theme::warn.withAlpha (0.9f));
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);
}

void JamStrip::paint (juce::Graphics& g)
{
    paintBand (g);
    paintSilentNote (g, getLocalBounds().toFloat().reduced (1.0f));
}

void JamStrip::paintBand (juce::Graphics& g)
{
    const auto& m = model;
    if (m.blocks.empty() && ! m.live)
        return;
    // Maps the sine from -1..1 to 0..1 for use in the alpha values below.
    const float b = 0.5f + 0.5f * std::sin (m.pulse);
    const auto inner = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::white.withAlpha (m.live ? 0.03f + 0.012f * b : 0.026f));
    g.fillRoundedRectangle (inner, 7.0f);

    // Live without blocks means the band has yet to deliver, so a moving bar is shown in place of
    // a timeline.
    if (m.blocks.empty())
    {
        g.setColour (theme::accentB.withAlpha (0.2f + 0.22f * b));
        g.drawRoundedRectangle (inner, 7.0f, 1.3f);
        // Keeps only the fraction, so the bar starts again at the left each time: a pulse of 4
        // gives 1.4 and thus 0.4 of the way across.
        const float c = m.pulse * 0.35f - std::floor (m.pulse * 0.35f);
        const float right = inner.getX() + 6.0f + c * juce::jmax (inner.getWidth() - 12.0f, 0.0f);
        const juce::Rectangle<float> bar (right - 60.0f, inner.getCentreY() - 1.2f, 60.0f, 2.4f);
        g.setGradientFill (juce::ColourGradient (theme::accentB.withAlpha (0.0f), bar.getX(), 0.0f,
                                                 theme::accentB.withAlpha (0.35f), bar.getRight(), 0.0f, false));
        g.fillRect (bar);
        return;
    }
    const double total = m.totalBeats();
    // total is the divisor of the positions and widths below.
    if (total <= 0.0)
        return;
    if (m.live)
    {
        g.setColour (theme::accentB.withAlpha (0.22f + 0.2f * b));
        g.drawRoundedRectangle (inner, 7.0f, 1.3f);
    }
    else
    {
        g.setColour (theme::textMute.withAlpha (0.12f));
        g.drawRoundedRectangle (inner, 7.0f, 1.0f);
    }
    const juce::Rectangle<float> area (inner.getX() + 5.0f, inner.getY() + 4.0f, juce::jmax (0.0f, inner.getWidth() - 8.0f),
                                       juce::jmax (0.0f, inner.getHeight() - 10.0f));
    // Beat 8 of 32 lands a quarter of the way across. This assumes that block starts, punches and
    // played beats count from the same zero.
    const auto xAt = [&] (double beat) { return area.getX() + (float) (beat / total) * area.getWidth(); };
    for (const auto& blk : m.blocks)
    {
        if (blk.bars <= 0.0)
            continue;
        // The 1.5 pixels leave a gap between neighbours, and the minimum keeps a very short block
        // visible.
        const float w = juce::jmax (2.0f, (float) (blk.bars * 4.0 / total) * area.getWidth() - 1.5f);
        const juce::Rectangle<float> r (xAt (blk.start) + 0.5f, area.getY(), w, area.getHeight());
        const auto colour = blk.follow ? theme::good : theme::accent;
        g.setColour (colour.withAlpha (0.1f));
        g.fillRoundedRectangle (r, 3.0f);
        // Beats played inside this block: with 20 played, a block of 16 beats from beat 16 has 4,
        // so a quarter is filled. The limits leave later blocks empty and earlier ones full.
        const double played = juce::jlimit (0.0, blk.bars * 4.0, m.playedBeats - blk.start);
        if (played > 0.0)
        {
            g.setColour (colour.withAlpha (0.42f));
            g.fillRoundedRectangle (r.withWidth (juce::jmax (2.0f, (float) (played / (blk.bars * 4.0)) * w)), 3.0f);
        }
        g.setColour (colour.withAlpha (blk.follow ? 0.6f : 0.35f));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
        // A repeated phrase is crossed out corner to corner, over its fill.
        if (blk.repeat)
        {
            g.setColour (theme::warn.withAlpha (0.65f));
            g.drawLine (r.getX(), r.getY(), r.getRight(), r.getBottom(), 1.2f);
            g.drawLine (r.getX(), r.getBottom(), r.getRight(), r.getY(), 1.2f);
        }
    }
    g.setColour (theme::accentB.withAlpha (0.9f));
    // Drawn after the blocks so that the diamonds stay on top of them.
    for (double beat : m.punches)
    {
        const float x = xAt (beat), y = area.getY();
        juce::Path d;
        d.addQuadrilateral (x, y - 4.0f, x + 4.0f, y, x, y + 4.0f, x - 4.0f, y);
        g.fillPath (d);
    }
    // The playhead shows only strictly inside the timeline, not before the first beat or once all
    // is played.
    if (m.playedBeats > 0.0 && m.playedBeats < total)
    {
        g.setColour (theme::text.withAlpha (0.7f));
        const float x = xAt (m.playedBeats);
        g.drawLine (x, area.getY(), x, area.getBottom(), 1.0f);
    }
}

} // namespace veskdaw
