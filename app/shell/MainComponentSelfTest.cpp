// MainComponent: the window's side of the keyboard self-test (run by
// diagnostics/KeyboardSelfTest), the hands self-test and the play bench of
// the snapshot mode. The self-tests work on a scratch song and leave the
// user's song as they found it.

#include "MainComponent.h"

#include <diagnostics/CheckLog.h>
#include <diagnostics/CommandChecks.h>
#include <diagnostics/KeyboardSelfTest.h>
#include <engine/model/Edit.h>
#include <song/PayloadRoot.h>
#include <song/SongFile.h>
#include <arrange/TrackEdits.h>
#include <engine/bridge/Clips.h>
#include <faces/Chrome.h>
#include <faces/Skin.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>

namespace
{
veskdaw::SongNote testNote (double start, int pitch)
{
    veskdaw::SongNote n;
    n.start = start;
    n.pitch = pitch;
    n.len = 1.0;
    n.vel = 0.8;
    n.chance = 1.0;
    return n;
}

void keepTracks (veskdaw::Song& s, size_t count)
{
    while (s.tracks.size() < count)
        s.tracks.emplace_back();
    s.tracks.resize (count);
}

// The live view's scrolling and paging, on grids of their own over a copy of
// the song: the user's song and the window's grids are left as they are.
void liveGridChecks (veskdaw::CheckLog& log, const veskdaw::Song& current)
{
    // A small grid over 14 rows: the edges scroll it.
    veskdaw::Song copy = current;
    copy.tracks.resize (14);
    LiveGrid grid;
    grid.song = &copy;
    grid.setBounds (0, 0, 520, 320);
    grid.scrollX = grid.scrollY = 0;
    const int w = grid.getWidth(), h = grid.getHeight();
    const bool right = grid.edgeAutoScroll ({ w - 6, h / 2 });
    log.check ("right edge pulls scenes into view", right && grid.scrollX > 0);
    const bool bottom = grid.edgeAutoScroll ({ 240, h - 6 });
    log.check ("bottom edge pulls rows into view", bottom && grid.scrollY > 0);

    // 20 scenes on a 400-px strip: pages of 8.
    veskdaw::PadGrid pads;
    pads.onPadCount = [] { return 20; };
    pads.setBounds (0, 0, 400, 56);
    log.check ("20 scenes fold into 3 pad pages", pads.paging().pages() == 3);
    pads.page = 1;
    log.check ("page 2 pad 1 = scene 9 (absolute)", pads.padAt ({ 10, 28 }) == 8);
}

// Runs the clean-up once, however the test is left.
struct Guard
{
    std::function<void()> cleanUp;
    ~Guard() { cleanUp(); }
};
} // namespace

namespace
{
void printLine (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

void reportLine (const juce::String& problem)
{
    std::fprintf (stderr, "%s\n", problem.toRawUTF8());
}
} // namespace

void MainComponent::keyboardSelfTest (const juce::File& folder)
{
    veskdaw::runKeyboardSelfTest (*this, folder, printLine, reportLine);
}

void MainComponent::keysUseScratch()
{
    keysScratch.file = store.songFile;
    keysScratch.name = store.songName;
    keysScratch.text = store.songText();
    keysScratch.history = store.history;
    keysScratch.scratch = juce::File::createTempFile ("keytest_song.json");
    store.songFile = keysScratch.scratch;
    store.songName = "_keytest_scratch";
    // The run starts with no take pending.
    review->clearProposal();
}

void MainComponent::keysRestore()
{
    // A roll the run left open closes while the scratch file is the song's.
    if (isRollShown())
        closeRoll();
    // The live song goes back to what was loaded, with nothing left to
    // autosave: the user's file never receives the test's notes.
    keysScratch.scratch.deleteFile();
    store.songFile = keysScratch.file;
    store.songName = keysScratch.name;
    veskdaw::Song loaded;
    if (veskdaw::parseSongText (keysScratch.text, loaded))
    {
        store.song = std::move (loaded);
        rebuildEngine (store.song);
        rebuildLanes();
    }
    // The user's undo steps come back as they were; the run's own are gone.
    store.history = keysScratch.history;
    store.autosaveCountdown = -1;
    laneSel = {};
    for (const auto& f : veskdaw::journalDir().findChildFiles (juce::File::findFiles, false, "_keytest_scratch-*.json"))
        f.deleteFile();
    keysScratch = {};
}

veskdaw::Song& MainComponent::keysSong() { return store.song; }
// A real key reaches the open roll first, then the main component.
bool MainComponent::keysArrange (const juce::KeyPress& k) { return (roll.isVisible() && roll.keyPressed (k)) || keyPressed (k); }
bool MainComponent::keysRoll (const juce::KeyPress& k) { return roll.keyPressed (k); }
void MainComponent::keysOpenRoll (int track) { openRoll (track, false); }
void MainComponent::keysCloseRoll() { closeRoll(); }

void MainComponent::keysSetBlock (int track, const std::vector<int>& notes)
{
    laneSel.notes.clear();
    laneSel.clips.clear();
    for (int i : notes)
        if (i >= 0)
            laneSel.notes[track].insert ((unsigned) i);
}

int MainComponent::keysClipboardNotes() const { return (int) blockClip.notes.size(); }

veskdaw::KeyboardCheckHost::Click MainComponent::keysClick() const
{
    return { clickOn, clickCountIn, clickGain, clickRecOnly, clickBars };
}

void MainComponent::keysApplyClick (const veskdaw::KeyboardCheckHost::Click& c)
{
    clickOn = c.on;
    clickCountIn = c.countInBars;
    clickGain = c.gain;
    clickRecOnly = c.recordOnly;
    clickBars = c.emphasiseBars;
    applyClick();
}

veskdaw::KeyboardCheckHost::EngineClick MainComponent::keysEngineClick() const
{
    veskdaw::KeyboardCheckHost::EngineClick out;
    auto* e = getEdit();
    if (e == nullptr)
        return out;
    auto& click = e->getClick();
    out.hasEdit = true;
    out.countInMode = e->getCountInMode();
    out.countInBeats = e->getNumCountInBeats();
    out.gain = click.getGain();
    out.recordOnly = click.isOnlyWhileRecording();
    out.emphasiseBars = click.isEmphasisingBars();
    return out;
}
bool MainComponent::keysPrompt (const juce::KeyPress& k) { return globalKeys.keyPressed (k, this); }
void MainComponent::keysUndoPoint() { snapshot(); }
void MainComponent::keysClearUndo() { store.history.clear(); }

void MainComponent::keysClearSelection()
{
    laneSel = {};
    rebuildLanes();
}

int MainComponent::keysSelectedTracks() const { return (int) laneSel.tracks.size(); }

int MainComponent::keysSelectedNotes (int track) const
{
    const auto it = laneSel.notes.find (track);
    return it != laneSel.notes.end() ? (int) it->second.size() : 0;
}

void MainComponent::keysHoldAutosave() { store.autosaveCountdown = -1; }
void MainComponent::keysLiveChecks (veskdaw::CheckLog& log)
{
    // The drop protocol: a browser sound dropped on a lane swaps its source,
    // on the empty canvas below the ruler it mints a track.
    auto& song = store.song;
    keepTracks (song, 1);
    rebuildLanes();
    if (! lanes.empty())
    {
        const juce::DragAndDropTarget::SourceDetails onLane ("INSTRUMENTS\nbass_warm", this, { 260, 10 });
        lanes.front()->itemDropped (onLane);
        log.check ("drop a sound ON a lane = the track's source swaps (drop protocol)",
                   ! song.tracks.empty() && song.tracks[0].source.id == "bass_warm" && song.tracks[0].source.kind == "faust");
    }
    const auto tracks = song.tracks.size();
    const juce::DragAndDropTarget::SourceDetails onCanvas ("INSTRUMENTS\nbrass_stab", this,
                                                           { ruler.getX() + 200, ruler.getBottom() + 30 });
    itemDropped (onCanvas);
    log.check ("drop on the empty canvas = a NEW track minted (drop protocol)",
               song.tracks.size() == tracks + 1 && song.tracks.back().source.id == "brass_stab");

    // A face taller than the window allows scrolls inside a capped frame.
    {
        auto* tall = new juce::Component();
        tall->setSize (394, 5000);
        faces::Chrome frame (tall, true, faces::skinFor ("keytest"), "rig", {});
        log.check ("tall face caps the window (760 body + chrome)", frame.getHeight() < 795);
        log.check ("capped face SCROLLS - all 5000px of knobs stay reachable",
                   frame.scrolls() && frame.getContent() != nullptr && frame.getContent()->getHeight() == 5000);
    }

    liveGridChecks (log, store.song);
}

void MainComponent::rigPlayBench (bool play, const juce::String& state)
{
    if (getEdit() == nullptr)
        return;
    if (play && state == "agent")
        setAgentMode (true);
    else if (play && state == "roll")
        openRoll (1, true);
    if (isPlaying() != play)
        togglePlay();
}

//==============================================================================
// The hands self-test: scripted hand edits through the same operations the
// lanes, menus and keys reach, each followed by a check of what it left. It
// runs on a scratch copy of the starting song (its own song file, journal
// name and undo history), so the user's song file, its journal copies and
// its undo steps are as they were when it ends.

namespace
{
std::vector<double> blockStarts (const veskdaw::Song& s, const veskdaw::LaneSelection& sel)
{
    std::vector<double> out;
    for (const auto& [t, set] : sel.notes)
        if (t >= 0 && t < (int) s.tracks.size())
            for (auto i : set)
                if (i < s.tracks[(size_t) t].notes.size())
                    out.push_back (s.tracks[(size_t) t].notes[i].start);
    std::sort (out.begin(), out.end());
    return out;
}

int receiptLines (const juce::File& f)
{
    const auto text = f.loadFileAsString().trim();
    return text.isEmpty() ? 0 : juce::StringArray::fromLines (text).size();
}

bool near (double a, double b, double tol = 1e-6)
{
    return std::abs (a - b) < tol;
}

// One second of silence at 44.1 kHz: the clip checks' audio file.
bool writeSilence (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    std::unique_ptr<juce::OutputStream> out (f.createOutputStream());
    if (out == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (out.get(), 44100.0, 1, 16, {}, 0));
    if (w == nullptr)
        return false;
    out.release();
    juce::AudioBuffer<float> silence (1, 44100);
    silence.clear();
    return w->writeFromAudioSampleBuffer (silence, 0, silence.getNumSamples());
}
} // namespace

void MainComponent::handsSelfTest (const juce::File& fixtures)
{
    const auto savedFile = store.songFile;
    const auto savedName = store.songName;
    const auto savedText = store.songText();
    const auto savedHistory = store.history;
    const auto savedSel = laneSel;
    const auto savedClip = blockClip;
    const auto savedLoop = loopRange;
    const auto savedGrid = gridChoice;
    const auto savedMarks = mixMarks();
    const juce::String scratchName = "_handstest_scratch";
    const auto scratch = juce::File::createTempFile ("handstest_song.json");
    const auto media = veskdaw::veskdawRoot().getChildFile ("songs").getChildFile (scratchName);
    // Dropped files from outside the payload are copied into songs/media:
    // the copies the run makes go again at its end.
    const auto mediaDir = veskdaw::veskdawRoot().getChildFile ("songs").getChildFile ("media");
    const bool mediaExisted = mediaDir.isDirectory();
    juce::StringArray mediaBefore;
    for (const auto& f : mediaDir.findChildFiles (juce::File::findFiles, false))
        mediaBefore.add (f.getFileName());
    store.songFile = scratch;
    store.songName = scratchName;
    store.history.clear();

    Guard guard { [=, this] {
        scratch.deleteFile();
        media.deleteRecursively();
        if (hasDropJobs())
            dropJobs.reset();   // kills a conversion still running
        for (const auto& f : mediaDir.findChildFiles (juce::File::findFiles, false))
            if (! mediaBefore.contains (f.getFileName()))
                f.deleteFile();
        if (! mediaExisted)
            mediaDir.deleteRecursively();
        for (const auto& f : veskdaw::journalDir().findChildFiles (juce::File::findFiles, false, scratchName + "-*.json"))
            f.deleteFile();
        store.songFile = savedFile;
        store.songName = savedName;
        veskdaw::Song loaded;
        if (veskdaw::parseSongText (savedText, loaded))
            store.song = std::move (loaded);
        store.history = savedHistory;
        store.autosaveCountdown = -1;
        editRunner.abandon();
        gridChoice = savedGrid;
        loopRange = savedLoop;
        blockClip = savedClip;
        setMixMarks (savedMarks);
        rebuildEngine (store.song);
        rebuildLanes();
        laneSel = savedSel;
        laneSel.notes.clear();
        laneSel.clips.clear();
    } };

    veskdaw::CheckLog log ("hands", [] (const juce::String& line) {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    });
    auto& song = store.song;
    const int baseline = receiptLines (receiptsFile);

    // A block to carry: two tracks at least, notes on the first.
    keepTracks (song, std::max<size_t> (2, song.tracks.size()));
    if (song.tracks[0].notes.empty())
        song.tracks[0].notes = { testNote (0, 60), testNote (2, 64), testNote (4, 67) };
    rebuildEngine (song);
    rebuildLanes();

    handsDropChecks (log, fixtures);

    selectNotesOnTrack (0);
    log.check ("lane menu: all notes of a lane = THE BLOCK", laneSel.notes.count (0) > 0
                                                               && laneSel.notes[0].size() == song.tracks[0].notes.size());
    const auto s0 = blockStarts (song, laneSel);
    const int undoBefore = (int) store.history.undoStack.size();
    commitBlockMove (4.0, 0, false);
    const auto s1 = blockStarts (song, laneSel);
    bool moved = ! s0.empty() && s1.size() == s0.size();
    for (size_t i = 0; moved && i < s0.size(); ++i)
        moved = near (s1[i], std::min (s0[i] + 4.0, song.totalBeats() - 0.05));
    log.check ("BLOCK move +4 beats, block stays under the hand", moved);
    log.check ("one gesture = one undo step", (int) store.history.undoStack.size() == undoBefore + 1);

    const size_t m = song.tracks[1].notes.size();
    commitBlockMove (0.0, 1, true);
    log.check ("BLOCK clone -> next lane (retrack copy)", song.tracks[1].notes.size() == m + s1.size());
    blockDelete();
    log.check ("BLOCK delete removes the clone", song.tracks[1].notes.size() == m && laneSel.blockEmpty());

    selectNotesOnTrack (0);
    std::vector<int> pitches;
    for (const auto& n : song.tracks[0].notes)
        pitches.push_back (n.pitch);
    blockTranspose (12);
    bool up = ! pitches.empty();
    for (size_t i = 0; up && i < pitches.size(); ++i)
        up = song.tracks[0].notes[i].pitch == std::min (127, pitches[i] + 12);
    undo();
    bool back = song.tracks[0].notes.size() == pitches.size();
    for (size_t i = 0; back && i < pitches.size(); ++i)
        back = song.tracks[0].notes[i].pitch == pitches[i];
    log.check ("BLOCK transpose +12, undo brings the pitches back", up && back);

    selectNotesOnTrack (0);
    const size_t before = song.tracks[0].notes.size();
    blockCopy();
    blockPaste();
    log.check ("BLOCK copy + paste: the notes land on their own track again",
               song.tracks[0].notes.size() == 2 * before && laneSel.notes.count (0) > 0 && laneSel.notes.size() == 1);
    log.check ("hand receipts filed (origin:hand)", receiptLines (receiptsFile) >= baseline + 5);

    veskdaw::checkKeymapOverlay (log, *this);

    {
        const juce::DragAndDropTarget::SourceDetails details ("CTX\ntrack\n" + song.tracks[0].name, this, { 0, 0 });
        juce::StringArray files;
        bool canMove = true;
        const bool out = shouldDropFilesWhenDraggedExternally (details, files, canMove);
        log.check ("lane header drags OUT as .mid", out && files.size() == 1 && juce::File (files[0]).getSize() >= 21);
    }
    veskdaw::checkRollPromptAndChat (log, *this);

    // Structure: duplicated names stay unique, even at 24 characters.
    song.tracks[0].name = "abcdefghijklmnopqrstuvwx";
    duplicateTrack (0);
    duplicateTrack (0);
    juce::StringArray names;
    bool unique = song.tracks.size() >= 4;
    for (const auto& t : song.tracks)
    {
        unique = unique && ! names.contains (t.name) && t.name.length() <= 24;
        names.add (t.name);
    }
    log.check ("duplicate track: names stay unique at 24 characters", unique);
    const auto count = song.tracks.size();
    moveTrack (0, 2, true);
    deleteTrack (1);
    log.check ("move then delete a track: the list follows", song.tracks.size() == count - 1
                                                                  && song.tracks[0].name != "abcdefghijklmnopqrstuvwx");

    // Clip verbs on an audio track made for them.
    const auto wav = media.getChildFile ("hands.wav");
    if (writeSilence (wav))
    {
        veskdaw::SongTrack clipTrack;
        clipTrack.name = veskdaw::uniqueTrackName (song, "hands clip");
        clipTrack.source.kind = "audio";
        veskdaw::SongAudioClip c;
        c.file = "songs/" + scratchName + "/hands.wav";
        c.startBeat = 0;
        c.lengthBeats = 4;
        c.sourceBpm = 120;
        clipTrack.audioClips = { c };
        song.tracks.push_back (clipTrack);
        rebuildLanes();
        const int t = (int) song.tracks.size() - 1;
        auto clip0 = [&] () -> const veskdaw::SongAudioClip& { return song.tracks[(size_t) t].audioClips[0]; };
        editClip (t, 0, 0, 8.0);
        log.check ("clip: move to beat 8", near (clip0().startBeat, 8.0));
        editClip (t, 0, 2, 4.0);
        log.check ("clip: trim-right = 4 beats", near (clip0().lengthBeats, 4.0));
        editClip (t, 0, 3, 1.0);
        const double fadeIn = clip0().fadeInBeats;
        editClip (t, 0, 3, 999.0);
        log.check ("clip: fade-in sets + clamps to length", near (fadeIn, 1.0) && clip0().fadeInBeats <= clip0().lengthBeats + 1e-6);
        editClip (t, 0, 5, -6.0);
        log.check ("clip: gain -6 dB", near (clip0().gainDb, -6.0));
        editClip (t, 0, 3, 0.0);
        const auto file = clip0().file;
        const size_t clips = song.tracks[(size_t) t].audioClips.size();
        editClip (t, 0, 6, 10.0);
        bool head = false, tail = false;
        for (const auto& k : song.tracks[(size_t) t].audioClips)
        {
            head |= near (k.startBeat, 8) && near (k.lengthBeats, 2) && k.file == file;
            tail |= near (k.startBeat, 10) && near (k.lengthBeats, 2) && k.file == file && near (k.offsetSec, 1.0, 0.001);
        }
        log.check ("clip: KNIFE = 2 clips share the file, tail offset picks up",
                   song.tracks[(size_t) t].audioClips.size() == clips + 1 && head && tail);
        editClip (t, 0, 1, 0.0);
        log.check ("clip: trim-left stops at the file's start (the audio never slides)",
                   near (clip0().startBeat, 8.0) && near (clip0().offsetSec, 0.0));
        const size_t n = song.tracks[(size_t) t].audioClips.size();
        editClip (t, 0, 8, 0.0);
        log.check ("clip: remove", song.tracks[(size_t) t].audioClips.size() == n - 1);
    }
    else
        log.check ("clip: audio track present for clip verbs", false);

    // The fixed song shape of the section checks, set on the records.
    keepTracks (song, 1);
    song.tracks[0].notes = { testNote (0, 36), testNote (4, 38), testNote (8, 40) };
    for (auto& n : song.tracks[0].notes)
        n.len = 0.5, n.vel = 1.0;
    song.tracks[0].audioClips.clear();
    song.sections = { { "intro", 0 }, { "verse", 2 } };
    song.meterMap.clear();
    song.lengthBars = 8;
    rebuildLanes();
    auto hasNote = [&] (double start, int pitch) {
        for (const auto& n : song.tracks[0].notes)
            if (near (n.start, start) && n.pitch == pitch)
                return true;
        return false;
    };
    sectionCommand ("duplicate", 0);
    log.check ("section: duplicate grows length by the section + adds a marker", near (song.totalBeats(), 40.0) && song.sections.size() == 3);
    log.check ("section: duplicate copied the intro CONTENT into the new bars", hasNote (8, 36) && hasNote (12, 38));
    bool verse4 = false;
    for (const auto& s : song.sections)
        verse4 |= s.name == "verse" && near (s.startBar, 4.0);
    log.check ("section: later markers rippled forward (verse bar2 -> bar4)", verse4);
    deleteBars (8.0, 8.0);
    log.check ("section: delete time shrinks length + ripples content back", near (song.totalBeats(), 32.0) && hasNote (8, 40));
    song.meterMap = { { 0, 4, 4 }, { 4, 3, 4 } };
    insertBars (8.0, 8.0, -1.0, {});
    log.check ("section: inserted time carries the meter change with the music", song.meterMap.size() == 2 && near (song.meterMap[1].bar, 6.0));
    // The commands: number entry, the palette and the keymap dialects.
    veskdaw::checkNumbersAndPalette (log, *this);
    veskdaw::checkPaletteDrop (log, *this);
    // The view switch, the inline ask and the note-chance dice.
    {
        if (viewSwitch.onPick)
        {
            viewSwitch.onPick (0);
            const bool in = agentMode;
            viewSwitch.onPick (1);
            log.check ("view switch: AGENT segment = F4 in, ARRANGE leaves it",
                       in && ! agentMode && ! mixerView.isVisible() && ! liveGrid.isVisible());
        }
        else
            log.check ("view switch: AGENT segment = F4 in, ARRANGE leaves it", false);

        if (song.tracks.empty() || song.tracks[0].notes.empty())
        {
            song.tracks.resize (juce::jmax<size_t> (1, song.tracks.size()));
            song.tracks[0].notes.push_back (testNote (0, 60));
            rebuildLanes();
        }
        laneSel.notes.clear();
        laneSel.clips.clear();
        laneSel.notes[0].insert (0u);
        showInlineAsk();
        log.check ("inline ask opens with a selection (Cmd+Enter)", inlineAskOpen && inlineAsk.isVisible());
        if (inlineAskOpen)
            closeInlineAsk();
        log.check ("inline ask closes (esc)", ! inlineAskOpen && ! inlineAsk.isVisible());

        // The dice: 200 notes a sixteenth apart over two octaves.
        auto sounding = [] (double chance) {
            int n = 0;
            for (int j = 0; j < 200; ++j)
            {
                veskdaw::SongNote note = testNote (j * 0.25, 48 + j % 24);
                note.chance = chance;
                n += veskdaw::chanceKeepsNote (note, j) ? 1 : 0;
            }
            return n;
        };
        log.check ("chance: 1.0 always renders, 0.0 never renders", sounding (1.0) == 200 && sounding (0.0) == 0);
        const int half = sounding (0.5);
        log.check ("chance: 0.5 keeps ~half, deterministic (reproducible render)", half >= 61 && half <= 139 && half == sounding (0.5));
    }
    veskdaw::checkDialects (log, *this);

    log.finish (fixtures, [] (const juce::String& problem) { std::fprintf (stderr, "%s\n", problem.toRawUTF8()); });
}

//==============================================================================
// The drops of the hands self-test: the fixtures' files dropped where a hand
// drops them, through the same route the window's drop handler takes.
void MainComponent::handsDropChecks (veskdaw::CheckLog& log, const juce::File& fixtures)
{
    auto& song = store.song;
    const auto wav = fixtures.getChildFile ("hands.wav"), mid = fixtures.getChildFile ("hands.mid"),
               mp3 = fixtures.getChildFile ("hands.mp3");
    auto count = [&] { return (int) song.tracks.size(); };
    auto lastClipStart = [&] (int t) {
        const auto& clips = song.tracks[(size_t) t].audioClips;
        return clips.empty() ? -1.0 : clips.back().startBeat;
    };

    // 1-3: audio onto the empty rail, a MIDI lane and an audio lane.
    const int n0 = count();
    routeDroppedFile (wav, -1, 9.7);
    log.check ("wav -> empty rail = new audio track, clip AT bar 3",
               count() == n0 + 1 && ! song.tracks.back().audioClips.empty()
                   && near (song.tracks.back().audioClips.front().startBeat, 8.0) && song.tracks.back().source.kind == "audio");
    const int n1 = count();
    routeDroppedFile (wav, 0, 17.3);
    log.check ("wav -> MIDI lane = NEW audio track BELOW it, clip AT the bar",
               count() == n1 + 1 && song.tracks[0].audioClips.empty() && count() >= 2 && song.tracks[1].source.kind == "audio"
                   && near (lastClipStart (1), 16.0));
    const int layered = n0 + 1;
    routeDroppedFile (wav, layered, 17.3);
    log.check ("wav -> audio lane layers AT the bar", count() == n1 + 1 && layered < count()
                                                          && song.tracks[(size_t) layered].audioClips.size() == 2
                                                          && near (lastClipStart (layered), 16.0));

    // 4: audio the readers refuse goes through the converter first.
    if (mp3.existsAsFile())
    {
        const int before = count();
        routeDroppedFile (mp3, -1, 1.0);
        for (int i = 0; i < 600 && hasDropJobs(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        bool ok = count() == before + 1 && ! song.tracks.back().audioClips.empty();
        if (ok)
        {
            const auto file = song.tracks.back().audioClips.back().file;
            ok = file.endsWithIgnoreCase (".wav") && veskdaw::drops::audioFileSeconds (veskdaw::veskdawRoot().getChildFile (file)) > 0.0;
        }
        log.check ("mp3 -> transcoded to a readable WAV clip on a new track", ok);
    }

    // 5-6: past the end the timeline grows, the ruler with it.
    double length = song.lengthBars;
    routeDroppedFile (wav, -1, 4.0 * length + 37.0);
    log.check ("audio past the end GROWS the timeline (the world follows the music)",
               song.lengthBars > length && song.totalBeats() >= 4.0 * length + 37.0 && ruler.totalBeats >= song.totalBeats() - 1.0e-6);
    length = song.lengthBars;
    const int n5 = count();
    routeDroppedFile (mid, -1, 4.0 * length + 4.0);
    log.check ("midi past the end grows the timeline too (no silent discard)",
               count() == n5 + 1 && ! song.tracks.back().notes.empty() && song.totalBeats() >= 4.0 * length + 4.0);

    // 7: a drop in agent mode answers on the stage and leaves agent mode.
    const int n6 = count();
    setAgentMode (true);
    routeDroppedFile (wav, 0, 5.0);
    log.check ("agent-mode drop mints the track AND the stage answers (veil exits)",
               count() == n6 + 1 && ! isAgentMode() && song.tracks[1].source.kind == "audio" && near (lastClipStart (1), 4.0));

    // 8: MIDI onto a lane merges and selects what it brought.
    const size_t notes0 = song.tracks[0].notes.size();
    routeDroppedFile (mid, 0, 0.0);
    log.check ("mid -> lane merges notes; selection = THE BLOCK",
               song.tracks[0].notes.size() > notes0 && laneSel.notes.count (0) > 0);
}
