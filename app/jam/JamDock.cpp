/*
 * Connects the jam controls and the strip to a JamSession, and gives that session its clock, child
 * processes, player and status outlets. User actions go from the control callbacks to the session,
 * with fresh transport and choices snapshots where it needs them. Changes come back through
 * stripChanged, which asks the window for a new layout only when the strip's activity or the kept
 * take differs from what layout last recorded. The player is made on demand, and tick pulls it by
 * the clock when no audio device does.
 */
#include "JamDock.h"

#include <session/SongSession.h>
#include <song/Song.h>

namespace veskdaw
{

JamDock::JamDock (SongSession& s, Window& w, const juce::String& genre, const juce::String& vibe, double level,
                  juce::File root, juce::String python)
    : songSession (s), window (w), session (*this, strip.model, std::move (root), std::move (python))
{
    genreBox.addItemList (JamSession::genres(), 1);
    genreBox.setEditableText (true);
    genreBox.setText (genre, juce::dontSendNotification);
    genreBox.setTitle ("Jam genre");
    genreBox.setTooltip ("the band's genre");
    genreBox.onChange = [this] { window.saveGenre (genreBox.getText()); };

    vibeBox.addItemList (JamSession::vibes(), 1);
    vibeBox.setTitle ("Jam vibe");
    vibeBox.setTooltip ("the band's vibe: it bends while it plays");
    // An unknown vibe gives index -1, which jmax turns into the first entry.
    vibeBox.setSelectedItemIndex (juce::jmax (0, JamSession::vibes().indexOf (vibe)), juce::dontSendNotification);
    vibeBox.onChange = [this] {
        window.saveVibe (vibeBox.getText());
        session.vibeChanged (vibeBox.getText());
    };

    jamBtn.setTooltip ("the AI band joins: it plays phrases along with you (press again to end, twice to discard)");
    jamBtn.onClick = [this] { toggle(); };
    micBtn.setClickingTogglesState (true);
    micBtn.setTooltip ("the band hears the room through the microphone");
    micBtn.onClick = [this] { session.micToggled (micBtn.getToggleState()); };
    toSongBtn.setTooltip ("merge the kept jam take into this song (through the producer)");
    toSongBtn.onClick = [this] {
        const auto take = session.takeForMerge();
        if (take.isEmpty())
            return;
        window.mergeTake (take);
        stripChanged();
    };

    gain.setRange (0.0, 1.5, 0.01);
    gain.setValue (juce::jlimit (0.0, 1.5, level), juce::dontSendNotification);
    gain.setTitle ("Band level");
    gain.setTooltip ("the band's level");
    // A move reaches an existing player at once, while the setting is saved only when the drag
    // ends. Without a player, the value is next read by choices.
    gain.onValueChange = [this] {
        if (jamPlayer != nullptr)
            jamPlayer->gain.store ((float) juce::jlimit (0.0, 1.5, gain.getValue()));
    };
    gain.onDragEnd = [this] { window.saveGain (gain.getValue()); };
}

JamDock::~JamDock() = default;

void JamDock::addTo (juce::Component& parent)
{
    parent.addChildComponent (controls);
    parent.addChildComponent (strip);
}

JamTransport JamDock::transport() const
{
    JamTransport t;
    t.editExists = songSession.edit() != nullptr;
    t.playing = songSession.isPlaying();
    t.beat = songSession.playheadBeat (0.0);
    const auto& song = songSession.shownSong();
    t.bpm = song.bpm;
    t.hasTracks = ! song.tracks.empty();
    t.key = song.key;
    // Both functions hold a reference to the shown song, so the snapshot must not outlive it;
    // toggle and tickArmed are given a fresh one per call.
    t.barAtBeat = [&song] (double b) { return song.barAtBeat (b); };
    t.barStartBeat = [&song] (double bar) { return song.barStartBeat (bar); };
    return t;
}

JamChoices JamDock::choices() const
{
    JamChoices c;
    c.genreBox = genreBox.getText();
    c.producerGenre = window.producerGenre();
    c.vibe = vibeBox.getText();
    c.gain = gain.getValue();
    c.mic = micBtn.getToggleState();
    return c;
}

void JamDock::toggle()
{
    session.toggle (transport(), choices());
    stripChanged();
}

// Wraps after the last entry; with none selected, -1 + 1 gives the first. The synchronous
// notification runs vibeBox.onChange before this returns, so the choice is saved and the session
// told.
void JamDock::nextVibe()
{
    if (vibeBox.getNumItems() > 0)
        vibeBox.setSelectedItemIndex ((vibeBox.getSelectedItemIndex() + 1) % vibeBox.getNumItems(), juce::sendNotificationSync);
}

void JamDock::tick (bool pollFeed)
{
    if (session.state() == JamSession::State::armed)
        session.tickArmed (transport(), choices());
    if (pollFeed)
    {
        session.pollFeed();
        if (jamPlayer != nullptr)
            jamPlayer->retire();
    }
    if (silentDevice && jamPlayer != nullptr)
        playSilently (counterMs());
    strip.tick (session.playerProgress());
}

JamPlayer* JamDock::playerForDevice()
{
    return player (true);
}

// Turns elapsed time into a number of samples and pulls them into a scratch buffer, so the player
// advances as it would on a device. The caller must have checked that jamPlayer exists.
void JamDock::playSilently (double now)
{
    auto& p = *jamPlayer;
    // With nothing to play the start moves up to now, so idle time is not pulled later in one
    // burst.
    if (silentFrom < 0.0 || p.progress().queued <= 0 || p.finished.load())
    {
        silentFrom = now;
        return;
    }
    // What the device would have pulled since the last tick, a second at most.
    const double rate = juce::jmax (8000.0, p.outputRate());
    int left = (int) juce::jlimit (0.0, rate, (now - silentFrom) * rate / 1000.0);
    // Advances by the samples counted rather than to now, so fractions carry over: 16 ms at 44100
    // Hz is 705.6 samples, 705 are pulled and silentFrom moves about 15.99 ms. After a 3 s gap one
    // second is pulled and two remain for later ticks.
    silentFrom += left * 1000.0 / rate;
    if (silentBuffer.getNumSamples() == 0)
        silentBuffer.setSize (2, 4096);
    while (left > 0)
    {
        const int n = juce::jmin (left, silentBuffer.getNumSamples());
        p.getNextAudioBlock (juce::AudioSourceChannelInfo (&silentBuffer, 0, n));
        left -= n;
    }
}

bool JamDock::stripActive() const
{
    return ! strip.model.blocks.empty() || strip.model.live;
}

bool JamDock::keptTake() const
{
    return session.takeName().isNotEmpty();
}

void JamDock::layout (juce::Rectangle<int> controlsArea, juce::Rectangle<int> stripArea, bool controlsShown,
                      bool toSongShown, bool stripShown)
{
    controls.show (controlsShown, toSongShown);
    controls.setBounds (controlsArea);
    strip.setBounds (stripArea);
    strip.setVisible (stripShown);
    laidOutActive = stripActive();
    laidOutKept = keptTake();
}

void JamDock::setOfflinePlayer()
{
    // Set before player is called, so a player made there starts offline and does not set
    // silentDevice; one that already exists gets its flag below. With no device yet, the flag
    // waits for the later creation.
    offlinePlayer = true;
    if (auto* p = player (true))
        p->offline = true;
}

//==============================================================================
juce::int64 JamDock::nowMs()
{
    return juce::Time::currentTimeMillis();
}

double JamDock::counterMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

bool JamDock::startProcess (JamProc which, const juce::StringArray& argv, juce::String& why)
{
    auto& proc = which == JamProc::scheduler ? schedulerProc : earProc;
    auto& drain = which == JamProc::scheduler ? schedulerDrain : earDrain;
    // Let go of the previous process's output before proc is started again. The drain is attached
    // only after a successful start; on failure it stays detached and why carries the error text.
    drain.detach (2000);
    Subprocess::Options o;
    o.argv = argv;
    if (! proc.start (o))
    {
        why = proc.errorText();
        return false;
    }
    drain.attach (proc);
    return true;
}

bool JamDock::isRunning (JamProc which)
{
    return (which == JamProc::scheduler ? schedulerProc : earProc).isRunning();
}

void JamDock::killProcess (JamProc which)
{
    auto& proc = which == JamProc::scheduler ? schedulerProc : earProc;
    if (proc.isRunning())
        proc.kill();   // the child's own process group, nothing else
}

juce::String JamDock::takeOutput (JamProc which)
{
    return (which == JamProc::scheduler ? schedulerDrain : earDrain).detach (4000);
}

// Makes the player at most once and returns null while there is none, either because create is
// false or because the window has no device. Whether the dock must pull it silently is decided
// only at creation.
JamPlayer* JamDock::player (bool create)
{
    if (jamPlayer == nullptr && create)
        if (auto* device = window.device())
        {
            jamPlayer = std::make_unique<JamPlayer> (*device);
            // No output open (the engine runs on its null device): nothing
            // pulls the player, so the dock plays it into silence itself.
            silentDevice = ! offlinePlayer && device->getCurrentAudioDevice() == nullptr;
            jamPlayer->offline = offlinePlayer || silentDevice;
            strip.setSilent (silentDevice);
            if (silentDevice)
                songSession.activity ("[jam] no audio output: the null device plays the band silently");
        }
    return jamPlayer.get();
}

void JamDock::status (const juce::String& text)
{
    songSession.status (text);
}

void JamDock::activity (const juce::String& line)
{
    songSession.activity (line);
}

void JamDock::pill (const juce::String& text, const juce::StringArray& items)
{
    window.pill (text, items);
}

void JamDock::jamButton (const juce::String& text)
{
    jamBtn.setButtonText (text);
}

void JamDock::stripChanged()
{
    strip.repaint();
    if (stripActive() != laidOutActive || keptTake() != laidOutKept)
        window.relayout();
}

void JamDock::micSpringBack()
{
    micBtn.setToggleState (false, juce::dontSendNotification);
}

// Only the box's text is lowered for the comparison, so vibe is expected in lower case. An unknown
// vibe leaves the box as it is, and the silent selection keeps onChange from saving it and calling
// session.vibeChanged.
void JamDock::selectVibe (const juce::String& vibe)
{
    if (vibeBox.getText().toLowerCase() == vibe)
        return;
    const int i = JamSession::vibeIndex (vibe);
    if (i >= 0)
        vibeBox.setSelectedItemIndex (i, juce::dontSendNotification);
}

} // namespace veskdaw
