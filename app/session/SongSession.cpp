/*
 * Carries out changes to the current song and keeps the live engine, the undo history, the
 * autosave and the listening window in step with them. The constructor wires the edit runner and
 * the store to this object through hooks; edits then hand the runner a lambda that calls touch()
 * before it writes, so that the undo snapshot holds the old song. Tempo changes and undo work on
 * the store directly. A change the engine hasn't taken is remembered in engineStale until
 * catchUpEngine or another engine update settles it. A null review means no take and a null
 * updater no engine; both are handled as normal states.
 */
#include "SongSession.h"

#include <media/ConnectorJob.h>
#include <edits/MixEdits.h>
#include <producer/Receipts.h>
#include <song/SongJson.h>

#include <engine/bridge/SongTime.h>
#include <engine/model/Edit.h>

#include <cmath>

namespace veskdaw
{

SongSession::SongSession (Lines& l) : lines (l)
{
    auto& h = edits.hooks;
    // The explicit return type matters: a deduced one would return a copy, and the runner's edits
    // would never reach the store's song.
    h.song = [this]() -> Song& { return store.song; };
    h.refuse = [this] (EditKind kind) { return refuse (kind); };
    // Normally records the song as it stands. While snapshotBefore holds an older text, that text
    // is recorded instead, because the change has already run by then.
    h.snapshot = [this] {
        if (heldBefore != nullptr)
            store.snapshot (*heldBefore);
        else
            store.snapshot();
    };
    h.armAutosave = [this] { store.armAutosave(); };
    h.saveNow = [this] { return saveNow(); };
    h.markEngineStale = [this] { engineStale = true; };
    h.patchEngine = [this] { patchEngine(); };
    // Uses the shown song, so a rebuild during an audition or a live listen keeps the take in the
    // engine.
    h.rebuildEngine = [this] { rebuildEngine (shownSong()); };
    h.refreshLanes = [this] { changed (lanesRefreshed); };
    h.rebuildLanes = [this] { changed (lanesRebuilt); };
    h.refreshRuler = [this] { changed (rulerChanged); };
    h.receipt = [this] (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary) {
        handReceipt (tool, tracks, summary);
    };
    h.status = [this] (const juce::String& t) { lines.status (t); };
    h.activity = [this] (const juce::String& t) { say (t); };

    // The store's own engine steps (load, reload, undo) reach the same updater,
    // its narration the session's lines, and its lane and label refreshes the
    // change signal; the window may put its own in their place.
    auto& sh = store.hooks;
    sh.appendActivity = [this] (const juce::String& line) { say (line); };
    sh.setStatus = [this] (const juce::String& t) { lines.status (t); };
    sh.rebuildLanes = [this] { changed (lanesRebuilt); };
    sh.refreshTransportLabels = [this] { changed (transportChanged); };
    sh.rebuildEngine = [this] (const Song& song) { rebuildEngine (song); };
    sh.applyEngineDelta = [this] (const Song& song, bool allow) { return applyEngineDelta (song, allow); };
    // Solo marks are dropped, since the song doesn't store them, and the mute marks are derived
    // again from each track's muted flag. Both sets hold track indices, so marks left from another
    // song would land on the wrong tracks.
    sh.resetMuteSolo = [this] (const Song& song) {
        if (updater == nullptr)
            return;
        updater->mutedTracks.clear();
        updater->soloTracks.clear();
        for (int i = 0; i < (int) song.tracks.size(); ++i)
            if (song.tracks[(size_t) i].muted)
                updater->mutedTracks.insert (i);
    };
    // Undo or redo in the middle of a gesture replaces the song under it:
    // the gesture ends there without saving over the restored song.
    sh.afterUndoRedo = [this] { edits.abandon(); };
}

void SongSession::handReceipt (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary)
{
    if (receiptsFile != juce::File())
        appendHandReceipt (receiptsFile, handReceiptLine (tool, tracks, summary, store.songName,
                                                          juce::Time::currentTimeMillis()));
}

// The order is deliberate. Left to the members' own destruction, reviewSide would go before the
// review that was handed it, because it is declared later. The engine updater goes next, while the
// store and the runner whose hooks reach it still exist.
SongSession::~SongSession()
{
    review.reset();
    releaseEngine();
}

void SongSession::attachEngine (engine::Engine& e, EngineUpdateHooks hooks)
{
    // The new updater is constructed before the assignment destroys a former one, so for a moment
    // both exist. Call releaseEngine first where that must not happen.
    updater = std::make_unique<EngineUpdater> (e, std::move (hooks));
}

void SongSession::releaseEngine()
{
    updater.reset();
}

void SongSession::makeReview (juce::File songsFolder, TakeReview::Requests& requests, TakeReview::Window& window)
{
    review = std::make_unique<TakeReview> (std::move (songsFolder), reviewSide, requests, window);
}

// The producer wrote the kept take as the song file: the store reads it and
// the lanes are built again.
void SongSession::ReviewSide::reloadAcceptedSong()
{
    owner.store.reloadAcceptedSong();
    owner.changed (lanesRebuilt);
}

bool SongSession::loadSong (const juce::File& file)
{
    // On failure nothing below runs: the take files aren't inspected, engineStale keeps its value
    // and no change is signalled.
    if (! store.loadSong (file))
        return false;
    if (review != nullptr)
        review->inspectTakeFilesOnLoad();
    engineStale = false;
    changed (transportChanged | lanesRebuilt);
    return true;
}

void SongSession::changed (int what) const
{
    if (onChanged && what != 0)
        onChanged (what);
}

void SongSession::say (const juce::String& line) const
{
    if (line.isNotEmpty())
        lines.activity (line);
}

//==============================================================================
juce::String SongSession::refusal (EditKind kind) const
{
    if (review == nullptr)
        return {};
    const auto& p = review->take();
    // The order of the tests decides the text. A previewed take refuses every kind, mix included,
    // and names the preview as the reason even if a verdict is also on its way. A verdict in
    // flight refuses every kind too. A take that only waits lets mix through: with takePending
    // alone, EditKind::mix gives an empty string and EditKind::structure gives resolveFirst.
    if (p.auditionTake || p.liveListen)
        return takePreview;
    if (p.decisionInFlight)
        return resolveFirst;
    // A mix move on the shown song stays allowed while the take only waits.
    if (p.takePending && kind != EditKind::mix)
        return resolveFirst;
    return {};
}

double SongSession::playheadBeat (double none) const
{
    auto* e = edit();
    return e != nullptr ? quarterAtTime (shownSong(), e, e->getTransport().getPosition()) : none;
}

bool SongSession::isPlaying() const
{
    auto* e = edit();
    return e != nullptr && e->getTransport().isPlaying();
}

bool SongSession::seek (double beat)
{
    auto* e = edit();
    if (e == nullptr)
        return false;
    // Converts with the same song as playheadBeat does. If the two used different songs, a take
    // with another tempo would make the playhead land on one beat and be read back as another.
    e->getTransport().setPosition (timeAtQuarter (shownSong(), e, beat));
    return true;
}

void SongSession::status (const juce::String& line) const
{
    lines.status (line);
}

bool SongSession::refuse (EditKind kind)
{
    const auto why = refusal (kind);
    if (why.isEmpty())
        return false;
    lines.status (why);
    return true;
}

bool SongSession::saveNow()
{
    if (review != nullptr && ! review->savesAllowed())
        return false;
    return store.saveNow();
}

bool SongSession::savesAllowed() const
{
    return review == nullptr || review->savesAllowed();
}

bool SongSession::undo()
{
    if (refuse (EditKind::structure))
        return false;
    // Read before the undo, which changes the history; asked afterwards it would tell whether a
    // further step remains, not whether this call had one.
    const bool step = store.history.canUndo();
    store.undo(); // says so when there is nothing to undo
    return step;
}

bool SongSession::redo()
{
    if (refuse (EditKind::structure))
        return false;
    const bool step = store.history.canRedo();
    store.redo();
    return step;
}

bool SongSession::tickAutosave()
{
    // The short circuit is what makes the countdown wait: while saves aren't allowed, the store's
    // tick isn't called at all.
    return savesAllowed() && store.tickAutosave();
}

const Song& SongSession::shownSong() const
{
    // A take that is merely pending doesn't count, so the current song stays shown until it is
    // auditioned or listened to. The result is a reference into the review or the store; don't
    // keep it across a call that may change either.
    if (review != nullptr && (review->take().auditionTake || review->take().liveListen))
        return review->take().takeSong;
    return store.song;
}

//==============================================================================
void SongSession::rebuildEngine (const Song& s)
{
    if (updater == nullptr)
        return;
    updater->rebuildEngine (s);
    const auto& errors = updater->getLastBuildErrors();
    // The prefix makes each line non-empty, so say() would no longer filter out a blank last line;
    // trimming the end beforehand prevents one.
    if (errors.isNotEmpty())
        for (const auto& line : juce::StringArray::fromLines (errors.trimEnd()))
            say ("[engine] " + line);
    engineStale = false;
}

bool SongSession::applyEngineDelta (const Song& s, bool allowTrackCountChange)
{
    // Without an updater this is false, the same as a delta that couldn't be applied, and only
    // success clears engineStale.
    const bool ok = updater != nullptr && updater->applyEngineDelta (s, allowTrackCountChange);
    if (ok)
        engineStale = false;
    return ok;
}

bool SongSession::swapEngine (const Song& s, bool allowTrackCountChange)
{
    // The result tells which way was taken, not whether it worked: true for the delta, false once
    // the full rebuild has been called, which does nothing without an updater.
    if (applyEngineDelta (s, allowTrackCountChange))
        return true;
    rebuildEngine (s);
    return false;
}

void SongSession::patchEngine()
{
    swapEngine (shownSong(), true);
}

//==============================================================================
bool SongSession::mix (const MixMove& m)
{
    const bool solo = m.what == MixMove::What::solo;
    // Solo skips both the refusal and the song edit below, and goes straight to the engine's
    // marks.
    if (! solo && refuse (EditKind::mix))
        return false;
    bool songChanged = false;
    if (! solo)
        songChanged = edits.run (EditKind::mix, [&] (Song& s, Touch& touch) {
            // touch() is called only if writeInto reports a change, so repeating a value the song
            // already has doesn't count as an edit.
            if (m.writeInto (s))
                touch();
            return EditOutcome {};
        });
    // The song is written first and the engine parameter moved second. The two results are kept
    // apart because either may happen alone: a solo moves only the engine, and without an updater
    // only the song changes.
    const bool engineMoved = updater != nullptr && updater->applyMix (m);
    if (songChanged && ! engineMoved && m.what != MixMove::What::mute)
        engineStale = true;
    changed (mixChanged);
    return songChanged || engineMoved;
}

bool SongSession::sendStep (int track, int bus, double db)
{
    if (bus < 0 || bus >= (int) store.song.buses.size())
        return false;
    // The id is copied out here, and the lambda addresses the send by that id instead of by the
    // bus index.
    const auto id = store.song.buses[(size_t) bus].id;
    return edits.step (EditKind::structure, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        // An unchanged level returns before touch(), so holding the fader still at, say, -6 dB
        // adds nothing to the gesture. The track index is checked here against the song the runner
        // passes in.
        if (track < 0 || track >= (int) s.tracks.size() || mix::sendLevel (s.tracks[(size_t) track], id) == db)
            return out;
        touch();
        mix::setSendLevel (s.tracks[(size_t) track], id, db);
        out.status = "send updated";
        return out;
    });
}

void SongSession::sendEnd()
{
    if (edits.inGesture())
        edits.end();
}

juce::String SongSession::addReturnBus (const juce::String& kind)
{
    juce::String id;
    const bool added = edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        touch();
        auto bus = mix::makeReturnBus (s, kind);
        id = bus.id;
        s.buses.push_back (bus);
        EditOutcome out;
        out.status = "return bus '" + id + "' born \xe2\x80\x94 feed it from any strip's send row";
        out.activity = "[ui] return bus: " + id;
        return out;
    });
    return added ? id : juce::String();
}

int SongSession::mergeImport (const Song& imported)
{
    // Asked ahead of the runner so that the caller can tell a refusal (-1) from an import in which
    // no track joined (0).
    if (refuse (EditKind::structure))
        return -1;
    int joined = 0;
    edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        // The merge works on a copy: the undo snapshot is taken only when tracks join.
        auto merged = s;
        joined = mergeImportedTracks (merged, imported);
        EditOutcome out;
        if (joined > 0)
        {
            touch();
            s = std::move (merged);
            out.activity = "[connector] " + juce::String (joined) + " lanes joined '" + store.songName + "' (warped from "
                           + juce::String (imported.bpm, 1) + " bpm)";
            out.status = juce::String (joined) + " imported lanes joined " + store.songName;
        }
        return out;
    });
    return joined;
}

bool SongSession::catchUpEngine()
{
    if (! engineStale || updater == nullptr)
        return false;
    // engineStale stays set here, so the waiting edits are still brought along by a later call
    // once the audition is over.
    if (review != nullptr && review->take().auditionTake)
        return false;
    // Track count changes aren't allowed in this delta, so a song that gained or lost tracks since
    // the last update is meant to go through the full rebuild.
    swapEngine (store.song, false);
    engineStale = false;
    return true;
}

bool SongSession::mixGroup (int first, int count, bool on, bool solo)
{
    // A group bar's M and S both wait while the lanes show the take.
    if (refuse (EditKind::mix))
        return false;
    bool any = false;
    for (int j = first; j < first + count; ++j)
    {
        if (j < 0 || j >= (int) store.song.tracks.size())
            break;
        // mix() has to stand on the left of the ||. The other way round, the first track that
        // changed would make any true and the remaining tracks would be skipped. With first 2,
        // count 3 and four tracks, tracks 2 and 3 are set and index 4 ends the loop.
        any = mix ({ solo ? MixMove::What::solo : MixMove::What::mute, j, -1, on ? 1.0 : 0.0 }) || any;
    }
    return any;
}

bool SongSession::mapEdit (const std::function<void (Song&)>& apply)
{
    const bool done = edits.run (EditKind::structure, [&apply] (Song& s, Touch& touch) {
        // Touched without comparing, so every accepted call counts as a change, even if apply
        // leaves the song as it was.
        touch();
        apply (s);
        return EditOutcome();
    });
    if (done)
        changed (transportChanged);
    return done;
}

bool SongSession::addTrack (const SongTrack& track)
{
    return edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        touch();
        s.tracks.push_back (track);
        EditOutcome out;
        out.activity = "[ui] track added: " + track.name;
        return out;
    });
}

bool SongSession::tempoIntoEngine (double bpm)
{
    return updater != nullptr && updater->applyTempo (bpm);
}

bool SongSession::typeTempo (double bpm)
{
    // The range is written as a negated "inside" test so that NaN, for which every comparison is
    // false, is rejected as well. The refusal is asked last, so an out-of-range tempo puts nothing
    // on the status line.
    if (! (bpm >= 40.0 && bpm <= 220.0) || edit() == nullptr || refuse (EditKind::view))
        return false;
    // This path bypasses the runner, so it does the runner's steps by hand: the snapshot must come
    // before the write, or undo would restore the new tempo.
    store.snapshot();
    store.song.bpm = bpm;
    if (! tempoIntoEngine (bpm))
        engineStale = true;
    store.armAutosave();
    changed (transportChanged);
    return true;
}

bool SongSession::setSwing (double amount)
{
    if (! (amount >= 0.5 && amount <= 0.65))
        return false;
    return edits.run (EditKind::structure, [amount] (Song& s, Touch& touch) {
        touch();
        s.swing.amount = amount;
        EditOutcome out;
        out.activity = "[ui] swing -> " + juce::String (amount, 3);
        return out;
    });
}

bool SongSession::followTempo (double bpm)
{
    // Asked as a mix move, so following a clock goes on while a take only waits for its verdict;
    // typeTempo asks as a view edit and is refused then.
    if (edit() == nullptr || refuse (EditKind::mix))
        return false;
    store.song.bpm = bpm;
    if (! tempoIntoEngine (bpm))
        engineStale = true;
    store.armAutosave();
    changed (transportChanged);
    return true;
}

//==============================================================================
std::optional<drops::AudioLanding> SongSession::dropAudio (const juce::String& fileName, const juce::String& ref,
                                                           double seconds, int lane, double beat)
{
    drops::AudioLanding landing;
    const bool landed = edits.run (EditKind::block, [&] (Song& s, Touch& touch) {
        touch();
        // Only the last extension is cut: "loop.v2.wav" gives "loop.v2".
        landing = drops::landAudioClip (s, lane, fileName.upToLastOccurrenceOf (".", false, false),
                                        ref, seconds, beat);
        // Looked up through the landing, not through lane, because the clip may have landed on a
        // newly made track.
        const auto& name = s.tracks[(size_t) landing.track].name;
        EditOutcome out;
        out.status = "THE THRESHOLD: " + fileName + " -> " + name + " at bar "
                     + juce::String ((int) std::floor (s.barAtBeat (beat)) + 1)
                     + (landing.grew ? " (timeline -> " + juce::String ((int) s.lengthBars) + " bars)" : juce::String());
        out.tool = "hand.drop_audio";
        out.addTrack (name);
        out.summary = fileName + " placed at beat " + juce::String (beat, 1);
        out.rebuildLanes = true;
        return out;
    });
    return landed ? std::optional (landing) : std::nullopt;
}

std::optional<drops::MidiLanding> SongSession::dropMidi (const juce::String& fileName, const std::vector<SongNote>& notes,
                                                         int lane, double beat)
{
    // Checked before the runner starts, so a file without notes leaves no undo step, receipt or
    // status line.
    if (notes.empty())
        return std::nullopt;
    drops::MidiLanding landing;
    const bool landed = edits.run (EditKind::block, [&] (Song& s, Touch& touch) {
        touch();
        landing = drops::landMidiNotes (s, lane, fileName.upToLastOccurrenceOf (".", false, false),
                                        notes);
        const auto& name = s.tracks[(size_t) landing.track].name;
        EditOutcome out;
        out.status = "THE THRESHOLD: " + juce::String ((int) landing.appended.size()) + " notes -> " + name
                     + " (selected - grab the block to place them)";
        out.tool = "hand.drop_midi";
        out.addTrack (name);
        out.summary = fileName + " merged at beat " + juce::String (beat, 1);
        out.rebuildLanes = true;
        return out;
    });
    return landed ? std::optional (landing) : std::nullopt;
}

bool SongSession::applyPreset (int track, const juce::String& plugin, const juce::String& name, const PresetAnswer& a)
{
    return edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        if (track < 0 || track >= (int) s.tracks.size())
            return out; // the track went meanwhile: dropped without a message
        touch();
        applyPresetAnswer (s, track, plugin, a);
        const auto& trackName = s.tracks[(size_t) track].name;
        // Set only after the track was found, so a dropped answer doesn't ask for a rebuild.
        out.fullEngineRebuild = true;
        out.activity = "[ui] " + trackName + " <- preset '" + name + "' (" + plugin + ")";
        out.status = trackName + " now plays '" + name + "' - hit space";
        return out;
    });
}

int SongSession::addPluginTrack (const juce::String& plugin, const juce::String& name)
{
    const bool added = edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        touch();
        SongTrack t;
        t.name = name.substring (0, 24);
        t.source.kind = "vst3";
        t.source.id = plugin;
        t.gainDb = -6.0;
        SongNote n;
        n.start = 0.0;
        n.len = 0.25;
        n.pitch = 60;
        n.vel = 0.8f;
        n.chance = 1.0f;
        t.notes.push_back (n);
        s.tracks.push_back (t);
        EditOutcome out;
        out.activity = "[ui] new track: " + t.name + " (from the Sounds rail)";
        return out;
    });
    // The track was appended, so its index is the new size less one: a song with five tracks
    // returns 5.
    return added ? (int) store.song.tracks.size() - 1 : -1;
}

//==============================================================================
bool SongSession::learnBinding (MidiLearn& learn, int cc)
{
    return edits.run (EditKind::laneMenu, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        // Checked before touch(), so a controller message that arrives when nothing is armed for
        // this song takes no undo step.
        if (! learn.armedFor (s))
            return out;
        touch();
        out.status = learn.learn (s, cc);
        return out;
    });
}

bool SongSession::forgetBinding (int index)
{
    // The song may have changed since the menu that names the binding opened.
    return edits.run (EditKind::laneMenu, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        if (index < 0 || index >= (int) s.midiMap.size())
            return out;
        touch();
        // The qualification is needed: inside the class the plain name finds the member function
        // of the same name, which hides the free one.
        veskdaw::forgetBinding (s, index);
        out.status = "binding forgotten";
        return out;
    });
}

bool SongSession::forgetAllBindings()
{
    return edits.run (EditKind::laneMenu, [] (Song& s, Touch& touch) {
        EditOutcome out;
        if (! s.midiMap.empty())
        {
            touch();
            s.midiMap.clear();
        }
        out.status = "all MIDI bindings forgotten";
        return out;
    });
}

//==============================================================================
bool SongSession::editSong (EditKind kind, const std::function<bool (Song&)>& change, bool rebuild)
{
    // Closes a gesture left open by a view, so its changes get their own undo step and don't merge
    // with this one.
    endSongEdit();
    // One step of a gesture of its own: the change runs first, and only when
    // it changed the song's text is the text from before it the undo step
    // and the follow-up run.
    bool did = false;
    edits.step (kind, [&] (Song& s, Touch& touch) {
        const auto before = songToJsonText (s);
        // Both tests count. If change() returns false the second serialisation is skipped; if it
        // returns true but the text is the same, the edit still counts as nothing done.
        did = change (s) && songToJsonText (s) != before;
        if (did)
            snapshotBefore (touch, before);
        EditOutcome out;
        out.fullEngineRebuild = rebuild;
        return out;
    });
    if (! did)
    {
        // step() opened a gesture, and it has to be closed even though nothing changed; abandoning
        // it does so without the follow-up that end() would run.
        edits.abandon();
        return false;
    }
    return edits.end();
}

bool SongSession::editSongStep (EditKind kind, const std::function<bool (Song&)>& change, bool firstStep)
{
    if (firstStep)
        endSongEdit();
    // No open gesture means a new one starts with this step, so values left from a gesture that
    // was ended elsewhere must not serve as its starting point.
    if (! edits.inGesture())
        stepBase.reset(), stepSnapshot = false;
    bool did = false;
    edits.step (kind, [&] (Song& s, Touch& touch) {
        if (! stepBase)
            stepBase = songToJsonText (s);
        did = change (s);
        // Until a step changes the song's text the gesture is no undo step.
        if (did && ! touch.done() && songToJsonText (s) != *stepBase)
        {
            // Records the text from the start of the gesture, not from before this step. If two
            // steps leave the text alone and the third changes it, undo still returns to the state
            // before the first.
            snapshotBefore (touch, *stepBase);
            stepSnapshot = true;
        }
        return EditOutcome();
    });
    return did;
}

bool SongSession::endSongEdit()
{
    if (! edits.inGesture())
        return false;
    // A drag that ends where it began: the undo step it took goes again and
    // nothing is saved.
    const bool backWhereItBegan = stepSnapshot && songToJsonText (store.song) == *stepBase
                                  && store.dropSnapshotOf (*stepBase);
    // Cleared only after the comparison above has read it. stepSnapshot is set only once stepBase
    // holds a text, which is why that comparison may dereference it.
    stepBase.reset();
    stepSnapshot = false;
    if (backWhereItBegan)
    {
        edits.abandon();
        return false;
    }
    return edits.end();
}

void SongSession::snapshotBefore (Touch& touch, const juce::String& before)
{
    // The pointer is borrowed for the length of touch() alone, during which the snapshot hook
    // reads it. It must be cleared again, or later edits would record this old text as their undo
    // state.
    heldBefore = &before;
    touch();
    heldBefore = nullptr;
}

} // namespace veskdaw
