#pragma once
// One row of the arrangement: a header (name, M, S, volume, pan, chips,
// meter) and a body of notes, drum steps, audio clips and automation drawn
// from a kept image, with the ghosts of a pending take over it. A lane never
// edits the song: every action leaves through a callback member that the
// main window fills when it builds the lanes.

#include "LaneGeometry.h"
#include "NoteSpans.h"
#include "PeakCache.h"

#include "song/Song.h"
#include "song/SongDiff.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>

// The landing of the last accepted take: the notes it added, by track name.
struct SettleWave
{
    juce::uint32 startMs = 0; // 0: none
    std::map<juce::String, std::set<juce::String>> landed;
};

class TrackLane : public juce::Component,
                  public juce::DragAndDropTarget,
                  private juce::ChangeListener
{
public:
    TrackLane();
    ~TrackLane() override;

    // Actions (empty: the action does nothing).
    std::function<void()> onOpenRoll, onDelete, onDuplicateRegion, onClearRegion, onShowHistory, onOpenRack,
        onDuplicate, onSelectAllNotes;
    std::function<void (int)> onOpenFace, onMove, onNoteToggle;
    std::function<juce::PopupMenu()> soundMenu, blockMenu;
    juce::Rectangle<int> fxChipBounds;
    std::function<void (bool)> onSelect;
    // False on a lane whose every edit is refused: a right-click then only
    // selects (which says why) and opens no menu.
    bool offersMenu = true;
    // A browser-rail item (section, item id) dropped at a beat.
    std::function<void (const juce::String&, const juce::String&, double)> onRailDrop;
    std::set<unsigned> selectedNotes;

    // Edit gestures (phase 0 press, 1 drag, 2 release) and their edits.
    std::function<void (const juce::MouseEvent&, int)> onMarquee, onBlockDrag, onReorder;
    std::function<void (int, bool)> onClipPick;                // clip (-1 none), toggle
    std::function<void (int, int, double)> onClipEdit;         // clip, edit kind, value
    std::function<void (std::vector<int>, double, bool)> onClipsEdit; // clips, beats, clone
    std::function<void (double)> onStepToggle, onClipDragPreview;
    std::function<void (int, int, double, double, int)> onAutoEdit; // lane, point, beat, value, mode
    bool heightDragging = false, reorderDragging = false, marqueeDragging = false, blockDragging = false,
         contextDragStarted = false, notesAlsoSelected = false;
    int heightAtPress = 0, autoLane = -1, autoPoint = -1;
    double frozenLow = 0.0, frozenHigh = 1.0, pressBeat = 0.0, clipStart0 = 0.0, clipLength0 = 0.0;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // A double click on the header's bottom edge resets the height; on the
    // body of a note (not audio) lane it opens the roll.
    void mouseDoubleClick (const juce::MouseEvent&) override;
    // The lane menu and the clip menu (shown asynchronously).
    juce::PopupMenu laneMenu();
    juce::PopupMenu clipMenu (int clip);
    void toggleMute();
    void toggleSolo();
    // Is the K key held (split a clip at the pointer)? Tests replace it.
    std::function<bool()> splitKeyDown = [] {
        return juce::KeyPress::isKeyCurrentlyDown ('k') || juce::KeyPress::isKeyCurrentlyDown ('K');
    };
    double gridBeats = 0.25;
    std::set<int> selectedClips;
    double clipDragBeats = 0.0;
    bool clipsElsewhere = false;
    int dragClip = -1;
    int dragClipPart = 0;
    double clipStartNow = 0.0, clipLengthNow = 0.0;
    std::function<void (int)> onHeight;
    std::function<void()> onHeightCommit;
    bool highlight = false;
    std::function<void (bool)> onMute, onSolo;
    std::function<void (double)> onVolume, onPan;
    std::function<void (const juce::String&)> onRename, onColour;
    bool selected = false;
    int trackIndex = -1;
    double bpm = 120.0;
    int bandTop = 0;
    int bandBottom = 16777216;
    // The band the lane shows (from its top) when the lane area's edge cuts
    // it: the lane paints only there, and a header control that does not lie
    // wholly inside it is hidden, so nothing of the lane shows outside the area.
    void setBand (int top, int bottom);
    std::function<const veskdaw::SongTrack*()> getTrack;
    std::function<const TrackDiff*()> getDiff;
    std::function<const SettleWave*()> getSettle;
    std::function<void (double, double, bool)> onWheel;
    std::function<void (double, bool)> onRowsWheel;
    std::function<bool (double)> onScrollLanes;
    const veskdaw::SongTrack* track = nullptr;
    const TrackDiff* diff = nullptr;
    double totalBeats = 16.0;
    double playheadBeat = -1.0;
    double paintedPlayhead = -1.0;
    std::vector<double> sectionBeats;
    std::function<double (double)> beatOfBar, barOfBeat;
    double viewStart = 0.0;
    double pixelsPerBeat = 0.0;

    // Level readout of the track: the peak (dB) of both channels since the
    // last call, taken and cleared. Empty on lanes without a meter.
    std::function<float()> takePeakDb;
    struct MeterLevels
    {
        float meterDb = -100.0f, holdDb = -100.0f, paintedDb = -100.0f, paintedHoldDb = -100.0f;
        int holdTicks = 0;
    } meterLevels;

    // The clock of every animation (tests use a fake one).
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    juce::TextButton muteButton { "M" }, soloButton { "S" };
    juce::Slider volumeSlider, panSlider;
    juce::Label nameLabel;

    juce::Image cache;
    bool cacheDirty = true;
    // The lane's panel behind header and body, kept per size.
    juce::Image panel;
    // The header's colour wash, kept per header size and colour.
    juce::Image washImage;
    juce::Colour washFrom, washTo;
    // The body's ground layer and the shapes it was drawn from.
    juce::Image ground;
    std::vector<float> groundKey;
    // The panel and body images of the size the lane had before (a rail shown
    // or hidden beside the lanes flips between two widths): taken back when
    // the lane returns to that size and the body has not changed meanwhile.
    struct KeptSize
    {
        juce::Image panel, cache, ground;
        std::vector<float> groundKey;
        juce::uint64 bodyRenders = 0;
    } keptSize;
    juce::uint64 bodyRenders = 0;   // bodies drawn because they changed (not for a new size)
    // The size geometry() reports while prepareSize draws (0: the lane's own).
    juce::Point<int> drawingSize;
    std::map<juce::String, juce::uint32> ghostStamps;
    // The notes a paint looks at: the track's and the take's, indexed by
    // time, and the indices in view.
    veskdaw::NoteSpans noteSpans, addedSpans, removedSpans;
    std::vector<unsigned> inViewNotes;
    juce::uint32 animateUntilMs = 0, dimStartMs = 0;
    float dimFrom = 0.0f;
    bool ticking = false, dimKnown = false, dimTarget = false;

    void set (const veskdaw::SongTrack* track, double totalBeats);
    // Pushes the shared view; marks the image dirty when it changed.
    void setView (double start, double ppb);
    void setSelected (bool isSelected);
    void setDiff (const TrackDiff* d);
    void markDirty();

    LaneGeometry geometry() const;
    double effPpb() const { return geometry().effPpb(); }
    double beatAtX (int x) const { return geometry().beatAtX (x); }
    int noteAt (juce::Point<int> p) const { return ::noteAt (geometry(), track, diff, p); }
    bool hitsSelectedNote (juce::Point<int> p) const { return ::hitsSelectedNote (geometry(), track, diff, selectedNotes, p); }
    int clipAt (juce::Point<int> p, int& part) const { return ::clipAt (geometry(), track, p, part); }
    bool autoHit (juce::Point<int> p, int& lane, int& point) const { return ::autoHit (geometry(), track, p, lane, point); }
    bool isDrumLane() const { return isDrumTrack (track); }
    juce::Colour trackCol() const { return laneColour (track, trackIndex); }

    // The 30 Hz UI tick: getters, ghost fades, meter, playhead.
    void tick();

    void renderCache (int w, int h);
    // The panel and the body drawn ahead for the lane's size w x h (a rail
    // about to take or give back a column), kept as the other size's images:
    // a paint at that size takes them as they are while the body has not
    // changed meanwhile. A body changed since its last paint is drawn first
    // at the lane's own size. Does nothing more when the lane has no body
    // yet (never shown) or already holds that size.
    void prepareSize (int w, int h);
    // The body as the kept image holds it (W x H), into any context.
    void renderBody (juce::Graphics& g, int W, int H);
    void stampGhosts (juce::uint32 now);
    float ghostA (const juce::String& key, juce::uint32 now) const;
    float dimKAt (juce::uint32 now) const;
    bool settleLive (juce::uint32 now) const;

    // True when a snapshot variable is set (read once): no animation at all.
    static bool instant();
    static void setInstantForTesting (int mode); // -1: from the environment, 0 off, 1 on

    bool hitTest (int x, int y) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override;
    // The wheel's routing: rows (scale or scroll the stack), stack scroll, timeline.
    void wheel (int x, float deltaX, float deltaY, bool zoom, bool shift);
    // The drag text of a clip carried out of the window: "CTX", "clip", the
    // track's name and the clip's index on it, a line each.
    static juce::String clipDragText (const juce::String& trackName, int clip);
    bool isInterestedInDragSource (const SourceDetails& d) override;
    void itemDragEnter (const SourceDetails& d) override;
    void itemDragExit (const SourceDetails& d) override;
    void itemDropped (const SourceDetails& d) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void refreshBindings();
    void observeDimTarget (juce::uint32 now);
    bool hasNoteChanges() const;
    void paintHeader (juce::Graphics& g, juce::Colour c);
    void paintChips (juce::Graphics& g, int hw);
    void renderGround (int W, int H, double p, double v, double e);
    void drawClips (juce::Graphics& g, int W, int H, double p, double v, double e);
    void drawNotes (juce::Graphics& g, int H, double p, double v, double e, juce::uint32 now);
    void drawAutomation (juce::Graphics& g, const std::vector<veskdaw::SongAuto>& lanes, juce::Colour base,
                         bool dashed, bool ghost, int H, double p, double v, double e, juce::uint32 now);
    double toBeat (double bar) const { return beatOfBar ? beatOfBar (bar) : bar * 4.0; }
    double toBar (double beat) const { return barOfBeat ? barOfBeat (beat) : beat / 4.0; }
    int playheadX (double beat) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackLane)
};

// Takes lanes out of the window at a rebuild: hides them, removes them from
// their parent and deletes them (last first) only after the current message,
// since a rebuild often starts inside a lane's own callback.
void retireLanes (std::vector<std::unique_ptr<TrackLane>> old);
