/*
 * Computes the state, layout and texts behind a panel with a front and a back, without drawing
 * anything. The functions are free and work on what they are given; only the meter feed and the
 * lane click change their arguments. The rectangles come first, from the panel's bounds, and are
 * then passed on to hit testing, the beat and pixel mappings, the lanes, the faders and the
 * cables. A fingerprint condenses the inputs into one number, so that two states can be compared
 * cheaply.
 */
#include "engineroom/RoomModel.h"

#include <commands/look/Theme.h>

#include <cmath>
#include <limits>

namespace veskdaw::room
{

// Takes one reading per call, so the peak's hold and fall are timed in calls, not seconds. The
// position always names the next slot to write, which in a full ring is the oldest reading.
void feedLevel (LevelState& s, float levelDb)
{
    s.levelRing[(size_t) s.ringPos] = levelDb;
    s.ringPos = (s.ringPos + 1) % (int) s.levelRing.size();
    if (levelDb >= s.peakDb)
    {
        s.peakDb = levelDb;
        s.peakHold = 0;
    }
    else if (s.peakHold++ >= 36)
    {
        // After a peak, 36 quieter readings leave it standing and the 37th starts the fall: -6
        // becomes -6.45. It stops at -100.
        s.peakDb = juce::jmax (s.peakDb - 0.45f, -100.0f);
    }
    // The latch is only set here, so it outlasts the loud reading that caused it.
    if (levelDb > -0.15f)
        s.clipLatched = true;
}

bool portMoves (bool playing, int mode, bool pointerInside, bool turning, bool levelMoving)
{
    return playing || mode > 0 || pointerInside || turning || levelMoving;
}

// Rounds x to steps of 1/k so that tiny changes do not count: with k 16, 120.03 gives 1920 and
// 120.04 gives 1921. NaN becomes 0, and infinities stop at a limit that still fits 64 bits.
juce::int64 scaled (double x, double k)
{
    const double v = x * k;
    if (std::isnan (v))
        return 0;
    // Hostile songs carry values far past what a picture can show.
    constexpr double most = 9.0e18;
    return (juce::int64) std::round (juce::jlimit (-most, most, v));
}

namespace
{
// Mixes in whole 64-bit values by xor and then multiply, so the order of folding matters. There
// are two overloads, and call sites cast because a plain int would match both equally well.
struct Fnv
{
    juce::uint64 h = 0xcbf29ce484222325ull;
    void fold (juce::int64 v) { h = (h ^ (juce::uint64) v) * 0x100000001b3ull; }
    void fold (juce::uint64 v) { h = (h ^ v) * 0x100000001b3ull; }
    static juce::int64 hashOf (const juce::String& s) { return (juce::int64) s.hashCode(); }
};

// Adds as unsigned because two scaled values near the limit would overflow a signed sum, which is
// undefined.
juce::uint64 plus (juce::int64 a, juce::int64 b) { return (juce::uint64) a + (juce::uint64) b; }
} // namespace

// Notes and clips enter by their count and their outer ends rather than one by one, so the cost
// does not grow with the number of notes. The same input must fold in the same order to give the
// same result.
juce::uint64 fingerprint (const FingerprintInput& in)
{
    Fnv f;
    f.fold ((juce::int64) in.mode);
    f.fold (Fnv::hashOf (in.songName));
    f.fold (Fnv::hashOf (in.keyText));
    f.fold (scaled (in.bpm, 16));
    if (in.song == nullptr)
    {
        // A marker stands in for the absent song, and the hash ends there because the rest is read
        // from it.
        f.fold ((juce::int64) -7);
        return f.h;
    }
    const auto& song = *in.song;
    f.fold ((juce::int64) song.tracks.size());
    f.fold (scaled (song.lengthBars, 16));
    f.fold ((juce::int64) song.sections.size());
    for (const auto& s : song.sections)
    {
        f.fold (scaled (s.startBar, 4));
        f.fold (Fnv::hashOf (s.name));
    }
    f.fold ((juce::int64) in.primaryTrack);
    // Any two different numbers would do here; they only have to tell the two sides apart.
    f.fold ((juce::int64) (in.back ? 91 : 17));
    // The offsets keep the two lists apart: track 2 selected folds 102, while track 2 soloed folds
    // 902.
    for (int i : in.selectedTracks)
        f.fold ((juce::int64) i + 100);
    for (int i : in.soloTracks)
        f.fold ((juce::int64) i + 900);
    f.fold ((juce::int64) song.buses.size());
    for (const auto& b : song.buses)
        f.fold (Fnv::hashOf (b.id));
    for (const auto& t : song.tracks)
    {
        f.fold ((juce::int64) t.notes.size());
        f.fold ((juce::int64) t.audioClips.size());
        f.fold (scaled (t.gainDb, 8));
        f.fold (Fnv::hashOf (t.color));
        f.fold ((juce::int64) (t.muted ? 3 : 5));
        f.fold ((juce::int64) t.sends.size());
        for (const auto& s : t.sends)
            f.fold (plus (Fnv::hashOf (s.bus), scaled (s.gainDb, 4)));
        f.fold ((juce::int64) t.fx.size());
        f.fold ((juce::int64) t.automation.size());
        // Lanes without points are skipped, since back() on an empty vector is undefined; the lane
        // count above still includes them.
        for (const auto& a : t.automation)
            if (! a.points.empty())
                f.fold (plus ((juce::int64) plus (Fnv::hashOf (a.target), scaled (a.points.back().beat, 8)),
                              scaled (a.points.back().v, 32)));
        if (! t.notes.empty())
        {
            f.fold (scaled (t.notes.front().start, 32));
            f.fold (scaled (t.notes.back().start + t.notes.back().len, 32));
        }
        if (! t.audioClips.empty())
            f.fold (scaled (t.audioClips.back().startBeat + t.audioClips.back().lengthBeats, 32));
    }
    if (in.diff == nullptr)
    {
        f.fold ((juce::int64) -9);
        return f.h;
    }
    for (const auto& d : in.diff->tracks)
    {
        f.fold ((juce::int64) d.added.size());
        if (! d.added.empty())
            f.fold (scaled (d.added.back().start + d.added.back().len, 32));
    }
    return f.h;
}

//==============================================================================
namespace
{
// Sizes stop at 0, so a panel too small for its margins gives empty rectangles, not negative ones.
// Reducing a width of 10 by 6 a side gives 0 instead of -2.
Rect floored (float x, float y, float w, float h) { return { x, y, juce::jmax (w, 0.0f), juce::jmax (h, 0.0f) }; }
Rect reducedBy (Rect r, float dx, float dy)
{
    return floored (r.getX() + dx, r.getY() + dy, r.getWidth() - 2.0f * dx, r.getHeight() - 2.0f * dy);
}
} // namespace

// Works from the outside in, and later rectangles depend on earlier ones. For a local area of 1002
// by 202, the bounds are 1000 by 200, the pad would be 17 but is held at 13, and the content is
// 974 by 174. The caps then take about 54 at each end, leaving roughly 866 between them.
Geom geometry (Rect local, bool clipLatched)
{
    Geom g;
    g.bounds = floored (local.getX() + 1.0f, local.getY() + 1.0f, local.getWidth() - 2.0f, local.getHeight() - 2.0f);
    g.pad = juce::jlimit (9.0f, 13.0f, 0.085f * g.bounds.getHeight());
    g.content = reducedBy (g.bounds, g.pad, g.pad);
    const auto& c = g.content;
    g.halfHeight = c.getHeight() / 2.0f;
    g.cap = juce::jmax (0.31f * c.getHeight(), 18.0f);

    float W = juce::jmax (c.getWidth() - 2.0f * g.cap, 0.0f);
    const float H = juce::jmax (juce::jmax (c.getHeight() - 24.0f, 0.0f) - 8.0f, 0.0f);
    // Only a wide panel gets the side part. The floor then gives up its 148 pixels and a 14-pixel
    // gap, so 866 leaves 704.
    if (W > 640.0f)
    {
        const float sw = juce::jmin (W, 148.0f);
        g.side = { c.getX() + g.cap + W - sw, c.getY() + 24.0f, sw, H };
        W -= sw;
        W -= juce::jmin (W, 14.0f);
    }
    g.floor = { c.getX() + g.cap, c.getY() + 24.0f, W, H };
    g.ruler = { c.getX() + g.cap, c.getY() + 3.0f, W, 21.0f };
    // Overlaps the top 13 pixels of the floor, which is why frontLanes starts 14 down when there
    // are sections.
    g.sections = { c.getX() + g.cap, c.getY() + 24.0f, W, 13.0f };

    // The round controls need a cap of 36, which takes a content height of about 116.
    if (g.cap >= 36.0f)
    {
        const float mid = c.getY() + g.halfHeight;
        g.play = { c.getX() + 0.52f * g.cap - 14.0f, mid - 26.0f, 28.0f, 28.0f };
        g.stop = { c.getX() + 0.52f * g.cap - 9.0f, mid + 9.0f, 18.0f, 18.0f };
        g.dive = { c.getRight() - 0.52f * g.cap - 14.0f, mid - 14.0f, 28.0f, 28.0f };
        // The flip control reaches 18 pixels below the dive button, so it is placed only when more
        // than 22 are free.
        if (c.getBottom() - (mid + 14.0f) > 22.0f)
            g.flip = { c.getRight() - 0.52f * g.cap - 16.0f, mid + 19.0f, 32.0f, 13.0f };
    }
    g.badge = { c.getRight() - 27.0f, c.getY() + 1.0f, 26.0f, 16.0f };
    // The meter becomes clickable only while the latch is set. This has to follow the side
    // rectangle, because sideParts reads it.
    if (clipLatched && g.hasSide())
        g.clip = sideParts (g).meter;
    return g;
}

// The right and bottom edges are excluded, so two rectangles that touch never both claim a point.
// An empty one holds nothing.
bool holds (Rect r, Pt p)
{
    return ! r.isEmpty() && p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
}

// The first match wins, so the order of the tests decides between overlapping zones.
int zoneAt (const Geom& g, Pt p)
{
    if (holds (g.play, p))
        return zonePlay;
    if (holds (g.stop, p))
        return zoneStop;
    if (holds (g.dive, p))
        return zoneDive;
    if (holds (g.flip, p))
        return zoneFlip;
    if (holds (g.badge, p))
        return zoneBadge;
    if (holds (g.clip, p))
        return zoneClip;
    return zoneNone;
}

// Splits the side from the top down and then from the right. A side 148 wide has 144 inside; the
// meter takes 13 and a gap 8, leaving 123 for the faders. Each minimum keeps a cramped side from
// giving negative sizes.
SideParts sideParts (const Geom& g)
{
    SideParts s;
    s.inner = reducedBy (g.side, 2.0f, 6.0f);
    const auto& C = s.inner;
    const float wellH = juce::jmin (12.0f, C.getHeight());
    s.trace = { C.getX(), C.getY(), C.getWidth(), wellH };
    const float mTop = juce::jmin (C.getY() + wellH + 3.0f, C.getBottom());
    s.mixer = { C.getX(), mTop, C.getWidth(), C.getBottom() - mTop };
    const float mw = juce::jmin (13.0f, C.getWidth());
    s.meter = { s.mixer.getRight() - mw, s.mixer.getY(), mw, s.mixer.getHeight() };
    const float rest = s.mixer.getWidth() - mw;
    s.faders = { s.mixer.getX(), s.mixer.getY(), juce::jmax (rest - juce::jmin (8.0f, rest), 0.0f), s.mixer.getHeight() };
    return s;
}

//==============================================================================
double timelineBeats (const Song* song)
{
    if (song == nullptr)
        return 1.0;
    const double t = song->totalBeats();
    // Never below 1, because xOfBeat divides by it.
    return std::isfinite (t) ? juce::jmax (t, 1.0) : 1.0;
}

// T must come from timelineBeats. Nothing is clamped here, so a beat outside the song falls
// outside the floor; on a floor 704 wide with T 64, beat 16 lies 176 from its left.
float xOfBeat (const Geom& g, double T, double beat)
{
    return g.floor.getX() + (float) (beat / T) * g.floor.getWidth();
}

double beatAtX (const Geom& g, const Song* song, float x)
{
    if (song == nullptr)
        return 0.0;
    const double T = timelineBeats (song);
    return juce::jlimit (0.0, T, (double) (x - g.floor.getX()) / juce::jmax (g.floor.getWidth(), 1.0f) * T);
}

// A positive delta moves back. A negative playhead counts as 0, and the result stays within the
// song: from beat 2, four back gives 0.
double wheelBeat (double playheadBeat, float deltaY, bool shift, const Song& song)
{
    double step = shift ? 16.0 : 4.0;
    if (deltaY > 0.0f)
        step = -step;
    const double beat = juce::jmax (playheadBeat, 0.0) + step;
    return beat < 0.0 ? 0.0 : juce::jmin (beat, song.totalBeats());
}

// Upward movement raises the gain by 0.22 a pixel, so 20 pixels up from 0 give 4.4 and 40 stop at
// 6. Working from the start of the drag, not the last step, means an overshoot is not remembered
// wrongly on the way back.
double faderGain (double startDb, float startY, float y)
{
    double g = startDb + (double) (startY - y) * 0.22;
    g = juce::jmin (g, 6.0);
    return g < -60.0 ? -60.0 : g;
}

juce::String barReadout (const Song* song, double beat)
{
    double bar = 0.0, barStart = 0.0, beatLen = 1.0;
    if (song == nullptr || song->meterMap.empty())
    {
        // Without a meter map, bars are four beats long: beat 9.5 is in bar index 2, 1.5 beats in,
        // and reads BAR 3.2.
        bar = std::floor (beat / 4.0);
        barStart = bar * 4.0;
    }
    else
    {
        bar = std::trunc (song->barAtBeat (beat));
        barStart = song->barStartBeat (bar);
        const SongMeterPoint* inForce = nullptr;
        // Keeps the last entry that starts at or before the bar, which relies on the map being
        // sorted by bar.
        for (const auto& m : song->meterMap)
            if (m.bar <= bar + 1e-9)
                inForce = &m;
        if (inForce != nullptr)
            beatLen = juce::jmax (4.0 / juce::jmax (inForce->den, 1), 0.05);
    }
    const double pos = juce::jmax (beat - barStart, 0.0);
    const auto beatNo = (juce::int64) std::floor (pos / beatLen) + 1;
    return "BAR " + juce::String ((juce::int64) bar + 1) + "." + juce::String (beatNo);
}

//==============================================================================
namespace
{
// Shows at most 12 lanes of at most 15 pixels and centres them if room is left. With 100 pixels
// and 4 tracks, 25 is cut to 15 and the top moves down 20. Without tracks it returns before
// dividing.
LaneBlock laneBlock (float top, float avail, int tracks)
{
    LaneBlock b;
    b.count = juce::jmin (tracks, 12);
    if (b.count < 1)
        return b;
    b.top = top;
    b.height = avail / (float) b.count;
    if (b.height > 15.0f)
    {
        b.height = 15.0f;
        b.top += (avail - 15.0f * (float) b.count) / 2.0f;
    }
    return b;
}
} // namespace

LaneBlock frontLanes (const Geom& g, const Song& song)
{
    const float top = g.floor.getY() + (song.sections.empty() ? 7.0f : 14.0f);
    return laneBlock (top, juce::jmax (g.floor.getBottom() - top, 0.0f), (int) song.tracks.size());
}

LaneBlock backLanes (const Geom& g, const Song& song)
{
    return laneBlock (g.floor.getY() + 7.0f, juce::jmax (g.floor.getHeight() - 7.0f, 0.0f), (int) song.tracks.size());
}

std::vector<SectionSpan> sectionSpans (const Geom& g, const Song& song)
{
    std::vector<SectionSpan> out;
    const double T = timelineBeats (&song);
    for (size_t i = 0; i < song.sections.size(); ++i)
    {
        const double s = song.barStartBeat (song.sections[i].startBar);
        // A section lasts until the next one starts, the last until the end of the timeline.
        const double e = i + 1 < song.sections.size() ? song.barStartBeat (song.sections[i + 1].startBar) : T;
        out.push_back ({ xOfBeat (g, T, s), xOfBeat (g, T, e), s });
    }
    return out;
}

std::vector<FaderColumn> faderColumns (const Geom& g, const Song& song)
{
    std::vector<FaderColumn> out;
    if (! g.hasSide())
        return out;
    const auto parts = sideParts (g);
    const auto& M = parts.mixer;
    const int f = juce::jmin ((int) song.tracks.size(), 10);
    const float colW = parts.faders.getWidth() / (float) juce::jmax (f, 1);
    for (int i = 0; i < f; ++i)
    {
        const double gain = song.tracks[(size_t) i].gainDb;
        // Maps -24 to 6 onto the column less 3 pixels at each end, with 0 sitting at 0.8 of the
        // travel. Gains outside that range rest at the nearer end.
        const float y = gain < -24.0 ? M.getBottom() - 3.0f
                                     : M.getBottom() - 3.0f - (float) ((juce::jmin (gain, 6.0) + 24.0) / 30.0) * (M.getHeight() - 6.0f);
        out.push_back ({ { parts.inner.getX() + (float) i * colW, M.getY(), colW, M.getHeight() }, i, y });
    }
    return out;
}

Pt frontMasterJack (const Geom& g)
{
    const auto parts = sideParts (g);
    return { parts.meter.getCentreX(), (g.bounds.getY() + g.content.getY()) / 2.0f };
}

//==============================================================================
BackLayout backLayout (const Geom& g, const Song& song)
{
    BackLayout out;
    out.lanes = backLanes (g, song);
    const auto& fl = g.floor;
    // Without a side part, the buses use a 60-pixel column inside the right end of the floor.
    out.busArea = g.hasSide() ? reducedBy (g.side, 2.0f, 6.0f)
                              : floored (fl.getRight() - 66.0f, fl.getY() + 4.0f, 60.0f, fl.getHeight() - 8.0f);
    const auto& B = out.busArea;
    const float S = juce::jmin (0.36f * B.getHeight(), 24.0f);
    out.masterBox = { B.getX(), B.getBottom() - S, B.getWidth(), S };
    out.masterJack = { B.getCentreX(), (g.bounds.getY() + g.content.getY()) / 2.0f };

    // Only the first four buses get a row; sends to the others are passed over below.
    const int k = juce::jmin ((int) song.buses.size(), 4);
    const float H = juce::jmin ((B.getHeight() - S - 6.0f) / (float) juce::jmax (k, 1), 15.0f);
    for (int j = 0; j < k; ++j)
    {
        out.busRows.push_back ({ B.getX(), B.getY() + (float) j * (H + 3.0f), B.getWidth(), H });
        out.busIds.push_back (song.buses[(size_t) j].id);
    }

    const int n = out.lanes.count;
    out.moduleWidth = juce::jmin (0.55f * fl.getWidth(), 470.0f);
    // Counts the cables already plugged into each row, so that later ones can be set apart.
    std::vector<int> plugged ((size_t) k, 0);
    for (int i = 0; i < n; ++i)
    {
        const auto& t = song.tracks[(size_t) i];
        const auto colour = channelColour (t, i);
        const float laneTop = out.lanes.top + (float) i * out.lanes.height;
        const float mh = juce::jmax (out.lanes.height - 1.6f, 2.0f);
        const Pt from { fl.getX() + out.moduleWidth - 3.5f, laneTop + 0.8f + mh / 2.0f };

        Run trunk;
        trunk.from = from;
        // Spreads the plugs evenly over the master box: with a width of 144 and 3 lanes they sit
        // 30, 72 and 114 from its left.
        trunk.to = { B.getX() + 9.0f + ((float) i + 0.5f) * (B.getWidth() - 18.0f) / (float) n, out.masterBox.getY() + 2.0f };
        trunk.toDir = { 0.0f, -1.0f };
        trunk.colour = colour;
        trunk.sag = 1.0f + 0.05f * (float) i;
        trunk.alpha = t.muted ? 0.26f : 0.5f;
        trunk.width = 1.9f;
        trunk.track = i;
        out.runs.push_back (trunk);

        if (song.buses.empty())
            continue;
        for (const auto& send : t.sends)
        {
            int row = -1;
            for (int j = 0; j < k && row < 0; ++j)
                if (out.busIds[(size_t) j] == send.bus)
                    row = j;
            if (row < 0)
                continue;
            const int m = plugged[(size_t) row]++;
            const auto& r = out.busRows[(size_t) row];
            Run s;
            s.from = from;
            // Plugs cycle through 3 pixels above, on and below the centre. The fourth shares the
            // first one's place but hangs lower, since the sag grows with each cable.
            s.to = { r.getX() + 4.5f, r.getCentreY() + (float) (m % 3 - 1) * 3.0f };
            s.toDir = { -1.0f, 0.0f };
            s.colour = colour.brighter (0.15f);
            s.sag = 1.1f + 0.16f * (float) m;
            // Louder sends are more opaque: -15 gives 0.575, 0 and above give 0.85, and below -30
            // stays at 0.3.
            s.alpha = send.gainDb < -30.0 ? 0.3f : 0.3f + 0.55f * (float) ((juce::jmin (send.gainDb, 0.0) + 30.0) / 30.0);
            s.width = 2.3f;
            s.track = i;
            s.bus = row;
            out.runs.push_back (s);
        }
    }
    return out;
}

float cableSlack (const Run& r, const Geom& g)
{
    const float dx = std::abs (r.to.x - r.from.x), dy = std::abs (r.to.y - r.from.y);
    const float room = g.content.getBottom() - 9.0f - juce::jmax (r.from.y, r.to.y);
    const float want = juce::jmin (dx * 0.12f + 8.0f + dy * 0.025f, 46.0f) * r.sag;
    // The cable keeps 9 pixels above the content's bottom where it can, but hangs at least 3 even
    // without room. For ends 200 apart across and 40 down, with sag 1.1, the wish is 33 times 1.1,
    // or 36.3.
    return juce::jmax (juce::jmin (room, want), 3.0f);
}

juce::String chainText (const SongTrack& t)
{
    juce::StringArray parts;
    for (size_t i = 0; i < t.fx.size() && i < 3; ++i)
    {
        auto id = t.fx[i].id;
        if (id.startsWith ("fx_"))
            id = id.substring (3);
        parts.add (id.toUpperCase().substring (0, 9));
    }
    auto text = parts.joinIntoString (" > ");
    // Names the first three effects and counts the rest, so five end in +2.
    if (t.fx.size() >= 4)
        text << " +" << (int) (t.fx.size() - 3);
    return text;
}

//==============================================================================
void laneClick (std::set<int>& tracks, int& primary, int track, bool additive)
{
    if (! additive)
    {
        tracks = { track };
        primary = track;
        return;
    }
    // An additive click removes a selected track, but never the last one, so the selection cannot
    // become empty. If the primary goes, the lowest remaining index takes over, as the set is
    // ordered.
    if (tracks.count (track) > 0 && tracks.size() > 1)
    {
        tracks.erase (track);
        if (primary == track)
            primary = *tracks.begin();
        return;
    }
    tracks.insert (track);
    primary = track;
}

juce::String selectionStatus (const Song& song, const std::set<int>& tracks, int clicked)
{
    const auto name = clicked >= 0 && clicked < (int) song.tracks.size() ? song.tracks[(size_t) clicked].name : juce::String();
    if (tracks.size() == 1)
        return "selected " + name;
    return "selected " + juce::String ((int) tracks.size()) + " tracks (" + name + " last)";
}

juce::String loopStatus (const Song& song, double start, double end)
{
    if (start < 0.0 || start >= end)
        return "loop cleared";
    const auto first = (juce::int64) std::floor (song.barAtBeat (start)) + 1;
    // The small subtraction keeps an end on a bar line from naming the next bar. In four-beat
    // bars, beats 4 to 12 read as bars 2-3.
    const auto last = (juce::int64) std::ceil (song.barAtBeat (end) - 1e-9);
    return "loop bars " + juce::String (first) + "-" + juce::String (last);
}

juce::String flagStatus (const juce::String& trackName, bool solo, bool on)
{
    return trackName + (solo ? (on ? " solo" : " solo off") : (on ? " muted" : " unmuted"));
}

int takeMode (bool auditioned, bool liveListen, bool pending, bool ghostShown)
{
    // The order is the precedence: when several flags hold, the highest mode wins.
    return (auditioned || liveListen) ? 3 : pending ? 2 : ghostShown ? 1 : 0;
}

} // namespace veskdaw::room
