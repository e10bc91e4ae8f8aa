#pragma once
// The note editor of one track. The main window keeps one full-size roll; a
// chat note card keeps a compact read-only one. The roll reads the song it
// shows through a pointer and never writes it: every change of the open
// track's notes is handed to the song's owner as a function (SongEditTarget:
// refused by its one rule, one undo step, saved and played), a click, a key
// or an operation as one edit, a drag (mouse down to up) or a run of
// velocity wheel notches as one gesture of steps. A roll without an owner
// only shows the song. Notes are addressed by index (checked before every
// use), new notes are appended.
//
// Source: this file's .cpp holds the model and view, PianoRollInput.cpp the
// mouse and keys, PianoRollPaint.cpp the painting.

#include "RollModel.h"
#include "pianoroll/NoteOps.h"

#include <arrange/NoteSpans.h>
#include <edits/SongEditTarget.h>

#include <commands/look/Theme.h>
#include <song/Song.h>
#include <song/SongDiff.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class PianoRollEditor : public juce::Component
{
public:
    // A card roll (compact = true) is compact and read-only from the start.
    // Edits go to `owner` (none: the roll only shows the song).
    explicit PianoRollEditor (bool compact = false, veskdaw::SongEditTarget* owner = nullptr);
    ~PianoRollEditor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    //==========================================================================
    // State. Public: the host, the card, the note operations and the tests
    // read and set them directly.
    const veskdaw::Song* song = nullptr;
    int track = -1;
    bool readOnly = false;
    bool cardMode = false;
    bool drumMode = false;
    const TrackDiff* ghostDiff = nullptr;
    std::set<unsigned> droppedGhosts;
    std::function<void (unsigned)> onGhostToggle;
    std::function<void (int, int)> onAuditionOn;
    std::function<void()> onAuditionOff;
    int auditionPitch = -1;
    bool keyValid = false;
    std::array<bool, 12> keyMask {};
    int keyRoot = 0;
    double viewStart = 0.0;
    double zoomPpb = 0.0;
    double scrollY = 0.0;
    double rowHeight = 14.0;
    bool frameOnPaint = false;
    double gridBeats = 0.25;
    juce::Colour trackColour = theme::good;
    double playheadBeat = -1.0;
    double rangeStart = -1.0, rangeEnd = -1.0;
    bool follow = true;
    bool followSuspended = false;
    bool chase = true;
    bool chasePending = false;
    juce::Rectangle<float> followChip, chaseChip;
    int scaleMode = 1; // 0 ALL, 1 TINT, 2 FOLD
    juce::Rectangle<float> scaleChip;
    bool scaleLock = false, chordLock = false;
    int stampMode = 0;
    juce::Rectangle<float> keyChip;
    // The chip row's distance from the grid's top: under the form strip
    // (bar numbers, section names and chord names end 31 pixels down).
    static constexpr float chipRowTop = 34.0f;
    // The gesture under way: a step of it went to the owner (it ends at
    // mouse up, or when the wheel rests), or its first step was refused (the
    // rest of it edits nothing). The wheel's notches are one gesture.
    bool gestureStepped = false, gestureRefused = false, wheelGesture = false;
    std::map<unsigned, double> velBase;
    double velFactor = 1.0;
    juce::uint32 lastVelNotch = 0;
    juce::String readout;
    juce::Point<int> readoutAt;
    double savedViewStart = 0.0, savedZoom = 0.0, savedScrollY = 0.0;
    bool hasSavedView = false;
    std::array<juce::Rectangle<float>, 4> scrubChips;
    int scrubIndex = -1;
    juce::Point<int> scrubFrom;
    std::unique_ptr<juce::TextEditor> propEditor;
    int propKind = -1;
    double keyDragY = 0.0, keyDragScroll = 0.0;
    int brushRow = -1;
    double brushBeat = -1.0;
    std::vector<int> rows;
    int focusNote = -1;
    std::set<unsigned> selection;
    std::vector<std::pair<unsigned, veskdaw::SongNote>> dragOriginals;
    std::vector<veskdaw::SongNote>* sharedClipboard = nullptr;
    std::function<void()> onNotesCopied;
    std::vector<veskdaw::SongNote> ownClipboard;
    juce::Point<int> marqueeFrom, marqueeTo;
    veskdaw::SongNote lastNote { 0.0, 0.25, 60, 0.8, 1.0 };
    int dragKind = 0; // 0 none, 1 move, 2 end, 3 start, 4 velocity, 5 marquee, 6 brush, 7 band, 8 keys, 9 scrub
    bool eraseMode = false;

    //==========================================================================
    // Hooks to the note operations and the property editor, which live
    // beside the roll; the host connects them. `op` names: "quantize"
    // (args.strength), "humanize", "legato", "repeat_right",
    // "invert_selection", "select_same_pitch" (args.pitch, args.inRange).
    std::function<void (const juce::String& op, const juce::var& args)> onOperation;
    // The ops menu for a note (command + popup click on it).
    std::function<void (int noteIndex)> onOpsMenu;
    // Double click on scrub chip `kind` (0 pitch, 1 velocity, 2 position,
    // 3 length): open the property editor over scrubChips[kind].
    std::function<void (int kind)> onPropEdit;
    // The clock of the velocity wheel (tests use a fake one).
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };
    // Whether a letter key is held now (the knife K and the brush B; tests
    // hold keys through it).
    std::function<bool (juce::juce_wchar)> keyHeld = [] (juce::juce_wchar c) {
        return juce::KeyPress::isKeyCurrentlyDown ((int) juce::CharacterFunctions::toLowerCase (c))
               || juce::KeyPress::isKeyCurrentlyDown ((int) juce::CharacterFunctions::toUpperCase (c));
    };

    //==========================================================================
    // The note operations and the property editor carried out on this roll
    // (PianoRollOps.cpp), each one edit handed to the owner.
    // One action; `inRange` limits "select same pitch" to the loop range.
    void runOps (const veskdaw::noteops::OpsAction&, bool inRange = false);
    // An operation by its name (onOperation's `op` and `args`).
    void runNamedOp (const juce::String& op, const juce::var& args);
    // The ops menu for note `noteIndex` (which becomes the selection unless it
    // is selected already); `mayRun` is asked before each chosen action.
    juce::PopupMenu opsMenuFor (int noteIndex, std::function<bool (const veskdaw::noteops::OpsAction&)> mayRun);
    // Opens the property editor over chip `kind`, seeded from the selection;
    // a committed text reaches `commit`.
    void openPropEditor (int kind, std::function<void (int kind, const juce::String& text)> commit);
    // Applies a typed property to the selection, rebuilding rows a new pitch
    // needs; false when read-only, nothing is picked, the text is refused or
    // the owner refused the edit.
    bool commitProp (int kind, const juce::String& text);

    void open (const veskdaw::Song& song, int track, bool readOnly);
    void retarget (const veskdaw::Song& song, int track, const TrackDiff* diff);
    // The compact read-only form of a chat note card (drums: one row per
    // used pitch, drawn as a step grid).
    void setCardMode (bool card, bool drums);
    void rebuildRows();
    static bool isDrumVoice (const juce::String& soundName) { return veskdaw::notes::isDrumVoice (soundName); }

    // The open track's notes, null without a song or a valid track.
    const std::vector<veskdaw::SongNote>* notes() const;
    double totalBeats() const;
    // What the note operations work on: the given notes, selection and focus
    // (the roll's copies of its own) with the roll's grid, song and pitch snap.
    veskdaw::noteops::NoteTarget opTarget (std::vector<veskdaw::SongNote>& notes, std::set<unsigned>& selection, int& focus);

    // Ends the gesture under way: when a step of it went to the owner, the
    // owner does its follow-up now (the dock closing, the wheel resting).
    void endGesture();

    // Geometry, recomputed from the members on every call.
    veskdaw::roll::Geometry geometry() const;
    double effPpb() const { return geometry().effPpb(); }
    double xOf (double beat) const { return geometry().xOf (beat); }
    double beatOfX (int x) const { return geometry().beatOfX (x); }
    juce::Rectangle<int> gridArea() const { return geometry().gridArea(); }
    juce::Rectangle<int> pitchNavBand() const { return geometry().pitchNavBand(); }
    int rowAtY (int y, double* unclamped = nullptr) const { return geometry().rowAtY (y, unclamped); }
    juce::Rectangle<float> noteRect (const veskdaw::SongNote& n) const { return geometry().noteRect (n, rows); }
    int noteAt (juce::Point<int> p, bool& onEndEdge, bool* onStartEdge = nullptr) const;
    int ghostAt (juce::Point<int> p) const;

    // View.
    void clampView();
    void clampViewV();
    void zoomRowsAround (int y, double factor);
    void scrollPitchIntoView (int lowPitch, int highPitch);
    void frameContentV();
    void opZoomToSelection (bool all);
    void setPlayheadBeats (double beat);

    // Editing steps of the gestures (mouse, keys, wheel).
    void dragPitchNav (const juce::MouseEvent&);
    void auditionOn (int pitch, double velocity01);
    void beginScrub (int kind);
    void applyScrub (int dx);
    void adjustVelocity (const juce::MouseEvent&);
    void splitNoteAt (size_t index, double beat);
    void brushAt (const juce::MouseEvent&);
    void applyMarquee();
    void velWheelNotch (int direction, bool fine, juce::Point<int> at);
    void pushSystemClip();
    void pullSystemClip();
    // The pitch after the LOCKED / CHORD-LOCK snapping of a placed note.
    int snapPitchScale (int pitch, double beat) const;
    void copySelection();
    void paste();
    void duplicateSelection();

    // Painting parts.
    void paintDrumGrid (juce::Graphics&);
    void paintFormStrip (juce::Graphics&, juce::Rectangle<int> grid, double pixelsPerBeat, double viewEnd);

    // The notes' clipboard text and its reader (the arrangement's clipboard
    // format: {"veskdaw_notes": [{"s", "l", "p", "v", "c"}]}).
    static juce::String clipboardText (const std::vector<veskdaw::SongNote>& notes);
    static std::vector<veskdaw::SongNote> notesFromClipboardText (const juce::String& text);

private:
    // What an edit of the notes works on: a copy of the open track's notes
    // with the selection and focus that go with them.
    struct NoteDraft
    {
        std::vector<veskdaw::SongNote> notes;
        std::set<unsigned> selection;
        int focus = -1;
    };
    // One edit: `change` edits the draft and says whether it did. Notes that
    // came out different go to the owner as one view edit (any gesture under
    // way ends first); the draft's selection and focus become the roll's when
    // the owner took it, or at once when the notes stayed as they were. True
    // when the draft took effect; false when `change` declined, the owner
    // refused or there is nothing to edit.
    bool editNotes (const std::function<bool (NoteDraft&)>& change);
    // One step of the gesture under way: `change` edits the open track's
    // notes of the song the owner hands over. The gesture's first step ends
    // any other and is asked the owner's rule; after a refusal the gesture
    // edits nothing more. True when the step ran.
    bool stepNotes (const std::function<void (std::vector<veskdaw::SongNote>&)>& change);
    // Chord stamp tones for a note just placed at (start, len, pitch).
    void stampAt (std::vector<veskdaw::SongNote>& notes, std::set<unsigned>& selection, int& focus, double start, double len,
                  int pitch);
    void placeNote (const juce::MouseEvent&);
    void eraseAt (juce::Point<int> p);
    void dragNotes (const juce::MouseEvent&);
    void repaintKeyboard();
    void paintChips (juce::Graphics&, const veskdaw::roll::Geometry&);
    std::vector<veskdaw::SongNote>& clipboard() { return sharedClipboard != nullptr ? *sharedClipboard : ownClipboard; }

    veskdaw::SongEditTarget* owner = nullptr;

    // The notes a paint looks at: the open track's, the other tracks' (by
    // track index) and the ghosts', each indexed by time, with a scratch list
    // of the indices in view.
    veskdaw::NoteSpans ownSpans, addedSpans, removedSpans;
    std::vector<veskdaw::NoteSpans> otherSpans;
    std::vector<unsigned> inView;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PianoRollEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollEditor)
};
