#pragma once
// Jam mode's widgets as one group: the controls (the genre and vibe boxes,
// JAM, MIC, "-> Song" and the band's level, one component that places them)
// and the jam strip, with the jam session that decides, the phrase player on
// the engine's device and the band's two child processes (the scheduler and
// the ear) with their output drains. The dock is the session's host; it reads
// the song and the live Edit's transport from the song session, and the
// window adds the controls and the strip to itself, gives them the regions of
// its layout and answers the few questions of Window.

#include "jam/JamControls.h"
#include "jam/JamPlayer.h"
#include "jam/JamSession.h"
#include "jam/JamStrip.h"

#include <song/PipeDrain.h>
#include <song/Subprocess.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace veskdaw
{

class SongSession;

class JamDock : private JamHost
{
public:
    // What the dock asks the window.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The producer's genre, the jam's fallback when the box is empty.
        virtual juce::String producerGenre() = 0;
        // The device the phrase player joins (null: none, no player).
        virtual juce::AudioDeviceManager* device() = 0;
        virtual void pill (const juce::String& text, const juce::StringArray& items) = 0;
        // The strip came or went, or a take was kept: the window lays out again.
        virtual void relayout() = 0;
        // "-> Song": the kept take goes to the producer to merge.
        virtual void mergeTake (const juce::String& take) = 0;
        // The boxes' and the level's last choices, kept for the next start.
        virtual void saveGenre (const juce::String&) = 0;
        virtual void saveVibe (const juce::String&) = 0;
        virtual void saveGain (double) = 0;
    };

    // The saved choices the boxes and the level start from.
    JamDock (SongSession&, Window&, const juce::String& genre, const juce::String& vibe, double gain, juce::File root,
             juce::String python);
    ~JamDock() override;

    JamControls controls;
    juce::ComboBox& genreBox { controls.genreBox };
    juce::ComboBox& vibeBox { controls.vibeBox };
    juce::TextButton& jamBtn { controls.jamBtn };
    juce::TextButton& micBtn { controls.micBtn };
    juce::TextButton& toSongBtn { controls.toSongBtn };
    juce::Slider& gain { controls.gain };
    JamStrip strip;

    // The controls and the strip as hidden children of `parent`.
    void addTo (juce::Component& parent);

    // The JAM button's press (and the controllers' jam action).
    void toggle();
    // The controllers' vibe step: the next vibe, sent as a pick would.
    void nextVibe();
    // One UI tick: an armed start, the feed when pollFeed, the strip's pulse.
    void tick (bool pollFeed);

    // The layout's inputs: the strip has blocks or plays, a take is kept.
    bool stripActive() const;
    bool keptTake() const;
    // The controls in their region (they place themselves), shown where
    // controlsShown, "-> Song" where also toSongShown; the strip in its area
    // where stripShown.
    void layout (juce::Rectangle<int> controlsArea, juce::Rectangle<int> stripArea, bool controlsShown, bool toSongShown,
                 bool stripShown);

    JamSession& getSession() noexcept { return session; }
    const JamSession& getSession() const noexcept { return session; }
    // The phrase player (null before the first jam on a device).
    JamPlayer* getPlayer() noexcept { return jamPlayer.get(); }
    // A player that is never pulled by a device (the snapshot rigs pull it by hand).
    void setOfflinePlayer();
    // The phrase player on the host's device, made when there is none yet
    // (null without a device). On a device with no output open the dock
    // pulls it itself on every tick, at the pace of the clock, into silence.
    JamPlayer* playerForDevice();
    bool playsSilently() const noexcept { return silentDevice; }

private:
    JamTransport transport() const;
    JamChoices choices() const;

    // JamHost
    juce::int64 nowMs() override;
    double counterMs() override;
    bool startProcess (JamProc, const juce::StringArray& argv, juce::String& why) override;
    bool isRunning (JamProc) override;
    void killProcess (JamProc) override;
    juce::String takeOutput (JamProc) override;
    JamPlayer* player (bool create) override;
    void status (const juce::String&) override;
    void activity (const juce::String&) override;
    void pill (const juce::String& text, const juce::StringArray& items) override;
    void jamButton (const juce::String& text) override;
    void stripChanged() override;
    void songsChanged() override {}   // the song picker lists the folder each time it opens
    void micSpringBack() override;
    void selectVibe (const juce::String& vibe) override;

    SongSession& songSession;
    Window& window;
    // Each drain after the process it reads, so it stops first.
    Subprocess schedulerProc, earProc;
    PipeDrain schedulerDrain, earDrain;
    std::unique_ptr<JamPlayer> jamPlayer;
    bool offlinePlayer = false;
    bool silentDevice = false;
    double silentFrom = -1.0;                 // counter ms the silent pulls have reached
    juce::AudioBuffer<float> silentBuffer;
    void playSilently (double nowMs);
    JamSession session;
    bool laidOutActive = false, laidOutKept = false;

    JUCE_DECLARE_NON_COPYABLE (JamDock)
};

} // namespace veskdaw
