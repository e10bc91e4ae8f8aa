#pragma once
// The SCORE view: the current song (or a pending take) as engraved pages,
// with a toolbar of chips, playhead follow, scrolling and zoom, note editing
// by pointer and keyboard, step entry, a note clipboard of its own, and the
// print to PDF. Every change of the song is handed to the song's owner as a
// function (SongEditTarget: refused by its one rule, one undo step, saved
// and played); everything else leaves the page through the callbacks below,
// and the owner drives it through its public operations. Message thread only.

#include "score/paint/ScorePainter.h"

#include <edits/SongEditTarget.h>
#include <commands/FrameTick.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace veskdaw
{

class ScorePage : public juce::Component,
                  public juce::ScrollBar::Listener
{
public:
    // A page whose edits go to the song's owner; without one the page only
    // shows the song.
    explicit ScorePage (SongEditTarget* owner = nullptr);
    ~ScorePage() override;

    // ---- callbacks (empty ones are skipped) ---------------------------------
    // After an edit of the page changed the song.
    std::function<void()> onEdited;
    std::function<void (int track, int pitch, float velocity)> onAudition;
    std::function<void()> onAuditionStop;
    std::function<void (std::map<int, std::set<size_t>>)> onSelection;
    std::function<void (const juce::String&)> onPrompt;
    std::function<void (const juce::String& kind)> onExport;
    std::function<juce::Colour (int)> trackColour;
    std::function<double()> getPlayhead;
    std::function<bool()> isPlaying;
    std::function<juce::String()> titleText;
    std::function<void (double beat)> seekTo;
    std::function<std::pair<double, double>()> loopRange;
    std::function<void (int, bool)> setMuted;
    std::function<void (int, bool)> setSoloed;
    std::function<bool (int)> isMuted;
    std::function<bool (int)> isSoloed;

    // ---- state ---------------------------------------------------------------
    Song* song = nullptr;
    bool layoutDirty = true;
    float scale = 5.0f;
    double scrollY = 0.0;
    double displayGrid = 0.0;
    bool mergeDrums = true;
    int insertDen = 8;
    bool insertDotted = false;
    bool insertTriplet = false;
    bool takeOnStand = false;
    const Song* standSong = nullptr;
    score::GhostAddedMap ghostAdded;
    score::GhostRemovedMap ghostRemoved;
    std::map<juce::String, score::SrcRef> selectedKeys;
    juce::String hoverKey;
    bool auditioning = false;
    bool paper = true;
    bool helpShown = false;
    int scopeTrack = -1;
    int focusTrack = -2;
    juce::uint32 userScrollUntil = 0;
    bool stepMode = false;
    double stepBeat = 0.0;
    int entryTrack = -1;
    int lastPitch = -1;

    // Where a note would go at the pointer (resolveInsert).
    struct InsertTarget
    {
        bool ok = false;
        int system = -1, staff = -1, measure = -1;
        double beat = 0.0, rawBeat = 0.0; // grid-snapped and as pointed
        int pos = 0;                      // staff position: 0 the bottom line, 8 the top
        int track = -1, pitch = 60;
        juce::String label;               // the note's name, or the drum track's
    };
    InsertTarget hoverInsert;
    score::SrcRef hoverRef { -1, -1 };
    juce::Point<float> mousePos;

    // The prompt chips painted above a selection, for hit testing.
    struct PillChip
    {
        juce::Rectangle<float> r;
        juce::String label, prompt;
    };
    std::vector<PillChip> pills;

    struct Chip
    {
        juce::Rectangle<float> r;
        juce::String label;
        int id = 0;
        bool active = false;
    };
    std::vector<Chip> chips;

    struct ClipNote
    {
        int track = 0;
        double offset = 0, len = 0, vel = 0;
        int pitch = 60;
    };
    std::vector<ClipNote> clipboard;
    double clipSpan = 0.0, clipOrigin = 0.0;

    // The painter owns the model and its layout.
    ScorePainter painter;
    const score::Model& model() const { return painter.model; }
    const score::Layout& geo() const { return painter.geo; }

    // ---- operations ------------------------------------------------------------
    // The preferences file (.config/veskdaw/score_prefs.json in the home folder).
    static juce::File prefsFile();
    void loadPrefs();
    void savePrefs() const;
    void rebuildIfNeeded();
    void scrollToBeat (double beat);
    void setGhosts (const Song* stand, score::GhostAddedMap added, score::GhostRemovedMap removed);
    void mirrorSelection();
    void compose();
    // Prints the score onto A4 page bitmaps and writes them as a PDF. True
    // when the file was written; otherwise `why` (when given) says why.
    bool exportPdf (const juce::File& file, juce::String* why = nullptr);
    // The page bitmaps the PDF holds (1190 x 1684 each); empty without systems.
    std::vector<juce::Image> printPages();

    // Toolbar and staff labels.
    void toolbarClick (juce::Point<float> pos);
    void cycleScope();
    void toggleStaffFlag (int staff, bool mute);
    void toggleFocus (int staff);
    void selectStaffNotes (int staff);
    void zoomBy (double factor);

    // Pointer editing (the mouse overrides call these; tests drive them).
    void press (juce::Point<float> pos, bool right, bool shift, bool command);
    void drag (juce::Point<float> pos, bool alt);
    void release (juce::Point<float> pos);

    // Keyboard editing and step entry.
    bool keyPressed (const juce::KeyPress&) override;
    void toggleStepMode();
    void stepInsertLetter (int letter);
    int pitchForLetter (int letter) const;
    int pitchAtStepDelta (int pitch, int steps) const;
    void selectAll();
    void copySelection();
    void deleteSelection();
    void pasteClipboard();
    void duplicateSelection();
    void pasteNotesAt (double beat);
    juce::String noteName (int pitch) const;
    juce::String posLabel (double beat) const;
    juce::String describeNote (const score::SrcRef&) const;

    // The insertion place under a component point (not ok outside a staff,
    // on a locked track or without a song).
    InsertTarget resolveInsert (juce::Point<float> pos) const;
    // Inserts one note where the pointer is (one undo step); false when nothing was inserted.
    bool insertAt (juce::Point<float> pos);
    // The readout strip's two texts: what is selected, hovered or about to be
    // added (left) and what the keys do now (right).
    std::pair<juce::String, juce::String> readoutTexts() const;
    // The prompt chips a selection offers: labels and prompts, the drum set
    // when the first selected note is on a drum track.
    std::vector<std::pair<juce::String, juce::String>> pillPrompts() const;

    double gridStep() const;
    static juce::String key (const score::SrcRef& src) { return src.id(); }
    bool trackIsDrum (int track) const;
    SongNote* noteFor (const score::SrcRef& src) const;
    // Inserts a note on an unlocked track; its index, or -1.
    int insertNote (int track, double start, double len, int pitch, double vel);
    double visibleHeight() const { return getHeight() < 97 ? 40.0 : getHeight() - 56.0; }

    // ---- component -----------------------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void parentSizeChanged() override;
    // One step of the page's follow-scroll (20 a second while it plays).
    void followStep();
    // The frame clock's two hooks: frames while it plays and once after it
    // stops (that frame repaints the page without the playing marks).
    bool wantsFrames() const;
    void frameStep (int frames);
    FrameTick::Steps steps { 20 };
    FrameTick::Subscription frameTick;
    void scrollBarMoved (juce::ScrollBar*, double newStart) override;

private:
    struct Gesture
    {
        struct Orig
        {
            score::SrcRef src;
            double start = 0, len = 0;
            int pitch = 60;
        };
        bool dragNotes = false, moved = false, marquee = false, resize = false;
        bool stepped = false; // a step of the drag went to the owner
        score::SrcRef anchor;
        juce::Point<float> start, current;
        int lastSteps = 0, lastSemis = 0;
        double lastBeats = 0;
        std::vector<Orig> origs;
    };
    Gesture gesture;
    bool shownPlaying = false;   // a frame ran while the transport played

    juce::TextEditor vibeEditor, instrumentEditor;
    juce::TextButton composeBtn { "COMPOSE" }, midiBtn { "MIDI" }, xmlBtn { "XML" }, pdfBtn { "PDF" };
    juce::Rectangle<int> chipArea;
    juce::ScrollBar scrollbar { true };

    void syncPainter();
    void syncScrollbar();
    double maxScroll() const;
    const score::Hit* hitAt (juce::Point<float> pos) const;
    const score::LabelHit* labelAt (juce::Point<float> pos) const;
    // The system, staff and beat under a point; false outside every staff.
    bool placeAt (juce::Point<float> pos, int& system, int& staff, double& beat, int& staffPos) const;
    int pitchAtPosition (int staff, int pos) const;
    void paintToolbar (juce::Graphics&);
    void paintOverlays (juce::Graphics&);
    void paintHoverPreview (juce::Graphics&);
    void paintStepCaret (juce::Graphics&);
    void paintReadout (juce::Graphics&);
    void paintPill (juce::Graphics&);
    void paintHoverBubble (juce::Graphics&);
    void paintHelp (juce::Graphics&);
    void auditionBlip (int track, int pitch, double vel, int ms);
    void deleteNotes (std::vector<score::SrcRef> refs);
    void arrowEdit (int keyCode, const juce::ModifierKeys&);
    // One edit of the notes, handed to the owner: true when it changed the
    // song (the layout is made again). A drag's steps go as one gesture.
    bool edit (const std::function<bool (Song&)>& change);
    bool dragStep (const std::function<bool (Song&)>& change);
    void edited();

    SongEditTarget* owner = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScorePage)
};

} // namespace veskdaw
