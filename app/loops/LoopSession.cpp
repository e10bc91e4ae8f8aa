/*
 * Turns loop song files into cards, auditions, placed tracks and crate entries. Names arrive from
 * a producer event or a caller, a click on a card picks an action, and the auditions and
 * placements read and check their loop file before they stop, play or edit. An audition swaps the
 * live Edit but leaves the song record alone, so the way back is a rebuild from that record.
 * loopAuditioning says that a loop holds the engine, auditionedLoop which card it came from. The
 * window's stop re-enters through endAudition, which clears both while a loop plays, so the order
 * of writes around stopPlayback matters.
 */
#include "LoopSession.h"

#include <engine/bridge/EditBuilder.h>
#include <song/SongPaths.h>
#include <utility>

namespace veskdaw
{

namespace
{
// More cards than this would not fit the column; the producer asks for four.
constexpr int maxLoopCards = 32;
} // namespace

// The three references are kept, so session, window and cards must outlive this object. The
// folders and the engine are public fields that the owner fills in afterwards.
LoopSession::LoopSession (SongSession& s, Window& w, Cards& c) : song (s), window (w), cards (c) {}

void LoopSession::listen (ProducerSession& producer)
{
    // The handler captures this, so it must not be called after this object is gone. An event
    // without "items" yields a void var, which ends as an empty list and clears the cards.
    producer.on ("loops", [this] (const ProducerEvent& ev) { setLoops (ev.value.getProperty ("items", {})); });
}

//==============================================================================
juce::StringArray LoopSession::cardTexts() const
{
    // The order here is the one clickCard decodes by position, and the "Loop " prefix is what
    // isLoopCard tests, so the three have to change together.
    juce::StringArray out;
    for (int k = 0; k < loopNames.size(); ++k)
        out.add ("Loop " + juce::String (k + 1) + "  >");
    if (! loopNames.isEmpty())
        out.addArray ({ "-> Song", "Keep", "X" });
    return out;
}

void LoopSession::clickCard (int card)
{
    // With three loops, cards 0 to 2 audition, 3 places, 4 keeps and 5 dismisses; a higher number
    // falls through without effect. Without loops there are no action cards either, hence the
    // early return.
    const int n = loopNames.size();
    if (card < 0 || n == 0)
        return;
    if (card < n)
        auditionLoop (card);
    else if (card == n)
        placeLoop();
    else if (card == n + 1)
        keepAuditioned();
    else if (card == n + 2)
        dismissLoops();
}

void LoopSession::setLoops (const juce::var& items)
{
    juce::StringArray names;
    if (const auto* list = items.getArray())
        for (const auto& item : *list)
        {
            // An item that is not a string becomes an empty name and is dropped by the next test.
            // A name that safeFileStem would alter is dropped rather than repaired, because the
            // name is later joined to the songs folder as a path. Names past the limit are
            // ignored.
            const auto name = item.isString() ? item.toString() : juce::String();
            if (name.isNotEmpty() && safeFileStem (name) == name && names.size() < maxLoopCards)
                names.add (name);
        }
    setLoops (names);
}

void LoopSession::setLoops (const juce::StringArray& names)
{
    // The new list replaces the old one, so an index into the old list would point at a different
    // loop; that is why the auditioned index is cleared as well.
    loopNames = names;
    // A running audition plays on and ends with the next stop.
    auditionedLoop = -1;
    cards.cardsChanged();
    say ("[ui] loop lab: " + juce::String (loopNames.size())
         + " variations ready - click to audition, '-> Song' to place");
}

juce::File LoopSession::loopFile (int index) const
{
    // An index outside the list gives an empty File, which callers pass on without a check of
    // their own.
    if (index < 0 || index >= loopNames.size())
        return {};
    return songs.getChildFile (loopNames[index] + ".json");
}

//==============================================================================
bool LoopSession::auditionLoop (int index)
{
    if (index < 0 || index >= loopNames.size())
        return false;
    Song loop;
    if (! loops::readLoopSong (loopFile (index), loop))
    {
        say ("[ui] bad loop file");
        return false;
    }
    if (! loops::hasLength (loop))
    {
        say ("[ui] loop " + juce::String (index + 1) + " has no length - nothing to play");
        return false;
    }
    // The file, its length and the engine are all checked before the stop, so a failed request
    // leaves a running audition playing.
    if (engine == nullptr || song.updater == nullptr)
        return false;
    window.stopPlayback(); // a running audition gives way first
    // Has to follow stopPlayback: that call reaches endAudition, which sets the index to -1 when
    // another loop was playing. It also has to precede startAudition, whose cardsLit call reads it
    // to light the card.
    auditionedLoop = index;
    startAudition (loop);
    tell ("auditioning loop " + juce::String (index + 1) + " (looping)");
    return true;
}

bool LoopSession::auditionCrateFile (const juce::File& file)
{
    Song loop;
    if (! loops::readLoopSong (file, loop) || engine == nullptr || song.updater == nullptr)
        return false;
    if (! loops::hasLength (loop))
    {
        tell (file.getFileNameWithoutExtension() + " has no length - nothing to play");
        return false;
    }
    // As with a card's audition, the stop comes after the checks and before the new Edit, so that
    // endAudition closes the previous audition and not this one.
    window.stopPlayback();
    startAudition (loop);
    tell ("auditioning crate: " + file.getFileNameWithoutExtension() + " - stop brings the song back");
    return true;
}

// Builds an Edit from the loop and makes it the live one, looping over its full length. Callers
// must have checked that the engine and the updater exist and that the loop has a length, since
// nothing here tests them again.
bool LoopSession::startAudition (const Song& loop)
{
    loopAuditioning = true;
    cards.cardsLit();
    // The updater lets go of what points into the live Edit (meters, plugin
    // windows, controller bindings) before the loop's Edit replaces it; the
    // rebuild at the next stop brings them back. The engine's song record
    // keeps the song.
    auto fresh = buildEdit (*engine, loop, engine::Edit::forEditing);
    // The raw pointer is taken before ownership moves to the updater; fresh cannot be used to
    // reach the Edit afterwards.
    auto* edit = fresh.get();
    song.updater->adoptForeignEdit (std::move (fresh));
    auto& transport = edit->getTransport();
    if (attachPlayback)
        transport.ensureContextAllocated (false);
    // The loop's length in beats is converted to seconds through the new Edit's own tempo
    // sequence, so the range follows the loop's tempo and not the song's.
    const double end = edit->getTempoSequence().toTime (loop.engineBeatLen (0.0, loop.totalBeats()));
    transport.setLoopRange ({ 0.0, end });
    if (! transport.isLooping())
        transport.setLooping (true);
    transport.setPosition (0.0);
    if (attachPlayback)
        transport.play (false);
    // Reported even when attachPlayback is off, so the window's state follows the audition without
    // an audio device.
    window.playing();
    return true;
}

bool LoopSession::endAudition()
{
    // The common stop calls this for plain song playback too; the guard then spares the engine a
    // needless rebuild.
    if (! loopAuditioning)
        return false;
    loopAuditioning = false;
    auditionedLoop = -1;
    cards.cardsLit();
    song.rebuildEngine (song.shownSong());
    tell ("back to " + song.store.songName);
    return true;
}

//==============================================================================
namespace
{
// A placement rebuilt the engine from the song (the loop's Edit never
// matches the engine's song record, so the patch declines): the audition is
// over.
struct AuditionSettle
{
    // Filled by position in the braces at each use. was must stay declared after auditioning,
    // because its initialiser reads through that reference; it records the state before the edit
    // runs.
    bool& auditioning;
    LoopSession::Window& window;
    bool was = auditioning;

    void placed()
    {
        if (! was)
            return;
        // Cleared before the stop, so that endAudition returns at its guard: the placement has
        // already rebuilt the engine, and a second rebuild would be wasted.
        auditioning = false;
        window.stopPlayback(); // a plain stop now: the play button reads "Play"
    }
};
} // namespace

bool LoopSession::placeLoopFromFile (const juce::File& file)
{
    Song loop;
    if (! loops::readLoopSong (file, loop))
    {
        say ("[ui] bad loop file");
        return false;
    }
    if (! loops::hasLength (loop))
    {
        say ("[ui] " + file.getFileNameWithoutExtension() + " has no length - it cannot be tiled, nothing placed");
        return false;
    }
    AuditionSettle settle { loopAuditioning, window };
    const bool placed = song.edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        // Called before the song is altered, as in the other placements.
        touch();
        loops::appendTiled (s, loop);
        out.activity = "[ui] loop placed as new tracks, tiled across the song - edit like anything else";
        return out;
    });
    if (placed)
        settle.placed();
    return placed;
}

bool LoopSession::loopToSlots (const juce::File& file)
{
    Song loop;
    if (! loops::readLoopSong (file, loop))
    {
        say ("[ui] bad loop file");
        return false;
    }
    if (! loops::hasLength (loop))
    {
        say ("[ui] " + file.getFileNameWithoutExtension() + " has no length - a slot cannot loop it, nothing placed");
        return false;
    }
    // The name is worked out once outside the edit because both the scene and the narrated line
    // use it.
    const auto scene = loops::sceneNameFor (file);
    AuditionSettle settle { loopAuditioning, window };
    const bool placed = song.edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        touch();
        loops::addScene (s, loop, scene);
        out.activity = "[ui] loop -> launcher scene '" + scene + "' - jam it in Live";
        return out;
    });
    if (! placed)
        return false;
    settle.placed();
    // Shown only after a successful placement, once the audition has been settled, so a refused
    // edit does not change the view.
    window.showLiveGrid();
    return true;
}

bool LoopSession::placeLoopIntoTrack (int lane, const juce::File& file, double beat)
{
    if (lane < 0 || lane >= (int) song.store.song.tracks.size())
        return false;
    Song loop;
    if (! loops::readLoopSong (file, loop))
    {
        say ("[ui] bad loop file");
        return false;
    }
    // The length is not checked here, unlike in the other two placements: the notes are merged
    // once and not repeated, so a loop without a length cannot run endlessly.
    const int source = loops::sourceTrackFor (loop, song.store.song.tracks[(size_t) lane].name);
    if (source < 0)
    {
        say ("[ui] empty loop");
        return false;
    }
    AuditionSettle settle { loopAuditioning, window };
    bool landed = false;
    const bool placed = song.edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        // The lane was checked against the stored song; it is checked again on the record the
        // runner hands in before it is used as an index.
        if (lane >= (int) s.tracks.size())
            return out;
        const double S = s.totalBeats();
        // In a song of 16 beats, a drop at beat 20 starts at 15.75 and one at -1 starts at 0.
        const double b = loops::laneStart (beat, S);
        // The merge works on a copy, so when no note fits, the lane is left as it was and touch is
        // not called.
        auto merged = s.tracks[(size_t) lane];
        const int count = loops::mergeInto (merged, loop.tracks[(size_t) source], b, S);
        out.activity = "[ui] " + file.getFileNameWithoutExtension() + " -> " + merged.name + " @ bar "
                       + juce::String ((int) s.barAtBeat (b) + 1) + " (" + juce::String (count) + " notes)";
        // Separates a merge that brought no notes from an edit that did not get this far, so that
        // the line about the song's end is not given for a missing lane.
        landed = true;
        if (count > 0)
        {
            touch();
            s.tracks[(size_t) lane] = std::move (merged);
        }
        return out;
    });
    if (landed && ! placed)
        say ("[ui] " + file.getFileNameWithoutExtension() + ": no note of the loop starts before the song's end");
    if (placed)
        settle.placed();
    return placed;
}

//==============================================================================
void LoopSession::placeLoop()
{
    // Ending an audition resets this index, so the loop has to be placed while it is still
    // playing.
    if (auditionedLoop < 0)
    {
        say ("[ui] audition a loop first, then place it");
        return;
    }
    // Cards stay when nothing was placed (a refused edit, a broken file).
    if (placeLoopFromFile (loopFile (auditionedLoop)))
        dismissLoops();
}

void LoopSession::keepAuditioned()
{
    if (auditionedLoop < 0)
        say ("[ui] audition a loop first, then Keep it");
    else
        keepInCrate (auditionedLoop);
}

void LoopSession::dismissLoops()
{
    loopNames.clear();
    auditionedLoop = -1;
    // Cleared ahead of the stop, which makes endAudition return early; the explicit rebuild below
    // is therefore what brings the song's own Edit back.
    loopAuditioning = false;
    cards.cardsChanged();
    window.stopPlayback();
    song.rebuildEngine (song.shownSong());
}

//==============================================================================
bool LoopSession::keepInCrate (int index)
{
    if (index < 0 || index >= loopNames.size())
        return false;
    loops::KeepRequest r;
    r.loopFile = loopFile (index);
    r.crate = crate;
    r.prompt = prompt;
    r.fromSong = song.store.songName;
    r.at = window.now();
    // Counted from 1 like the card's label; it becomes the last part of the kept file's name.
    r.cardNumber = index + 1;
    const auto kept = loops::keep (r);
    if (! kept.kept)
    {
        // A loop that could not be read comes back without an error text, and then no line is
        // written.
        if (kept.error.isNotEmpty())
            say ("[crate] could not keep loop " + juce::String (index + 1) + ": " + kept.error);
        return false;
    }
    say ("[crate] kept: " + kept.file.getFileName());
    tell ("kept in crate: " + kept.file.getFileNameWithoutExtension());
    window.crateChanged();
    return true;
}

bool LoopSession::deleteFromCrate (const juce::File& file)
{
    // The loops:: prefix is needed: the bare name would find this member function instead.
    if (! loops::deleteFromCrate (crate, file))
    {
        tell ("could not delete " + file.getFileName() + " from the crate");
        return false;
    }
    say ("[crate] deleted " + file.getFileName());
    window.crateChanged();
    return true;
}

bool LoopSession::crateMenuPick (int itemId, const juce::Array<juce::File>& files)
{
    if (itemId <= 0)
        return false;
    // Reverses crateItemId. Id 11 gives index 10 / 8 = 1 and action 10 % 8 + 1 = 3, which is
    // toSlots on the second file. Subtracting 1 first keeps actions 1 to 8 of one loop in the same
    // group.
    const int index = (itemId - 1) / 8;
    if (index >= files.size())
        return false;
    const auto& file = files.getReference (index);
    // The result says that the id named a loop and an action, not that the action succeeded;
    // remainders 5 to 8 have no action and give false.
    switch ((itemId - 1) % 8 + 1)
    {
        case (int) CrateAction::audition: auditionCrateFile (file); return true;
        case (int) CrateAction::place: placeLoopFromFile (file); return true;
        case (int) CrateAction::toSlots: loopToSlots (file); return true;
        case (int) CrateAction::remove: deleteFromCrate (file); return true;
        default: return false;
    }
}

juce::StringArray LoopSession::labChips()
{
    return { "same key", "same sounds", "denser", "sparser", "drums only", "melody only", "6 variations to scenes" };
}

// Each pair is listed both ways because the search compares only the first name. "denser" gives
// "sparser", while "same key" matches nothing and gives an empty string.
juce::String LoopSession::labChipRival (const juce::String& chip)
{
    static const std::pair<const char*, const char*> rivals[] = {
        { "denser", "sparser" }, { "sparser", "denser" }, { "drums only", "melody only" }, { "melody only", "drums only" }
    };
    for (const auto& [first, second] : rivals)
        if (chip == first)
            return second;
    return {};
}

} // namespace veskdaw
