/*
 * Turns pointer events on the mixer into calls on the MixerActions callbacks. A press finds the
 * strip with stripAt, splits it with stripZones, and either fires a one-off action or sets
 * gestureMode. Later drags go by that mode to applyFader, applyPan or applySend, until release
 * sets it back to none. The geometry comes from the Layout given with each call, and the apply
 * methods check their indices against the song's own counts before calling back.
 */
#include "MixerGestures.h"

#include "edits/MixEdits.h"

namespace veskdaw::mix
{

bool MixerGestures::stripAt (const Layout& l, juce::Point<int> p, int& code)
{
    // Scrolled track strips can reach in under the "+" column, the buses and the master, so they
    // count only left of trackAreaEnd. Without this test a hidden track would take presses meant
    // for a bus.
    if (p.x < l.trackAreaEnd())
        for (int i = 0; i < l.tracks; ++i)
            if (l.trackStrip (i).contains (p))
            {
                code = i;
                return true;
            }
    for (int k = 0; k < l.buses; ++k)
        if (l.busStrip (k).contains (p))
        {
            code = busCode (k);
            return true;
        }
    if (l.masterStrip().contains (p))
    {
        code = masterCode;
        return true;
    }
    return false;
}

juce::Rectangle<int> MixerGestures::stripRect (const Layout& l, int code) const
{
    if (code >= 0)
        return l.trackStrip (code);
    if (code == masterCode)
        return l.masterStrip();
    return l.busStrip (busOfCode (code));
}

bool MixerGestures::press (const Layout& l, juce::Point<int> p, PointerMods mods)
{
    // The old gesture is cleared before any early return, so a press that starts nothing leaves
    // drag with mode none.
    gestureMode = Mode::none;
    captured = noStrip;
    sendBusIndex = -1;
    sendMoved = false;
    // sendDbAt stays within -60 to 0, so this value can't equal a real level and the first
    // applySend of the gesture goes through.
    lastSend = 1.0e9;
    if (song == nullptr)
        return false;
    int code = 0;
    if (! stripAt (l, p, code))
        return false;
    captured = code;
    const auto r = stripRect (l, code);
    const auto z = stripZones (r, code == masterCode);
    const int nb = (int) song->buses.size();

    // The header opens the strip's effect rack, and so do its insert chips.
    if (p.y < r.getY() + 22 || z.inserts.contains (p))
    {
        if (actions.openRack)
            actions.openRack (code);
        return false;
    }
    if (z.readout.contains (p))
        return false;
    if (code >= 0 && mods.shift)
    {
        // Learns the pan when the press is in the pan row, otherwise the volume. The mode stays
        // none, so moving the pointer afterwards changes no level.
        if (actions.learn)
            actions.learn (code, z.pan.contains (p));
        return true;
    }
    if (code != masterCode && z.muteSolo.contains (p))
    {
        // The row is split at its middle: in a 76 px strip it is 64 px wide, so the first 32 px
        // are mute and the rest solo.
        const bool left = p.x < z.muteSolo.getX() + z.muteSolo.getWidth() / 2;
        auto& f = left ? actions.toggleMute : actions.toggleSolo;
        if (f)
            f (code);
        return true;
    }
    if (code >= 0 && z.sends.contains (p))
    {
        if (nb == 0)
            return false;
        sendBusIndex = sendCellAt (z.sends, nb, p.x);
        gestureMode = Mode::send;
        // sendBegin has to come before the first sendLevel, which applySend issues straight away
        // below; release pairs it with sendEnd.
        if (actions.sendBegin)
            actions.sendBegin (code, sendBusIndex);
        applySend (l, p.y);
        return true;
    }
    if (code >= 0 && z.pan.contains (p))
    {
        gestureMode = Mode::pan;
        return applyPan (l, code, p.x);
    }
    // The fader column: the fader zone's band across the strip. Other rows
    // (the master's VU, a bus strip's empty rows) take no press.
    if (p.y < z.fader.getY() - 2 || p.y > z.fader.getBottom() + 2)
        return false;
    // Only the height was tested above, so the fader can be grabbed across the full strip width,
    // not just in the narrower fader zone.
    gestureMode = Mode::fader;
    return applyFader (l, code, p.y);
}

bool MixerGestures::drag (const Layout& l, juce::Point<int> p)
{
    if (song == nullptr || gestureMode == Mode::none)
        return false;
    if (gestureMode == Mode::send)
        return applySend (l, p.y);
    // The pressed strip is the fallback when the pointer is in a gap or outside the strips.
    // captured itself stays as it is, so leaving a neighbouring strip returns the drag to the
    // first one.
    int code = captured;
    int under = 0;
    if (stripAt (l, p, under))
        code = under;
    // A pan drag passing over a bus or the master changes nothing, as their codes are negative.
    if (gestureMode == Mode::pan)
        return code >= 0 && applyPan (l, code, p.x);
    return applyFader (l, code, p.y);
}

bool MixerGestures::release()
{
    const bool committed = gestureMode == Mode::send;
    // Called before the fields below are reset, so the callback can still read mode, sendBus and
    // sendChanged. captured is kept, and target goes on naming the last pressed strip.
    if (committed && actions.sendEnd)
        actions.sendEnd();
    gestureMode = Mode::none;
    sendBusIndex = -1;
    sendMoved = false;
    return committed;
}

bool MixerGestures::doubleClick (const Layout& l, juce::Point<int> p)
{
    if (song == nullptr)
        return false;
    int code = 0;
    if (! stripAt (l, p, code))
        return false;
    // Double clicks reset values: pan to the centre, gain to 0 dB. Here the fader zone is matched
    // exactly, without the wider band that press accepts.
    const auto z = stripZones (stripRect (l, code), code == masterCode);
    if (code >= 0)
    {
        if (z.pan.contains (p))
        {
            if (actions.trackPan)
                actions.trackPan (code, 0.0);
            return true;
        }
        if (z.fader.contains (p))
        {
            if (actions.trackGain)
                actions.trackGain (code, 0.0);
            return true;
        }
        if (z.inserts.contains (p) || p.y < stripRect (l, code).getY() + 22)
            return false; // the press already opened the rack
        if (actions.openFace)
            actions.openFace (code);
        return false;
    }
    if (! z.fader.contains (p))
        return false;
    if (code == masterCode)
    {
        if (actions.masterGain)
            actions.masterGain (0.0);
    }
    else if (actions.busGain)
        actions.busGain (busOfCode (code), 0.0);
    return true;
}

// Sets an absolute value from the pointer height, with no offset from where the press landed, so
// the fader jumps to the pointer. An index past the song's counts or an empty callback returns
// false and asks for no repaint.
bool MixerGestures::applyFader (const Layout& l, int code, int y)
{
    if (code == noStrip)
        return false;
    const bool master = code == masterCode;
    const auto z = stripZones (stripRect (l, code), master);
    const double db = faderDbAt (z.fader, y, master);
    if (code >= 0)
    {
        if (code >= (int) song->tracks.size() || ! actions.trackGain)
            return false;
        actions.trackGain (code, db);
    }
    else if (master)
    {
        if (! actions.masterGain)
            return false;
        actions.masterGain (db);
    }
    else
    {
        const int k = busOfCode (code);
        if (k >= (int) song->buses.size() || ! actions.busGain)
            return false;
        actions.busGain (k, db);
    }
    return true;
}

bool MixerGestures::applyPan (const Layout& l, int track, int x)
{
    if (track < 0 || track >= (int) song->tracks.size() || ! actions.trackPan)
        return false;
    const auto z = stripZones (l.trackStrip (track), false);
    actions.trackPan (track, panAt (z.pan, x));
    return true;
}

bool MixerGestures::applySend (const Layout& l, int y)
{
    if (captured < 0 || captured >= (int) song->tracks.size() || sendBusIndex < 0
        || sendBusIndex >= (int) song->buses.size())
        return false;
    const auto z = stripZones (l.trackStrip (captured), false);
    const double db = sendDbAt (z.sends, y);
    // The level depends on the height alone, so sideways moves, and moves beyond either end of the
    // range, repeat the same value and are dropped here.
    if (db == lastSend)
        return false;
    lastSend = db;
    sendMoved = true;
    if (actions.sendLevel)
        actions.sendLevel (captured, sendBusIndex, db);
    return true;
}

} // namespace veskdaw::mix
