#pragma once
// The note card of the chat: what a take does to one track while it streams,
// waits for review or is auditioned. A header with the track's name, counts
// of added, removed and held-back notes, the change lines and the instrument;
// a strip of the automation lanes the take changes; and a compact read-only
// view of the track's notes with the take's notes marked. Added notes flash
// when they first appear, a pulsing write head follows a streaming take, a
// header click opens the track, a secondary click on an added note holds it
// back or brings it back. On a verdict the card freezes with its own copy.
//
// The card always shows its own copy of the track and its difference (taken
// at every retarget), so it never points into the take or the chat flow's
// song and stays readable after the take and its file are gone.

#include "pianoroll/NoteNames.h"
#include "producer/TakeFlow.h"
#include "song/SongDiff.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace veskdaw
{

// The compact, read-only note view a card shows. The card drives it through
// these calls; the default is CardNotePainter, and the hub may give the card
// a factory that makes an adapter over the full roll's compact layout.
class CardRoll : public juce::Component
{
public:
    // Shows track `track` of `song` (null: nothing) with the difference's
    // added notes as ghosts. Both are the card's own copies and outlive every
    // later call; the view never changes them.
    virtual void retarget (Song* song, int track, const TrackDiff* diff) = 0;
    virtual void setDrumMode (bool drums) = 0;
    virtual bool isDrumMode() const = 0;
    // Indices of the ghost notes held back (drawn struck).
    virtual void setDropped (const std::set<unsigned>& dropped) = 0;
    virtual const std::set<unsigned>& dropped() const = 0;
    // Sets the view (first beat, pixels per beat; 0 = fit) and clamps it.
    virtual void setView (double viewStart, double zoomPpb) = 0;
    virtual double getViewStart() const = 0;
    virtual double effPpb() const = 0;
    // On-screen rectangle of a note in the view's coordinates; empty when hidden.
    virtual juce::Rectangle<float> noteRect (const SongNote& note) const = 0;

    // A secondary click on a ghost note: its index in the added notes.
    std::function<void (unsigned)> onGhostToggle;
};

// The built-in compact view: a keyboard edge, one row per pitch around the
// used ones (one per used pitch on a drum track), the track's notes in its
// colour, the take's added notes green (struck when held back) and its
// removed notes red and struck; a velocity strip when the view is tall.
class CardNotePainter : public CardRoll
{
public:
    void retarget (Song* song, int track, const TrackDiff* diff) override;
    void setDrumMode (bool drums) override;
    bool isDrumMode() const override { return drumMode; }
    void setDropped (const std::set<unsigned>& d) override;
    const std::set<unsigned>& dropped() const override { return droppedGhosts; }
    void setView (double viewStart, double zoomPpb) override;
    double getViewStart() const override { return viewStart; }
    double effPpb() const override;
    juce::Rectangle<float> noteRect (const SongNote& note) const override;

    const std::vector<int>& rowPitches() const { return rows; }
    const Song* shownSong() const { return song; }
    juce::Rectangle<int> gridArea() const;
    int ghostAt (juce::Point<int> p) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    // Command zooms about the pointer, otherwise the view scrolls in time.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void resized() override;

private:
    void rebuildRows();
    void clampView();
    double totalBeats() const;
    double xOf (double beat) const;
    int rowOf (int pitch) const;
    float rowHeight() const;
    int keyStrip() const;
    int velLane() const;

    const Song* song = nullptr;
    int track = -1;
    const TrackDiff* ghostDiff = nullptr;
    bool drumMode = false;
    std::set<unsigned> droppedGhosts;
    std::vector<int> rows;
    double viewStart = 0.0, zoomPpb = 0.0;
    juce::Colour trackColour = juce::Colour (0xff3ddc97u);
};

class MidiCard : public juce::Component, public FlowCard
{
public:
    using RollFactory = std::function<std::unique_ptr<CardRoll>()>;

    // Without a factory the card shows its built-in note painter.
    explicit MidiCard (RollFactory makeRoll = {});
    ~MidiCard() override;

    // ---- callbacks the owner installs
    std::function<void (int trackIndex)> onOpen;
    std::function<void (const juce::String& trackName, unsigned noteIndex)> onNoteHunk;
    // The card asks for a new height (the chat message holding it).
    std::function<void (int height)> onHeight;

    // ---- the chat flow's calls
    void retarget (const Song& song, int track, const TrackDiff* diff, int mode) override;
    void freeze (int verdict) override;
    void setDrops (const std::set<int>& held) override;
    void setCardHeight (int height) override;
    void setItemDropped (bool dropped) override;
    void tick();

    // ---- state, read by the owner and the tests
    CardRoll& getRoll() { return *roll; }
    const juce::String& getTrackName() const { return trackName; }
    const juce::String& getSourceId() const { return sourceId; }
    int getTrackIndex() const { return trackIndex; }
    int getMode() const { return mode; }
    int getFrozen() const { return frozen; }
    bool isEmpty() const { return empty; }
    bool isItemDropped() const { return itemDropped; }
    bool isUserZoomed() const { return userZoomed; }
    int addedNotes() const { return addedCount; }
    int removedNotes() const { return removedCount; }
    // The added notes the card shows as held back from the take.
    int droppedNotes() const { return (int) roll->dropped().size(); }
    size_t flashCount() const { return flashes.size(); }
    double writeHeadBeat() const { return latestEnd; }
    // The card's own copy: the track it shows and the difference's notes.
    const SongTrack* shownTrack() const;
    const TrackDiff& shownDiff() const { return ownDiff; }
    // The millisecond clock (tests set a fake one).
    std::function<juce::uint32()> clock;

    // A change line as the header shows it: whole below 23 characters, else
    // its first 21 followed by "..".
    static juce::String shortLine (const juce::String& line);

    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    struct Flash
    {
        SongNote note;
        juce::uint32 startMs = 0;
    };

    juce::uint32 now() const;
    juce::Colour accentColour() const;
    void copyFrom (const Song& song, int track, const TrackDiff* diff);
    void frameView();
    void paintAutomation (juce::Graphics&, float pulse);

    std::unique_ptr<CardRoll> roll;
    juce::String trackName, sourceId;
    juce::Colour colour;
    juce::StringArray changeLines;
    std::vector<Flash> flashes;
    std::set<juce::String> seenKeys;
    Song ownSong;
    TrackDiff ownDiff;
    bool hasTrack = false, hasDiff = false;
    double latestEnd = 0.0;
    int trackIndex = -1;
    int addedCount = 0, removedCount = 0;
    int mode = 0;
    int frozen = 0;
    std::vector<SongAuto> autoLanes;
    bool empty = false;
    bool userZoomed = false;
    bool itemDropped = false;
    float phase = 0.0f;
};

} // namespace veskdaw
