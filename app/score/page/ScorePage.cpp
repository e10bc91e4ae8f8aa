// ScorePage: construction, preferences, the model and its layout, follow
// scrolling and zoom, the toolbar and staff-label actions, the hub side,
// note edits and the print. Painting and input live in ScorePagePaint.cpp
// and ScorePageInput.cpp.

#include "score/page/ScorePage.h"

#include "commands/look/Theme.h"
#include "score/Spelling.h"
#include "score/page/PageShared.h"
#include "score/page/ScorePdf.h"
#include "song/AtomicFile.h"
#include "song/JsonDom.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veskdaw
{

using scorepage::maxScale;
using scorepage::minScale;
using scorepage::roundAway;
using scorepage::staffTracks;
using scorepage::toolbarH;

ScorePage::ScorePage (SongEditTarget* o) : owner (o)
{
    setWantsKeyboardFocus (true);
    setOpaque (true);
    addAndMakeVisible (scrollbar);
    scrollbar.setAutoHide (false);
    scrollbar.addListener (this);

    const auto editor = [this] (juce::TextEditor& ed, const juce::String& hint) {
        ed.setFont (theme::ui (12, 0));
        ed.setTextToShowWhenEmpty (hint, theme::textMute);
        ed.setSelectAllWhenFocused (true);
        addAndMakeVisible (ed);
    };
    editor (vibeEditor, "vibe: cinematic bloom...");
    editor (instrumentEditor, "instruments: banjo lead...");

    composeBtn.setComponentID ("primary");
    composeBtn.setTooltip ("produce the song FROM these notes: the agent keeps them as written and builds around them");
    composeBtn.onClick = [this] { compose(); };
    midiBtn.setTooltip ("download the score as a Standard MIDI File");
    xmlBtn.setTooltip ("download the score as MusicXML (opens in any notation app)");
    pdfBtn.setTooltip ("print the engraved score to a PDF (A4 pages)");
    // Holding kind as a bare pointer works because the three values are string literals. onExport
    // is looked up at the click, since the owner sets it after construction.
    const auto exporter = [this] (juce::TextButton& b, const char* kind) {
        b.onClick = [this, kind] {
            if (onExport)
                onExport (kind);
        };
    };
    exporter (midiBtn, "midi");
    exporter (xmlBtn, "xml");
    exporter (pdfBtn, "pdf");
    for (auto* b : { &composeBtn, &midiBtn, &xmlBtn, &pdfBtn })
        addAndMakeVisible (b);

    loadPrefs();
    // Frames only while the page shows a playing song.
    FrameTick::Client c;
    // Both callbacks capture this, so the membership must end before the page does; the destructor
    // resets it first.
    c.moving = [this] { return wantsFrames(); };
    c.frame = [this] (int frames) { frameStep (frames); };
    frameTick = FrameTick::join (std::move (c));
}

ScorePage::~ScorePage()
{
    frameTick.reset();
    scrollbar.removeListener (this);
}

// ---- preferences -------------------------------------------------------------

juce::File ScorePage::prefsFile()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/veskdaw/score_prefs.json");
}

void ScorePage::loadPrefs()
{
    const auto file = prefsFile();
    // A missing, oversized or unparsable file leaves the built-in defaults in place, and each
    // setting below is judged on its own.
    if (! file.existsAsFile() || file.getSize() > 65536)
        return;
    const auto text = file.loadFileAsString().toStdString();
    json::Document doc;
    if (! doc.parse (text.data(), text.size(), 16) || doc.node (0).type != json::Type::Object)
        return;
    // Node 0 is the root object, so index 0 from find can stand for "not there".
    if (auto p = doc.find (0, "paper"); p != 0 && doc.node (p).type == json::Type::Bool)
        paper = doc.node (p).boolValue;
    if (auto s = doc.find (0, "scale"); s != 0 && (doc.node (s).type == json::Type::Int || doc.node (s).type == json::Type::Double))
    {
        const double v = doc.node (s).number();
        // Tested before the clamp because NaN fails both of its comparisons and would pass
        // straight through into the scale.
        if (std::isfinite (v))
            scale = (float) juce::jlimit ((double) minScale, (double) maxScale, v);
    }
}

// Writes both settings each time, so changing one carries the other along. It is called wherever
// paper or scale is changed by the user.
void ScorePage::savePrefs() const
{
    juce::DynamicObject::Ptr o (new juce::DynamicObject());
    o->setProperty ("paper", paper);
    o->setProperty ("scale", (double) scale);
    const auto text = juce::JSON::toString (juce::var (o.get()), true, 15) + "\r\n";
    writeTextAtomically (prefsFile(), text);
}

// ---- model and layout ----------------------------------------------------------

void ScorePage::syncPainter()
{
    // The painter works on copies, so a change to the page has no effect on drawing until this
    // runs again. printMode and fixedWidth are not among them; exportPdf sets those on the painter
    // directly and they survive this call.
    painter.song = song;
    painter.scale = scale;
    painter.paper = paper;
    painter.takeOnStand = takeOnStand;
    painter.width = getWidth();
    painter.height = getHeight();
    painter.scrollY = scrollY;
    painter.focusTrack = focusTrack;
    painter.selectedKeys = selectedKeys;
    painter.hoverKey = hoverKey;
    painter.getPlayhead = getPlayhead;
    painter.isPlaying = isPlaying;
    painter.titleText = titleText;
    painter.trackColour = trackColour;
    painter.loopRange = loopRange;
    painter.isMuted = isMuted;
    painter.isSoloed = isSoloed;
}

void ScorePage::rebuildIfNeeded()
{
    // Without a song the flag stays set, so the layout happens once a song arrives.
    if (! layoutDirty || song == nullptr)
        return;
    layoutDirty = false;
    score::Options o;
    o.grid = displayGrid;
    o.mergeDrums = mergeDrums;
    if (takeOnStand && standSong != nullptr)
    {
        o.stand = standSong;
        // The options point at the page's own maps, which therefore must not change while
        // buildModel runs.
        o.ghostAdded = &ghostAdded;
        o.ghostRemoved = &ghostRemoved;
    }
    auto m = score::buildModel (*song, o);
    // focusTrack is -2 for all staves, -1 for the merged drum staff and otherwise a track index.
    if (focusTrack != -2)
    {
        std::vector<score::Staff> kept;
        for (const auto& s : m.staves)
            if ((focusTrack == -1 && s.drums && s.track == -1) || s.track == focusTrack)
                kept.push_back (s);
        // The focused staff no longer exists, for instance after its track was removed. The full
        // model is still intact because kept holds copies, so all staves show again.
        if (kept.empty())
            focusTrack = -2;
        else
        {
            m.staves = std::move (kept);
            // The old index counted the full staff list and would point at the wrong staff in the
            // reduced one. The first staff with a singer's name takes the lyrics, or none does.
            m.lyricStaff = -1;
            for (int i = 0; i < (int) m.staves.size(); ++i)
            {
                const auto n = m.staves[(size_t) i].name.toLowerCase();
                if (n.contains ("vocal") || n.contains ("vox") || n.contains ("voice") || n.contains ("sing"))
                {
                    m.lyricStaff = i;
                    break;
                }
            }
        }
    }
    painter.model = std::move (m);
    // The layout reads scale, width and scroll from the painter, so these must be copied first.
    // The scroll position is read back afterwards because the layout may have moved it.
    syncPainter();
    painter.layout();
    scrollY = painter.scrollY;
    syncScrollbar();
}

double ScorePage::maxScroll() const
{
    return std::max (0.0, geo().totalHeight - toolbarH - visibleHeight());
}

void ScorePage::syncScrollbar()
{
    // The range is at least one view high, so a short score gives a full-length thumb. Moving the
    // bar silently keeps scrollBarMoved from taking this for the user's hand and pausing playback
    // following.
    scrollbar.setRangeLimits (0.0, std::max (geo().totalHeight - toolbarH, visibleHeight()), juce::dontSendNotification);
    scrollbar.setCurrentRange (scrollY, visibleHeight(), juce::dontSendNotification);
}

void ScorePage::scrollToBeat (double b)
{
    const auto& g = geo();
    if (g.systems.empty() || g.meas.empty())
        return;
    // Both indices are clamped, so a beat before the start or past the end goes to the first or
    // last system.
    const int m = juce::jlimit (0, (int) g.meas.size() - 1, g.measureAtBeat (b));
    const int sys = juce::jlimit (0, (int) g.systems.size() - 1, g.meas[(size_t) m].sys);
    const auto& s = g.systems[(size_t) sys];
    const double V = visibleHeight();
    const double T = s.y - scrollY;
    // The system already lies in view with 40 px to spare, so the page stays still. Otherwise its
    // top goes 22% of the view below the toolbar: with 600 px visible and a system at 1034, that
    // is 1034 - 34 - 132 = 868.
    if (T >= 40 && T + s.height <= getHeight() - 40)
        return;
    scrollY = juce::jlimit (0.0, maxScroll(), s.y - toolbarH - 0.22 * V);
    syncScrollbar();
    repaint();
}

// ---- timer, scrolling and zoom -------------------------------------------------------

void ScorePage::followStep()
{
    if (! isShowing() || ! isPlaying || ! isPlaying())
        return;
    const auto& g = geo();
    // Following waits while the user has just scrolled or is dragging, since moving the page would
    // slide the notes away from under the pointer.
    const bool hold = juce::Time::getMillisecondCounter() < userScrollUntil || gesture.dragNotes || gesture.marquee;
    const double beat = getPlayhead ? getPlayhead() : -1.0;
    if (! hold && ! g.systems.empty() && ! g.meas.empty() && beat >= 0)
    {
        const int m = juce::jlimit (0, (int) g.meas.size() - 1, g.measureAtBeat (beat));
        const auto& s = g.systems[(size_t) juce::jlimit (0, (int) g.systems.size() - 1, g.meas[(size_t) m].sys)];
        const double V = visibleHeight();
        const double T = s.y - scrollY;
        // Scrolling begins when the system leaves the band from 8% to 88% of the view. The target
        // of 18% lies inside the band, so small shifts of the playhead do not set the page moving
        // again.
        if (T < toolbarH + 0.08 * V || T + s.height > toolbarH + 0.88 * V)
        {
            const double target = juce::jlimit (0.0, maxScroll(), s.y - toolbarH - 0.18 * V);
            // Covers 22% of the remaining distance per step, so 100 px left means 22 and then
            // about 17. This alone would creep towards the target without reaching it, hence the
            // jump for the last 0.8 px.
            scrollY += (target - scrollY) * 0.22;
            if (std::abs (target - scrollY) < 0.8)
                scrollY = target;
            scrollbar.setCurrentRange (scrollY, V, juce::dontSendNotification);
        }
    }
    // Runs even while following is on hold, because the playhead itself still moves.
    repaint();
}

bool ScorePage::wantsFrames() const
{
    // One more frame after the transport stops clears the playing band and
    // the sounding notes.
    return (isShowing() && isPlaying && isPlaying()) || shownPlaying;
}

void ScorePage::frameStep (int frames)
{
    if (! (isPlaying && isPlaying()))
    {
        // The exchange clears the flag as it reads it, so stopping costs one repaint and
        // wantsFrames then stops asking for frames.
        if (std::exchange (shownPlaying, false))
            repaint();
        return;
    }
    shownPlaying = true;
    // Easing advances by the steps counted here, not by calls; a call may yield none or several.
    for (int i = steps.take (frames); i > 0; --i)
        followStep();
}

void ScorePage::scrollBarMoved (juce::ScrollBar*, double newStart)
{
    // Holds off automatic following for 1.8 seconds, so that playback does not pull the page back
    // at once.
    userScrollUntil = juce::Time::getMillisecondCounter() + 1800;
    scrollY = newStart;
    repaint();
}

void ScorePage::zoomBy (double factor)
{
    const float next = (float) juce::jlimit ((double) minScale, (double) maxScale, scale * factor);
    // At either limit the scale does not move, and a new layout and a write of the preferences
    // would be wasted.
    if (std::abs (next - scale) < 0.0001f)
        return;
    scale = next;
    layoutDirty = true;
    savePrefs();
    repaint();
}

void ScorePage::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    if (e.mods.isCommandDown())
    {
        const float old = scale;
        const float next = (float) juce::jlimit ((double) minScale, (double) maxScale, scale * (w.deltaY > 0 ? 1.12 : 0.89));
        if (std::abs (next - old) < 0.0001f)
            return;
        const double y = e.position.y;
        // Keeps the music under the pointer in place: its distance from the top of the score grows
        // by the zoom ratio. With scroll 300, pointer at 200 and a ratio of 1.12, 500 becomes 560
        // and the scroll 360. The upper bound is left open here, as the height at the new scale is
        // not known until the next layout.
        scrollY = std::max (0.0, (scrollY + y) * next / old - y);
        scale = next;
        layoutDirty = true;
        savePrefs();
        repaint();
        return;
    }
    userScrollUntil = juce::Time::getMillisecondCounter() + 1800;
    // A positive delta means wheel up, hence the subtraction.
    scrollY = juce::jlimit (0.0, maxScroll(), scrollY - w.deltaY * 120.0);
    scrollbar.setCurrentRange (scrollY, visibleHeight(), juce::dontSendNotification);
    repaint();
}

void ScorePage::visibilityChanged()
{
    if (! isVisible())
        return;
    layoutDirty = true;
    // A visible page may still have a hidden parent, and focus can go only to a component that is
    // on screen.
    if (isShowing())
        grabKeyboardFocus();
}

void ScorePage::parentSizeChanged() { layoutDirty = true; }

void ScorePage::resized()
{
    layoutDirty = true;
    // Leaves the toolbar free above and a strip of 22 px below.
    scrollbar.setBounds (getWidth() - 12, toolbarH, 12, std::max (0, getHeight() - toolbarH - 22));
    // Right-hand zone of the toolbar: editors and buttons; the chips get the rest.
    auto row = getLocalBounds().withHeight (toolbarH).reduced (4, 5);
    // Space is taken from the right, so the list runs from right to left: the PDF button ends up
    // outermost and the wider compose button innermost.
    for (auto* b : { &pdfBtn, &xmlBtn, &midiBtn, &composeBtn })
        b->setBounds (row.removeFromRight (b == &composeBtn ? 84 : 44).reduced (2, 0));
    // The chips keep room for their whole row (about 600 px, the zoom chips last):
    // the two editors share what is left, up to 180 px each.
    const int editW = juce::jlimit (0, 180, (row.getWidth() - 620) / 2);
    // A row of 900 px leaves (900 - 620) / 2 = 140 for each editor; below 620 they get none. At 40
    // px or less they are hidden, being too narrow to type in.
    instrumentEditor.setBounds (row.removeFromRight (editW).reduced (2, 0));
    vibeEditor.setBounds (row.removeFromRight (editW).reduced (2, 0));
    instrumentEditor.setVisible (editW > 40);
    vibeEditor.setVisible (editW > 40);
    chipArea = row;
}

// ---- toolbar and staff labels ---------------------------------------------------------

void ScorePage::toolbarClick (juce::Point<float> pos)
{
    const auto it = std::find_if (chips.begin(), chips.end(), [pos] (const Chip& c) { return c.r.contains (pos); });
    if (it == chips.end())
        return;
    const int id = it->id;
    // Chip ids carry their meaning in ranges: 100 to 103 choose the display grid, 200 plus a
    // denominator the length of inserted notes (208 sets eighths), and the rest are single
    // switches. An id added here must match the one given to the chip where the row is built.
    if (id >= 100 && id <= 103)
        displayGrid = id == 100 ? 0.0 : id == 101 ? 0.5 : id == 102 ? 0.25 : 0.125;
    else if (id >= 200 && id <= 299)
        insertDen = id - 200;
    else if (id == 300)
        insertDotted = ! insertDotted;
    else if (id == 301)
        insertTriplet = ! insertTriplet;
    else if (id == 404)
    {
        paper = ! paper;
        // Paper and zoom are the two settings kept between runs, so only their chips save.
        savePrefs();
    }
    else if (id == 400)
        mergeDrums = ! mergeDrums;
    else if (id == 500)
        helpShown = ! helpShown;
    else if (id == 401)
        cycleScope();
    else if (id == 402 || id == 403)
    {
        const float next = (float) juce::jlimit ((double) minScale, (double) maxScale, scale * (id == 402 ? 0.89 : 1.12));
        if (std::abs (next - scale) >= 0.0001f)
        {
            scale = next;
            savePrefs();
        }
    }
    // Help is drawn over the page and changes nothing in the score, so it needs a repaint but no
    // new layout.
    if (id != 500)
        layoutDirty = true;
    repaint();
}

void ScorePage::cycleScope()
{
    if (song == nullptr)
        return;
    std::vector<int> list;
    // A merged staff has no track of its own and is represented by the first track behind it.
    for (const auto& s : model().staves)
        list.push_back (s.track >= 0 ? s.track : (s.tracks.empty() ? -1 : s.tracks.front()));
    // -1 stands for the whole song. With staves for tracks 0, 2 and 5, repeated clicks give 0, 2,
    // 5 and then -1 again.
    if (scopeTrack < 0 && ! list.empty())
    {
        scopeTrack = list.front();
        return;
    }
    const auto it = std::find (list.begin(), list.end(), scopeTrack);
    // A scope whose track is no longer among the staves also falls back to the whole song.
    scopeTrack = (it != list.end() && std::next (it) != list.end()) ? *std::next (it) : -1;
}

void ScorePage::toggleStaffFlag (int staff, bool mute)
{
    if (song == nullptr || staff < 0 || staff >= (int) model().staves.size())
        return;
    // A copy, so the loops below stay valid even if a callback changes the model.
    const auto tracks = staffTracks (model().staves[(size_t) staff]);
    if (mute)
    {
        if (! setMuted)
            return;
        bool state = true;
        if (isMuted)
            state = ! std::all_of (tracks.begin(), tracks.end(), [this] (int t) { return isMuted (t); });
        for (int t : tracks)
            if (t >= 0)
                setMuted (t, state);
    }
    else
    {
        if (! setSoloed)
            return;
        bool state = true;
        if (isSoloed)
            state = ! std::any_of (tracks.begin(), tracks.end(), [this] (int t) { return isSoloed (t); });
        for (int t : tracks)
            if (t >= 0)
                setSoloed (t, state);
    }
    repaint();
}

void ScorePage::toggleFocus (int staff)
{
    if (staff < 0 || staff >= (int) model().staves.size())
        return;
    const auto& s = model().staves[(size_t) staff];
    const int t = s.track < 0 ? -1 : s.track;
    // A second click on the focused staff shows all staves and lifts the scope.
    if (t == focusTrack)
    {
        focusTrack = -2;
        scopeTrack = -1;
    }
    else
    {
        focusTrack = t;
        // The scope follows the focus, so compose aims at the track on screen. For a merged drum
        // staff that is its first track, since a scope names just one.
        scopeTrack = t >= 0 ? t : (s.tracks.empty() ? -1 : s.tracks.front());
    }
    layoutDirty = true;
    repaint();
}

void ScorePage::selectStaffNotes (int staff)
{
    if (song == nullptr || staff < 0 || staff >= (int) model().staves.size())
        return;
    const auto& s = model().staves[(size_t) staff];
    // Replaces the earlier selection instead of adding to it. The notes come from the song, not
    // from the drawn glyphs, so a note spelled as several tied glyphs counts once.
    selectedKeys.clear();
    for (int t : staffTracks (s))
        if (t >= 0 && t < (int) song->tracks.size())
            for (int i = 0; i < (int) song->tracks[(size_t) t].notes.size(); ++i)
                selectedKeys[key ({ t, i })] = { t, i };
    // Notes entered next go to this track; drum staves leave the entry track as it was.
    if (! s.drums && s.track >= 0)
        entryTrack = s.track;
    mirrorSelection();
    repaint();
}

// ---- hub side ----------------------------------------------------------------------

void ScorePage::setGhosts (const Song* stand, score::GhostAddedMap added, score::GhostRemovedMap removed)
{
    // The page keeps the bare pointer and reads it at each rebuild, so the take's song must stay
    // alive until another call replaces it.
    standSong = stand;
    ghostAdded = std::move (added);
    ghostRemoved = std::move (removed);
    const bool was = takeOnStand;
    takeOnStand = stand != nullptr;
    // Only the change from no take to a take clears the selection and ends step entry. A refreshed
    // take leaves both alone, so marks can be renewed while the user is looking at them.
    if (takeOnStand && ! was)
    {
        selectedKeys.clear();
        mirrorSelection();
        stepMode = false;
    }
    layoutDirty = true;
    repaint();
}

void ScorePage::mirrorSelection()
{
    if (! onSelection)
        return;
    // Regroups the selection by track for the receiver. An empty map is sent too, since that is
    // how the other views learn that nothing is selected.
    std::map<int, std::set<size_t>> out;
    for (const auto& [k, src] : selectedKeys)
        if (src.track >= 0 && src.note >= 0)
            out[src.track].insert ((size_t) src.note);
    onSelection (out);
}

void ScorePage::compose()
{
    if (! onPrompt || song == nullptr)
        return;
    juce::String prompt ("Compose the full production FROM the score exactly as written: keep every existing note "
                         "(pitches, rhythms, lengths) as the arrangement's melodic/rhythmic truth and build the sound "
                         "design, groove detail, dynamics and mix around them.");
    // A scope beyond the song's tracks is ignored and the prompt then covers the whole song.
    if (scopeTrack >= 0 && scopeTrack < (int) song->tracks.size())
    {
        prompt << " Scope: rework ONLY the track '" << song->tracks[(size_t) scopeTrack].name
               << "' around the written notes; leave every other track's notes untouched.";
        // Sends all notes of the scoped track as the selection to go with the prompt. selectedKeys
        // is left as it is, so the page's own highlight does not change.
        if (onSelection)
        {
            std::map<int, std::set<size_t>> all;
            auto& set = all[scopeTrack];
            for (size_t i = 0; i < song->tracks[(size_t) scopeTrack].notes.size(); ++i)
                set.insert (i);
            onSelection (all);
        }
    }
    if (const auto v = vibeEditor.getText().trim(); v.isNotEmpty())
        prompt << " Vibe: " << v << ".";
    if (const auto i = instrumentEditor.getText().trim(); i.isNotEmpty())
        prompt << " Instrumentation: " << i << ".";
    // Goes last because the selection sent above has to be in place when the prompt leaves.
    onPrompt (prompt);
}

// ---- notes -------------------------------------------------------------------------

double ScorePage::gridStep() const
{
    // Length in beats of the chosen insert value: an eighth is 0.5, dotted 0.75, as a triplet 1/3.
    // With both switches on the factors cancel and it is 0.5 again. The max keeps a zero
    // denominator from dividing.
    double g = 4.0 / std::max (1, insertDen);
    if (insertDotted)
        g *= 1.5;
    if (insertTriplet)
        g *= 2.0 / 3.0;
    // The limits are a 32nd triplet (0.125 * 2/3 = 1/12) and a dotted whole note (6).
    return juce::jlimit (1.0 / 12.0, 6.0, g);
}

bool ScorePage::trackIsDrum (int track) const
{
    if (song == nullptr || track < 0 || track >= (int) song->tracks.size())
        return false;
    // Worked out from the track's names at each call, so renaming a track can change the answer.
    return score::roleForTrack (song->tracks[(size_t) track]) != score::rolePitched;
}

SongNote* ScorePage::noteFor (const score::SrcRef& src) const
{
    if (song == nullptr || src.track < 0 || src.track >= (int) song->tracks.size())
        return nullptr;
    auto& t = song->tracks[(size_t) src.track];
    // Locked tracks give null as well, so deletion and descriptions that go through here pass over
    // their notes. The pointer is good until notes are next added to or erased from that track.
    if (t.locked || src.note < 0 || src.note >= (int) t.notes.size())
        return nullptr;
    return &t.notes[(size_t) src.note];
}

int ScorePage::insertNote (int track, double start, double len, int pitch, double vel)
{
    if (song == nullptr || track < 0 || track >= (int) song->tracks.size() || song->tracks[(size_t) track].locked)
        return -1;
    SongNote n;
    n.start = std::max (0.0, start);
    n.len = len;
    n.pitch = juce::jlimit (0, 127, pitch);
    n.vel = vel;
    n.chance = 1.0;
    auto& notes = song->tracks[(size_t) track].notes;
    // Appended, not placed by start time, so the indices held in the selection and elsewhere stay
    // right. The caller gets the new index, or -1 for a missing or locked track.
    notes.push_back (n);
    return (int) notes.size() - 1;
}

bool ScorePage::edit (const std::function<bool (Song&)>& change)
{
    // A refused change leaves the layout alone and tells nobody; a successful one runs edited()
    // for the redraw and the lanes.
    if (owner == nullptr || song == nullptr || ! owner->editSong (EditKind::view, change))
        return false;
    edited();
    return true;
}

bool ScorePage::dragStep (const std::function<bool (Song&)>& change)
{
    if (owner == nullptr || song == nullptr)
        return false;
    // Tells the owner which step opens the gesture, so the steps of one drag can be joined into
    // one edit. Unlike edit(), this does not call edited(), so redrawing and telling the lanes is
    // up to the caller.
    const bool first = ! gesture.stepped;
    gesture.stepped = true;
    return owner->editSongStep (EditKind::view, change, first);
}

void ScorePage::edited()
{
    layoutDirty = true;
    if (onEdited)
        onEdited();
    repaint();
}

void ScorePage::deleteNotes (std::vector<score::SrcRef> refs)
{
    if (song == nullptr)
        return;
    // Within a track the highest index goes first: erasing note 7 leaves note 3 where it was,
    // while the other order would shift 7 down to 6 and delete the wrong note.
    std::sort (refs.begin(), refs.end(), [] (const score::SrcRef& a, const score::SrcRef& b) {
        return a.track != b.track ? a.track < b.track : a.note > b.note;
    });
    // Needs the sorting above, which brings equal entries together. A repeated reference would
    // otherwise erase the note that slid into the gap.
    refs.erase (std::unique (refs.begin(), refs.end()), refs.end());
    edit ([&] (Song& s) {
        for (const auto& r : refs)
            if (noteFor (r) != nullptr)
            {
                auto& notes = s.tracks[(size_t) r.track].notes;
                notes.erase (notes.begin() + r.note);
            }
        // The remaining indices have moved, so an old selection would now point at other notes.
        selectedKeys.clear();
        mirrorSelection();
        return true;
    });
}

void ScorePage::auditionBlip (int track, int pitch, double vel, int ms)
{
    if (! onAudition)
        return;
    // Ends the note still sounding before a new one starts, so quick clicks do not pile up.
    if (auditioning && onAuditionStop)
        onAuditionStop();
    onAudition (track, pitch, (float) vel);
    auditioning = true;
    // With ms at 0 or below no stop is scheduled and the note sounds until someone ends it.
    if (ms > 0)
    {
        // The page may be closed before the delay is over; the safe pointer then reads as null and
        // the callback does nothing.
        juce::Component::SafePointer<ScorePage> self (this);
        juce::Timer::callAfterDelay (ms, [self] {
            if (self != nullptr && self->auditioning)
            {
                self->auditioning = false;
                if (self->onAuditionStop)
                    self->onAuditionStop();
            }
        });
    }
}

juce::String ScorePage::noteName (int pitch) const
{
    static const char* L = "CDEFGAB";
    const auto sp = score::spellPitch (pitch, model().key);
    static const char* alters[] = { "bb", "b", "", "#", "##" };
    // The letter follows the key: pitch 61 reads Db4 in F major and C#4 in D major. Adding 2 turns
    // the alteration into an index, with double flats at 0.
    return juce::String::charToString ((juce::juce_wchar) L[juce::jlimit (0, 6, sp.step)])
           + alters[juce::jlimit (-2, 2, sp.alter) + 2] + juce::String (pitch / 12 - 1);
}

juce::String ScorePage::posLabel (double beat) const
{
    if (song == nullptr)
        return {};
    beat = std::max (beat, 0.0);
    // The small addend keeps a beat lying on a barline from being counted in the bar before it.
    // Both numbers shown start at 1: in plain 4/4, beat 5.5 is bar 2, beat 2.5.
    const int n = (int) std::floor (song->barAtBeat (beat) + 1e-9);
    const double S = song->barStartBeat (n);
    return "bar " + juce::String (n + 1) + " beat " + ScorePainter::fnum (beat - S + 1);
}

juce::String ScorePage::describeNote (const score::SrcRef& src) const
{
    const auto* n = noteFor (src);
    if (n == nullptr)
        return {};
    const auto& t = song->tracks[(size_t) src.track];
    // A drum's pitch says little to the reader, so the track's name takes the place of the note
    // name.
    const auto head = trackIsDrum (src.track) ? t.name : noteName (n->pitch);
    return head + "  -  " + posLabel (n->start) + "  -  len " + ScorePainter::fnum (n->len) + "b  -  vel "
           + juce::String ((int) roundAway (n->vel * 127.0)) + "  -  " + t.name;
}

// ---- print -------------------------------------------------------------------------

std::vector<juce::Image> ScorePage::printPages()
{
    std::vector<juce::Image> pages;
    const auto& g = geo();
    // Works on the geometry of the latest layout, so exportPdf has to lay the score out for paper
    // before calling.
    if (g.systems.empty())
        return pages;
    // Paginate: the first page holds the title block above its systems.
    std::vector<std::pair<int, int>> ranges;
    // Room used by the title on the first page, matching the start at 196 instead of 100 below.
    double y = 96;
    int first = 0;
    for (int k = 0; k < (int) g.systems.size(); ++k)
    {
        const double f = g.systems[(size_t) k].height + 3.6 * painter.scale;
        // 1484 is the page height of 1684 less a margin of 100 at top and bottom. With blocks of
        // 500, the first page holds two, as 96 + 1500 is too much. A system taller than a page
        // still gets one to itself, because the first system of a page is not tested.
        if (k != first && y + f > 1484)
        {
            ranges.push_back ({ first, k });
            first = k;
            y = 0;
        }
        y += f;
    }
    ranges.push_back ({ first, (int) g.systems.size() });

    const int P = (int) ranges.size();
    for (int p = 0; p < P; ++p)
    {
        // The width must equal the fixedWidth that exportPdf gives the painter, or systems would
        // not fit the sheet.
        juce::Image img (juce::Image::RGB, 1190, 1684, true);
        juce::Graphics gr (img);
        gr.fillAll (painter.pal().sheet);
        double top = 100;
        if (p == 0)
        {
            painter.paintTitle (gr, 104.0f);
            top = 196;
        }
        for (int k = ranges[(size_t) p].first; k < ranges[(size_t) p].second; ++k)
        {
            const auto& s = g.systems[(size_t) k];
            // Undoes the shift after each system; otherwise the translations would add up.
            juce::Graphics::ScopedSaveState save (gr);
            // Moves the system from its place in the long scrolled layout to its place on this
            // page. It counts on a painter scroll of 0, which exportPdf sets.
            gr.addTransform (juce::AffineTransform::translation (0.0f, (float) (top - s.y)));
            painter.paintSystemBlock (gr, k);
            // The same advance as in the page count above. If one changes the other must follow,
            // or systems would run into the footer.
            top += s.height + 3.6 * painter.scale;
        }
        gr.setColour (painter.pal().muted);
        gr.setFont (theme::caps (8.0f));
        gr.drawText ((titleText ? titleText() : juce::String()) + "   -   " + juce::String (p + 1) + " / " + juce::String (P)
                         + "   -   VESK DAW",
                     juce::Rectangle<int> (0, 1638, 1190, 14), juce::Justification::centred, false);
        pages.push_back (img);
    }
    return pages;
}

// Borrows the page's painter and settings for the print and puts them back afterwards. What is
// printed is what the page shows, so a focused staff prints alone.
bool ScorePage::exportPdf (const juce::File& file, juce::String* why)
{
    if (song == nullptr)
    {
        if (why != nullptr)
            *why = "no song on the stand";
        return false;
    }
    // Saved because the rebuild below writes over the scroll position, and scale and paper are set
    // for print.
    const float keptScale = scale;
    const double keptScroll = scrollY;
    const bool keptPaper = paper;
    painter.printMode = true;
    painter.fixedWidth = 1190;
    // The print follows the zoom on screen, but within narrower limits.
    scale = juce::jlimit (3.4f, 5.2f, keptScale);
    paper = true;
    layoutDirty = true;
    // Runs at once instead of at the next paint, as the pages need the new geometry now. It also
    // copies scale and paper to the painter.
    rebuildIfNeeded();
    painter.scrollY = 0;
    const auto pages = printPages();
    juce::String reason;
    const bool ok = writeScorePdf (pages, file, &reason);
    // With no pages the writer's own reason would not tell the user that the score is empty.
    if (! ok && why != nullptr)
        *why = pages.empty() ? juce::String ("no staves to print") : reason;
    painter.printMode = false;
    painter.fixedWidth = 0;
    scale = keptScale;
    paper = keptPaper;
    scrollY = keptScroll;
    // The painter still holds the print geometry, so the next layout has to rebuild it for the
    // window. This happens whether or not the file was written.
    layoutDirty = true;
    repaint();
    return ok;
}

} // namespace veskdaw
