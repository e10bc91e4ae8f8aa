// Files dropped onto the window from the desktop and parts dragged out of it:
// the veil while files hover, the route of each dropped file, the background
// conversion of audio the readers refuse, the landing of audio and notes
// through the edit runner, and the files a drag out of the window offers.
// What decides lives in browser/FileDrops; this file wires it.

#include "MainComponent.h"

#include <loops/LoopCrate.h>
#include <song/AtomicFile.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

namespace drops = veskdaw::drops;
using veskdaw::EditKind;
using veskdaw::EditOutcome;
using veskdaw::Song;
using veskdaw::Touch;

namespace
{
juce::File mediaFolder()
{
    return veskdaw::songsDir().getChildFile ("media");
}

struct DropClock final : juce::Timer
{
    explicit DropClock (MainComponent& o) : owner (o) {}
    ~DropClock() override { stopTimer(); }
    void timerCallback() override { owner.pollDropJobs(); }
    MainComponent& owner;
};
} // namespace

//==============================================================================
bool MainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return ! files.isEmpty();
}

void MainComponent::showDropVeil (const juce::StringArray& paths)
{
    if (dropVeil.getParentComponent() != this)
        addChildComponent (dropVeil);
    dropVeil.setBounds (getLocalBounds());
    dropVeil.feed (paths);
}

void MainComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    showDropVeil (files);
    thresholdHover (x, y);
}

void MainComponent::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (! dropVeil.isVisible())
        showDropVeil (files);
    thresholdHover (x, y);
}

void MainComponent::fileDragExit (const juce::StringArray&)
{
    dropVeil.setVisible (false);
    fileDragging = false;
    for (auto& lane : lanes)
        if (lane->highlight)
        {
            lane->highlight = false;
            lane->repaint();
        }
    repaint();
}

void MainComponent::thresholdHover (int x, int y)
{
    fileDragging = true;
    fileDragPoint = { x, y };
    const auto chatArea = chat.isVisible() ? chat.getBoundsInParent() : juce::Rectangle<int>();
    const bool overChat = ! chatArea.isEmpty() && chatArea.contains (x, y);
    if (overChat != dropVeil.overChat)
    {
        dropVeil.overChat = overChat;
        dropVeil.repaint();
    }
    const int n = std::min ((int) store.song.tracks.size(), (int) lanes.size());
    bool found = false;
    for (int i = 0; i < (int) lanes.size(); ++i)
    {
        auto& lane = *lanes[(size_t) i];
        const auto local = lane.getLocalPoint (this, juce::Point<int> (x, y));
        const bool lit = ! found && i < n && lane.isVisible() && local.y >= 0 && local.y < lane.getHeight();
        found = found || lit;
        if (lane.highlight != lit)
        {
            lane.highlight = lit;
            lane.repaint();
        }
    }
    repaint();
}

void MainComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    fileDragExit (files);

    const auto chatArea = chat.isVisible() ? chat.getBoundsInParent() : juce::Rectangle<int>();
    if (! chatArea.isEmpty() && chatArea.contains (x, y))
    {
        attachFilesToChat (files);
        return;
    }

    const int n = std::min ((int) store.song.tracks.size(), (int) lanes.size());
    int lane = -1;
    for (int i = 0; i < n && lane < 0; ++i)
    {
        const auto local = lanes[(size_t) i]->getLocalPoint (this, juce::Point<int> (x, y));
        if (lanes[(size_t) i]->isVisible() && local.y >= 0 && local.y < lanes[(size_t) i]->getHeight())
            lane = i;
    }
    double beat = 0.0;
    if (auto* ref = lane >= 0 ? lanes[(size_t) lane].get() : (lanes.empty() ? nullptr : lanes.front().get()))
        beat = std::max (0.0, ref->beatAtX (ref->getLocalPoint (this, juce::Point<int> (x, y)).x));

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
    if (refusal.isNotEmpty())
        setStatus (refusal);
}

void MainComponent::routeDroppedFile (const juce::File& file, int lane, double beat)
{
    const double barBeat = drops::snapToBar (store.song, beat);
    const auto route = drops::routeForFile (file);
    if (route.kind == "audio")
    {
        const auto readable = drops::readableAudioNow (file, mediaFolder());
        if (readable != juce::File())
            landDroppedAudio (file, readable, lane, barBeat);
        else if (drops::ffmpegPath() == juce::File())
            narrate (2, "can't read " + file.getFileName() + " (install ffmpeg for mp3/m4a)");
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
        importDroppedProject (file, tool);
}

//==============================================================================
void MainComponent::beginDropTranscode (const juce::File& file, int lane, double beat)
{
    if (dropJobs == nullptr)
    {
        const auto converter = drops::ffmpegPath();
        dropJobs = std::make_unique<drops::DropTranscoder> (
            [converter] (const juce::File& s, const juce::File& o) { return drops::transcodeCmd (converter, s, o); });
    }
    drops::DropTranscoder::Request request;
    request.source = file;
    request.target = drops::transcodeTargetFor (file, mediaFolder());
    request.laneName = lane >= 0 && lane < (int) store.song.tracks.size() ? store.song.tracks[(size_t) lane].name : juce::String();
    request.beat = beat;

    switch (dropJobs->begin (request))
    {
        case drops::DropTranscoder::Begin::alreadyRunning:
            setStatus ("already decoding " + file.getFileName() + " ...");
            return;
        case drops::DropTranscoder::Begin::cannotStart:
            narrate (2, dropJobs->lastError());
            return;
        case drops::DropTranscoder::Begin::started:
        case drops::DropTranscoder::Begin::queued:
            break;
    }
    if (dropClock == nullptr)
        dropClock = std::make_unique<DropClock> (*this);
    if (! dropClock->isTimerRunning())
        dropClock->startTimer (150);
    setStatus ("decoding " + file.getFileName() + " in the background - keep playing");
}

void MainComponent::pollDropJobs()
{
    if (dropJobs == nullptr)
        return;
    for (auto& f : dropJobs->poll())
    {
        if (! f.ok)
        {
            narrate (2, f.error);
            continue;
        }
        landDroppedAudio (f.request.source, f.request.target, drops::trackNamed (store.song, f.request.laneName), f.request.beat);
    }
    if (dropJobs->empty() && dropClock != nullptr)
        dropClock->stopTimer();
}

//==============================================================================
void MainComponent::landDroppedAudio (const juce::File& source, const juce::File& file, int lane, double beat)
{
    const double seconds = drops::audioFileSeconds (file);
    if (seconds <= 0.0)
    {
        narrate (2, "can't read " + source.getFileName());
        return;
    }
    // Media from outside the payload is copied in; a song never points outside.
    const auto ref = drops::clipFileRef (file, veskdaw::veskdawRoot(), mediaFolder());
    if (ref.isEmpty())
    {
        narrate (2, "couldn't copy " + source.getFileName() + " into songs/media");
        return;
    }
    if (isRollShown() && roll.track >= 0)
        lane = std::min (roll.track, (int) store.song.tracks.size() - 1);

    if (! songSession.dropAudio (source.getFileName(), ref, seconds, lane, beat))
        return;
    if (isRollShown())
        closeRoll();
    if (isAgentMode())
        setAgentMode (false);
}

void MainComponent::landDroppedMidi (const juce::File& file, int lane, double beat)
{
    const auto read = drops::readMidiNotes (file, beat);
    if (! read.ok)
    {
        narrate (2, "can't read " + file.getFileName());
        return;
    }
    if (read.notes.empty())
    {
        setStatus (file.getFileName() + ": no notes");
        return;
    }
    const auto landing = songSession.dropMidi (file.getFileName(), read.notes, lane, beat);
    if (! landing)
        return;
    laneSel.notes.clear();
    laneSel.clips.clear();
    auto& picked = laneSel.notes[landing->track];
    for (int i : landing->appended)
        picked.insert ((unsigned) i);
    laneEdits.showSelection();
    if (isAgentMode())
        setAgentMode (false);
    refreshContextChips();
}

void MainComponent::landDroppedJson (const juce::File& file, int lane, double beat)
{
    const bool validLane = lane >= 0 && lane < (int) store.song.tracks.size();
    switch (drops::jsonDropKind (file, validLane))
    {
        case drops::JsonDrop::unreadable:
            return narrate (2, "can't read " + file.getFileName());
        case drops::JsonDrop::needsLane:
            return setStatus ("drop loop jsons ON a lane (songs open anywhere)");
        case drops::JsonDrop::song:
            break;
        case drops::JsonDrop::loop:
        {
            const auto trackName = store.song.tracks[(size_t) lane].name;
            if (placeLoopIntoTrack (lane, file, beat))
                handReceipt ("hand.drop_loop", { trackName }, file.getFileName());
            return;
        }
    }
    // A song from outside songs/ is imported as a copy under a fresh name:
    // autosave never writes outside the payload.
    auto songFile = file;
    if (! veskdaw::isSongFileIn (veskdaw::songsDir(), file))
    {
        songFile = veskdaw::freshSongFile (veskdaw::songsDir(), file.getFileNameWithoutExtension());
        if (! veskdaw::copyFileAtomically (file, songFile))
        {
            narrate (2, "couldn't copy " + file.getFileName());
            return;
        }
    }
    if (loadSong (songFile))
        setStatus ("THE THRESHOLD: opened " + songFile.getFileNameWithoutExtension());
}

void MainComponent::landDroppedDsp (const juce::File& file, int lane)
{
    const auto v = drops::landVoiceFile (file, veskdaw::veskdawRoot());
    if (! v.ok)
        return narrate (2, "couldn't copy " + file.getFileName());
    if (lane < 0 || lane >= (int) store.song.tracks.size())
    {
        setStatus (v.voice + ".dsp landed in instruments/ - drop it on a lane to voice it"
                   + (v.existed ? juce::String (" (a voice of that name was there: kept it)") : juce::String()));
        return;
    }
    if (! assignSourceToTrack (lane, "INSTRUMENTS", v.voice))
        return;
    const auto name = store.song.tracks[(size_t) lane].name;
    setStatus ("THE THRESHOLD: " + name + " voice -> " + v.voice + " (JIT)");
    handReceipt ("hand.drop_dsp", { name }, "voice -> " + v.voice);
}

//==============================================================================
bool MainComponent::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    if (isRollShown() || currentView() != 0)
        return false;
    const auto text = details.description.toString();
    return text.containsChar ('\n') && ! text.startsWith ("CTX\n");
}

void MainComponent::itemDropped (const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto p = details.localPosition;
    const auto rulerBox = ruler.getBoundsInParent();
    const auto strip = hearStrip.getBoundsInParent();
    const bool onCanvas = ruler.isVisible() && p.y > rulerBox.getBottom() && p.x >= rulerBox.getX()
                          && (strip.isEmpty() || p.y < strip.getY());
    if (! onCanvas)
    {
        setStatus ("drop sounds on the canvas or a lane (loops too)");
        return;
    }
    const auto lines = juce::StringArray::fromLines (details.description.toString());
    if (lines.size() < 2)
        return;
    double beat = 0.0;
    if (! lanes.empty() && lanes.front()->getWidth() >= 1)
        beat = std::max (0.0, lanes.front()->beatAtX (lanes.front()->getLocalPoint (this, p).x));
    if (lines[0] == "PRESETS")
        addPresetAsNewTrack (lines[1].upToFirstOccurrenceOf ("|", false, false), lines[1].fromFirstOccurrenceOf ("|", false, false));
    else if (lines[0] == "CRATE")
        placeLoopFromFile (veskdaw::loops::crateFolder (veskdaw::veskdawRoot()).getChildFile (veskdaw::safeFileStem (lines[1]) + ".json"));
    else if (lines[0] == "GROOVES")
        setStatus ("a groove needs a target - drop it ON a lane to apply the feel");
    else
        addTrackWithSource (lines[0], lines[1], beat);
}

//==============================================================================
bool MainComponent::shouldDropFilesWhenDraggedExternally (const juce::DragAndDropTarget::SourceDetails& details,
                                                          juce::StringArray& files, bool& canMoveFiles)
{
    canMoveFiles = false;
    const auto offered = drops::dragOutFiles (details.description.toString(), store.song, veskdaw::veskdawRoot(),
                                              veskdaw::songsDir());
    files.addArray (offered);
    return ! offered.isEmpty();
}

//==============================================================================
void MainComponent::snapDropVeil()
{
    showDropVeil ({ "/x/groove.mp3", "/x/riff.mid", "/x/session.als", "/x/notes.docx" });
}
