#pragma once
// Drops onto the window and drags out of it, as one group. Files from the
// desktop: the veil while they hover (the lane under the pointer lit, the
// chat marked when the pointer is over it), then each file's route: audio
// lands as a clip (converted in the background first when the readers
// refuse it, copied into songs/media in the background, with its progress on
// the status line, when it lies outside the payload), a MIDI file's notes on the lane's track, a loop JSON on the
// lane, a song JSON opens (imported as a copy when it lies outside songs), a
// Faust file becomes a voice, a project or score goes to the connectors.
// Rail items dropped on the empty arrangement area ("the canvas") become new
// tracks. A drag out of the window offers a track's notes, a clip's audio or
// a crate loop as files. The group owns the veil, the conversion jobs and
// their clock; the song changes through the song session, and what the
// window or the group's other parts do comes through two small interfaces.

#include <browser/DropVeil.h>
#include <media/FileDrops.h>

#include <functional>
#include <memory>
#include <vector>

namespace veskdaw
{
class SongSession;

class DropDock : private juce::Timer
{
public:
    // What the drops need of the window: where the pointer is, the lit
    // lane, the chat, the roll, the song to open, and the views that give
    // way when something landed.
    class Window
    {
    public:
        virtual ~Window() = default;
        // An error report (level 2).
        virtual void error (const juce::String&) = 0;
        // Where the pointer is, in the window: the chat's area (empty while
        // it hides), the visible lane of a track under a point (-1: none),
        // the beat under a point on a lane (-1: the first lane; 0 with no
        // lanes, never negative) and the canvas (empty while the arrangement
        // hides).
        virtual juce::Rectangle<int> chatArea() = 0;
        virtual juce::Rectangle<int> canvas() = 0;
        virtual int laneAt (juce::Point<int>) = 0;
        virtual double beatAt (int lane, juce::Point<int>) = 0;
        // The lane lit as the drop's target (-1: none).
        virtual void lightLane (int lane) = 0;
        // Files dropped on the chat go with the next ask.
        virtual void attachToChat (const juce::StringArray&) = 0;
        // The roll's track while the roll shows, else -1 (dropped audio lands there).
        virtual int rollTrack() = 0;
        // A dropped song opened; false when it could not open.
        virtual bool openSong (const juce::File&) = 0;
        // Dropped audio landed as a clip; dropped notes landed and are the
        // session's selection.
        virtual void audioLanded() = 0;
        virtual void notesLanded() = 0;
    };

    // What the drops hand to the other parts of their group: the loop lab's
    // loops, the connectors' imports, the library's new tracks.
    class Group
    {
    public:
        virtual ~Group() = default;
        // A loop song's notes into a lane's track; false when nothing landed.
        virtual bool placeLoopIntoTrack (int lane, const juce::File&, double beat) = 0;
        // A project or score file for the connectors' import by `tool`.
        virtual void importProject (const juce::File&, const juce::String& tool) = 0;
        // The canvas's drops: a preset, a crate loop, a shelf's item as a new track.
        virtual void addPresetTrack (const juce::String& plugin, const juce::String& name) = 0;
        virtual void placeLoop (const juce::File&) = 0;
        virtual void addTrack (const juce::String& shelf, const juce::String& name, double beat) = 0;
    };

    // `root`: the payload root; the songs, media and crate folders under it.
    DropDock (SongSession&, const juce::File& root, const juce::File& songs, const juce::File& crate, Window&, Group&);
    ~DropDock() override;   // the clock stops, then the jobs kill their converters

    DropVeil veil;

    // The veil shows over `parent` while files hover.
    void addTo (juce::Component& parent) { window = &parent; }

    // Files from the desktop: coming in at a point, hovering, gone, dropped.
    void enter (const juce::StringArray& files, juce::Point<int>);
    void thresholdHover (const juce::StringArray& files, juce::Point<int>);
    void leave();
    void drop (const juce::StringArray& files, juce::Point<int>);
    // One file's route onto a lane (-1: none) at a beat.
    void routeDroppedFile (const juce::File& file, int lane, double beat);

    // True for a rail's drag description (a shelf line and an item line).
    static bool takesItem (const juce::String& description);
    // A rail item dropped at a point of the window: on the canvas it becomes
    // a new track; elsewhere the status line says where it goes.
    void dropItem (const juce::String& description, juce::Point<int>);

    // The files a drag out of the window offers (written when asked); false
    // when it offers none. They are copies: never moved.
    bool dragOut (const juce::String& description, juce::StringArray& files, bool& canMoveFiles);

    // Conversions and copies waiting or running; stopping ends them.
    bool busy() const noexcept { return jobs != nullptr && ! jobs->empty(); }
    void stopJobs();
    void pollDropJobs();

    // The veil as the snapshot mode pictures it.
    void snapVeil();

private:
    void timerCallback() override { pollDropJobs(); }
    void showVeil (const juce::StringArray& paths);
    void beginDropTranscode (const juce::File& file, int lane, double beat);
    void beginDropCopy (const juce::File& file, const juce::File& target, int lane, double beat);
    drops::DropTranscoder::Request dropRequest (const juce::File& file, const juce::File& target, int lane, double beat) const;
    // Says how a drop job's start went; a job started gets the poll running.
    void startedDropJob (drops::DropTranscoder::Begin begun, const juce::String& doing, const juce::String& status);
    drops::DropTranscoder& jobList();
    void landDroppedAudio (const juce::File& source, const juce::File& file, int lane, double beat);
    void landDroppedMidi (const juce::File& file, int lane, double beat);
    void landDroppedJson (const juce::File& file, int lane, double beat);
    void landDroppedDsp (const juce::File& file, int lane);
    bool validLane (int lane) const;

    SongSession& session;
    juce::File root, songs, media, crate;
    Window& mainWindow;
    Group& group;
    juce::Component* window = nullptr;
    std::unique_ptr<drops::DropTranscoder> jobs;
    juce::String shownProgress;
};

} // namespace veskdaw
