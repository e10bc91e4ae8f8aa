/*
 * Keeps a proposed song, the take, beside the current one until the user keeps or passes it.
 * onProposal and onGhost store the take and diff it against the current song, and that diff drives
 * the deck, the views and, for a finished take, the list of items. Toggles record which items and
 * notes are held back; decideProposal applies those picks to the take file and writes a request. A
 * KEEP then waits with decisionInFlight set until onAccepted, onDecisionError or verdictFailed
 * ends it. The methods share `pending` and `ui`, and most changes to them finish with viewsChanged
 * or controlsChanged so that the window follows.
 */
#include "producer/TakeReview.h"

#include "song/AtomicFile.h"
#include "song/SongFile.h"
#include "song/SongJson.h"
#include "song/SongPaths.h"

#include <cmath>

namespace veskdaw
{

namespace
{
// Anything but an array gives an empty list. Elements that are not strings go in as their JSON
// text, so the size of the list still equals the size of the array, which the out-of-scope count
// relies on.
juce::StringArray textList (const juce::var& v)
{
    juce::StringArray out;
    if (auto* a = v.getArray())
        for (const auto& e : *a)
            out.add (e.isString() ? e.toString() : toJsonText (e, false));
    return out;
}

// The song-level members that a dropped settings item takes back from the current song. A member
// that is not listed here keeps the take's value in mergeDroppedItems.
const char* const settingsKeys[] = { "bpm", "swing", "masterGainDb", "lengthBars", "key",
                                     "master", "buses", "sections", "automation", "tempoMap" };

// `out` is written only on success. The root must be a JSON object, so callers may use
// getDynamicObject() on the result without a null check.
bool readJsonObject (const juce::File& f, juce::var& out)
{
    if (! f.existsAsFile())
        return false;
    juce::MemoryBlock mb;
    if (! f.loadFileAsData (mb))
        return false;
    juce::var v;
    if (! parseJsonText (static_cast<const char*> (mb.getData()), mb.getSize(), v) || v.getDynamicObject() == nullptr)
        return false;
    out = v;
    return true;
}

bool writeTake (const juce::File& f, const juce::var& v)
{
    return writeTextAtomically (f, toJsonText (v, true));
}

// A missing member and one of another type both give `dflt`: the text "0.5" is not read as a
// number. A bool does count, with true as 1.
double numOr (const juce::var& obj, const char* key, double dflt)
{
    auto* o = obj.getDynamicObject();
    if (o == nullptr || ! o->hasProperty (key))
        return dflt;
    const auto& v = o->getProperty (key);
    return (v.isDouble() || v.isInt() || v.isInt64() || v.isBool()) ? (double) v : dflt;
}

bool trackHasChanges (const TrackDiff& d)
{
    return d.hasChanges();
}

// The index of the track named `name` in a JSON track list: `hint` when that
// track bears the name, else the first that does; -1 none.
int trackIndexIn (const juce::Array<juce::var>* tracks, int hint, const juce::String& name)
{
    if (tracks == nullptr)
        return -1;
    // Trying the hint first matters when two tracks share a name: the one at the expected index
    // wins over the first in the list.
    if (hint >= 0 && hint < tracks->size() && tracks->getReference (hint).getProperty ("name", {}).toString() == name)
        return hint;
    for (int i = 0; i < tracks->size(); ++i)
        if (tracks->getReference (i).getProperty ("name", {}).toString() == name)
            return i;
    return -1;
}
} // namespace

// The take's name of the track is the key under which heldBackHunks files its notes. An entry
// without a valid take index, such as a removed track, gives an empty name.
juce::String hunkTrackName (const PendingTake& take, const TrackDiff& entry)
{
    const auto& song = take.takeSong;
    if (entry.takeIndex >= 0 && entry.takeIndex < (int) song.tracks.size())
        return song.tracks[(size_t) entry.takeIndex].name;
    return {};
}

// The result points into the take's own map, so it must not be held across a toggle: restoring the
// last held note of a track erases its set. Null means that nothing is held back.
const std::set<juce::String>* heldBackFor (const PendingTake& take, const TrackDiff* entry)
{
    if (entry == nullptr)
        return nullptr;
    const auto it = take.heldBackHunks.find (hunkTrackName (take, *entry));
    return it == take.heldBackHunks.end() ? nullptr : &it->second;
}

// A verdict that is not an object, as with history previews and takes found on load, gives the
// default look with no text. A clean verdict with 3 note changes on Bass and Keys reads "SURGICAL:
// 3 notes · Bass+Keys".
BadgeLook badgeForVerdict (const juce::var& verdict)
{
    BadgeLook b;
    if (verdict.getDynamicObject() == nullptr)
        return b;

    const auto outOfScope = textList (verdict.getProperty ("out_of_scope", {}));
    const auto receipts = textList (verdict.getProperty ("receipts", {}));
    const auto touched = textList (verdict.getProperty ("touched_tracks", {}));
    const int noteChanges = (int) verdict.getProperty ("note_changes", 0);
    // A verdict without this member counts as clean, so the warning needs an explicit false.
    const bool clean = (bool) verdict.getProperty ("clean", true);
    const bool fullWrite = (bool) verdict.getProperty ("full_write", false);

    // A clean verdict with no full write, no note changes and no receipts leaves the text empty,
    // and onProposal then omits the badge from its activity and status lines.
    if (clean)
    {
        if (fullWrite)
        {
            b.tone = BadgeLook::Tone::dim;
            b.text = "FULL REWRITE";
        }
        else if (noteChanges > 0 || ! receipts.isEmpty())
        {
            b.tone = BadgeLook::Tone::good;
            b.text << "SURGICAL: " << noteChanges << " note" << (noteChanges == 1 ? "" : "s");
            if (! touched.isEmpty())
                b.text << juce::String::fromUTF8 (" \xc2\xb7 ") << touched.joinIntoString ("+").substring (0, 26);
        }
    }
    else
    {
        b.tone = BadgeLook::Tone::warn;
        b.text << juce::String::fromUTF8 ("\xe2\x9a\xa0 OUT OF SCOPE: ") << outOfScope.size();
    }

    // The receipts go into the tooltip whatever the tone, and the out-of-scope list follows under
    // its own heading.
    b.tooltip = receipts.joinIntoString ("\n");
    if (! outOfScope.isEmpty())
    {
        if (b.tooltip.isNotEmpty())
            b.tooltip << "\n";
        b.tooltip << "OUT OF SCOPE:\n" << outOfScope.joinIntoString ("\n");
    }
    return b;
}

TakeReview::TakeReview (juce::File songsFolder, Session& s, Requests& r, Window& w)
    : songs (std::move (songsFolder)), session (s), requests (r), window (w)
{
}

// The order of the tests is the priority: listening to the take beats a pending take, which beats
// a ghost still streaming in. A pending take with the audition on is therefore 3, not 2.
int TakeReview::ghostMode() const
{
    if (pending.auditionTake || pending.liveListen) return 3;
    if (pending.takePending) return 2;
    if (pending.ghostShown) return 1;
    return 0;
}

// The path follows the session's current song name, so it points at another take as soon as the
// session changes song.
juce::File TakeReview::takeFile (const juce::String& ext) const
{
    return takeFileFor (songs, safeFileStem (session.songName()), ext);
}

void TakeReview::say (const juce::String& line) const { session.activity (line); }
void TakeReview::setStatus (const juce::String& line) const { session.status (line); }
void TakeReview::controlsChanged() const { window.controlsChanged(); }

// The stored mode is brought up to date before the window is told, so that whatever redraws from
// `pending` finds a mode that fits the flags. Flags must therefore be set before this call.
void TakeReview::viewsChanged()
{
    pending.ghostMode = ghostMode();
    window.viewsChanged();
}

// Tries to change the running engine in place and falls back to a full rebuild when the session
// cannot apply the difference.
void TakeReview::engineTo (const Song& song) const
{
    if (! session.applyEngineDelta (song, true))
        session.rebuildEngine (song);
}

//==============================================================================
bool TakeReview::onProposal (const juce::String& name, const juce::var& surgical)
{
    const auto stem = safeFileStem (name);
    Song take;
    // The take is parsed into a local song before any state changes, so an empty name or an
    // unreadable file leaves the review as it was.
    if (name.isEmpty() || ! parseSong (songs.getChildFile (stem + ".json"), take))
    {
        say ("[ui] bad take file");
        return false;
    }

    // A producer's take replaces a staged old version: the preview ends here,
    // so a later PASS rejects this take instead of deleting it as a preview.
    if (pending.historyPreviewSha.isNotEmpty())
    {
        pending.historyPreviewSha = {};
        takeFile (".preview").deleteFile();
        window.historyPreviewDropped();
    }

    const auto& current = session.currentSong();
    const auto song = session.songName();
    pending.surgicalVerdict = surgical;
    pending.takeSong = std::move (take);
    pending.takePending = true;

    // The direction matters: the current song is the old side and the take the new one, so `added`
    // holds notes of the take and `removed` holds notes of the current song.
    pending.takeDiff = diffSongs (current, pending.takeSong);

    int added = 0, removed = 0, changeLines = pending.takeDiff.songChanges.size();
    for (const auto& t : pending.takeDiff.tracks)
    {
        added += (int) t.added.size();
        removed += (int) t.removed.size();
        changeLines += t.changes.size();
    }

    // Collects the parts of one activity line, for example "+12/-3 notes  |  2 property changes  |
    // removes Pad". The badge text goes in front when there is one.
    juce::StringArray lines;
    if (added + removed != 0)
        lines.add ("+" + juce::String (added) + "/-" + juce::String (removed) + " notes");
    if (changeLines >= 1)
        lines.add (juce::String (changeLines) + " property changes");
    juce::StringArray gone, fresh, renamed;
    for (const auto& t : pending.takeDiff.tracks)
    {
        if (t.isRemoved())
            gone.add (diffTrackName (t, current, pending.takeSong));
        else if (t.isAdded())
            fresh.add (diffTakeName (t, current, pending.takeSong));
        else if (t.renamed)
            renamed.add (diffTrackName (t, current, pending.takeSong) + "->" + diffTakeName (t, current, pending.takeSong));
    }
    if (! gone.isEmpty())
        lines.add ("removes " + gone.joinIntoString (", "));
    if (! fresh.isEmpty())
        lines.add ("adds " + fresh.joinIntoString (", "));
    if (! renamed.isEmpty())
        lines.add ("renames " + renamed.joinIntoString (", "));
    lines.addArray (pending.takeDiff.songChanges);
    badgeLook = badgeForVerdict (pending.surgicalVerdict);
    if (badgeLook.text.isNotEmpty())
        lines.insert (0, badgeLook.text);

    refreshDeckTake();

    say (lines.isEmpty() ? juce::String ("[take] (no changes detected)")
                         : "[take] " + lines.joinIntoString ("  |  "));

    buildItems();

    // buildItems has just emptied the set of dropped items, so the label goes back to a plain KEEP
    // without a count.
    ui.keepText = "KEEP";
    ui.passText = "PASS";
    ui.buttonsVisible = ui.auditionVisible = ui.explainVisible = true;
    ui.keepEnabled = ui.passEnabled = ui.auditionEnabled = ui.explainEnabled = true;
    ui.explainText = "Explain";

    // A user who was listening to the ghost live stays on the take's side: the live flag turns
    // into the audition flag. It has to be copied before the next line clears it.
    pending.auditionTake = pending.liveListen;
    pending.liveListen = false;
    pending.ghostShown = false;
    pending.liveSwapArmed = false;
    ui.auditionText = pending.auditionTake ? "Audition: TAKE" : "Audition: off";

    viewsChanged();
    controlsChanged();

    setStatus ("take pending on " + song + (badgeLook.text.isNotEmpty() ? " - " + badgeLook.text : juce::String()));
    return true;
}

// The sha is cleared before onProposal and set after it. Were it set during the call, onProposal
// would treat the preview being opened as an old one to replace, delete its marker file and tell
// the window that it was dropped.
bool TakeReview::openHistoryPreview (const juce::String& sha, const juce::String& name)
{
    pending.historyPreviewSha = {};
    if (! onProposal (name, {}))
        return false;
    pending.historyPreviewSha = sha;
    return true;
}

// Fills takeItems and itemEntries in parallel: position i in one describes position i in the
// other. droppedItems holds such positions, so it is emptied here, as old ones would point at the
// wrong items.
void TakeReview::buildItems()
{
    pending.takeItems.clear();
    pending.itemEntries.clear();
    pending.droppedItems.clear();
    const auto& current = session.currentSong();
    const auto& take = pending.takeSong;

    for (size_t j = 0; j < pending.takeDiff.tracks.size(); ++j)
    {
        const auto& d = pending.takeDiff.tracks[j];
        juce::String item;
        if (d.isAdded())
            item = "added|" + diffTakeName (d, current, take);
        else if (d.isRemoved())
            item = "removed|" + diffTrackName (d, current, take);
        else if (d.renamed)
            item = "renamed|" + diffTrackName (d, current, take) + "->" + diffTakeName (d, current, take);
        else if (trackHasChanges (d))
            item = "changed|" + diffTrackName (d, current, take);
        // Unchanged tracks give no item, so item positions and diff positions drift apart. If
        // entry 0 is unchanged and entry 1 is changed, item 0 maps to entry 1.
        if (item.isNotEmpty())
        {
            pending.takeItems.add (item);
            pending.itemEntries.push_back ((int) j);
        }
    }
    if (! pending.takeDiff.songChanges.isEmpty())
    {
        pending.takeItems.add ("settings|song settings");
        // The settings item belongs to no track; -1 tells the users of itemEntries to skip the
        // track lookup.
        pending.itemEntries.push_back (-1);
    }

    // With a single item there is nothing to choose between, since KEEP and PASS already cover it.
    ui.itemsBarVisible = pending.takeItems.size() > 1;
}

void TakeReview::refreshDeckTake()
{
    const auto& current = session.currentSong();
    const auto& take = pending.takeSong;
    DeckTake d;
    d.propChanges = pending.takeDiff.songChanges.size();

    for (size_t j = 0; j < pending.takeDiff.tracks.size(); ++j)
    {
        const auto& t = pending.takeDiff.tracks[j];
        d.added += (int) t.added.size();
        d.removed += (int) t.removed.size();
        d.propChanges += t.changes.size();

        // At most eight chips are made, but the totals above are added first, so they cover the
        // tracks without a chip too.
        if (! trackHasChanges (t) || d.chips.size() >= 8)
            continue;

        // The current song's track comes first, so the chip of a renamed track starts with the old
        // name and keeps the old colour. An added track has no current index and falls through to
        // the take.
        const SongTrack* tr = t.currentIndex >= 0 && t.currentIndex < (int) current.tracks.size() ? &current.tracks[(size_t) t.currentIndex]
                            : t.takeIndex >= 0 && t.takeIndex < (int) take.tracks.size()         ? &take.tracks[(size_t) t.takeIndex]
                                                                                                  : nullptr;
        TakeChip chip;
        // The parts are joined in a fixed order: a track renamed from Bass to Sub with 4 notes
        // added, 2 removed and 1 property change reads "Bass->Sub +4/-2 ~1".
        chip.text = tr != nullptr ? tr->name : juce::String ("track");
        if (t.isRemoved())
            chip.text << " removed";
        else if (t.renamed)
            chip.text << "->" << diffTakeName (t, current, take);
        if (! t.added.empty()) chip.text << " +" << (int) t.added.size();
        if (! t.removed.empty()) chip.text << "/-" << (int) t.removed.size();
        if (! t.changes.isEmpty()) chip.text << " ~" << t.changes.size();
        const int at = t.currentIndex >= 0 ? t.currentIndex : t.takeIndex >= 0 ? t.takeIndex : (int) j;
        chip.trackColour = tr != nullptr ? tr->color : juce::String();
        // A found track passes on its real index; without one the number is wrapped into 0 to 9.
        chip.colourIndex = tr != nullptr ? at : at % 10;
        d.chips.push_back (chip);
    }

    for (const auto& s : take.sections)
        d.sectionNames.add (s.name);

    deckState = d;
    window.deckTake (deckState);
}

// Called with a ghost of the song while it is still being made. The take and diff are replaced as
// a whole, and the engine is not touched here: arming the swap leaves that to liveSwapTick. While
// a finished take is pending, the audition button keeps its own label.
void TakeReview::onGhost (const Song& ghost)
{
    pending.takeSong = ghost;
    pending.takeDiff = diffSongs (session.currentSong(), ghost);
    pending.ghostShown = true;
    pending.liveSwapArmed = true;
    if (! pending.takePending)
    {
        ui.auditionVisible = true;
        ui.auditionText = pending.liveListen ? "Listen: LIVE" : "Listen live";
    }
    refreshDeckTake();
    viewsChanged();
    controlsChanged();
}

void TakeReview::endStreaming()
{
    // A ghost that has given way to a pending take is left alone, so that the end of the stream
    // cannot wipe a review that has begun.
    if (! pending.ghostShown || pending.takePending)
        return;
    window.freezeCards (0);
    pending.ghostShown = false;
    pending.takeDiff = {};
    // Remembered before the flag is cleared, because the engine has to go back to the current song
    // only if it was playing the ghost.
    const bool wasLive = pending.liveListen;
    pending.liveListen = false;
    pending.liveSwapArmed = false;
    if (wasLive)
        engineTo (session.currentSong());
    ui.auditionVisible = false;
    viewsChanged();
    controlsChanged();
}

void TakeReview::toggleAudition()
{
    // The button has two meanings. While a ghost streams it switches live listening, and playback
    // starts at once when that goes on; with a finished take it switches the audition and leaves
    // the transport stopped.
    if (pending.ghostShown && ! pending.takePending)
    {
        pending.liveListen = ! pending.liveListen;
        window.stopPlayback();
        engineTo (pending.liveListen ? pending.takeSong : session.currentSong());
        // The engine has just received the newest ghost, so no swap is due until onGhost brings
        // another.
        pending.liveSwapArmed = false;
        ui.auditionText = pending.liveListen ? "Listen: LIVE" : "Listen live";
        viewsChanged();
        controlsChanged();
        if (pending.liveListen)
            window.startPlayback();
        return;
    }

    if (! pending.takePending)
        return;

    window.stopPlayback();
    pending.auditionTake = ! pending.auditionTake;
    engineTo (pending.auditionTake ? pending.takeSong : session.currentSong());
    viewsChanged();
    ui.auditionText = pending.auditionTake ? "Audition: TAKE" : "Audition: off";
    controlsChanged();
    say (pending.auditionTake ? "[ui] transport + canvas -> PROPOSAL (preview, read-only)"
                              : "[ui] transport + canvas -> current song");
}

// Called with the play position while a ghost may be playing. A newer ghost is held until the next
// bar line or a jump back, so that the sound does not change in mid-bar. Returns true only on the
// tick that swapped.
bool TakeReview::liveSwapTick (double pos, bool playing)
{
    if (! pending.liveListen || ! pending.ghostShown)
        return false;

    bool swapped = false;
    if (pending.liveSwapArmed && playing)
    {
        const auto& t = pending.takeSong;
        // Needed beside the bar test because a loop inside one bar does not change the bar number.
        // In 4/4, going from beat 3.9 to 0.1 stays in the same bar, but 0.1 is below 3.4, so it
        // counts as a jump back. The half beat of slack ignores small backward steps.
        const bool jumpedBack = pos < pending.lastSwapBeat - 0.5;
        const bool newBar = std::floor (t.barAtBeat (pos)) != std::floor (t.barAtBeat (pending.lastSwapBeat));
        if (jumpedBack || newBar)
        {
            if (! session.applyEngineDelta (t, false))
                session.rebuildEngine (t); // the hub's rebuild restores the position and resumes
            pending.liveSwapArmed = false;
            swapped = true;
        }
    }
    // Despite its name this is the position of the last tick, not of the last swap: it moves on
    // while nothing is armed, so that the next comparison spans a single tick.
    pending.lastSwapBeat = pos;
    return swapped;
}

// Resets the review but not the engine: decideProposal and onAccepted put the right song back
// themselves afterwards. takeSong also keeps its last value; the empty diff and the cleared flags
// are what mark it as no longer shown.
void TakeReview::clearProposal()
{
    // Verdict 0 means cleared. The paths that end in KEEP or PASS have already frozen the cards
    // with 1 or 2 before they get here.
    window.freezeCards (0);
    ui.itemsBarVisible = false;
    pending.takeItems.clear();
    pending.itemEntries.clear();
    pending.droppedItems.clear();
    pending.takePending = false;
    pending.auditionTake = false;
    badgeLook = {};
    pending.surgicalVerdict = juce::var();
    pending.takeDiff = {};
    ui.buttonsVisible = ui.auditionVisible = ui.explainVisible = false;
    pending.ghostShown = false;
    pending.liveListen = false;
    pending.liveSwapArmed = false;
    pending.heldBackHunks.clear();
    if (pending.historyPreviewSha.isNotEmpty())
    {
        pending.historyPreviewSha = {};
        window.historyPreviewDropped();
    }
    ui.passText = "PASS";
    pending.decisionInFlight = false;
    ui.deckKeeping = false;
    ui.keepEnabled = ui.passEnabled = ui.auditionEnabled = true;
    ui.keepText = "KEEP";
    deckState = {};
    viewsChanged();
    controlsChanged();
}

//==============================================================================
void TakeReview::toggleItem (int index)
{
    // Picks are locked while a decision is in flight, because the take file and the request were
    // made from them.
    if (index < 0 || index >= pending.takeItems.size() || pending.decisionInFlight)
        return;
    // erase tells whether the item was in the set: if so it is now restored, otherwise it is added
    // as dropped.
    if (! pending.droppedItems.erase (index))
        pending.droppedItems.insert (index);
    // The entry of a dropped track shows as dropped in the lanes, the roll and its card.
    for (int i = 0; i < pending.takeItems.size() && i < (int) pending.itemEntries.size(); ++i)
        if (const int e = pending.itemEntries[(size_t) i]; e >= 0 && e < (int) pending.takeDiff.tracks.size())
            pending.takeDiff.tracks[(size_t) e].dropped = pending.droppedItems.count (i) != 0;
    const int n = pending.takeItems.size(), dropped = (int) pending.droppedItems.size();
    // The label counts what stays: with 5 items of which 2 are dropped it reads "KEEP 3/5".
    ui.keepText = dropped > 0 ? "KEEP " + juce::String (n - dropped) + "/" + juce::String (n) : juce::String ("KEEP");
    viewsChanged();
    controlsChanged();
}

// Holds back one added note, or restores it if it was held back; `index` counts within the diff's
// added notes.
void TakeReview::toggleHunkFor (const juce::String& trackName, const TrackDiff* diff, int index)
{
    if (diff == nullptr || index < 0 || index >= (int) diff->added.size() || trackName.isEmpty()
        || pending.decisionInFlight)
        return;

    // Held back under the take's name of the track, so that a renamed track's
    // notes are found in the take file whichever view held them back.
    const auto takeName = hunkTrackName (pending, *diff);
    const auto name = takeName.isNotEmpty() ? takeName : trackName;
    // The key is made from the note itself, not its index, so dropTakeNotes can find it in the
    // take file. Identical notes on a track share one key and are held back together.
    const auto key = noteKey (diff->added[(size_t) index]);
    auto& set = pending.heldBackHunks[name];
    const bool dropped = set.erase (key) == 0;
    if (dropped)
        set.insert (key);
    // Tracks without held notes leave the map, because decideProposal takes a map that is not
    // empty to mean that notes must be cut. `set` refers into the map and must not be used after
    // this.
    if (set.empty())
        pending.heldBackHunks.erase (name);

    viewsChanged();

    size_t total = 0;
    for (const auto& [name, keys] : pending.heldBackHunks)
        total += keys.size();
    setStatus (dropped ? "hunk dropped from the take (" + juce::String ((int) total) + " held back) - right-click again to keep it"
                       : juce::String ("hunk restored to the take"));
}

// Turns a note key into a line for people. The fields are start in thousandths of a beat, then
// pitch. "4000:61:500:80" on Bass gives beat 4 and pitch 61, which is C# in octave (61 - 1) / 12 -
// 1 = 4; if that beat starts the second bar, the line is "Bass: C#4 @ b2.00". A key with fewer
// than two fields gives an empty text.
juce::String TakeReview::heldBackText (const juce::String& track, const juce::String& key, const Song& song)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto fields = juce::StringArray::fromTokens (key, ":", "");
    if (fields.size() < 2)
        return {};
    const double start = fields[0].getDoubleValue() / 1000.0;
    const int pitch = fields[1].getIntValue();
    // C++'s % keeps the sign, so it is shifted into 0 to 11 to be a valid index into `names`.
    // Pitch -1 gives 11, a B.
    const int pc = ((pitch % 12) + 12) % 12;
    // floor division so that a negative pitch keeps its octave below -1
    const int octave = (pitch - pc) / 12 - 1;
    const double bar = song.barAtBeat (start);
    return track + ": " + names[pc] + juce::String (octave) + " @ b" + juce::String (bar + 1.0, 2);
}

juce::String TakeReview::heldBackArray() const
{
    juce::Array<juce::var> arr;
    const auto& song = session.currentSong();
    for (const auto& [track, keys] : pending.heldBackHunks)
    {
        juce::StringArray sorted;
        for (const auto& k : keys)
            sorted.add (k);
        // This is text order, not time order: a key that starts with "10000" comes before one that
        // starts with "4000".
        sorted.sort (false);
        for (const auto& k : sorted)
        {
            auto t = heldBackText (track, k, song);
            if (t.isNotEmpty())
                arr.add (t);
        }
    }
    return toJsonText (juce::var (arr), true);
}

// Lists kept and dropped items alike and tells them apart by "kept". An added track has only the
// take's name and index, a removed one only the current song's, a changed or renamed one both; the
// settings item has neither.
juce::String TakeReview::itemsArray() const
{
    juce::Array<juce::var> arr;
    const auto& current = session.currentSong();
    const auto& take = pending.takeSong;
    for (int i = 0; i < pending.takeItems.size(); ++i)
    {
        // The object is reference counted, and the var made from it at the end of the loop body
        // takes over its ownership.
        auto* o = new juce::DynamicObject();
        const auto kind = pending.takeItems[i].upToFirstOccurrenceOf ("|", false, false);
        o->setProperty ("kind", kind);
        const int e = i < (int) pending.itemEntries.size() ? pending.itemEntries[(size_t) i] : -1;
        if (e >= 0 && e < (int) pending.takeDiff.tracks.size())
        {
            const auto& d = pending.takeDiff.tracks[(size_t) e];
            if (d.currentIndex >= 0)
            {
                o->setProperty ("track", diffTrackName (d, current, take));
                o->setProperty ("index", d.currentIndex);
            }
            if (d.takeIndex >= 0)
            {
                o->setProperty ("take_track", diffTakeName (d, current, take));
                o->setProperty ("take_index", d.takeIndex);
            }
        }
        o->setProperty ("kept", pending.droppedItems.count (i) == 0);
        arr.add (juce::var (o));
    }
    return toJsonText (juce::var (arr), true);
}

// The same held-back notes as numbers. "4000:61:500:80" becomes start 4.0, pitch 61, len 0.5 and
// vel 0.8; these factors must match the ones noteKey uses.
juce::String TakeReview::heldBackNotesArray() const
{
    juce::Array<juce::var> arr;
    for (const auto& [track, keys] : pending.heldBackHunks)
    {
        // The first take track with the name is used, and -1 is written when none bears it.
        int takeIndex = -1;
        for (size_t t = 0; t < pending.takeSong.tracks.size() && takeIndex < 0; ++t)
            if (pending.takeSong.tracks[t].name == track)
                takeIndex = (int) t;
        for (const auto& k : keys)
        {
            const auto f = juce::StringArray::fromTokens (k, ":", "");
            if (f.size() < 4)
                continue;
            auto* o = new juce::DynamicObject();
            o->setProperty ("take_track", track);
            o->setProperty ("take_index", takeIndex);
            o->setProperty ("start", f[0].getDoubleValue() / 1000.0);
            o->setProperty ("pitch", f[1].getIntValue());
            o->setProperty ("len", f[2].getDoubleValue() / 1000.0);
            o->setProperty ("vel", f[3].getDoubleValue() / 100.0);
            arr.add (juce::var (o));
        }
    }
    return toJsonText (juce::var (arr), true);
}

// Rewrites the take file so that the dropped items are back to their state in the current song's
// file. It works on the JSON itself, so members that it does not handle pass through. If either
// file cannot be read, or the take has no track list, nothing is written.
void TakeReview::mergeDroppedItems()
{
    juce::var current, take;
    if (! readJsonObject (songs.getChildFile (safeFileStem (session.songName()) + ".json"), current)
        || ! readJsonObject (takeFile (".json"), take))
        return;

    // The temporary var shares its reference-counted array with `take`, so the pointer stays valid
    // and changes made through it end up in the written file.
    auto* takeTracks = take.getProperty ("tracks", {}).getArray();
    if (takeTracks == nullptr)
        return;
    const auto* curTracks = current.getProperty ("tracks", {}).getArray();
    auto* takeObj = take.getDynamicObject();
    auto* curObj = current.getDynamicObject();
    const auto& curSong = session.currentSong();
    const auto& takeSong = pending.takeSong;
    const auto& entries = pending.takeDiff.tracks;

    // The take's tracks as slots that remember which track of either song
    // they hold, so that items find their track whatever was moved before.
    struct Slot { juce::var track; int take = -1; int cur = -1; };
    std::vector<Slot> slots;
    // Indices of the diff are valid for the file only if it has as many tracks as the parsed take.
    // Otherwise the slots carry no indices and are found by name.
    const bool aligned = takeTracks->size() == (int) takeSong.tracks.size();
    for (int t = 0; t < takeTracks->size(); ++t)
    {
        Slot s { takeTracks->getReference (t), aligned ? t : -1, -1 };
        if (aligned)
            if (const auto e = pending.takeDiff.entryForTake (t); e >= 0)
                s.cur = entries[(size_t) e].currentIndex;
        slots.push_back (s);
    }
    // Looks a slot up by its take index, or by name when `t` is negative. Positions are searched
    // afresh for each item, because earlier items may have erased or inserted slots.
    const auto slotOfTake = [&] (int t, const juce::String& name) {
        for (size_t i = 0; i < slots.size(); ++i)
            if (t >= 0 ? slots[i].take == t : slots[i].track.getProperty ("name", {}).toString() == name)
                return (int) i;
        return -1;
    };
    // Cloned so that the take's tree shares no track object with the current song's. Void when the
    // file has no such track, which the callers skip.
    const auto currentCopy = [&] (int c, const juce::String& name) {
        const int at = trackIndexIn (curTracks, c, name);
        return at >= 0 ? curTracks->getReference (at).clone() : juce::var();
    };

    int counted = 0;
    for (int i : pending.droppedItems)
    {
        if (i < 0 || i >= pending.takeItems.size())
            continue;
        const auto item = pending.takeItems[i];
        const auto kind = item.upToFirstOccurrenceOf ("|", false, false);
        ++counted;

        if (kind == "settings")
        {
            for (auto* k : settingsKeys)
            {
                // A setting that the current song does not have is removed, so that one introduced
                // by the take does not survive the drop.
                if (curObj->hasProperty (k))
                    takeObj->setProperty (k, curObj->getProperty (k).clone());
                else
                    takeObj->removeProperty (k);
            }
            continue;
        }

        const int e = i < (int) pending.itemEntries.size() ? pending.itemEntries[(size_t) i] : -1;
        if (e < 0 || e >= (int) entries.size())
            continue;
        const auto& d = entries[(size_t) e];
        const auto curName = d.currentIndex >= 0 && d.currentIndex < (int) curSong.tracks.size()
                                 ? curSong.tracks[(size_t) d.currentIndex].name : juce::String();
        const auto takeName = d.takeIndex >= 0 && d.takeIndex < (int) takeSong.tracks.size()
                                  ? takeSong.tracks[(size_t) d.takeIndex].name : juce::String();

        if (d.isAdded())
        {
            // The new track does not come.
            if (const int at = slotOfTake (aligned ? d.takeIndex : -1, takeName); at >= 0)
                slots.erase (slots.begin() + at);
        }
        else if (d.isRemoved())
        {
            // The track stays: after the nearest track before it that the kept song holds.
            auto copy = currentCopy (d.currentIndex, curName);
            if (copy.isVoid())
                continue;
            // Walks back from the track's old place to the nearest predecessor that has a slot.
            // With A, B, C in the song and B removed by the take, the slots are A and C; A is
            // found at 0, so pos becomes 1 and B goes between them. Without a predecessor it stays
            // 0, the front. The new slot records its current index, so another restored track can
            // line up behind it.
            size_t pos = 0;
            for (int c = d.currentIndex - 1; c >= 0 && pos == 0; --c)
                for (size_t k = 0; k < slots.size(); ++k)
                    if (slots[k].cur == c)
                    {
                        pos = k + 1;
                        break;
                    }
            slots.insert (slots.begin() + (std::ptrdiff_t) std::min (pos, slots.size()), Slot { copy, -1, d.currentIndex });
        }
        else
        {
            // A changed or renamed track is the current one again, where the take has it.
            auto copy = currentCopy (d.currentIndex, curName);
            if (copy.isVoid())
                continue;
            // Only the content is replaced; the slot keeps its place and indices for later
            // lookups. If the take has no such slot, the track goes to the end.
            if (const int at = slotOfTake (aligned ? d.takeIndex : -1, takeName); at >= 0)
                slots[(size_t) at].track = copy;
            else
                slots.push_back (Slot { copy, -1, d.currentIndex });
        }
    }

    // The slots hold their own references to the tracks, so emptying the array does not destroy
    // them.
    takeTracks->clearQuick();
    for (auto& s : slots)
        takeTracks->add (s.track);

    writeTake (takeFile (".json"), take);
    say ("[ui] cherry-pick: " + juce::String (counted) + " item(s) reverted, "
         + juce::String (pending.takeItems.size() - counted) + " kept");
}

// Cuts the held-back notes out of the take file. The file is read again here, so an earlier merge
// of dropped items is kept.
void TakeReview::dropTakeNotes()
{
    juce::var take;
    if (! readJsonObject (takeFile (".json"), take))
        return;
    auto* tracks = take.getProperty ("tracks", {}).getArray();
    if (tracks == nullptr)
        return;

    // Keys are made with the song reader's defaults, so a note that leaves out
    // "len" or "vel" matches the key the difference gave it.
    const SongNote dflt;
    int count = 0;
    for (auto& tr : *tracks)
    {
        const auto it = pending.heldBackHunks.find (tr.getProperty ("name", {}).toString());
        if (it == pending.heldBackHunks.end())
            continue;
        auto* notes = tr.getProperty ("notes", {}).getArray();
        if (notes == nullptr)
            continue;
        // Runs from the end, so that removing a note does not shift the ones still to be looked
        // at.
        for (int n = notes->size(); --n >= 0;)
        {
            const auto& nv = notes->getReference (n);
            SongNote note;
            note.start = numOr (nv, "start", dflt.start);
            note.len = numOr (nv, "len", dflt.len);
            note.pitch = (int) numOr (nv, "pitch", dflt.pitch);
            note.vel = numOr (nv, "vel", dflt.vel);
            if (it->second.count (noteKey (note)) != 0)
            {
                notes->remove (n);
                ++count;
            }
        }
    }

    // The file is left untouched when no key matched.
    if (count > 0)
        writeTake (takeFile (".json"), take);
    say ("[ui] hunk cherry-pick: " + juce::String (count) + " note(s) held back from the take");
}

// PASS is finished here once its request is written. KEEP only starts here: the review stays open,
// with its controls disabled, until the producer's answer arrives through onAccepted or
// onDecisionError.
void TakeReview::decideProposal (bool keep, const juce::String& reason)
{
    if (! pending.takePending || pending.decisionInFlight)
        return;

    // Passing an old version only leaves the preview. No reject request is written, since the
    // producer did not propose it.
    if (! keep && pending.historyPreviewSha.isNotEmpty())
    {
        window.exitHistoryPreview();
        return;
    }

    // The marker must go before the decision: inspectTakeFilesOnLoad deletes a take that still has
    // one beside it as an orphaned preview.
    takeFile (".preview").deleteFile();

    if (keep)
    {
        // Set before the files are touched, so that toggles and a second decision are turned away
        // from here on.
        pending.decisionInFlight = true;
        ui.keepEnabled = ui.passEnabled = ui.auditionEnabled = false;
        ui.keepText = "Keeping...";
        ui.deckKeeping = true;
        window.freezeCards (1);

        // Both steps rewrite the take file, so they must be done before the accept request tells
        // the producer to use it.
        if (! pending.droppedItems.empty())
            mergeDroppedItems();
        if (! pending.heldBackHunks.empty())
            dropTakeNotes();
        session.snapshot();

        // Stays empty for a plain KEEP; members are added only for picks that the user made.
        RequestBody body;
        if (! pending.droppedItems.empty())
            body.push_back ({ "cherry", "true" });
        if (! pending.heldBackHunks.empty())
            body.push_back ({ "held_back", heldBackArray() });
        // The same picks by track identity, for a producer that merges itself.
        if (! pending.droppedItems.empty())
            body.push_back ({ "items", itemsArray() });
        if (! pending.heldBackHunks.empty())
            body.push_back ({ "held_back_notes", heldBackNotesArray() });
        controlsChanged();
        // Set before the request is written, so that a failure's own message replaces this one and
        // not the other way round.
        setStatus ("keeping the take - waiting for the producer");
        if (requests.writeRequest ("accept", body) == RequestWriter::Outcome::failed)
            verdictFailed ("KEEP could not be handed to the producer");
        return;
    }

    RequestBody body;
    if (reason.isNotEmpty())
        body.push_back (textMember ("reason", reason));
    // The request comes before any clean-up, because a failure must leave the review intact for
    // another try.
    if (requests.writeRequest ("reject", body) == RequestWriter::Outcome::failed)
    {
        // The take file stays; the review stays on it so that PASS can be tried again.
        const juce::String line = "PASS could not be handed to the producer" + juce::String (takeStillHere);
        say ("[take] " + line);
        setStatus (line);
        ui.passText = "PASS";
        controlsChanged();
        return;
    }
    window.freezeCards (2);
    window.flashGlass (false);
    clearProposal();
    // The audition may have left the take in the engine, so the current song is put back.
    engineTo (session.currentSong());
    viewsChanged();
    setStatus ({});
}

// PASS takes two presses: the first arms it and opens the chance to add a note, the second sends
// the rejection with the trimmed note as its reason. An empty note sends no reason.
void TakeReview::requestReject()
{
    if (window.rejectArmed())
    {
        ui.passText = "PASS";
        controlsChanged();
        decideProposal (false, window.rejectNote().trim());
        return;
    }
    if (! pending.takePending || pending.decisionInFlight)
        return;
    window.armReject();
    ui.passText = "PASS anyway";
    controlsChanged();
}

void TakeReview::explain (bool producerBusy)
{
    if (! pending.takePending)
        return;
    if (producerBusy)
    {
        setStatus ("agent is mid-run - explain when it goes idle");
        return;
    }
    // Stays disabled until onProposal brings in the next take, so that one take is explained once.
    ui.explainEnabled = false;
    ui.explainText = "Explained";
    controlsChanged();
    window.sendPrompt (explainPrompt);
}

// The review is cleared before the reload, so that the accepted song arrives with no take or diff
// still shown over it.
void TakeReview::onAccepted()
{
    window.flashGlass (true);
    clearProposal();
    setStatus ({});
    session.reloadAcceptedSong();
}

// Reopens the review after a failed KEEP. The picks were not cleared, so the label gets its count
// back from them.
void TakeReview::onDecisionError()
{
    if (! pending.decisionInFlight)
        return;
    pending.decisionInFlight = false;
    ui.keepEnabled = ui.passEnabled = ui.auditionEnabled = true;
    ui.deckKeeping = false;
    const int n = pending.takeItems.size(), dropped = (int) pending.droppedItems.size();
    ui.keepText = dropped > 0 ? "KEEP " + juce::String (n - dropped) + "/" + juce::String (n) : juce::String ("KEEP");
    controlsChanged();
}

// Ignored unless a KEEP is waiting, so a late failure cannot disturb a review that has already
// ended. The message is set after the controls are reopened and tells the user that the take is
// still there.
void TakeReview::verdictFailed (const juce::String& why)
{
    if (! pending.decisionInFlight)
        return;
    onDecisionError();
    const auto line = why + takeStillHere;
    say ("[take] " + line);
    setStatus (line);
}

// Decides what to do with take files left from earlier. Returns true only when a review was opened
// on one.
bool TakeReview::inspectTakeFilesOnLoad()
{
    const auto json = takeFile (".json"), wav = takeFile (".wav"), preview = takeFile (".preview");
    // A take with a marker beside it is a staged old version, not a proposal from the producer, so
    // it is deleted instead of being offered for a decision.
    if (json.existsAsFile() && preview.existsAsFile())
    {
        json.deleteFile();
        preview.deleteFile();
        wav.deleteFile();
        say ("[ui] cleared an orphaned time-machine preview");
        return false;
    }
    if (json.existsAsFile())
    {
        Song take;
        // Both songs are written out by the same function before the comparison, so differences in
        // the file's layout alone do not count. A file that cannot be parsed falls through to
        // onProposal, which reports it and returns false.
        if (parseSong (json, take) && songToJsonText (take) == songToJsonText (session.currentSong()))
        {
            json.deleteFile();
            wav.deleteFile();
            say ("[ui] cleared a no-op leftover take (identical to the song)");
            return false;
        }
        say ("[ui] found a pending take for " + session.songName());
        return onProposal ("_prop_" + safeFileStem (session.songName()), {});
    }
    // A marker without a take has nothing to describe and would make the next take look like an
    // orphaned preview.
    preview.deleteFile();
    return false;
}

} // namespace veskdaw
