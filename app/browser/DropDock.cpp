/*
 * Takes files dropped on the window, and items dragged from inside the app, to the place where
 * they belong: the chat, a lane, the instruments folder or a song of its own. During a drag,
 * enter() and thresholdHover() show the target; drop() then fixes lane and beat once and routes
 * each file by its kind. Audio that has to be decoded or copied goes to a background job list,
 * which a timer polls through pollDropJobs(), and comes back to landDroppedAudio() when it is
 * ready. The timer runs only while there are jobs, and is stopped before the list is destroyed.
 */
#include "DropDock.h"

#include <session/SongSession.h>
#include <song/AtomicFile.h>
#include <song/SongPaths.h>

#include <algorithm>

namespace veskdaw
{

// `media` is derived from the songs folder, so decoded and copied audio lands beside the songs.
DropDock::DropDock (SongSession& ss, const juce::File& r, const juce::File& s, const juce::File& c, Window& w, Group& g)
    : session (ss), root (r), songs (s), media (s.getChildFile ("media")), crate (c), mainWindow (w), group (g)
{
}

// A lane of -1 stands for "no lane" and fails here, as does an index past the end: with 3 tracks,
// 0 to 2 pass. Code that indexes the tracks relies on this test.
bool DropDock::validLane (int lane) const { return lane >= 0 && lane < (int) session.store.song.tracks.size(); }

DropDock::~DropDock()
{
    // The timer goes first, so no poll can meet a list that is being torn down.
    stopTimer();
    jobs.reset();
}

//==============================================================================
void DropDock::showVeil (const juce::StringArray& paths)
{
    // The veil is attached on first use and again if the window has changed. Its bounds are set on
    // each call, so it follows a resized window.
    if (window != nullptr && veil.getParentComponent() != window)
        window->addChildComponent (veil);
    if (window != nullptr)
        veil.setBounds (window->getLocalBounds());
    veil.feed (paths);
}

void DropDock::enter (const juce::StringArray& files, juce::Point<int> at)
{
    showVeil (files);
    thresholdHover (files, at);
}

void DropDock::thresholdHover (const juce::StringArray& files, juce::Point<int> at)
{
    // Covers a hover that arrives while the veil is hidden, for instance without a preceding
    // enter().
    if (! veil.isVisible())
        showVeil (files);
    const auto chat = mainWindow.chatArea();
    const bool overChat = ! chat.isEmpty() && chat.contains (at);
    // Hover events come in quick succession, so the veil is repainted only when the pointer
    // crosses the chat's edge.
    if (overChat != veil.overChat)
    {
        veil.overChat = overChat;
        veil.repaint();
    }
    mainWindow.lightLane (mainWindow.laneAt (at));
}

void DropDock::leave()
{
    veil.setVisible (false);
    mainWindow.lightLane (-1);
}

void DropDock::drop (const juce::StringArray& files, juce::Point<int> at)
{
    // The veil and the lit lane are cleared before anything else, so they vanish whichever way the
    // drop ends.
    leave();
    const auto chat = mainWindow.chatArea();
    if (! chat.isEmpty() && chat.contains (at))
    {
        // Only regular files go with an ask: a FIFO or a device would hang
        // whatever reads it.
        juce::StringArray regular;
        juce::String refused;
        for (const auto& path : files)
        {
            // A path reported as "not found" is still attached; other problems keep a file out.
            // Only the first refusal is kept, as the status line has room for one message.
            if (const auto why = drops::droppedFileProblem (juce::File (path)); why.isEmpty() || why == "not found")
                regular.add (path);
            else if (refused.isEmpty())
                refused = "can't attach " + juce::File (path).getFileName() + " - " + why;
        }
        if (! regular.isEmpty())
            mainWindow.attachToChat (regular);
        if (refused.isNotEmpty())
            session.status (refused);
        return;
    }
    // Lane and beat are read once, before any file lands, so all files of one drop aim at the same
    // spot even if an earlier one changes the tracks.
    const int lane = mainWindow.laneAt (at);
    const double beat = mainWindow.beatAt (lane, at);
    juce::String refusal;
    for (const auto& path : files)
    {
        const juce::File file (path);
        const auto route = drops::routeForFile (file);
        if (route.routable)
            routeDroppedFile (file, lane, beat);
        else if (refusal.isEmpty())
            refusal = route.hint;
    }
    // Reported after the loop, so that messages from the files that did land do not replace it at
    // once.
    if (refusal.isNotEmpty())
        session.status (refusal);
}

void DropDock::routeDroppedFile (const juce::File& file, int lane, double beat)
{
    const double barBeat = drops::snapToBar (session.store.song, beat);
    const auto route = drops::routeForFile (file);
    if (! route.routable)
        return session.status (route.hint);
    if (route.kind == "audio")
    {
        // Three ways on: audio readable now lands at once, audio that needs decoding goes to the
        // background, and without ffmpeg the drop ends in an error.
        const auto readable = drops::readableAudioNow (file, media);
        if (readable != juce::File())
            landDroppedAudio (file, readable, lane, barBeat);
        else if (drops::ffmpegPath() == juce::File())
            mainWindow.error ("can't read " + file.getFileName() + " (install ffmpeg for mp3/m4a)");
        else
            beginDropTranscode (file, lane, barBeat);
    }
    else if (route.kind == "midi")
        landDroppedMidi (file, lane, barBeat);
    else if (route.kind == "json")
        landDroppedJson (file, lane, barBeat);
    else if (route.kind == "dsp")
        landDroppedDsp (file, lane);
    else if (const auto tool = drops::connectorToolFor (route.kind); tool.isNotEmpty())
        group.importProject (file, tool);
}

//==============================================================================
drops::DropTranscoder& DropDock::jobList()
{
    // Created on the first job. The ffmpeg path is looked up here and kept by the lambda, so it
    // stays the same until stopJobs() drops the list.
    if (jobs == nullptr)
    {
        const auto converter = drops::ffmpegPath();
        jobs = std::make_unique<drops::DropTranscoder> ([converter] (const juce::File& s, const juce::File& o)
                                                        { return drops::transcodeCmd (converter, s, o); });
    }
    return *jobs;
}

void DropDock::beginDropCopy (const juce::File& file, const juce::File& target, int lane, double beat)
{
    // A file of exactly the limit is still taken; only a larger one is refused, before any job
    // exists.
    if (const auto size = file.getSize(); size > drops::maxDroppedCopyBytes)
    {
        mainWindow.error ("can't take " + file.getFileName() + " - " + juce::File::descriptionOfSizeInBytes (size)
                    + " is more than the " + juce::File::descriptionOfSizeInBytes (drops::maxDroppedCopyBytes)
                    + " a drop copies into songs/media (put it under the payload's songs folder)");
        return;
    }
    const auto request = dropRequest (file, target, lane, beat);
    startedDropJob (jobList().beginCopy (request), "copying " + file.getFileName(),
                    "copying " + file.getFileName() + " into songs/media in the background - keep playing");
}

void DropDock::beginDropTranscode (const juce::File& file, int lane, double beat)
{
    const auto request = dropRequest (file, drops::transcodeTargetFor (file, media), lane, beat);
    startedDropJob (jobList().begin (request), "decoding " + file.getFileName(),
                    "decoding " + file.getFileName() + " in the background - keep playing");
}

drops::DropTranscoder::Request DropDock::dropRequest (const juce::File& file, const juce::File& target, int lane,
                                                      double beat) const
{
    drops::DropTranscoder::Request request;
    request.source = file;
    request.target = target;
    // The lane is stored by its name, because tracks can be added, removed or moved while the job
    // runs and an index would then point elsewhere. No lane gives an empty name. pollDropJobs()
    // looks the name up again.
    request.laneName = validLane (lane) ? session.store.song.tracks[(size_t) lane].name : juce::String();
    request.beat = beat;
    return request;
}

void DropDock::startedDropJob (drops::DropTranscoder::Begin begun, const juce::String& doing, const juce::String& status)
{
    switch (begun)
    {
        case drops::DropTranscoder::Begin::alreadyRunning:
            session.status ("already " + doing + " ...");
            return;
        case drops::DropTranscoder::Begin::cannotStart:
            mainWindow.error (jobs->lastError());
            return;
        case drops::DropTranscoder::Begin::started:
        case drops::DropTranscoder::Begin::queued:
            break;
    }
    // A queued job needs the timer as much as a started one, since results are only fetched by
    // polling. An already running timer is left alone, so its 150 ms interval is not restarted by
    // each new drop.
    if (! isTimerRunning())
        startTimer (150);
    session.status (status);
}

void DropDock::pollDropJobs()
{
    if (jobs == nullptr)
        return;
    for (auto& f : jobs->poll())
    {
        // One failed job is reported and skipped; the other finished ones still land.
        if (! f.ok)
        {
            mainWindow.error (f.error);
            continue;
        }
        // The source only supplies the name shown to the user; the target is the file that is
        // measured and placed.
        landDroppedAudio (f.request.source, f.request.target, drops::trackNamed (session.store.song, f.request.laneName),
                          f.request.beat);
    }
    // Tested again because landing calls into the session and the window, and a stopJobs() on that
    // way would have cleared the list.
    if (jobs == nullptr)
        return;
    const auto line = jobs->progressLine();
    // An unchanged line is not posted again, or it would overwrite other status messages on each
    // poll.
    if (line.isNotEmpty() && line != shownProgress)
        session.status (line);
    shownProgress = line;
    // Later jobs start the timer again through startedDropJob().
    if (jobs->empty())
        stopTimer();
}

void DropDock::stopJobs()
{
    stopTimer();
    // The next background job builds a new list in jobList().
    jobs.reset();
}

//==============================================================================
void DropDock::landDroppedAudio (const juce::File& source, const juce::File& file, int lane, double beat)
{
    // A length of zero or less counts as unreadable. This is also where a finished background copy
    // re-enters, now with the copy as `file`.
    const double seconds = drops::audioFileSeconds (file);
    if (seconds <= 0.0)
    {
        mainWindow.error ("can't read " + source.getFileName());
        return;
    }
    // Media from outside the payload is copied in first, in the background;
    // a song never points outside. A copy made earlier is reused.
    if (const auto copy = drops::clipCopyTarget (file, root, media); copy != juce::File()
        && ! (copy.existsAsFile() && copy.getSize() == file.getSize()))
        return beginDropCopy (file, copy, lane, beat);
    // Reached when no copy is needed or one of equal size is already there. An empty reference
    // ends the drop before the song is changed.
    const auto ref = drops::clipFileRef (file, root, media);
    if (ref.isEmpty())
    {
        mainWindow.error ("couldn't copy " + source.getFileName() + " into songs/media");
        return;
    }
    // A track shown in the roll wins over the lane under the pointer. The index is capped at the
    // last track: 5 with 4 tracks becomes 3, and with no tracks it becomes -1, no lane.
    if (const int rolled = mainWindow.rollTrack(); rolled >= 0)
        lane = std::min (rolled, (int) session.store.song.tracks.size() - 1);
    if (session.dropAudio (source.getFileName(), ref, seconds, lane, beat))
        mainWindow.audioLanded();
}

void DropDock::landDroppedMidi (const juce::File& file, int lane, double beat)
{
    const auto read = drops::readMidiNotes (file, beat);
    if (! read.ok)
    {
        mainWindow.error ("can't read " + file.getFileName());
        return;
    }
    if (read.notes.empty())
    {
        session.status (file.getFileName() + ": no notes");
        return;
    }
    const auto landing = session.dropMidi (file.getFileName(), read.notes, lane, beat);
    if (! landing)
        return;
    // The notes that landed become the selection.
    auto& sel = session.selection;
    // Both sets are cleared first, so a following edit touches the dropped notes and nothing
    // selected before. A drop the session turned down has already returned and leaves the
    // selection as it was.
    sel.notes.clear();
    sel.clips.clear();
    auto& picked = sel.notes[landing->track];
    for (int i : landing->appended)
        picked.insert ((unsigned) i);
    mainWindow.notesLanded();
}

void DropDock::landDroppedJson (const juce::File& file, int lane, double beat)
{
    // Whether the lane is valid goes into the sorting, because a loop needs a track to land on
    // while a song does not.
    switch (drops::jsonDropKind (file, validLane (lane)))
    {
        case drops::JsonDrop::unreadable:
            return mainWindow.error ("can't read " + file.getFileName());
        case drops::JsonDrop::needsLane:
            return session.status ("drop loop jsons ON a lane (songs open anywhere)");
        case drops::JsonDrop::song:
            break;
        case drops::JsonDrop::loop:
        {
            // The name is taken before the loop is placed, so the receipt does not depend on what
            // the placement does to the track list.
            const auto trackName = session.store.song.tracks[(size_t) lane].name;
            if (group.placeLoopIntoTrack (lane, file, beat))
                session.handReceipt ("hand.drop_loop", { trackName }, file.getFileName());
            return;
        }
    }
    // A song from outside songs/ is imported as a copy under a fresh name:
    // autosave never writes outside the payload.
    auto songFile = file;
    // A song already in the songs folder is opened in place. If the copy of an outside one fails,
    // the current song stays open.
    if (! isSongFileIn (songs, file))
    {
        songFile = freshSongFile (songs, file.getFileNameWithoutExtension());
        if (! drops::copyRegularFile (file, songFile))
        {
            mainWindow.error ("couldn't copy " + file.getFileName());
            return;
        }
    }
    if (mainWindow.openSong (songFile))
        session.status ("THE THRESHOLD: opened " + songFile.getFileNameWithoutExtension());
}

void DropDock::landDroppedDsp (const juce::File& file, int lane)
{
    const auto v = drops::landVoiceFile (file, root);
    if (! v.ok)
        return mainWindow.error ("couldn't copy " + file.getFileName());
    // The voice file is already in place at this point, so a drop beside the lanes still adds the
    // voice and only leaves it unassigned.
    if (! validLane (lane))
    {
        session.status (v.voice + ".dsp landed in instruments/ - drop it on a lane to voice it"
                     + (v.existed ? juce::String (" (a voice of that name was there: kept it)") : juce::String()));
        return;
    }
    if (! session.assignSource (lane, "INSTRUMENTS", v.voice))
        return;
    const auto name = session.store.song.tracks[(size_t) lane].name;
    session.status ("THE THRESHOLD: " + name + " voice -> " + v.voice + " (JIT)");
    session.handReceipt ("hand.drop_dsp", { name }, "voice -> " + v.voice);
}

//==============================================================================
bool DropDock::takesItem (const juce::String& description)
{
    // An item is a kind and a name split by a line break, such as "PRESETS\nlead|warm". Text
    // without a break, or starting with the CTX line, is declined.
    return description.containsChar ('\n') && ! description.startsWith ("CTX\n");
}

void DropDock::dropItem (const juce::String& description, juce::Point<int> at)
{
    if (! mainWindow.canvas().contains (at))
    {
        session.status ("drop sounds on the canvas or a lane (loops too)");
        return;
    }
    const auto lines = juce::StringArray::fromLines (description);
    // Both the kind and the name are read below by index, so a shorter description is dropped
    // here.
    if (lines.size() < 2)
        return;
    // A preset's text is split at its first bar: "bass|warm|2" gives "bass" and "warm|2", and
    // without a bar the second part is empty. The last branch asks for the beat with lane -1,
    // since the sound gets a track of its own.
    if (lines[0] == "PRESETS")
        group.addPresetTrack (lines[1].upToFirstOccurrenceOf ("|", false, false),
                             lines[1].fromFirstOccurrenceOf ("|", false, false));
    else if (lines[0] == "CRATE")
        group.placeLoop (crate.getChildFile (safeFileStem (lines[1]) + ".json"));
    else if (lines[0] == "GROOVES")
        session.status ("a groove needs a target - drop it ON a lane to apply the feel");
    else
        group.addTrack (lines[0], lines[1], mainWindow.beatAt (-1, at));
}

bool DropDock::dragOut (const juce::String& description, juce::StringArray& files, bool& canMoveFiles)
{
    // With moving ruled out, the receiving program is to copy the files, so the song keeps the
    // ones it refers to. False is returned when the item offers no files.
    canMoveFiles = false;
    const auto offered = drops::dragOutFiles (description, session.store.song, root, songs);
    files.addArray (offered);
    return ! offered.isEmpty();
}

// Uses the same path as a real drag, with sample names in place of dragged files.
void DropDock::snapVeil() { showVeil ({ "/x/groove.mp3", "/x/riff.mid", "/x/session.als", "/x/notes.docx" }); }

} // namespace veskdaw
