/*
 * Draws a small card that sums up one kind of change to a song, such as devices, sound, mix or
 * sends, and copies its text to the clipboard on a click. `retarget` copies what the card shows
 * out of the song, and `paint` works from those copies, so the song need not outlive the call.
 * This happens only while the card is live; in any other state it keeps its last content. The kind
 * decides the height, the data taken and the body painter, so these switches have to change
 * together. Entrance, touch flash and "copied" note are all worked out from times read through
 * `now()`.
 */
#include "producer/ActionCard.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw
{

// The table is indexed by the integer value of the card's kind, so its order must follow the
// enum's. A value outside 0 to 7 gives an empty string.
juce::String cardTag (int kind)
{
    static const char* const tags[] = { "FX", "SOUND", "MIX", "SENDS", "MOTION", "MASTER", "BUSES", "EARS" };
    return kind >= 0 && kind < 8 ? juce::String (tags[kind]) : juce::String();
}

// Allows 6 px for each character of the label and keeps 60 px free. On a 200 px card a label of 23
// characters passes (138 < 140) and one of 24 does not.
bool cardShowsStar (int cardWidth, const juce::String& label)
{
    return cardWidth > 150 && 6 * label.length() < cardWidth - 60;
}

// Eases in over 420 ms with a smoothstep curve, slow at both ends. At 210 ms both t and e are 0.5,
// which gives alpha 0.5, scale 0.9775, half of `entranceDx` and a 7 px drop.
CardEntrance cardEntranceAt (juce::uint32 elapsedMs, float entranceDx)
{
    CardEntrance out;
    const float t = juce::jmin (1.0f, (float) elapsedMs / 420.0f);
    const float e = t * t * (3.0f - 2.0f * t);
    out.alpha = e;
    out.done = t >= 1.0f;
    // Once done, scale and shifts keep the defaults of `CardEntrance`; `applyEntrance` then clears
    // the transform instead of reading them.
    if (! out.done)
    {
        out.scale = 0.955f + 0.045f * e;
        out.shiftX = entranceDx * (1.0f - e);
        out.shiftY = 14.0f * (1.0f - e);
    }
    return out;
}

ActionCard::ActionCard (Kind k, const juce::String& l, const juce::String& t, const juce::String& s, Clock c)
    : kind (k), label (l), target (t), summary (s), clock (std::move (c))
{
    // Counts the creation as a touch, so a new card starts with the flash that `paint` fades out.
    lastTouch = now();
    // The card takes clicks itself and its child components get none, so every click on it ends in
    // `mouseUp`.
    setInterceptsMouseClicks (true, false);
    setTitle (cardTag ((int) kind) + " " + target);
}

int ActionCard::preferredHeight (int width) const
{
    // Devices sit in columns of 110 px between side margins of 9 px, at most six of them in at
    // most two rows. At width 348 there are 3 columns, so 5 devices need 2 rows and a Devices card
    // is 43 + 118 = 161 px tall. The minimum of one column keeps the division below valid on very
    // narrow cards.
    const int columns = juce::jmax (1, (width - 18) / 110);
    const int shown = juce::jmin (6, (int) fx.size());
    const int rows = juce::jmin (2, (shown + columns - 1) / columns);
    switch (kind)
    {
        case Kind::Devices: return fx.empty() ? 102 : 43 + 59 * rows;
        case Kind::Sound: return ! params.empty() ? 95 : ! dots.empty() ? 89 : 75;
        case Kind::Mix: return 73;
        // An empty list still gets the height of one row, and more than three entries add nothing,
        // so the result runs from 59 to 91.
        case Kind::Sends: return 43 + 16 * juce::jmin (3, juce::jmax (1, (int) sends.size()));
        case Kind::Motion: return lanes.size() < 2 ? 79 : 93;
        case Kind::Master: return fx.empty() ? 120 : 61 + 59 * rows;
        case Kind::Buses: return 43 + 16 * juce::jmin (3, juce::jmax (1, (int) buses.size()));
        case Kind::Ears: return 62;
    }
    return 59;
}

// Returns false only when the card is no longer live. A live card returns true even if no track
// has the target's name; the track kinds other than Motion then keep what they showed before.
bool ActionCard::retarget (const Song& song)
{
    if (state != kLive)
        return false;
    // Tracks are matched by name and the first match wins. The pointer goes into `song` and is not
    // kept beyond this call.
    const SongTrack* track = nullptr;
    for (const auto& t : song.tracks)
        if (t.name == target)
        {
            track = &t;
            break;
        }
    switch (kind)
    {
        case Kind::Devices:
            if (track != nullptr)
                fx = track->fx;
            break;
        case Kind::Sound:
            if (track != nullptr)
            {
                sourceId = track->source.id;
                sourcePreset = track->source.preset;
                params = track->source.params;
                dots.clear();
                notesEnd = 0.0f;
                const size_t n = track->notes.size();
                // Thins out long tracks by taking every step-th note: 1000 notes give a step of 6
                // and 167 dots. The division rounds down, so 319 notes still all get a dot. The
                // minimum of 1 keeps the loop moving when there are fewer than 160.
                const size_t step = juce::jmax<size_t> (1, n / 160);
                for (size_t i = 0; i < n; i += step)
                {
                    const auto& note = track->notes[i];
                    dots.push_back ({ (float) note.start, (float) note.pitch, (float) note.vel });
                    notesEnd = juce::jmax (notesEnd, (float) (note.start + note.len));
                }
            }
            break;
        case Kind::Mix:
            if (track != nullptr)
            {
                gainDb = track->gainDb;
                pan = track->pan;
                hasMix = true;
            }
            break;
        case Kind::Sends:
            if (track != nullptr)
                sends = track->sends;
            break;
        // The one kind that falls back to the song: without a matching track it shows the song's
        // own automation.
        case Kind::Motion: lanes = track != nullptr ? track->automation : song.automation; break;
        case Kind::Master:
            fx = song.master;
            gainDb = song.masterGainDb;
            hasMix = true;
            break;
        case Kind::Buses: buses = song.buses; break;
        case Kind::Ears: break;
    }
    repaint();
    return true;
}

void ActionCard::applyEntrance()
{
    const auto e = cardEntranceAt (now() - entranceStart, entranceDx);
    setAlpha (e.alpha);
    if (e.done)
        setTransform ({});
    else
    {
        // The transform works in the parent's coordinates, so the centre comes from `getBounds()`,
        // which leaves the transform itself out and stays put from frame to frame. Scaling comes
        // before the shift, so the shift is not scaled.
        const auto c = getBounds().toFloat().getCentre();
        setTransform (juce::AffineTransform::scale (e.scale, e.scale, c.x, c.y).translated (e.shiftX, e.shiftY));
    }
    repaint();
}

juce::String ActionCard::headerLabel() const
{
    // The count appears from the second on: a count of 3 adds " x3", while 1 leaves the label
    // bare.
    return count >= 2 ? label + " x" + juce::String (count) : label;
}

juce::Colour ActionCard::stateColour (int s)
{
    switch (s)
    {
        case kLive: return theme::accentB;
        case kSettled: return theme::textMute;
        case kKept: return theme::good;
        case kPassed: return theme::bad;
        default: return theme::accent;
    }
}

// Leaves 9 px at the sides and 22 px for the header. A 300 x 102 card gives a body at (10, 23) of
// 280 x 78. The body runs to the bottom edge, so the body painters share its last 19 px with the
// summary line that `paint` draws after them.
juce::Rectangle<float> ActionCard::bodyArea (juce::Rectangle<float> b)
{
    const auto r = b.reduced (1.0f);
    return { r.getX() + 9.0f, r.getY() + 22.0f, juce::jmax (0.0f, r.getWidth() - 18.0f),
             juce::jmax (0.0f, r.getHeight() - 22.0f) };
}

// Paints back to front: fills, sheen, touch flash, border, header, mark, body, summary and last
// the "copied" note, so a later part covers an earlier one where they meet.
void ActionCard::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    const bool live = state == kLive;
    // Turns `spin` into a pulse between 0 and 1, used only for live cards.
    const float p = 0.5f + 0.5f * std::sin (spin);
    const auto c = stateColour (state);
    // Read once, so that the flash and the "copied" note are judged at the same moment.
    const auto t = now();

    g.setColour (juce::Colours::white.withAlpha (live ? 0.03f + 0.012f * p : 0.026f));
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (c.withAlpha (live ? 0.05f : 0.03f));
    g.fillRoundedRectangle (r, 8.0f);

    // The sheen is about a third of the card's height, up to 14 px, which it reaches at about 44
    // px.
    const float sheen = juce::jlimit (0.0f, 14.0f, 0.32f * r.getHeight());
    if (sheen > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.06f), 0.0f, r.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, r.getY() + sheen, false));
        g.fillRoundedRectangle (r.withHeight (sheen), 8.0f);
    }

    const juce::uint32 sinceTouch = t - lastTouch;
    // The flash fades from alpha 0.16 to nothing, with 0.08 left at 300 ms. Without the limit the
    // factor would turn negative after 600 ms.
    if (sinceTouch <= 599)
    {
        g.setColour (c.withAlpha ((1.0f - (float) sinceTouch / 600.0f) * 0.16f));
        g.fillRoundedRectangle (r, 8.0f);
    }

    g.setColour (c.withAlpha (live ? 0.24f + 0.24f * p : state == kSettled ? 0.14f : 0.4f));
    g.drawRoundedRectangle (r, 8.0f, live ? 1.4f : 1.1f);

    // Header: tag, target, label.
    const auto row = juce::Rectangle<float> (r.getX() + 9.0f, r.getY() + 4.0f, juce::jmax (0.0f, r.getWidth() - 18.0f), 16.0f)
                         .toNearestInt();
    const auto tag = cardTag ((int) kind);
    const auto tagFont = theme::caps (8.5f);
    g.setFont (tagFont);
    g.setColour (c.brighter (0.15f).withAlpha (0.95f));
    g.drawText (tag, row, juce::Justification::centredLeft, true);
    // The target's name starts 7 px after the tag, whose width depends on the font and so has to
    // be measured.
    const int tagW = juce::roundToInt (theme::measure (tagFont, tag));
    g.setFont (theme::ui (10.5f, 1));
    g.setColour (theme::text.withAlpha (0.88f));
    g.drawText (kind == Kind::Ears ? earsWhich : target, row.withTrimmedLeft (tagW + 7), juce::Justification::centredLeft,
                true);
    g.setFont (theme::mono (8.5f));
    g.setColour (theme::textMute.withAlpha (0.85f));
    g.drawText (headerLabel(), row, juce::Justification::centredRight, true);

    // Mark.
    if (live && cardShowsStar (getWidth(), label))
    {
        g.setColour (c.withAlpha (0.3f + 0.3f * p));
        g.fillPath (theme::sparkPath (r.getRight() - 12.5f, r.getY() + 8.0f, 4.5f, 0.576f));
    }
    else if (state == kKept || state == kPassed)
    {
        const float x0 = r.getRight() - 13.0f, y0 = r.getY() + 8.5f;
        juce::Path mark;
        if (state == kKept)
        {
            mark.startNewSubPath (x0 - 3.4f, y0);
            mark.lineTo (x0 - 0.8f, y0 + 2.8f);
            mark.lineTo (x0 + 3.6f, y0 - 2.6f);
        }
        else
        {
            mark.startNewSubPath (x0 - 3.0f, y0 - 3.0f);
            mark.lineTo (x0 + 3.0f, y0 + 3.0f);
            mark.startNewSubPath (x0 + 3.0f, y0 - 3.0f);
            mark.lineTo (x0 - 3.0f, y0 + 3.0f);
        }
        g.setColour (c.withAlpha (0.9f));
        g.strokePath (mark, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Body.
    const auto body = bodyArea (getLocalBounds().toFloat());
    const float bx = body.getX(), by = body.getY(), bw = body.getWidth(), bh = body.getHeight();
    switch (kind)
    {
        case Kind::Devices:
        case Kind::Master: paintDevices (g, bx, by, bw, bh, c); break;
        case Kind::Sound: paintSound (g, bx, by, bw, bh); break;
        case Kind::Mix: paintMix (g, bx, by, bw, bh); break;
        case Kind::Sends: paintSends (g, bx, by, bw, bh); break;
        case Kind::Motion: paintMotion (g, bx, by, bw, bh, c); break;
        case Kind::Buses: paintBuses (g, bx, by, bw, bh, c); break;
        case Kind::Ears: paintEars (g, bx, by, bw, bh); break;
    }

    // Foot.
    if (kind != Kind::Ears)
    {
        g.setFont (theme::mono (8.5f));
        g.setColour (theme::textMute.withAlpha (0.62f));
        g.drawText (summary,
                    juce::Rectangle<float> (r.getX() + 9.0f, r.getBottom() - 19.0f, juce::jmax (0.0f, r.getWidth() - 18.0f), 13.0f)
                        .toNearestInt(),
                    juce::Justification::centredLeft, true);
    }

    // A `copiedAt` of 0 means that nothing has been copied yet, so the note cannot show on a new
    // card while the clock is still near 0.
    if (copiedAt != 0 && t - copiedAt <= 899)
    {
        g.setFont (theme::ui (8.5f, 1));
        g.setColour (theme::good.withAlpha (0.9f));
        g.drawText ("copied",
                    juce::Rectangle<float> (r.getX() + 9.0f, r.getY() + 2.0f, juce::jmax (0.0f, r.getWidth() - 18.0f),
                                            juce::jmax (0.0f, r.getHeight() - 4.0f))
                        .toNearestInt(),
                    juce::Justification::bottomRight, false);
    }
}

void ActionCard::mouseUp (const juce::MouseEvent& e)
{
    // A drag that ends on the card is not a click and leaves the clipboard as it was.
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const auto text = label + " " + target + ": " + summary;
    // A `copyToClipboard` hook, when set, takes the place of the system clipboard.
    if (copyToClipboard)
        copyToClipboard (text);
    else
        juce::SystemClipboard::copyTextToClipboard (text);
    copiedAt = now();
    // A clock reading of exactly 0 would look like "never copied", so it is stored as 1, at the
    // cost of a millisecond.
    if (copiedAt == 0)
        copiedAt = 1;
    repaint();
}

} // namespace veskdaw
