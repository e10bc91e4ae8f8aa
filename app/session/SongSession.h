#pragma once
// The song the window edits, without the window: the song store, the engine
// updater (and with it the live Edit), the edit runner and the take review.
// Every change to the current song is made here, through the edit runner's
// paths or the mix path, and every one of them first asks the one rule,
// `refusal(kind)`: an edit that KEEP would silently discard, or that would
// land on the song while the transport and the lanes show the take, is
// refused with one line on the status line.
//
// The window takes the session's lines (its Lines), subscribes to
// `onChanged` (one signal, a set of `Change` bits) and pushes the state into
// its panels.
// Message thread only.

#include <edits/BlockEdits.h>
#include <edits/EditRunner.h>
#include <edits/LaneEdits.h>
#include <edits/SongChange.h>
#include <edits/SongEditTarget.h>
#include <edits/TrackEdits.h>
#include <media/FileDrops.h>
#include <media/PresetJobs.h>
#include <commands/midi/MidiHands.h>
#include <engine/bridge/EngineUpdater.h>
#include <producer/TakeReview.h>
#include <song/EditRefusal.h>
#include <song/SongStore.h>

#include <functional>
#include <memory>
#include <optional>

namespace veskdaw
{

class SongSession : public SongEditTarget
{
public:
    // What a change touched (edits/SongChange.h); the window repaints or
    // rebuilds accordingly.
    enum Change
    {
        lanesRefreshed = SongChange::lanesRefreshed,
        lanesRebuilt = SongChange::lanesRebuilt,
        rulerChanged = SongChange::rulerChanged,
        transportChanged = SongChange::transportChanged,
        mixChanged = SongChange::mixChanged,
    };

    // Where the session's lines go: the status line and the narration.
    class Lines
    {
    public:
        virtual ~Lines() = default;
        virtual void status (const juce::String&) = 0;
        virtual void activity (const juce::String&) = 0; // one narration line
    };

    // The refusal texts: a take waits for its verdict (or the verdict is on
    // its way), and the transport and the lanes show the take.
    static constexpr const char* resolveFirst = resolveTakeFirst;
    static constexpr const char* takePreview = takePreviewShown;

    // `lines` outlives the session.
    explicit SongSession (Lines& lines);
    ~SongSession() override;

    std::function<void (int changes)> onChanged;

    // Owned parts, public for the window's read access (its accessors forward
    // to them). The updater goes last: the Edit outlives nothing that points in.
    std::unique_ptr<EngineUpdater> updater;
    SongStore store;
    EditRunner edits;
    std::unique_ptr<TakeReview> review;
    // The song has changes the live Edit does not play yet (play brings it along).
    bool engineStale = false;
    // The lanes' selection (tracks, notes, clips) and the block clipboard:
    // indices into the song, kept in step by the edits below.
    LaneSelection selection;
    BlockClipboard clipboard;

    // The producer's receipts file (none: no lines are written) and a hand
    // receipt (tool, tracks, summary) appended to it as one line: the
    // producer reads it from there.
    juce::File receiptsFile;
    void handReceipt (const juce::String& tool, const juce::StringArray& tracks, const juce::String& summary);

    // The engine: made by the window with its hooks; released before the engine goes.
    void attachEngine (engine::Engine&, EngineUpdateHooks);
    void releaseEngine();
    engine::Edit* edit() const noexcept { return updater != nullptr ? updater->getEdit() : nullptr; }
    // The live Edit's transport in quarter beats of the shown song (the
    // conversion the transport itself uses): the playhead (`none` without an
    // Edit), whether it plays, and a move of the playhead (false without an Edit).
    double playheadBeat (double none = -1.0) const;
    bool isPlaying() const;
    bool seek (double beat);
    // One line on the status line, and one narration line.
    void status (const juce::String& line) const;
    void activity (const juce::String& line) const { say (line); }

    // Makes the file the current song (the store's load), with the take files
    // beside it inspected and the lanes, tempo label and title brought along;
    // false (the current song kept) when it cannot be read.
    bool loadSong (const juce::File&);

    // The take review: the session answers for the song, the engine, the
    // undo stack and the narration; the verdicts go out through `requests`
    // (the producer session) and the window shows the rest.
    void makeReview (juce::File songsFolder, TakeReview::Requests& requests, TakeReview::Window& window);

    //==========================================================================
    // The one rule. Empty: an edit of this kind may run now.
    juce::String refusal (EditKind) const;
    bool mayEdit (EditKind kind) const { return refusal (kind).isEmpty(); }
    // True, with the refusal on the status line, when the edit must not run.
    bool refuse (EditKind kind);

    // The song the engine plays and the lanes show: the take while it is
    // auditioned or listened to live, else the current song.
    const Song& shownSong() const;

    // The song written to its file now (the save chip, an export, a closing
    // editor). Declined while a verdict is on its way: the song file is the
    // producer's until the answer is read back.
    bool saveNow();
    // Whether the song file may be written now: not while a verdict is on
    // its way.
    bool savesAllowed() const;
    // Undo and redo replace the whole song and save it: refused by the one
    // rule like any structure edit (a take computed its difference against
    // the song as it is). False when refused or when there was no step.
    bool undo();
    bool redo();
    // One tick of the autosave countdown (the UI tick); true when it saved.
    // The countdown waits while saves are not allowed.
    bool tickAutosave();

    //==========================================================================
    // Engine updates.
    void rebuildEngine (const Song&);
    bool applyEngineDelta (const Song&, bool allowTrackCountChange);
    bool swapEngine (const Song&, bool allowTrackCountChange);
    // The shown song into the engine: delta, else rebuild.
    void patchEngine();

    //==========================================================================
    // The mix path: no undo step, the autosave armed when the song changed, the
    // engine parameter moved directly and the engine's song record updated
    // field by field. Solo is no part of the song and is never refused.
    bool mix (const MixMove&);
    // The master fader: a mix move with no track.
    bool mixMaster (double db) { return mix ({ MixMove::What::master, -1, -1, db }); }
    // A send drag on the mixer: each step writes the send level of `track`
    // into the bus `bus` (an index into the song's buses) within one
    // structure gesture (one undo step, saved and patched when it ends).
    // False when refused, or when the gesture has changed nothing so far.
    bool sendStep (int track, int bus, double db);
    void sendEnd();
    // A new return bus of `kind` ("reverb", "delay", ...): one structure edit.
    // Its id, or empty when refused.
    juce::String addReturnBus (const juce::String& kind);
    // Tracks imported by a connector join the song (warped to its tempo): one
    // structure edit. The number of tracks that joined (0: none, the song is
    // untouched); -1 when refused.
    int mergeImport (const Song& imported);
    // Before play starts: the song's waiting edits into the engine (delta,
    // else rebuild), unless the engine plays an auditioned take. True when
    // the engine was brought up to date.
    bool catchUpEngine();

    // A group's M or S: every track index from `first` on, stopping at the
    // first that is not a track of the song. Refused as a mix move (solo too).
    bool mixGroup (int first, int count, bool on, bool solo);

    // The ruler's sections, tempo or meter map into the song: a structure edit
    // (snapshot, saved, engine patched, lanes rebuilt). False when refused.
    bool mapEdit (const std::function<void (Song&)>& apply);
    // A track made by the add-track menu: a structure edit.
    bool addTrack (const SongTrack&);
    // The typed tempo (40..220): an undo step, autosaved, the live Edit's first
    // tempo setting at once. False (the label springs back) otherwise.
    bool typeTempo (double bpm);
    // The song's swing amount (0.5 straight .. 0.65): one undo step, saved at
    // once, the engine follows. False when refused or out of range.
    bool setSwing (double amount);
    // A tempo followed from a MIDI clock: no undo step, autosaved.
    bool followTempo (double bpm);

    // A dropped audio file, already copied into the payload (`ref`), as a clip
    // on the lane's audio track or a new one at `beat`: a block edit with a
    // hand receipt. `fileName` is the dropped file's name. The landing, or
    // none when refused.
    std::optional<drops::AudioLanding> dropAudio (const juce::String& fileName, const juce::String& ref, double seconds,
                                                  int lane, double beat);
    // A MIDI file's notes onto the lane's track or a new one: a block edit
    // with a hand receipt. None when refused or with no notes.
    std::optional<drops::MidiLanding> dropMidi (const juce::String& fileName, const std::vector<SongNote>& notes,
                                                int lane, double beat);
    // A preset tool's answer onto a track (the engine rebuilt: a new plug-in
    // state). False when refused or when the track went meanwhile.
    bool applyPreset (int track, const juce::String& plugin, const juce::String& name, const PresetAnswer&);
    // A new plug-in track named after the preset (one note to hear it by):
    // a structure edit. Its index, or -1 when refused.
    int addPluginTrack (const juce::String& plugin, const juce::String& name);

    // The song's controller bindings, each one saved undo step: the armed
    // learn takes `cc` (the learn stays armed while refused), one binding is
    // forgotten by its index, or all of them. False when refused or when
    // there was nothing to change; the caller then keeps its controller map.
    bool learnBinding (MidiLearn&, int cc);
    bool forgetBinding (int index);
    bool forgetAllBindings();

    //==========================================================================
    // The arrangement's hand edits, each through the edit runner (one undo
    // step; refused by the one rule). True when the song changed.
    //
    // The block (the selection's notes and clips): moved by beats and lanes
    // (or cloned), deleted, transposed, repeated to the right on the snap grid.
    bool moveBlock (double dBeats, int dLanes, bool clone);
    bool deleteBlock();
    bool transposeBlock (int semitones);
    bool repeatBlockRight (double snapBeats);
    // The block into the block clipboard (clips trimmed to the loop region
    // [loopStart, loopEnd) when it is valid). The text for the system
    // clipboard, or empty when nothing is selected; the status line says what
    // was copied.
    juce::String copyBlock (double loopStart, double loopEnd);
    // The system clipboard's text (a block text from this or another window)
    // replaces the block clipboard when it reads; then the block clipboard
    // lands at `beat` (the playhead) on the block grid. True in `viewReset`
    // when the view must show the song from its start again.
    bool pasteBlock (const juce::String& systemClipboard, double beat, double snapBeats, bool& viewReset);

    // A lane's own edits: a drum step, one clip, a group of clips (the block
    // when notes are picked too), an automation point (a move is a gesture
    // step, a commit ends the gesture), the loop region's notes of a track.
    bool toggleCell (int track, double beat);
    bool editClip (int track, int clip, int kind, double value);
    bool editClips (int track, const std::vector<int>& clips, double deltaBeats, bool clone);
    bool autoEdit (int track, int automationLane, int point, double beat, double value, AutoMode mode);
    bool setTrackColour (int track, const juce::String& colour);
    // Refused with a hint when no loop region is set.
    bool clearRegion (int track, double loopStart, double loopEnd);
    bool duplicateRegion (int track, double loopStart, double loopEnd);

    // Track structure; mute and solo marks follow their tracks. A move
    // without undo (the diagnostic mode's) takes no undo step and saves
    // nothing: the engine is patched and the lanes rebuilt.
    bool moveTrack (int from, int to, bool withUndo = true);
    bool deleteTrack (int index);
    bool duplicateTrack (int index);
    bool deleteBus (int busIndex);
    bool assignSource (int index, const juce::String& railSection, const juce::String& itemId);
    bool addTrackWithSource (const juce::String& railSection, const juce::String& itemId, double beat);

    // The time line: a section's command (by the ruler's menu), bars inserted
    // or deleted, and the ruler's own maps (sections in bar order; tempo
    // points with the song's first tempo, unchanged when `bpm` <= 0; meter
    // points). False when refused (the ruler then shows the song again).
    bool sectionCommand (const juce::String& command, int index);
    bool insertBars (double atBeat, double lenBeats, double sourceBeat, const juce::String& newSectionName);
    bool deleteBars (double atBeat, double lenBeats);
    bool setSections (std::vector<SongSection> sections);
    bool setTempoMap (const std::vector<SongTempoPoint>& points, double bpm);
    bool setMeterMap (const std::vector<SongMeterPoint>& points);

    // The engine's mute and solo marks by track (empty without an engine).
    MixMarks mixMarks() const;
    void setMixMarks (const MixMarks&);

    // A view's edit of the song in place (the live grid's slots and scenes,
    // the score page's notes),
    // the change handed over as a function: through the edit runner as one
    // edit of `kind` (SongEditTarget says what runs when). A gesture still
    // open (a roll or score page stay) ends first, with its follow-up.
    bool editSong (EditKind kind, const std::function<bool (Song&)>& change, bool rebuildEngine = false) override;
    // A view's gesture (a drag of the score page's notes), step by step.
    bool editSongStep (EditKind kind, const std::function<bool (Song&)>& change, bool firstStep) override;
    bool endSongEdit() override;

private:
    Lines& lines;
    // A view's change runs before the session can see whether it changed the
    // song's text: the text from before it is kept and is what the undo
    // snapshot records (heldBefore, while the runner takes it).
    void snapshotBefore (Touch& touch, const juce::String& before);
    const juce::String* heldBefore = nullptr;
    // The song's text before the open gesture of editSongStep, and whether
    // that gesture has taken its undo step.
    std::optional<juce::String> stepBase;
    bool stepSnapshot = false;

    void changed (int what) const;
    void say (const juce::String& line) const;
    bool tempoIntoEngine (double bpm);

    // What the take review asks of the song session.
    struct ReviewSide final : TakeReview::Session
    {
        explicit ReviewSide (SongSession& s) : owner (s) {}
        const Song& currentSong() const override { return owner.store.song; }
        juce::String songName() const override { return owner.store.songName; }
        bool applyEngineDelta (const Song& s, bool structural) override { return owner.applyEngineDelta (s, structural); }
        void rebuildEngine (const Song& s) override { owner.rebuildEngine (s); }
        void snapshot() override { owner.store.snapshot(); }
        void reloadAcceptedSong() override;
        void activity (const juce::String& line) override { owner.say (line); }
        void status (const juce::String& line) override { owner.status (line); }
        SongSession& owner;
    } reviewSide { *this };
};

} // namespace veskdaw
