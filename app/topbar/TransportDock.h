#pragma once
// The transport's widgets as one group: play, loop, undo and redo, the
// position display, the tempo label, tap tempo, the metronome and its
// options, the Ableton Link switch. The group owns them, keeps the loop
// region, the tap times and the metronome and Link settings, carries the
// transport out on the live Edit, listens to its Link session (through
// veskdaw::LinkBridge) and binds the transport's commands; what
// a typed position, a tap or a loop default means is TransportText's. The
// song, its time and its tempo edits come from the song session; what only
// the window has (its frames, its labels, its commands, its preferences)
// through Window. The top bar (TopBar) places the widgets through layout().

#include <commands/CommandTable.h>
#include <commands/look/IconButton.h>
#include <commands/PopupMenus.h>
#include <commands/look/RClickButton.h>
#include <commands/TransportLCD.h>
#include <commands/TransportText.h>

#include <song/Song.h>

#include <engine/bridge/TransportBridges.h>
#include <engine/live/LinkSession.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class SongSession;

class TransportDock
{
public:
    // What the transport needs of the window itself.
    class Window
    {
    public:
        virtual ~Window() = default;
        // An input: frames for what it starts.
        virtual void stirred() = 0;
        // The tempo label shows the song's tempo again.
        virtual void refreshTransportLabels() = 0;
        // The transport stopped: a loop audition gives the song's Edit back.
        virtual void transportStopped() = 0;
        // A button's or the metronome menu's command, as the keys run it.
        virtual bool runCommand (const juce::String& id, const juce::var& arg) = 0;
        // A metronome setting kept for the next start (a bool or a number).
        virtual void savePref (const juce::String& key, const juce::var& value) = 0;
    };

    TransportDock (SongSession&, Window&);

    IconButton playBtn { "Play", 0 }, loopBtn { "Loop", 2 }, undoBtn { "Undo", 3 }, redoBtn { "Redo", 4 };
    juce::TextButton tapBtn { "TAP" }, linkBtn { "LINK" };
    RClickButton clickBtn { "CLK" };
    TransportLCD lcd;
    juce::Label bpmLabel;

    // The loop region in song quarter beats (invalid: none).
    LoopRegion loopRange;
    // The metronome: on, and its options.
    bool clickOn = false;
    ClickSettings click;
    bool linkOn = false;

    // The widgets made children of `parent` with their callbacks; the
    // metronome starts from the stored preferences.
    void addTo (juce::Component& parent, bool clickOnPref, const ClickSettings& clickPrefs);

    struct Areas
    {
        juce::Rectangle<int> play, loop, lcd, bpm, tap, click, undo, redo, link;
    };
    void layout (const Areas&);
    // The UI tick: the display and the play button drawn again while
    // playing, the display also when `lcdDue` (the position may have moved).
    void tick (bool playing, bool lcdDue);

    // Play (bringing a stale Edit up to date first) or stop.
    void togglePlay();
    void stopPlayback();
    bool isPlaying() const;
    // The followed MIDI clock's start (the transport from 0) or stop.
    void followClockStartStop (bool start);
    // The metronome settings into the live Edit.
    void applyClick();
    // The loop switch and region into the live Edit's transport.
    void applyLoop();
    // Ableton Link session sync on or off; a new Edit takes the setting
    // and the dock's listener, which leaves an Edit before the Edit goes.
    void setLinkOn (bool);
    void attachLink (engine::Edit&);
    void detachLink (engine::Edit&);
    // The live Edit's Link listener: tempo, start and stop, position and peer
    // changes carried out through veskdaw::LinkBridge.
    engine::AbletonLink::Listener& getLinkListener() noexcept { return link; }
    // The peers in the live Edit's Link session (0 with no Edit).
    int linkPeerCount() const;
    // Sets the undo and redo buttons (the song store's hook).
    void setUndoRedoEnabled (bool undo, bool redo);

    void positionTyped (const juce::String&);
    void tapTempo();
    void bpmEdited();

    // The metronome options' menu entries (right-click on "CLK").
    std::vector<MenuEntry> clickOptionsEntries (const CommandTable*) const;

    // Binds play, start, stop and loop, the metronome's options and Link.
    void bindCommands (CommandTable&);

    // The menus' transport part: the loop region and switch, Link and its
    // peers, whether an Edit stands.
    void fillMenuState (MenuState&) const;

private:
    // Link's listener of the live Edit; what it needs of the window comes
    // through the dock's host.
    struct LinkListener : engine::AbletonLink::Listener, LinkHost
    {
        explicit LinkListener (TransportDock& d) : dock (d), bridge (*this) {}
        void linkRequestedTempoChange (double bpm) override { bridge.linkRequestedTempoChange (bpm); }
        void linkRequestedStartStopChange (bool p) override { bridge.linkRequestedStartStopChange (p); }
        void linkConnectionChanged() override { bridge.linkConnectionChanged(); }
        void linkRequestedPositionChange (double d) override { bridge.linkRequestedPositionChange (d); }
        engine::Edit* liveEdit() override;
        bool followTempo (double bpm) override;
        void showStatus (const juce::String& t) override;
        void setPlayButtonText (const juce::String& t) override { dock.playBtn.setButtonText (t); }
        void stopPlayback() override { dock.stopPlayback(); }
        int linkPeerCount() override { return dock.linkPeerCount(); }
        TransportDock& dock;
        LinkBridge bridge;
    };

    // Song quarter beats <-> engine seconds on the shown song.
    double timeAtQuarter (double q) const;
    double quarterAtTime (double seconds) const;

    SongSession& session;
    Window& window;
    LinkListener link { *this };
    TapTempo tapTimes;
    const CommandTable* table = nullptr;
    void clickOptionsMenu();
};

} // namespace veskdaw
