/*
 * Draws the window's own pixels around and over its child components, from a computed
 * ShellLayout::Result and a State or Overlays value that the caller fills in. The paint pass
 * copies a cached image of the backdrop, header band and control plates, then draws the changing
 * parts over it: logo glow, meter, chips, job plate and empty-lanes hint. The overlay pass adds
 * dividers, focus ring, drag feedback and the help card. Both passes get the top bar's slots by
 * running TopBarLayout::place on the region and flags kept in the result, so the drawing follows
 * the controls. The cache is the one state kept between calls, and clearChromeCache empties it.
 */
#include "ShellPaint.h"

#include "commands/look/Theme.h"

namespace veskdaw
{
using namespace theme;

namespace
{
const juce::Colour white = juce::Colours::white;
const juce::Colour black = juce::Colours::black;

// Insets can exceed a small slot's size; the clamp turns a negative width or height into an empty
// rectangle.
juce::Rectangle<float> sized (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

// Both limits are strict: exactly -1.5 dB is still meterHi, and exactly -8 dB is meterLo.
juce::Colour levelColour (float dB)
{
    return dB > -1.5f ? bad : dB > -8.0f ? meterHi : meterLo;
}

// Fills with the colour already set on g, so the caller sets it first.
void logoSpark (juce::Graphics& g, float cx, float cy, float tip, float off)
{
    g.fillPath (theme::sparkPath (cx, cy, tip, off));
}

// Picks one of three pictures: a crossed-out box when the engine has no open device, two
// horizontal bars from 90 px of width on, or else one LED column.
void masterMeter (juce::Graphics& g, const ShellLayout::Result& L, const ShellPaint::State& s)
{
    const auto area = TopBarLayout::place (L.topBar, L.topBarFlags).meter.toFloat();
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Keeps 10 px at the foot for the label: the 9 px label row starts at y + h - 9, which leaves
    // 1 px under the meter.
    const float H = juce::jmax (h - 10, 0.0f);
    const juce::Rectangle<float> body (x, y, w, H);
    // Reaches 6 px past the meter on both sides, so that the text has more room than a narrow
    // meter gives.
    const juce::Rectangle<float> labelRow (x - 6, y + h - 9, w + 12, 9);

    // Returns before any level is drawn. Without an engine the ordinary meter is drawn instead.
    if (s.engineExists && ! s.deviceOpen)
    {
        g.setColour (bad.withAlpha (0.85f));
        g.drawRoundedRectangle (x - 1.5f, y - 1.5f, w + 3, H + 3, 4, 1.2f);
        g.drawLine (x + 1, y + H - 1, x + w - 1, y + 1, 1.4f);
        g.setColour (bad);
        g.setFont (caps (6.5f));
        g.drawText ("OUT", labelRow, juce::Justification::centred, true);
        return;
    }

    if (w >= 90)
    {
        // The bars share the height with a 2 px gap between them: for H = 20 the left channel
        // covers y + 1 to y + 9 and the right y + 11 to y + 19.
        ShellPaint::meterBar (g, sized (x, y + 1, w, H / 2 - 2), s.master.left, s.master.leftPeak);
        ShellPaint::meterBar (g, sized (x, y + H / 2 + 1, w, H - H / 2 - 2), s.master.right, s.master.rightPeak);
        g.setColour (textMute.withAlpha (0.55f));
        // Marks on meterBar's 48 dB scale, counted up from -48 dB: 36 is -12 dB and 45 is -3 dB.
        // They have to change along with that scale.
        for (float at : { 36.0f, 45.0f })
            g.drawVerticalLine ((int) (x + at * w / 48), y + 1, y + H - 1);
        g.setColour (line.brighter (0.14f));
        g.drawRoundedRectangle (x - 1.5f, y - 1.5f, w + 3, H + 3, 4, 1);
        g.setColour (textDim);
        g.setFont (caps (6.5f));
        g.drawText ("OUT", labelRow, juce::Justification::centredLeft, true);
        g.setFont (mono (7, 1));
        g.drawText (ShellPaint::levelText (s.master.master), labelRow, juce::Justification::centredRight, true);
    }
    else
    {
        const float L0 = s.master.master;
        // Maps -48..0 dB to 0..1, as meterBar does: -12 dB gives 0.75, and levels outside the
        // range stick to the ends.
        const float f = juce::jlimit (0.0f, 1.0f, (L0 + 48) / 48);
        ledMeter (g, body, f, meterLo, levelColour (L0), true);
        g.setColour (line.brighter (0.14f));
        g.drawRoundedRectangle (x - 1.5f, y - 1.5f, w + 3, H + 3, 4, 1);
        g.setColour (textMute.withAlpha (0.55f));
        // The same -12 and -3 dB marks on an upright scale: a quarter down from the top is 0.75, a
        // sixteenth down is 0.9375 (45 / 48).
        g.drawHorizontalLine ((int) (y + H / 4), x + 1.5f, x + w - 1.5f);
        g.drawHorizontalLine ((int) (y + H / 16), x + 1.5f, x + w - 1.5f);
        g.setColour (textDim);
        g.setFont (caps (6.5f));
        g.drawText ("OUT", labelRow, juce::Justification::centred, true);
    }
}

// Lays out one row: the stage name at the left, the time at the right, and between them the detail
// text above a progress track. The widths are handed out in that order of need, so the detail is
// what shrinks first on a tight plate.
void connectorPlate (juce::Graphics& g, const ShellLayout::Result& L, const ShellPaint::State& s)
{
    const auto st = TopBarLayout::place (L.topBar, L.topBarFlags).status.toFloat();
    const float lx = st.getX(), ly = st.getY(), lw = st.getWidth(), lh = st.getHeight();
    g.setColour (inset.withAlpha (0.94f));
    g.fillRoundedRectangle (lx - 2, ly - 4, lw + 4, lh + 8, 9);
    g.setColour (accent.withAlpha (0.4f));
    g.drawRoundedRectangle (lx - 1.5f, ly - 3.5f, lw + 3, lh + 7, 9, 1);
    const float x0 = lx + 9, y0 = ly, cw = juce::jmax (0.0f, lw - 18);

    const auto stage = s.job.stage.isEmpty() ? juce::String ("WORKING") : s.job.stage;
    const auto stageFont = caps (8.5f);
    // The stage takes its text width plus 8 px, but no more than 42% of the row, so a long name
    // cannot push out the rest; the text is then shortened.
    const float sw = juce::jmin (measure (stageFont, stage) + 8, 0.42f * cw);
    g.setColour (accent.brighter (0.1f));
    g.setFont (stageFont);
    g.drawText (stage, sized (x0, y0, juce::jmin (cw, sw), lh), juce::Justification::centredLeft, true);

    const float rest = juce::jmax (0.0f, cw - sw);
    const float gap = juce::jmin (rest, 8.0f);
    // With cw = 200 and sw = 60, rest is 140, the gap 8 and the time 74, which leaves the detail
    // 140 - 74 - 8 = 58 px. Each step is clamped at zero for narrow plates.
    const float timeW = juce::jmin (74.0f, juce::jmax (0.0f, rest - gap));
    g.setColour (text.withAlpha (0.9f));
    g.setFont (mono (9, 1));
    g.drawText (ShellPaint::jobTimeText (s.job, s.nowMs), sized (x0 + cw - timeW, y0, timeW, lh),
                juce::Justification::centredRight, true);

    juce::String detail = s.job.detail;
    if (detail.isEmpty())
    {
        // Without a detail, the last path part after the label's first ": " stands in: "Load:
        // kits/kick.wav" shows "kick.wav". A label without ": ", or one that ends in "/", gives an
        // empty string here and is shown whole.
        auto after = s.job.label.fromFirstOccurrenceOf (": ", false, false);
        after = after.fromLastOccurrenceOf ("/", false, false);
        detail = after.isNotEmpty() ? after : s.job.label;
    }
    const float dx = x0 + sw + gap + 4;
    const float dw = juce::jmax (rest - timeW - 8, 0.0f);
    const float dh = juce::jmin (lh - 2, 10.0f);
    g.setColour (textMute);
    g.setFont (ui (8));
    g.drawText (detail, sized (dx, y0 + 1, dw, dh), juce::Justification::centredLeft, true);

    const auto track = sized (dx, y0 + 1 + dh + 2, dw, juce::jmin (5.0f, lh));
    g.setColour (black.withAlpha (0.55f));
    g.fillRoundedRectangle (track, 2.5f);
    // Negative progress means that the amount is unknown; the track then shows a moving segment
    // instead of a fill.
    if (s.job.progress >= 0)
    {
        const float p = (float) juce::jlimit (0.0, 1.0, s.job.progress);
        // 5 px is twice the corner radius, so a job at 0 still shows a round dot.
        const auto filled = track.withWidth (juce::jmax (p * track.getWidth(), 5.0f));
        g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.95f), filled.getX(), 0,
                                                 accentB.withMultipliedAlpha (0.95f), filled.getRight(), 0, false));
        g.fillRoundedRectangle (filled, 2.5f);
        g.setColour (white.withAlpha (0.55f));
        g.fillRoundedRectangle (filled.getRight() - 2.5f, filled.getY(), 2.5f, filled.getHeight(), 1.2f);
    }
    else
    {
        // The 90 px segment starts just left of the track and leaves at its right end once every
        // 1400 ms. On a 110 px track, phase 0.5 puts its left edge at 10 px. It moves only as far
        // as the caller repaints with a newer nowMs.
        const float phase = (float) (s.nowMs % 1400) / 1400.0f;
        const float left = track.getX() + phase * (track.getWidth() + 90) - 90;
        // Cutting the segment to the track keeps it inside the plate. At phase 0 nothing is left
        // of it, hence the empty check.
        const auto seg = juce::Rectangle<float> (left, track.getY(), 90, track.getHeight()).getIntersection (track);
        if (! seg.isEmpty())
        {
            g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.85f), seg.getX(), 0,
                                                     accentB.withMultipliedAlpha (0.85f), seg.getRight(), 0, false));
            g.fillRoundedRectangle (seg, 2.5f);
        }
    }
}

// Draws the drop card inside the add-track hit box, in a short form or a tall one by its height.
// The paint pass skips it while another view covers the lanes.
void lanesHint (juce::Graphics& g, const ShellLayout::Result& L, const ShellPaint::State& s)
{
    const auto a = L.addTrackHitBox;
    if (a.getWidth() < 201 || a.getHeight() < 39)
        return;
    // The card's area in whole pixels for the clip test: 8 px are left free above it and 6 below.
    // The drawn card is also 1 px narrower on both sides.
    const juce::Rectangle<int> zone (a.getX(), a.getY() + 8, a.getWidth(), a.getHeight() - 14);
    if (! g.clipRegionIntersects (zone))
        return;
    const auto d = sized ((float) a.getX() + 1, (float) a.getY() + 8, (float) a.getWidth() - 2, (float) a.getHeight() - 14);
    g.setColour (white.withAlpha (0.018f));
    g.fillRoundedRectangle (d, 9);
    // A radial glow centred 40 px below the card, fading to nothing 30% down from its top: on a
    // 100 px card the radius is 70 + 40 = 110 px.
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.1f), d.getCentreX(), d.getBottom() + 40,
                                             accent.withAlpha (0.0f), d.getCentreX(), d.getY() + 0.3f * d.getHeight(), true));
    g.fillRoundedRectangle (d, 9);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (d, 9);
    const float dashes[2] = { 5, 6 };
    // createDashedStroke returns the outline of the dashes (5 px on, 6 px off) as a shape, so the
    // result is filled rather than stroked.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    // The drag test uses the whole hit box, not the smaller card, so the outline lights up in the
    // margins too.
    g.setColour (s.fileDragOver && a.contains (s.fileDragPos) ? accent.withAlpha (0.45f) : white.withAlpha (0.11f));
    g.fillPath (dashed);

    // The tall form runs from cy - 39 to cy + 31. At a height of 111 the card is 97 px tall and
    // this drawing lies 5.5 to 75.5 px below its top; shorter boxes get one line of text.
    if (a.getHeight() <= 110)
    {
        g.setColour (text.withAlpha (0.75f));
        g.setFont (ui (12));
        g.drawText ("drop a sound or loop here - or click for a new track", d, juce::Justification::centred, true);
        return;
    }
    const float cx = d.getCentreX(), cy = d.getCentreY() - 4;
    g.setColour (accent.withAlpha (0.08f));
    // The three circles share the centre cy - 9, so a change to one size needs its offset changed
    // by half as much.
    g.fillEllipse (cx - 30, cy - 39, 60, 60);
    g.setColour (accent.withAlpha (0.2f));
    g.fillEllipse (cx - 22, cy - 31, 44, 44);
    g.setColour (accent.withAlpha (0.7f));
    g.drawEllipse (cx - 14, cy - 23, 28, 28, 1.4f);
    g.setColour (white.withAlpha (0.92f));
    g.setFont (ui (19));
    g.drawText ("+", juce::Rectangle<float> (cx - 14, cy - 24, 28, 28), juce::Justification::centred, false);
    g.setColour (text.withAlpha (0.8f));
    g.setFont (ui (12.5f));
    g.drawText ("drop a sound or loop here - or ask the producer for one",
                juce::Rectangle<float> (d.getX(), cy + 14, d.getWidth(), 17), juce::Justification::centred, true);
}

// The window's backdrop, header band and the transport's and tempo's plates
// depend on its size and the top bar's slots only: they are composed once
// into an opaque image, which every frame copies (message thread only).
struct Chrome
{
    // The finished picture. The size, top, cx and the three plate rectangles after it are the key
    // that ShellPaint::paint compares; anything new that is drawn into the image must join the
    // key, or the old picture stays.
    juce::Image image;
    int w = 0, h = 0;
    float top = 0, cx = 0;
    juce::Rectangle<int> transport, swing, bpm; // the plates' places
    // The backdrop alone at the window's size: a change of the plates copies
    // it instead of rendering it again.
    juce::Image ground;
};

// The composer's card behind the prompt in agent mode.
void composerCard (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto a = area.toFloat();
    card (g, a, panel, 10, 1);
    g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.25f), a.getX() + 8, 0,
                                             accentB.withMultipliedAlpha (0.25f), a.getRight() - 8, 0, false));
    // The hairline stops 8 px short of both sides, which keeps it off most of the rounded corners.
    g.fillRect (a.getX() + 8, a.getY(), juce::jmax (0.0f, a.getWidth() - 16), 1.2f);
}

// One cache for the whole process, made on first use. Two windows with different sizes would
// replace each other's picture on every paint.
Chrome& chromeImage()
{
    static Chrome chrome;
    return chrome;
}

// The header band: its wash, the glow behind the transport (cx < 0: none)
// and the rule under it.
void headerBand (juce::Graphics& g, float fw, float top, float cx)
{
    // The band is 103 px tall, and the other offsets follow from that: 51.5 is its middle, and the
    // rule at 102 fills its last pixel row.
    const juce::Rectangle<float> band (0, top, fw, 103);
    g.setGradientFill (juce::ColourGradient (panelHi.withAlpha (0.55f), 0, top, panel.withAlpha (0.16f), 0, top + 103, false));
    g.fillRect (band);
    juce::ColourGradient wash (accent.withAlpha (0.05f), 0, top + 51.5f, accentB.withAlpha (0.1f), fw, top, false);
    wash.addColour (0.55, accent.withAlpha (0.045f));
    g.setGradientFill (wash);
    g.fillRect (band);
    // A negative cx stands for a top bar without a transport, which has nothing to glow behind.
    if (cx >= 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.14f), cx, top + 51.5f, accent.withAlpha (0.0f), cx + 460, top + 51.5f, true));
        g.fillRect (band);
    }
    g.setColour (white.withAlpha (0.05f));
    g.fillRect (0.0f, top + 102, fw, 1.0f);
    g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.6f), 0, 0, accentB.withMultipliedAlpha (0.6f), fw, 0, false));
    g.fillRect (0.0f, top + 100.5f - 0.8f, fw, 1.6f);
}

// The transport's plate and the tempo's, under their controls (they depend on
// the top bar's slots only).
void plates (juce::Graphics& g, const TopBarLayout::Result& bar)
{
    // The tempo's plate and the SWING caption depend on this test too: without a transport slot
    // none of them is drawn.
    if (! bar.transport.isEmpty())
    {
        const auto t = bar.transport.toFloat();
        const float x = t.getX(), y = t.getY(), w = t.getWidth(), h = t.getHeight();
        g.setColour (black.withAlpha (0.32f));
        g.fillRoundedRectangle (t, 12);
        // A dark fade over the top 9 px makes the plate look sunk in.
        g.setGradientFill (juce::ColourGradient (black.withAlpha (0.35f), 0, y, black.withAlpha (0.0f), 0, y + 9, false));
        g.fillRoundedRectangle (t, 12);
        g.setColour (white.withAlpha (0.09f));
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1, h - 1, 12, 1);
        g.setColour (accent.withAlpha (0.1f));
        // The edge lines start 12 and 10 px in, to stay clear of the 12 px corners.
        g.drawHorizontalLine ((int) (y + 1), x + 12, x + w - 12);
        g.setColour (white.withAlpha (0.05f));
        g.drawHorizontalLine ((int) (y + h - 1), x + 10, x + w - 10);

        g.setColour (textMute);
        g.setFont (caps (7));
        g.drawText ("SWING", juce::Rectangle<float> ((float) bar.swing.getX(), y + 3, (float) bar.swing.getWidth(), 9),
                    juce::Justification::centred, true);

        const auto p = bar.bpm.toFloat().expanded (1, 0);
        g.setColour (inset);
        g.fillRoundedRectangle (p, 6);
        g.setGradientFill (juce::ColourGradient (black.withAlpha (0.4f), 0, p.getY(), black.withAlpha (0.0f), 0, p.getY() + 8, false));
        g.fillRoundedRectangle (p, 6);
        g.setColour (accent.withAlpha (0.08f));
        g.fillRoundedRectangle (p.reduced (2), 4.5f);
        g.setColour (line);
        g.drawRoundedRectangle (p, 6, 1);
    }
}

} // namespace

// Drops both images, so the next paint renders the backdrop and composes everything again. The key
// holds only sizes and places, so a change in anything else that goes into the picture shows after
// this call.
void ShellPaint::clearChromeCache()
{
    chromeImage() = {};
}

// Levels from -99 dB down print as "-inf"; others get one decimal, such as "-6.0 dB".
juce::String ShellPaint::levelText (float dB)
{
    return dB <= -99.0f ? juce::String ("-inf") : juce::String (dB, 1) + " dB";
}

// Gives the warning for the chip, or an empty string for no chip. Fresh dropouts come before high
// CPU load, as long as their hold time runs. The colour is written only along with a text, so a
// caller must test the text before using it; colour may be null.
juce::String ShellPaint::earsChipText (const State& s, juce::Colour* colour)
{
    if (s.ears.freshXruns > 0 && s.nowMs < s.ears.holdUntil)
    {
        if (colour != nullptr)
            *colour = warn;
        return "XRUN " + juce::String (s.ears.freshXruns);
    }
    // The load is a fraction of 1: 0.92 prints "CPU 92%", while exactly 0.85 shows nothing.
    if (s.ears.cpu > 0.85f)
    {
        if (colour != nullptr)
            *colour = bad;
        return "CPU " + juce::String (juce::roundToInt (100.0f * s.ears.cpu)) + "%";
    }
    return {};
}

// Elapsed minutes and seconds, with the percentage added when the progress is known: 75000 ms at
// 0.42 gives "1:15  42%". Minutes do not roll over into hours, so 3725 s prints "62:05".
juce::String ShellPaint::jobTimeText (const ConnectorJob& job, juce::uint32 nowMs)
{
    const juce::uint32 secs = (nowMs - job.startMs) / 1000;
    auto t = juce::String (secs / 60) + ":" + juce::String (secs % 60).paddedLeft ('0', 2);
    if (job.progress >= 0)
        t << "  " << juce::String ((int) std::lround (100.0 * job.progress)) << "%";
    return t;
}

// Draws one horizontal bar on a -48..0 dB scale with a peak line. The master meter sets its dB
// marks by this scale.
void ShellPaint::meterBar (juce::Graphics& g, juce::Rectangle<float> r, float level, float peak)
{
    g.setColour (inset);
    g.fillRoundedRectangle (r, 2.5f);
    const float f = juce::jlimit (0.0f, 1.0f, (level + 48) / 48);
    const auto c = levelColour (level);
    // Skips the fill within about 0.2 dB of the bottom, where only a sliver would be left.
    if (f > 0.004f)
    {
        g.setGradientFill (juce::ColourGradient (meterLo.withAlpha (0.9f), r.getX(), 0, c, r.getRight(), 0, false));
        g.fillRoundedRectangle (r.withWidth (f * r.getWidth()), 2.5f);
    }
    // A peak of -6 dB sits at 42 / 48 = 0.875 of the width. The line takes its colour from the
    // current level, not from the peak, and disappears at the bottom of the scale.
    const float p = juce::jlimit (0.0f, 1.0f, (peak + 48) / 48);
    if (p > 0.01f)
    {
        g.setColour (c.brighter (0.25f).withAlpha (0.95f));
        g.fillRect (r.getX() + p * r.getWidth() - 1.2f, r.getY(), 1.6f, r.getHeight());
    }
}

// Draws from back to front: the cached image covers the window, so whatever should be seen over it
// has to come after it.
void ShellPaint::paint (juce::Graphics& g, const ShellLayout::Result& L, const State& s)
{
    const int W = L.window.getWidth(), H = L.window.getHeight();
    const float fw = (float) W;
    // Windows narrower than 1400 px have the menu row above the header, which moves the header's
    // drawing down 26 px. The limit has to agree with the one in the layout.
    const float top = W < 1400 ? 26.0f : 0.0f;
    // The top bar's slots, in the window.
    const auto bar = TopBarLayout::place (L.topBar, L.topBarFlags);

    // 1.-4. and 7. backdrop, header band, the transport and tempo plates, from the kept image
    const float cx = bar.transport.isEmpty() ? -1.0f : (float) bar.transport.getCentreX();
    // A reference, so the assignment below updates the cache itself. One differing key field is
    // enough to compose the image again.
    auto& chrome = chromeImage();
    if (! chrome.image.isValid() || chrome.w != W || chrome.h != H || chrome.top != top || chrome.cx != cx
        || chrome.transport != bar.transport || chrome.swing != bar.swing || chrome.bpm != bar.bpm)
    {
        // Moved out because the whole Chrome is replaced below. It is reused while the size
        // matches; the comparison uses the same minimum of 1 px as the creation, so a window of
        // zero size matches its own image.
        auto ground = std::move (chrome.ground);
        if (! ground.isValid() || ground.getWidth() != juce::jmax (W, 1) || ground.getHeight() != juce::jmax (H, 1))
        {
            ground = juce::Image (juce::Image::RGB, juce::jmax (W, 1), juce::jmax (H, 1), false);
            juce::Graphics bg (ground);
            if (W >= 2 && H >= 2)
                renderBackdrop (bg, { 0, 0, W, H });
        }
        // juce::Image copies share their pixels, so without createCopy the band and plates would
        // be drawn into ground as well and pile up at the next change. The values must follow the
        // field order of Chrome.
        chrome = { ground.createCopy(), W, H, top, cx, bar.transport, bar.swing, bar.bpm, ground };
        juce::Graphics cg (chrome.image);
        headerBand (cg, fw, top, cx);
        // the plates lie apart from the logo and title drawn over the image
        plates (cg, bar);
    }
    {
        // Puts back the caller's colour and opacity after the copy.
        juce::Graphics::ScopedSaveState keep (g);
        g.setOpacity (1.0f); // an image takes the current colour's opacity
        g.drawImageAt (chrome.image, 0, 0);
    }
    // 12. the composer's card, drawn as it is (it moves with agent mode and
    // the take's deck, and a frame draws only its part in the dirty area)
    if (s.agentOn && ! L.composerArea.isEmpty() && g.clipRegionIntersects (L.composerArea))
        composerCard (g, L.composerArea);

    // 5. logo
    const float glow = s.glowPhase;
    // glowPhase changes the alpha, from 0.07 to 0.14 as it goes from 0 to 1, so the logo is drawn
    // live instead of into the cached image. Both discs and the spark share the centre (23.5, top
    // + 22.5).
    g.setColour (agent.withAlpha (0.07f + 0.07f * glow));
    g.fillEllipse (2, top + 1, 43, 43);
    g.setColour (agent.withAlpha (0.22f + 0.08f * glow));
    g.fillEllipse (10, top + 9, 27, 27);
    g.setColour (agent);
    logoSpark (g, 23.5f, top + 22.5f, 7.5f, 0.96f);

    // 6. title and tagline or take badge
    if (bar.brand.getWidth() == 200)
    {
        // The title appears only when the brand slot is exactly 200 px wide; a layout change to
        // that width has to be repeated in the test above.
        g.setColour (text);
        g.setFont (ui (18, 1));
        g.drawText ("VESK DAW", juce::Rectangle<float> (44, top + 7, 130, 22), juce::Justification::centredLeft, true);
        if (s.takePending)
        {
            // The badge takes the tagline's place at the same height, so only one of the two is
            // drawn.
            g.setColour (good.withAlpha (0.279f));
            g.fillRoundedRectangle (44, top + 30, 82, 13, 6.5f);
            g.setColour (good.withAlpha (0.385f));
            g.drawRoundedRectangle (44.5f, top + 30.5f, 81, 12, 6.5f, 1);
            g.setColour (good.brighter (0.3f));
            g.fillEllipse (50, top + 34.5f, 4, 4);
            g.setColour (good.brighter (0.5f));
            g.setFont (caps (7.5f));
            g.drawText ("TAKE", juce::Rectangle<float> (57, top + 30, 63, 13), juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (textMute);
            g.setFont (caps (7.5f));
            g.drawText ("A SESSION STUDIO", juce::Rectangle<float> (44, top + 30, 160, 12), juce::Justification::centredLeft, true);
        }
    }

    // 8. master meter
    if (! bar.meter.isEmpty())
        masterMeter (g, L, s);

    // 9. analysis chip
    if (! bar.ears.isEmpty())
    {
        // Set by earsChipText only when it returns a text, and so read only inside the check
        // below.
        juce::Colour c;
        const auto label = earsChipText (s, &c);
        if (label.isNotEmpty())
        {
            const auto a = bar.ears.toFloat();
            g.setColour (c.withAlpha (0.16f));
            g.fillRoundedRectangle (a, 6);
            g.setColour (c);
            g.drawRoundedRectangle (a.reduced (0.5f), 6, 1);
            g.setColour (text);
            g.setFont (caps (8));
            g.drawText (label, a, juce::Justification::centred, true);
        }
    }

    // 11. connector job plate
    if (s.job.running && bar.status.getWidth() > 0 && bar.status.getHeight() > 0)
        connectorPlate (g, L, s);

    // 12. the composer card is in the kept image

    // 13. empty-lanes hint
    if (! s.otherViewShown)
        lanesHint (g, L, s);
}

// Gives a 1 px line midway between two neighbouring controls, left one first, or an empty
// rectangle when they are not neighbours in one row.
juce::Rectangle<float> ShellPaint::dividerBetween (juce::Rectangle<int> l, juce::Rectangle<int> r)
{
    if (l.isEmpty() || r.isEmpty())
        return {};
    const int gap = r.getX() - l.getRight();
    // The gap must be 4 to 34 px and the centres within 8 px vertically. Overlapping or swapped
    // controls give a negative gap and fail here too.
    if (gap < 4 || gap > 34 || std::abs (l.getCentreY() - r.getCentreY()) > 8)
        return {};
    // The line spans the height both controls share, less 3 px at each end; under 6 px it is
    // dropped.
    const int y0 = juce::jmax (l.getY(), r.getY()) + 3;
    const int y1 = juce::jmin (l.getBottom(), r.getBottom()) - 3;
    if (y1 - y0 < 6)
        return {};
    // With l ending at 100 and r starting at 110, mid is 105 and the line covers 104.5 to 105.5.
    const float mid = (float) (l.getRight() + r.getX()) / 2.0f;
    return { mid - 0.5f, (float) y0, 1.0f, (float) (y1 - y0) };
}

// Turns a span in beats into a pixel box on its lane, then moves it by the drag offset. A span
// that is empty or reversed gives an empty box.
juce::Rectangle<float> ShellPaint::blockDragBox (juce::Rectangle<int> lane, double vs, double ppb, double totalBeats,
                                                 double spanStart, double spanEnd, juce::Point<int> offset)
{
    if (spanEnd <= spanStart)
        return {};
    const int header = juce::jmin (lane.getWidth(), 210);
    // A ppb of zero or less means that the total length is fitted to the lane: 1018 px less the
    // 210 px header and 8 px of margin leaves 800, so 16 beats get 50 px each. The lower limits
    // avoid a division by zero and a zero scale.
    if (ppb <= 0)
        ppb = juce::jmax ((double) juce::jmax (lane.getWidth() - header - 8, 0) / juce::jmax (totalBeats, 1.0), 0.01);
    // vs is the beat at the left end of the content. With the lane at x = 0, vs = 0 and 50 px per
    // beat, beats 4 to 8 start at 210 + 4 + 200 = 414 and are 200 px wide. The box is not cut to
    // the lane.
    const double x = lane.getX() + header + 4 + (spanStart - vs) * ppb;
    return juce::Rectangle<float> ((float) x, (float) lane.getY() + 2, (float) ((spanEnd - spanStart) * ppb),
                                   (float) juce::jmax (0, lane.getHeight() - 4))
        .translated ((float) offset.x, (float) offset.y);
}

// Later steps cover earlier ones, so the help card comes last. Optional parts without a value are
// skipped.
void ShellPaint::paintOverChildren (juce::Graphics& g, const ShellLayout::Result& L, const Overlays& o)
{
    const int W = L.window.getWidth(), H = L.window.getHeight();
    // 1. toolbar dividers
    const auto bar = TopBarLayout::place (L.topBar, L.topBarFlags);
    // Each pair names its left control first, as dividerBetween expects. Pairs with an empty slot,
    // or placed too far apart, get no line.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> pairs[] = {
        { bar.sounds, bar.undo }, { bar.redo, bar.songBox }, { bar.newSong, bar.addTrack }, { bar.acct, bar.grid }
    };
    g.setColour (white.withAlpha (0.08f));
    for (const auto& [l, r] : pairs)
        if (const auto d = dividerBetween (l, r); ! d.isEmpty())
            g.fillRoundedRectangle (d, 0.5f);

    // 2. focus ring
    if (o.focusTarget.has_value())
    {
        // The ring lies 2 px outside the control and its halo another 1.5 px; the corner radius
        // grows by the same 1.5 to keep the curves parallel.
        const auto r = o.focusTarget->toFloat().expanded (2);
        g.setColour (accent.withAlpha (0.85f));
        g.drawRoundedRectangle (r, 5, 1.5f);
        g.setColour (accent.withAlpha (0.22f));
        g.drawRoundedRectangle (r.expanded (1.5f), 6.5f, 1.2f);
    }

    // 3. marquee
    if (o.marquee.has_value())
    {
        g.setColour (accent.withAlpha (0.1f));
        g.fillRect (*o.marquee);
        g.setColour (accent.withAlpha (0.85f));
        g.drawRect (*o.marquee, 1);
    }

    // 4. block drag
    for (const auto& box : o.blockDragBoxes)
    {
        g.setColour (accent.withAlpha (0.12f));
        g.fillRoundedRectangle (box, 7);
        g.setColour (accent.withAlpha (0.75f));
        g.drawRoundedRectangle (box, 7, 1.2f);
    }

    // 5. lane reorder
    if (o.reorder.has_value())
    {
        const auto& r = *o.reorder;
        g.setColour (r.colour.withAlpha (0.16f));
        g.fillRoundedRectangle (r.draggedLane.toFloat(), 9);
        // A 3 px bar centred on insertY, 2 px in from both sides of the lane column.
        const juce::Rectangle<float> bar ((float) r.laneColumn.getX() + 2, (float) r.insertY - 1.5f,
                                          juce::jmax (0.0f, (float) r.laneColumn.getWidth() - 4), 3);
        const float alphas[3] = { 0.165f, 0.11f, 0.055f };
        // Three outlines at 1.25, 2.5 and 3.75 px outside the bar, each fainter than the last,
        // look like a soft glow. Their 1.4 px strokes are wider than the step, so no gaps show
        // between them.
        for (int i = 0; i < 3; ++i)
        {
            g.setColour (accent.withAlpha (alphas[i]));
            g.drawRoundedRectangle (bar.expanded (1.25f * (float) (i + 1)), 3.5f, 1.4f);
        }
        g.setGradientFill (juce::ColourGradient (accent.withMultipliedAlpha (0.95f), bar.getX(), 0,
                                                 accentB.withMultipliedAlpha (0.95f), bar.getRight(), 0, false));
        g.fillRoundedRectangle (bar, 1.5f);
    }

    // 6. help card
    if (o.helpShown)
        HelpOverlay::paint (g, HelpOverlay::build (o.helpActions, W, H));
}
} // namespace veskdaw
