/*
 * Shows the song's launcher slots as a grid of tracks by scenes, and turns mouse input into
 * launches, stops and song edits. A launch asks handleFor for the live Edit's handle each time,
 * because an edit may rebuild the Edit and end the old handles. The slot edits go through runEdit,
 * which notes what is playing, hands the change to the owner and then resumes the performance.
 * While capture is on, launches are logged, and land turns the log into one such edit. A frame
 * client drives the repaints and the scrolling during a drag.
 */
#include "arrange/LiveGrid.h"

#include "arrange/PeakCache.h"

#include <commands/look/Theme.h>
#include <song/PayloadRoot.h>

#include <engine/model/Clip.h>
#include <engine/model/Edit.h>
#include <engine/live/Launcher.h>
#include <engine/model/Track.h>

#include <cmath>

namespace lg = veskdaw::livegrid;

namespace
{
// Column colour: the ring colour three steps on, its hue turned a little.
juce::Colour columnColour (int k) { return theme::trackColour ((k + 3) % 10).withRotatedHue (0.02f); }

// Ctrl-click counts as a secondary click on each platform, not just on macOS.
bool isSecondary (const juce::MouseEvent& e) { return e.mods.isPopupMenu() || e.mods.isCtrlDown(); }
bool withCommand (const juce::MouseEvent& e) { return e.mods.isCommandDown() || e.mods.isCtrlDown(); }
} // namespace

// Delegates so that the frame client is joined either way. Without an owner the grid still shows
// and launches, but runEdit refuses every change.
LiveGrid::LiveGrid (veskdaw::SongEditTarget& o) : LiveGrid()
{
    owner = &o;
}

LiveGrid::LiveGrid()
{
    setWantsKeyboardFocus (false);
    // Watches at rest for the grid's slow repaint; moves while it plays,
    // captures or is dragged over.
    veskdaw::FrameTick::Client c;
    // A hidden grid never counts as moving, and the callback is checked because the owner may not
    // have set it.
    c.moving = [this] { return isShowing() && (dragging || capturing || (onIsPlaying && onIsPlaying())); };
    c.frame = [this] (int frames) {
        // The frames passed are turned into a number of steps, which may be none, so step() keeps
        // its own count apart from the frame count.
        for (int i = steps.take (frames); i > 0; --i)
            step();
    };
    c.watches = true;
    frameTick = veskdaw::FrameTick::join (std::move (c));
}

LiveGrid::~LiveGrid()
{
    // Leaves the frame clock first, so that no frame reaches a grid that is being taken apart.
    frameTick.reset();
    if (renameEditor != nullptr)
    {
        // no commit from an editor that goes with the grid
        renameEditor->onFocusLost = nullptr;
        renameEditor->onReturnKey = nullptr;
        renameEditor->onEscapeKey = nullptr;
    }
    renameEditor.reset();
}

//==============================================================================
int LiveGrid::numScenes() const { return lg::sceneCount (song); }

// A fresh copy on each call, with the scroll position as it stands and not yet clamped. Callers
// that test or draw positions run updateMetrics first. Without a song there are no tracks.
lg::Geometry LiveGrid::geometry() const
{
    lg::Geometry g;
    g.width = getWidth();
    g.height = getHeight();
    g.scenes = numScenes();
    g.tracks = song != nullptr ? (int) song->tracks.size() : 0;
    g.scrollX = scrollX;
    g.scrollY = scrollY;
    return g;
}

void LiveGrid::updateMetrics()
{
    // The scroll is clamped on the copy and then written back with the cell sizes. Scenes, tracks
    // or the window may have changed since the last call, so painting, hit tests and the rename
    // editor call this before they use cellW, cellH or the scroll.
    auto g = geometry();
    g.clampScroll();
    cellW = g.cellW();
    cellH = g.cellH();
    scrollX = g.scrollX;
    scrollY = g.scrollY;
}

void LiveGrid::resized() { updateMetrics(); }

// Follows track and slot indices of the song into the live Edit, so both have to list them in the
// same order. Returns null where a step is missing: no Edit, an index out of range or a slot
// without a clip. Do not keep the result across an edit or a call to onBeforeLaunch.
engine::LaunchHandle* LiveGrid::handleFor (int track, int slot) const
{
    auto* edit = onGetEdit ? onGetEdit() : nullptr;
    if (edit == nullptr || track < 0 || slot < 0)
        return nullptr;
    const auto tracks = engine::getAudioTracks (*edit);
    if (track >= (int) tracks.size())
        return nullptr;
    const auto slots = tracks[(size_t) track]->getClipSlotList().getClipSlots();
    if (slot >= (int) slots.size())
        return nullptr;
    auto* clip = slots[(size_t) slot]->getClip();
    return clip != nullptr ? clip->getLaunchHandle() : nullptr;
}

bool LiveGrid::isSlotPlaying (int track, int slot) const
{
    // A launch that is still queued does not count as playing.
    auto* h = handleFor (track, slot);
    return h != nullptr && h->getPlayingStatus() == engine::LaunchHandle::PlayState::playing;
}

//==============================================================================
veskdaw::BarClock LiveGrid::clock() const
{
    // Copies the owner's three callbacks as they are now, so a clock is made afresh for each use
    // rather than stored.
    veskdaw::BarClock c;
    c.nowBeat = onNowBeat;
    c.barOfBeat = onBarOfBeat;
    c.beatOfBar = onBeatOfBar;
    return c;
}

void LiveGrid::launchSlot (int track, int slot)
{
    // Looked up first so that a click on a cell without a handle does not start the transport.
    auto* h = handleFor (track, slot);
    if (h == nullptr)
        return;
    if (onBeforeLaunch)
        onBeforeLaunch();
    h = handleFor (track, slot); // the owner may have brought the Edit up to date
    if (h == nullptr)
        return;
    if (h->getPlayingStatus() == engine::LaunchHandle::PlayState::playing)
    {
        // A playing slot is stopped, so the same click serves for both. A slot that is merely
        // queued gets another play().
        h->stop();
        logLaunch (track, slot, false);
    }
    else
    {
        h->play();
        logLaunch (track, slot, true);
    }
}

// Launches a column as a whole: a track with a slot in scene n plays it and stops its other slots,
// and a track without one falls silent. With slots in scenes 0 and 2, launching 2 stops 0;
// launching 1 stops both.
void LiveGrid::launchScene (int n)
{
    if (n < 0 || song == nullptr || n >= numScenes())
        return;
    if (onBeforeLaunch)
        onBeforeLaunch();
    const int scenes = numScenes();
    for (int t = 0; t < (int) song->tracks.size(); ++t)
    {
        // The song, not the Edit, says whether the track takes part in the scene.
        const auto* target = lg::findSlot (*song, t, n);
        const bool starts = target != nullptr && target->present;
        for (int k = 0; k < scenes; ++k)
        {
            auto* h = handleFor (t, k);
            if (h == nullptr)
                continue;
            // Read before play() or stop() can change it. A slot already playing is launched again
            // but not logged again, so a capture holds changes and no repeated starts.
            const bool wasPlaying = h->getPlayingStatus() == engine::LaunchHandle::PlayState::playing;
            if (starts && k == n)
            {
                h->play();
                if (! wasPlaying)
                    logLaunch (t, n, true);
            }
            else
            {
                h->stop();
                if (wasPlaying)
                    logLaunch (t, k, false);
            }
        }
    }
    // The dock reads this to mark the active pad.
    lastScene = n;
    repaint();
    if (onSceneLaunched)
        onSceneLaunched();
}

void LiveGrid::stopAll()
{
    if (song == nullptr)
        return;
    const int scenes = numScenes();
    // Goes by the scene count rather than each track's own slot list; handleFor answers null where
    // a track has fewer slots.
    for (int t = 0; t < (int) song->tracks.size(); ++t)
        for (int k = 0; k < scenes; ++k)
            if (auto* h = handleFor (t, k); h != nullptr && h->getPlayingStatus() == engine::LaunchHandle::PlayState::playing)
            {
                h->stop();
                logLaunch (t, k, false);
            }
    repaint();
}

//==============================================================================
LiveGrid::Performance LiveGrid::currentPerformance() const
{
    Performance p;
    auto* edit = onGetEdit ? onGetEdit() : nullptr;
    if (edit == nullptr || song == nullptr)
        return p;
    // Takes down what an edit may interrupt: the transport with its position, and the slots by
    // index. Handles would be no use here, since a rebuild can replace them.
    p.transportPlaying = edit->getTransport().isPlaying();
    p.positionSec = edit->getTransport().getPosition();
    const int scenes = numScenes();
    for (int t = 0; t < (int) song->tracks.size(); ++t)
        for (int k = 0; k < scenes; ++k)
            if (auto* h = handleFor (t, k))
            {
                const auto queued = h->getQueuedStatus();
                const bool playing = h->getPlayingStatus() == engine::LaunchHandle::PlayState::playing;
                // a stop the user asked for is not undone by an edit
                if ((playing && queued != engine::LaunchHandle::QueueState::stopQueued)
                    || queued == engine::LaunchHandle::QueueState::playQueued)
                    p.slots.push_back ({ t, k });
            }
    return p;
}

// Puts back what currentPerformance noted, in the Edit as it is after the change. The transport
// moves to the old position just when it was running and has stopped; one that kept running is not
// moved.
void LiveGrid::resumePerformance (const Performance& p)
{
    auto* edit = onGetEdit ? onGetEdit() : nullptr;
    if (edit == nullptr)
        return;
    auto& transport = edit->getTransport();
    if (p.transportPlaying && ! transport.isPlaying())
    {
        transport.setPosition (p.positionSec);
        transport.play();
    }
    for (auto [t, k] : p.slots)
        if (auto* h = handleFor (t, k))
        {
            const bool playing = h->getPlayingStatus() == engine::LaunchHandle::PlayState::playing;
            if (! playing && h->getQueuedStatus() != engine::LaunchHandle::QueueState::playQueued)
                h->play();
        }
}

// The one path for the slot edits. wouldChange is judged by the caller on the present song, so an
// edit without effect never reaches the owner. The performance has to be noted before editSong,
// because the owner may rebuild the Edit in it, and resumed after it. A refused edit returns false
// before the callbacks and the repaint.
bool LiveGrid::runEdit (bool wouldChange, const std::function<bool (veskdaw::Song&)>& change)
{
    if (owner == nullptr || song == nullptr || ! wouldChange)
        return false;
    const auto playing = currentPerformance();
    if (! owner->editSong (veskdaw::EditKind::structure, change, true))
        return false;
    if (onSlotsEdited)
        onSlotsEdited();
    resumePerformance (playing);
    repaint();
    return true;
}

//==============================================================================
void LiveGrid::seedSlot (int track, int slot)
{
    // The check and the change are a pair: the check reads the shown song, and the change works on
    // the song it is given. Indices go into the change, not pointers into the present song.
    runEdit (song != nullptr && lg::canSeed (*song, track, slot), [&] (veskdaw::Song& to) { return lg::seedSlot (to, track, slot); });
}

void LiveGrid::clearSlot (int track, int slot)
{
    const auto* s = song != nullptr ? lg::findSlot (*song, track, slot) : nullptr;
    runEdit (s != nullptr && s->present, [&] (veskdaw::Song& to) { return lg::clearSlot (to, track, slot); });
}

void LiveGrid::clearColumn (int n)
{
    runEdit (song != nullptr && lg::columnHasSlots (*song, n), [&] (veskdaw::Song& to) { return lg::clearColumn (to, n); });
}

void LiveGrid::setFollow (int track, int slot, const juce::String& follow)
{
    const auto* s = song != nullptr ? lg::findSlot (*song, track, slot) : nullptr;
    // Picking the setting that the slot already has makes no edit.
    runEdit (s != nullptr && s->follow != follow, [&] (veskdaw::Song& to) { return lg::setFollow (to, track, slot, follow); });
}

void LiveGrid::setFollowChance (int track, int slot, double chance)
{
    const auto* s = song != nullptr ? lg::findSlot (*song, track, slot) : nullptr;
    // Compared after limiting, so asking for 1.5 on a slot at 1.0 is no change.
    runEdit (s != nullptr && s->followChance != juce::jlimit (0.0, 1.0, chance),
             [&] (veskdaw::Song& to) { return lg::setFollowChance (to, track, slot, chance); });
}

void LiveGrid::togglePoint (int track, int slot)
{
    // Pointing at the same cell again removes the point, and -1 in both fields means there is
    // none. This is state of the view and not of the song, so it does not go through runEdit. The
    // dock passes it on with an ask.
    if (pointTrack == track && pointSlot == slot)
        pointTrack = pointSlot = -1;
    else
    {
        pointTrack = track;
        pointSlot = slot;
    }
    repaint();
}

//==============================================================================
void LiveGrid::beginSceneRename (int n)
{
    if (n < 0 || song == nullptr)
        return;
    updateMetrics();
    renameEditor.reset();
    renameScene = n;
    // Lets the new editor commit; the flag may still be set from the last rename.
    renameClosing = false;
    auto* ed = new juce::TextEditor ("scene name");
    renameEditor.reset (ed);
    ed->setText (lg::sceneTitle (*song, n), false);
    ed->setFont (theme::ui (11, juce::Font::plain));
    // Lies over the title, to the right of the number badge. With cellW 120, no scroll and n = 2,
    // the header starts at 143 + 250 = 393, and the editor covers 417 to 511.
    ed->setBounds (143 + 24 + n * (cellW + 5) - scrollX, 4, cellW - 26, 26);
    // The callbacks hold a weak reference, so one that arrives after the grid has gone does
    // nothing.
    juce::WeakReference<LiveGrid> self (this);
    ed->onReturnKey = [self] { if (self != nullptr) self->commitSceneRename(); };
    ed->onFocusLost = [self] { if (self != nullptr) self->commitSceneRename(); };
    ed->onEscapeKey = [self] { if (self != nullptr) self->cancelSceneRename(); };
    addAndMakeVisible (ed);
    ed->selectAll();
    if (isShowing())
        ed->grabKeyboardFocus();
}

void LiveGrid::commitSceneRename()
{
    if (renameEditor == nullptr || renameClosing)
        return;
    // Set before anything else, because closing the editor also takes its focus away, and
    // onFocusLost would commit a second time.
    renameClosing = true;
    // Both values are taken out before the editor is released and renameScene is cleared.
    const auto text = renameEditor->getText();
    const int n = renameScene;
    // The editor goes after the message that closed it has returned.
    juce::MessageManager::callAsync ([ed = renameEditor.release()] { delete ed; });
    renameScene = -1;
    // An empty renameResult means there is nothing to change, so no edit is made.
    runEdit (song != nullptr && lg::renameResult (*song, n, text).isNotEmpty(),
             [&] (veskdaw::Song& to) { return lg::renameScene (to, n, text); });
    repaint();
}

void LiveGrid::cancelSceneRename()
{
    if (renameEditor == nullptr || renameClosing)
        return;
    // The same flag as in a commit: without it, the focus loss that follows Escape would save the
    // text just cancelled.
    renameClosing = true;
    juce::MessageManager::callAsync ([ed = renameEditor.release()] { delete ed; });
    renameScene = -1;
    repaint();
}

//==============================================================================
bool LiveGrid::edgeAutoScroll (juce::Point<int> p)
{
    // Scrolls by 14 pixels for each call while the point lies in a band along the cell area. The
    // right and bottom bands are the last 26 pixels; the left one is x 139 to 163 and the top one
    // y 35 to 59, so the track names and scene headers do not scroll.
    const int oldX = scrollX, oldY = scrollY;
    if (p.x > getWidth() - 26)
        scrollX += 14;
    else if (p.x >= 139 && p.x <= 163)
        scrollX -= 14;
    if (p.y > getHeight() - 26)
        scrollY += 14;
    else if (p.y >= 35 && p.y <= 59)
        scrollY -= 14;
    // Clamps the new position before it is compared, so at the end of the range there is no
    // movement and no repaint.
    updateMetrics();
    const bool moved = scrollX != oldX || scrollY != oldY;
    if (moved)
        repaint();
    return moved;
}

//==============================================================================
void LiveGrid::toggleCapture()
{
    if (! capturing)
    {
        capturing = true;
        // Capture counts from the coming bar line, and an earlier log is dropped.
        capStartBeat = clock().nextBarLine();
        capEvents.clear();
    }
    else
    {
        // A refused landing leaves capture on with its log, so the next click tries again.
        if (! land (clock().nextBarLine()))
        {
            repaint();
            return;
        }
        capturing = false;
    }
    repaint();
}

void LiveGrid::logLaunch (int track, int slot, bool on)
{
    if (! capturing)
        return;
    // The time is the next bar line, not the present beat, in keeping with the start and end of
    // the capture. A click in the middle of a bar is therefore logged at the bar that follows.
    capEvents.push_back ({ clock().nextBarLine(), track, slot, on });
}

void LiveGrid::materialize (double endBeat) { land (endBeat); }

bool LiveGrid::land (double endBeat)
{
    // Nothing to land counts as success, which lets a capture without launches end.
    if (song == nullptr || capEvents.empty())
        return true;
    // The plan is made from the present song and the log before the edit starts. An empty plan
    // needs no edit and still clears the log.
    const auto plan = veskdaw::planCapture (*song, capEvents, capStartBeat, endBeat);
    const bool landed = plan.empty() || runEdit (true, [&] (veskdaw::Song& to) {
        veskdaw::applyCapture (to, plan);
        return true;
    });
    if (! landed)
        return false; // kept for a later landing
    capEvents.clear();
    return true;
}

// How far the current pass of the loop has run, or -1 where no bar should be drawn: no slot, no
// positive length or no played range. A forcedProgress of 0 or more replaces the measured value,
// but not for a slot without a length.
double LiveGrid::progressOf (int track, int slot) const
{
    const auto* s = song != nullptr ? lg::findSlot (*song, track, slot) : nullptr;
    if (s == nullptr || ! (s->lengthBeats > 0.0))
        return -1.0;
    if (forcedProgress >= 0.0)
        return forcedProgress;
    auto* h = handleFor (track, slot);
    const auto range = h != nullptr ? h->getPlayedRange() : std::nullopt;
    if (! range.has_value())
        return -1.0;
    // The played range counts the Edit's beats; so does the loop of the clip
    // the handle belongs to. Measuring one against the other keeps the bar
    // true in any meter (in 6/8 an Edit beat is an eighth).
    double loopBeats = s->lengthBeats;
    auto* edit = onGetEdit ? onGetEdit() : nullptr;
    if (edit != nullptr)
    {
        const auto tracks = engine::getAudioTracks (*edit);
        if (track < (int) tracks.size())
            if (auto* cs = tracks[(size_t) track]->getClipSlotList().getSlot (slot))
                if (auto* clip = cs->getClip())
                {
                    // one pass: a MIDI clip's loop range, else the clip's length
                    if (auto* mc = dynamic_cast<engine::MidiClip*> (clip); mc != nullptr && mc->isLooping())
                        loopBeats = mc->getLoopEndBeat() - mc->getLoopStartBeat();
                    else
                        loopBeats = edit->getTempoSequence().toBeats (clip->getPosition().getLength());
                }
    }
    return lg::loopFraction (range->end - range->start, loopBeats);
}

//==============================================================================
juce::PopupMenu LiveGrid::sceneMenu (int n)
{
    juce::PopupMenu m;
    if (song == nullptr)
        return m;
    m.addSectionHeader (lg::sceneTitle (*song, n));
    // The menu is shown without blocking, so the grid may be gone by the time an item is picked.
    // Weak references make the late call do nothing.
    juce::WeakReference<LiveGrid> self (this);
    m.addItem ("Launch scene (click)", [self, n] { if (self != nullptr) self->launchScene (n); });
    m.addItem ("Rename scene...", [self, n] { if (self != nullptr) self->beginSceneRename (n); });
    m.addItem ("Clear column (every slot)", [self, n] { if (self != nullptr) self->clearColumn (n); });
    return m;
}

juce::PopupMenu LiveGrid::slotMenu (int track, int slot)
{
    juce::PopupMenu m;
    const auto* s = song != nullptr ? lg::findSlot (*song, track, slot) : nullptr;
    if (s == nullptr)
        return m;
    juce::WeakReference<LiveGrid> self (this);
    juce::PopupMenu follow, chance;
    const std::pair<const char*, const char*> follows[] = {
        { "loop (default)", "" }, { "next scene", "next" }, { "any scene", "any" }, { "stop", "stop" } };
    for (auto [label, value] : follows)
    {
        // The actions keep the indices and a copy of the text, not the slot pointer, because the
        // song may change while the menu is open.
        const juce::String v (value);
        follow.addItem (label, true, s->follow == v, [self, track, slot, v] {
            if (self != nullptr)
                self->setFollow (track, slot, v);
        });
    }
    const std::pair<const char*, double> chances[] = { { "25%", 0.25 }, { "50%", 0.5 }, { "75%", 0.75 }, { "100%", 1.0 } };
    for (auto [label, value] : chances)
    {
        const double v = value;
        // The chance applies to a follow action, so it is disabled while the slot just loops. A
        // chance off the four steps, such as 0.4, ticks none.
        chance.addItem (label, s->follow.isNotEmpty(), std::abs (s->followChance - v) < 0.01, [self, track, slot, v] {
            if (self != nullptr)
                self->setFollowChance (track, slot, v);
        });
    }
    m.addSubMenu ("When it finishes", follow);
    m.addSubMenu ("Chance it fires", chance);
    m.addSeparator();
    m.addItem ("Point the producer here", true, pointTrack == track && pointSlot == slot, [self, track, slot] {
        if (self != nullptr)
            self->togglePoint (track, slot);
    });
    m.addItem ("Clear slot", [self, track, slot] { if (self != nullptr) self->clearSlot (track, slot); });
    return m;
}

juce::PopupMenu LiveGrid::emptyCellMenu (int track, int slot)
{
    juce::PopupMenu m;
    juce::WeakReference<LiveGrid> self (this);
    m.addItem ("Seed loop from this track's first bars (2x-click)", [self, track, slot] {
        if (self != nullptr)
            self->seedSlot (track, slot);
    });
    // Scenes are counted from 0 inside and shown from 1.
    m.addItem ("Launch scene " + juce::String (slot + 1), [self, slot] { if (self != nullptr) self->launchScene (slot); });
    return m;
}

//==============================================================================
void LiveGrid::mouseMove (const juce::MouseEvent& e)
{
    const auto [t, s] = cellAt (e.getPosition());
    // Repaints when the pointer enters another cell, not on each movement.
    if (t != hoverTrack || s != hoverSlot)
    {
        hoverTrack = t;
        hoverSlot = s;
        repaint();
    }
}

void LiveGrid::mouseExit (const juce::MouseEvent&)
{
    hoverTrack = hoverSlot = -1;
    repaint();
}

void LiveGrid::mouseUp (const juce::MouseEvent& e)
{
    if (song == nullptr)
        return;
    // Clamps the scroll before the hit tests, so that they use the layout paint draws.
    updateMetrics();
    const auto p = e.getPosition();
    const bool secondary = isSecondary (e);
    const auto g = geometry();
    // The two corner buttons lie in the header row, so they have to be tested before the row is
    // taken as scene headers.
    if (g.inStopButton (p))
    {
        stopAll();
        return;
    }
    if (g.inCaptureButton (p))
    {
        toggleCapture();
        return;
    }
    if (p.y <= 33)
    {
        const int n = g.columnAt (p.x);
        if (n < 0)
            return;
        if (secondary)
            sceneMenu (n).showMenuAsync ({});
        else
            launchScene (n);
        return;
    }
    const auto [t, s] = g.cellAt (p);
    if (t < 0)
        return;
    const auto* slot = lg::findSlot (*song, t, s);
    const bool present = slot != nullptr && slot->present;
    // The secondary click is tested first, so Ctrl opens a menu before withCommand is asked. A
    // plain click on an empty cell does nothing; seeding takes a double-click.
    if (secondary)
        (present ? slotMenu (t, s) : emptyCellMenu (t, s)).showMenuAsync ({});
    else if (present && withCommand (e))
        togglePoint (t, s);
    else if (present)
        launchSlot (t, s);
}

void LiveGrid::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (song == nullptr)
        return;
    updateMetrics();
    const auto p = e.getPosition();
    const auto g = geometry();
    // The limit on x keeps double-clicks on the corner buttons from opening a rename.
    if (p.y <= 33 && p.x >= 138)
    {
        if (const int n = g.columnAt (p.x); n >= 0)
            beginSceneRename (n);
        return;
    }
    // canSeed decides in seedSlot whether the cell takes a loop.
    if (const auto [t, s] = g.cellAt (p); t >= 0)
        seedSlot (t, s);
}

void LiveGrid::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    const int oldX = scrollX, oldY = scrollY;
    // Shift turns an ordinary wheel sideways, and a purely horizontal movement needs no key. A
    // delta of 0.25 moves the grid 30 pixels, and a positive one moves it back towards the start.
    const bool horizontal = e.mods.isShiftDown() || (w.deltaX != 0.0f && w.deltaY == 0.0f);
    if (horizontal)
        scrollX -= (int) ((w.deltaX != 0.0f ? w.deltaX : w.deltaY) * 120.0f);
    else
        scrollY -= (int) (w.deltaY * 120.0f);
    updateMetrics();
    if (scrollX != oldX || scrollY != oldY)
        repaint();
}

//==============================================================================
bool LiveGrid::isInterestedInDragSource (const SourceDetails& d)
{
    const auto text = d.description.toString();
    // Takes the browser rail's two-line texts and leaves those marked CTX to others.
    return text.containsChar ('\n') && ! text.startsWith ("CTX\n");
}

void LiveGrid::itemDragMove (const SourceDetails& d)
{
    // Just notes the position. step() does the scrolling, so the grid keeps moving while the
    // pointer rests in an edge band.
    dragPos = d.localPosition;
    dragging = true;
}

void LiveGrid::itemDragExit (const SourceDetails&) { dragging = false; }

void LiveGrid::itemDropped (const SourceDetails& d)
{
    // A drop is not followed by itemDragExit, so the flag has to be cleared here.
    dragging = false;
    const auto lines = juce::StringArray::fromLines (d.description.toString());
    // the rail's text: the section, then the item id (a drop without an id is nothing)
    if (lines.size() < 2 || lines[1].trim().isEmpty() || song == nullptr)
        return;
    updateMetrics();
    const auto [t, s] = cellAt (d.localPosition);
    if (t >= 0 && onSlotDrop)
        onSlotDrop (t, s, lines[0], lines[1]);
}

void LiveGrid::step()
{
    if (! isShowing())
        return;
    if (dragging)
        edgeAutoScroll (dragPos);
    ++tickCount;
    const bool moving = capturing || (onIsPlaying && onIsPlaying());
    // At rest every sixth step repaints, which picks up changes the grid is not told about. A drag
    // needs no mention here, since edgeAutoScroll repaints when it moves.
    if (moving || tickCount % 6 == 0)
        repaint();
}

//==============================================================================
void LiveGrid::prepareGround (juce::Rectangle<int> area)
{
    // the backdrop keeps one image per size: drawing it once, into a pixel,
    // makes it
    juce::Image pixel (juce::Image::RGB, 1, 1, false);
    juce::Graphics g (pixel);
    // Moved to the origin because paint asks for the local bounds; the size is what counts.
    theme::backdrop (g, area.withZeroOrigin());
}

void LiveGrid::paint (juce::Graphics& g)
{
    theme::backdrop (g, getLocalBounds());
    if (song == nullptr)
        return;
    // Clamps the scroll to the present song before the geometry is copied; in the other order the
    // bands and the cells could disagree.
    updateMetrics();
    const auto geo = geometry();
    const int w = getWidth(), h = getHeight();
    const int scenes = geo.scenes;
    const int tracks = geo.tracks;

    // column bands
    {
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (140, 34, w - 140, h - 34);
        // The end of the last row, gap included: 4 tracks with cellH 50 and no scroll give 39 +
        // 220 = 259. When scrolling has taken it above 37, no bands are drawn.
        const int bottom = 39 + tracks * (cellH + 5) - scrollY;
        for (int k = 0; k < scenes && bottom >= 37; ++k)
        {
            const int x = 143 + k * (cellW + 5) - scrollX;
            if (x - 2 + cellW + 4 < 140 || x - 2 > w)
                continue;
            const auto c = columnColour (k);
            g.setColour (c.withAlpha (0.045f));
            g.fillRoundedRectangle ((float) x - 2, 36.0f, (float) cellW + 4, (float) (bottom - 36), 6.0f);
            g.setGradientFill (juce::ColourGradient (c.withAlpha (0.06f), 0.0f, 34.0f, c.withAlpha (0.0f), 0.0f, 94.0f, false));
            g.fillRoundedRectangle ((float) x - 2, 36.0f, (float) cellW + 4, 60.0f, 6.0f);
        }
    }

    // scene headers
    {
        juce::Graphics::ScopedSaveState s (g);
        // Titles that scroll left are cut at x 140 instead of running under the corner buttons.
        g.reduceClipRegion (140, 0, w - 140, 34);
        for (int k = 0; k < scenes; ++k)
        {
            const int x = 143 + k * (cellW + 5) - scrollX;
            if (x + cellW < 140 || x > w)
                continue;
            const auto c = columnColour (k);
            theme::card (g, { (float) x, 2.0f, (float) cellW, 30.0f }, theme::panelHi, 6.0f, 0.0f);
            g.setColour (c.withAlpha (0.85f));
            g.fillRoundedRectangle ((float) x + 8, 29.0f, (float) juce::jmax (0, cellW - 16), 3.0f, 1.5f);
            g.setColour (c.withAlpha (0.2f));
            g.fillRoundedRectangle ((float) x + 5, 9.0f, 16.0f, 16.0f, 4.0f);
            g.setColour (c.brighter (0.2f));
            g.setFont (theme::ui (9.5f, juce::Font::bold));
            g.drawText (juce::String (k + 1), x + 5, 2, 16, 30, juce::Justification::centred);
            // The grid can have more scenes than the song has names, so the rest are numbered from
            // 1.
            const auto title = k < song->scenes.size() ? song->scenes[k] : "Scene " + juce::String (k + 1);
            g.setColour (theme::text);
            g.setFont (theme::ui (11.5f, juce::Font::bold));
            g.drawText (title, x + 26, 2, cellW - 54, 30, juce::Justification::centredLeft, true);
            int m = 0;
            for (int t = 0; t < tracks; ++t)
                if (const auto* sl = lg::findSlot (*song, t, k); sl != nullptr && sl->present)
                    ++m;
            float dotX = (float) (x + cellW - 9);
            // Up to eight filled slots are shown as dots, from right to left. From nine on, the
            // number takes the right edge and eight dots move 18 pixels left.
            if (m >= 9)
            {
                g.setColour (c.withAlpha (0.8f));
                g.setFont (theme::mono (7.5f, juce::Font::bold));
                g.drawText (juce::String (m), x + cellW - 23, 4, 16, 10, juce::Justification::centredRight);
                dotX -= 18.0f;
            }
            g.setColour (c.withAlpha (0.75f));
            for (int i = 0; i < juce::jmin (m, 8); ++i)
                g.fillEllipse (dotX - 6.0f * (float) i - 1.6f, 7.0f - 1.6f, 3.2f, 3.2f);
        }
    }

    // corner buttons
    theme::card (g, { 2.0f, 2.0f, 79.0f, 30.0f }, theme::panel, 6.0f, 0.0f);
    g.setColour (theme::textDim);
    g.fillRoundedRectangle (10.0f, 13.5f, 7.0f, 7.0f, 1.5f);
    g.setFont (theme::ui (10.5f, juce::Font::bold));
    g.drawText ("stop", 20, 2, 61, 30, juce::Justification::centred);
    theme::card (g, { 84.0f, 2.0f, 52.0f, 30.0f }, capturing ? theme::rec.withAlpha (0.85f) : theme::panel, 6.0f, 0.0f);
    g.setColour (capturing ? juce::Colours::white : theme::rec.withAlpha (0.8f));
    g.fillEllipse (91.0f, 13.5f, 7.0f, 7.0f);
    g.setColour (capturing ? juce::Colours::white : theme::textDim);
    g.drawText (capturing ? "REC" : "cap", 98, 2, 38, 30, juce::Justification::centred);

    // rows
    for (int t = 0; t < tracks; ++t)
    {
        const int y = 39 + t * (cellH + 5) - scrollY;
        // Rows outside the view are skipped, so a long song costs little to paint.
        if (y + cellH - 2 < 35 || y >= h)
            continue;
        const auto& track = song->tracks[(size_t) t];
        const auto colour = channelColour (track, t);
        {
            juce::Graphics::ScopedSaveState s (g);
            g.reduceClipRegion (0, 34, w, h - 34);
            theme::card (g, { 2.0f, (float) y, 134.0f, (float) cellH - 2 }, theme::panel, 6.0f, 0.0f);
            g.setColour (colour);
            g.fillRoundedRectangle (5.0f, (float) y + 4, 3.5f, (float) juce::jmax (0, cellH - 10), 1.75f);
            g.setColour (theme::text);
            g.setFont (theme::ui (12, juce::Font::bold));
            g.drawText (track.name, 14, y, 110, cellH - 2, juce::Justification::centredLeft, true);
            int present = 0;
            for (auto& sl : track.slots)
                present += sl.present ? 1 : 0;
            if (present > 0)
            {
                g.setColour (colour.withAlpha (0.7f));
                g.setFont (theme::mono (9, juce::Font::plain));
                g.drawText (juce::String (present), 10, y, 118, cellH - 2, juce::Justification::centredRight);
            }
        }
        // Cells are clipped to the right of the name column, in a state of their own that ends
        // with the row.
        juce::Graphics::ScopedSaveState s (g);
        g.reduceClipRegion (140, 34, w - 140, h - 34);
        for (int k = 0; k < scenes; ++k)
        {
            const auto cell = geo.cell (t, k);
            if (cell.getRight() <= 140 || cell.getX() >= w)
                continue;
            paintCell (g, t, k, cell, colour);
        }
    }
}

void LiveGrid::paintCell (juce::Graphics& g, int t, int k, juce::Rectangle<int> cell, juce::Colour colour)
{
    const auto* slot = lg::findSlot (*song, t, k);
    const bool hovered = t == hoverTrack && k == hoverSlot;
    const auto r = cell.toFloat();
    const float x = r.getX(), y = r.getY(), cw = r.getWidth(), ch = r.getHeight();
    const float cy = y + ch / 2.0f;

    // An empty cell is finished here, before a handle is looked up. Code below may rely on the
    // slot being there.
    if (slot == nullptr || ! slot->present)
    {
        g.setColour (theme::inset.withAlpha (hovered ? 0.95f : 0.7f));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (hovered ? theme::accent.withAlpha (0.45f) : juce::Colours::white.withAlpha (0.06f));
        g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
        const auto plus = hovered ? theme::accent.withAlpha (0.9f) : theme::textMute.withAlpha (0.4f);
        g.setColour (plus);
        g.fillRoundedRectangle (x + 10 - 3.5f, cy - 0.8f, 7.0f, 1.6f, 0.8f);
        g.fillRoundedRectangle (x + 10 - 0.8f, cy - 3.5f, 1.6f, 7.0f, 0.8f);
        if (hovered)
        {
            g.setFont (theme::ui (9, juce::Font::plain));
            g.drawText ("dbl-click: seed loop", (int) x + 20, (int) y, (int) cw - 40, (int) ch,
                        juce::Justification::centredLeft, true);
        }
        return;
    }

    auto* handle = handleFor (t, k);
    // The forced cell is drawn as playing without a handle, and together with forcedProgress it
    // can show a bar without a running Edit.
    const bool playing = (handle != nullptr && handle->getPlayingStatus() == engine::LaunchHandle::PlayState::playing)
                         || (t == forcedTrack && k == forcedSlot);
    // A wave between 0 and 1 that repeats about every 0.52 seconds. It follows the clock, not the
    // song, so the cells pulse together.
    const float pulse = (float) std::sin (juce::Time::getMillisecondCounter() * 0.012) * 0.5f + 0.5f;
    if (playing)
    {
        g.setColour (colour.withAlpha (0.3f + 0.14f * pulse));
        g.fillRoundedRectangle (r.expanded (2.5f), 7.0f);
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.18f), 0.0f, y, colour.darker (0.08f), 0.0f, y + ch, false));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawLine (x + 5, y + 1, x + cw - 5, y + 1);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (hovered ? 0.4f : 0.28f), 0.0f, y,
                                                 colour.withAlpha (hovered ? 0.28f : 0.16f), 0.0f, y + ch, false));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (colour.withAlpha (0.55f));
        g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
        g.setColour (colour.withAlpha (0.9f));
        g.fillRoundedRectangle (x + 1.5f, y + 4, 2.5f, ch - 8, 1.25f);
    }

    if (t == pointTrack && k == pointSlot)
    {
        g.setColour (theme::agent);
        g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.7f);
    }
    // Drawn for a queued start and a queued stop alike, so a playing cell can have the ring too.
    if (handle != nullptr && handle->getQueuedStatus().has_value())
    {
        g.setColour (juce::Colours::white.withAlpha (0.25f + 0.55f * pulse));
        g.drawRoundedRectangle (x + 1, y + 1, cw - 2, ch - 2, 5.0f, 2.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (playing ? 0.25f : 0.3f));
    g.fillEllipse (x + 5, cy - 8, 16, 16);
    // The mark shows what a click will do: a square stops a playing slot, a triangle launches an
    // idle one.
    if (playing)
    {
        g.setColour (juce::Colours::white.withAlpha (0.92f));
        g.fillRoundedRectangle (x + 9.5f, cy - 3.5f, 7.0f, 7.0f, 1.5f);
    }
    else
    {
        juce::Path tri;
        tri.addTriangle (x + 10.5f, cy - 4.5f, x + 10.5f, cy + 4.5f, x + 18, cy);
        g.setColour (colour.brighter (0.35f));
        g.fillPath (tri);
    }
    const auto name = slot->name.isNotEmpty() ? slot->name : song->tracks[(size_t) t].name;
    g.setColour (playing ? juce::Colours::black.withAlpha (0.8f) : theme::text);
    g.setFont (theme::ui (11, playing ? juce::Font::bold : juce::Font::plain));
    // Leaves room for the tempo text when there is one: a cell 120 wide gives the name 44 pixels
    // with it and 68 without. The limits keep narrow cells from a negative width.
    const int nameW = juce::jmax (0, juce::jmax (0, (int) cw - 50) - (slot->sourceBpm > 0 ? 26 : 2));
    g.drawText (name, (int) x + 25, (int) y, nameW, 20, juce::Justification::centredLeft, true);
    if (slot->sourceBpm > 0)
    {
        g.setColour (playing ? juce::Colours::black.withAlpha (0.6f) : colour.withAlpha (0.8f));
        g.setFont (theme::mono (8.5f, juce::Font::plain));
        g.drawText ("~" + juce::String (juce::roundToInt (slot->sourceBpm)) + "bpm", (int) x + 6, (int) y + 2,
                    juce::jmax (0, (int) cw - 12), 16, juce::Justification::topRight);
    }

    // follow mark
    if (slot->follow.isNotEmpty())
    {
        const float ix = x + cw - 15, iy = y + ch - 13;
        // The less likely the follow action, the fainter its mark: alpha 0.35 at chance 0 and 0.95
        // at 1.
        const auto mark = (playing ? juce::Colours::black : colour.brighter (0.3f))
                              .withAlpha ((float) (slot->followChance * 0.6 + 0.35));
        g.setColour (mark);
        if (slot->follow == "next")
        {
            juce::Path p;
            for (float dx : { 0.0f, 5.0f })
            {
                p.startNewSubPath (ix + dx, iy);
                p.lineTo (ix + dx + 3.5f, iy + 3.5f);
                p.lineTo (ix + dx, iy + 7);
            }
            g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        else if (slot->follow == "any")
        {
            for (auto [dx, dy] : { std::pair { 0.0f, 0.0f }, { 6.0f, 0.0f }, { 0.0f, 6.0f }, { 6.0f, 6.0f } })
                g.fillEllipse (ix + dx - 1.3f, iy + dy - 1.3f, 2.6f, 2.6f);
        }
        else
            g.fillRoundedRectangle (ix + 0.5f, iy + 0.5f, 7.0f, 7.0f, 1.5f);
    }

    // loop preview
    const float px = x + 25, pw = cw - 31, yb = y + ch - 16;
    const auto ink = playing ? juce::Colours::black.withAlpha (0.55f) : colour.brighter (0.3f);
    if (slot->audioFile.isEmpty() && ! slot->notes.empty() && slot->lengthBeats > 0)
    {
        int lo = 127, hi = 0;
        for (auto& n : slot->notes)
        {
            lo = juce::jmin (lo, n.pitch);
            hi = juce::jmax (hi, n.pitch);
        }
        // A narrow range is widened to 12 semitones around its middle, so small steps are not
        // stretched to the full height. A loop on pitch 60 alone gets 54 to 66 and runs along the
        // middle.
        if (hi - lo <= 11)
        {
            const int mid = (hi + lo) / 2;
            lo = mid - 6;
            hi = mid + 6;
        }
        const float range = (float) juce::jmax (1, hi - lo);
        // The first 96 notes are drawn, which bounds the work for a dense loop.
        const size_t count = juce::jmin ((size_t) 96, slot->notes.size());
        for (size_t i = 0; i < count; ++i)
        {
            const auto& n = slot->notes[i];
            g.setColour (ink.withMultipliedAlpha ((float) (n.vel * 0.5 + 0.45)));
            // A note at beat 6 of 8 lies at three quarters of the width; starts outside the loop
            // are held at its edges.
            const float nx = px + (float) juce::jlimit (0.0, 1.0, n.start / slot->lengthBeats) * pw;
            g.fillRect (nx, yb + 7.5f - 6.5f * (float) (n.pitch - lo) / range, 2.4f, 1.8f);
        }
    }
    else if (slot->audioFile.isNotEmpty())
    {
        if (const auto* peaks = PeakCache::shared().peaksForSongPath (slot->audioFile);
            peaks != nullptr && ! peaks->values.empty() && peaks->seconds > 0)
        {
            // The file's own tempo turns beats into seconds, else the song's, held at 1 or more so
            // that the division stays finite. 8 beats at 120 span 4 seconds.
            const double tempo = slot->sourceBpm > 0 ? slot->sourceBpm : juce::jmax (song->bpm, 1.0);
            const double span = slot->lengthBeats > 0 ? slot->lengthBeats * 60.0 / tempo : peaks->seconds;
            g.setColour (ink.withMultipliedAlpha (0.8f));
            const auto count = (double) peaks->values.size();
            for (int m = 0; m < (int) pw; m += 2)
            {
                // Maps a column to a time in the file and then to a peak. With 400 peaks over 8
                // seconds, a span of 4 and an offset of 2, the middle column is at 4 seconds,
                // index 200. Drawing ends where the file does.
                const int i = (int) (count * (((double) m / pw) * span + slot->offsetSec) / peaks->seconds);
                if (i < 0 || i >= (int) peaks->values.size())
                    break;
                const float a = peaks->values[(size_t) i];
                // Quiet parts keep a thin line, so the preview has no gaps; a peak of 1 or more
                // fills 8 pixels.
                const float hh = a < 0.08f ? 0.32f : juce::jmin (a, 1.0f) * 4.0f;
                g.fillRect (px + (float) m, yb + 4.5f - hh, 1.4f, 2.0f * hh);
            }
        }
    }

    // progress
    if (playing && slot->lengthBeats > 0)
    {
        const double f = progressOf (t, k);
        if (f >= 0.0)
        {
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            g.fillRoundedRectangle (x + 4, y + ch - 4.5f, cw - 8, 2.5f, 1.25f);
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            // At least 2 pixels wide, so the bar can be seen from the start of a pass.
            g.fillRoundedRectangle (x + 4, y + ch - 4.5f, juce::jmax (2.0f, (cw - 8) * (float) f), 2.5f, 1.25f);
        }
    }
}
