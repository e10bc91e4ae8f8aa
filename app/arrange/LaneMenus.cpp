/*
 * Builds the lane menu and the clip menu as lists of plain values, without changing the song.
 * laneMenu takes most of its permissions ready-made from LaneMenuState, while clipMenu works out
 * ticks and enabled states from the clip itself. An entry tells its receiver what to do through
 * the action string, refined by arg, value or textArg, so these strings and numbers are a contract
 * with the code that runs them.
 */
#include "LaneMenus.h"

#include <commands/look/Theme.h>

#include <cmath>

namespace veskdaw
{

namespace
{
MenuItem item (const juce::String& text, const juce::String& action, bool enabled = true, bool ticked = false)
{
    MenuItem m;
    m.text = text;
    m.action = action;
    m.enabled = enabled;
    m.ticked = ticked;
    return m;
}

MenuItem separator()
{
    MenuItem m;
    m.kind = MenuItem::Kind::separator;
    return m;
}

// The kind number tells the clip edits apart: 3 fade in, 4 fade out, 5 gain, 6 split, 7 duplicate,
// 8 remove, 9 fade curve. Mind the order of the flags: ticked comes before enabled here, the
// reverse of item().
MenuItem clipItem (const juce::String& text, int kind, double value, bool ticked = false, bool enabled = true)
{
    auto m = item (text, "clip", enabled, ticked);
    m.arg = kind;
    m.value = value;
    return m;
}

MenuItem submenu (const juce::String& text, std::vector<MenuItem> sub)
{
    MenuItem m;
    m.kind = MenuItem::Kind::submenu;
    m.text = text;
    m.sub = std::move (sub);
    return m;
}

const juce::String notInThisBuild ("not part of this build yet");

juce::String sourceName (const SongTrack& t)
{
    // A source without an id is shown by its kind.
    return t.source.id.isNotEmpty() ? t.source.id : t.source.kind;
}
} // namespace

std::vector<MenuItem> laneMenu (const LaneMenuState& st)
{
    std::vector<MenuItem> m;
    m.push_back (item ("Open piano roll", "openRoll", st.canOpenRoll));
    m.push_back (separator());
    if (st.blockMenu)
    {
        // A placeholder with just a kind and a text; its sub list stays empty here.
        MenuItem b;
        b.kind = MenuItem::Kind::blockMenu;
        b.text = "Selection";
        m.push_back (b);
        m.push_back (separator());
    }
    if (st.track != nullptr)
    {
        if (st.soundMenu)
        {
            MenuItem s;
            s.kind = MenuItem::Kind::soundMenu;
            s.text = "Change sound (" + sourceName (*st.track) + ")";
            m.push_back (s);
        }
        m.push_back (item (st.canRack ? juce::String ("FX Rack (chain)") : "FX Rack (chain) - " + notInThisBuild,
                           "openRack", st.canRack));
        const juce::String faceNote = st.canFace ? juce::String() : " - " + notInThisBuild;
        auto face = item ("Face: " + sourceName (*st.track) + faceNote, "openFace", st.canFace);
        // -1 stands for the track's own source. The effects below use their index from 0, so the
        // two cannot collide.
        face.arg = -1;
        m.push_back (face);
        for (size_t i = 0; i < st.track->fx.size(); ++i)
        {
            const auto& fx = st.track->fx[i];
            auto f = item ("Face: " + (fx.id.isNotEmpty() ? fx.id : fx.type) + faceNote, "openFace", st.canFace);
            f.arg = (int) i;
            m.push_back (f);
        }
        m.push_back (separator());
    }
    m.push_back (item ("Rename (or double-click the name)", "rename", st.canRename));
    m.push_back (item ("Duplicate track", "duplicate", st.canDuplicate));
    m.push_back (item ("Mute", "mute", st.canMute, st.muted));
    m.push_back (item ("Solo", "solo", st.canSolo, st.soloed));
    // Both moves share one action, and arg gives the direction: -1 up, 1 down.
    auto up = item ("Move up", "move", st.canMove);
    up.arg = -1;
    m.push_back (up);
    auto down = item ("Move down", "move", st.canMove);
    down.arg = 1;
    m.push_back (down);
    m.push_back (item ("Select all notes on this track", "selectNotes",
                       st.canSelectNotes && st.track != nullptr && ! st.track->notes.empty()));
    m.push_back (separator());
    m.push_back (item ("Duplicate loop-region bars (append after)", "dupRegion", st.canDupRegion));
    m.push_back (item ("Clear notes in loop region", "clearRegion", st.canClearRegion));
    m.push_back (separator());
    if (st.canColour)
    {
        std::vector<MenuItem> colours;
        for (int i = 0; i < 10; ++i)
        {
            const auto c = theme::trackColour (i);
            // The text is ten blanks, so the colour itself has to tell the entries apart. textArg
            // holds it as "#" and six lower-case hex digits, without alpha.
            auto ci = item (juce::String::repeatedString (" ", 10), "colour");
            ci.arg = 9000 + i;
            ci.colour = c;
            ci.textArg = "#" + c.toDisplayString (false).toLowerCase();
            colours.push_back (ci);
        }
        colours.push_back (separator());
        // Told apart from the ten colours by its arg of 0 and its empty textArg.
        colours.push_back (item ("Auto (position ring)", "colour"));
        m.push_back (submenu ("Channel colour", colours));
    }
    m.push_back (item ("History of this lane (time machine)", "history", st.canHistory));
    m.push_back (item ("Delete track", "delete", st.canDelete));
    return m;
}

std::vector<MenuItem> clipMenu (const SongTrack& track, int index, double songBeats, double playhead)
{
    if (index < 0 || index >= (int) track.audioClips.size())
        return {};
    const auto& c = track.audioClips[(size_t) index];
    // A clip without a positive length runs to the end of the song, but for at least half a beat:
    // in a 64-beat song a start at 60 gives 4, and a start at 63.8 gives 0.5.
    const double len = c.lengthBeats > 0.0 ? c.lengthBeats : std::max (0.5, songBeats - c.startBeat);
    std::vector<MenuItem> m;
    std::vector<MenuItem> gain;
    // The tolerance keeps the tick on a stored gain such as -2.995. A gain between the steps, say
    // -4, ticks none of them, and the submenu title still shows it.
    for (double g : { -12.0, -6.0, -3.0, 0.0, 3.0, 6.0 })
        gain.push_back (clipItem (juce::String ((int) g) + " dB", 5, g, std::abs (c.gainDb - g) < 0.01));
    m.push_back (submenu ("Clip gain (" + juce::String (c.gainDb, 1) + " dB)", gain));
    // The values are in beats, so "1/8" is half a beat.
    const std::pair<const char*, double> fades[] = { { "off", 0.0 }, { "1/8", 0.5 }, { "1/4", 1.0 }, { "1/2", 2.0 } };
    std::vector<MenuItem> fin, fout;
    for (const auto& [name, v] : fades)
    {
        fin.push_back (clipItem (name, 3, v, std::abs (c.fadeInBeats - v) < 0.01));
        fout.push_back (clipItem (name, 4, v, std::abs (c.fadeOutBeats - v) < 0.01));
    }
    m.push_back (submenu ("Fade in", fin));
    m.push_back (submenu ("Fade out", fout));
    std::vector<MenuItem> curves;
    const char* names[] = { "linear", "convex", "concave", "s" };
    // The value carries the position in the list, not the name. A clip without a stored curve is
    // ticked as linear.
    for (int i = 0; i < 4; ++i)
        curves.push_back (clipItem (names[i], 9, i, c.fadeCurve == names[i] || (i == 0 && c.fadeCurve.isEmpty())));
    m.push_back (submenu ("Fade curve", curves));
    m.push_back (separator());
    // The playhead has to be more than 0.1 beat inside both ends, which keeps a split from leaving
    // a sliver. A clip from 8 to 12 can be split between 8.1 and 11.9.
    m.push_back (clipItem ("Split at playhead", 6, playhead, false,
                           c.startBeat + 0.1 < playhead && playhead < c.startBeat + len - 0.1));
    // The value is the beat where this clip ends.
    m.push_back (clipItem ("Duplicate clip", 7, c.startBeat + len));
    m.push_back (clipItem ("Remove clip", 8, 0.0));
    return m;
}

} // namespace veskdaw
