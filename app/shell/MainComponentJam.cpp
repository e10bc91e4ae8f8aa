// MainComponent: jam mode's wiring. The jam session (app/jam) decides; this
// file gives it the window's controls, the scheduler's child process and its
// drain, the clock and the phrase player on the engine's device, and places
// the jam controls and the jam strip in the live view.

#include "MainComponent.h"

#include "shell/UiPrefs.h"

#include <song/PayloadRoot.h>

#include <jam/JamSession.h>

#include <engine/model/Engine.h>

struct MainComponent::JamParts : veskdaw::JamHost
{
    explicit JamParts (MainComponent& o)
        : owner (o), session (*this, strip.model, veskdaw::veskdawRoot(), veskdaw::pythonExe())
    {
    }

    MainComponent& owner;
    juce::ComboBox genreBox, vibeBox;
    juce::TextButton jamBtn { "JAM" }, micBtn { "MIC" }, toSongBtn { "-> Song" };
    juce::Slider gain { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    veskdaw::JamStrip strip;
    std::unique_ptr<veskdaw::JamPlayer> jamPlayer;
    bool offlinePlayer = false;
    veskdaw::JamSession session;
    bool laidOutActive = false, laidOutKept = false;

    veskdaw::JamTransport transport() const
    {
        veskdaw::JamTransport t;
        auto* e = owner.getEdit();
        t.editExists = e != nullptr;
        t.playing = owner.isPlaying();
        t.beat = e != nullptr ? owner.quarterAtTime (e->getTransport().getPosition()) : 0.0;
        const auto& song = owner.shownSong();
        t.bpm = song.bpm;
        t.hasTracks = ! song.tracks.empty();
        t.key = song.key;
        t.barAtBeat = [&song] (double b) { return song.barAtBeat (b); };
        t.barStartBeat = [&song] (double bar) { return song.barStartBeat (bar); };
        return t;
    }

    veskdaw::JamChoices choices() const
    {
        veskdaw::JamChoices c;
        c.genreBox = genreBox.getText();
        c.producerGenre = owner.genrePick != nullptr ? owner.genrePick->currentGenre() : juce::String();
        c.vibe = vibeBox.getText();
        c.gain = gain.getValue();
        c.mic = micBtn.getToggleState();
        return c;
    }

    // JamHost ------------------------------------------------------------------
    juce::int64 nowMs() override { return juce::Time::currentTimeMillis(); }
    double counterMs() override { return juce::Time::getMillisecondCounterHiRes(); }
    bool startProcess (veskdaw::JamProc which, const juce::StringArray& argv, juce::String& why) override
    {
        auto& proc = which == veskdaw::JamProc::scheduler ? owner.jamProc : owner.jamEarProc;
        auto& drain = which == veskdaw::JamProc::scheduler ? owner.jamDrain : owner.jamEarDrain;
        drain.detach (2000);
        veskdaw::Subprocess::Options o;
        o.argv = argv;
        if (! proc.start (o))
        {
            why = proc.errorText();
            return false;
        }
        drain.attach (proc);
        return true;
    }
    bool isRunning (veskdaw::JamProc which) override
    {
        return (which == veskdaw::JamProc::scheduler ? owner.jamProc : owner.jamEarProc).isRunning();
    }
    void killProcess (veskdaw::JamProc which) override
    {
        auto& proc = which == veskdaw::JamProc::scheduler ? owner.jamProc : owner.jamEarProc;
        if (proc.isRunning())
            proc.kill();   // the child's own process group, nothing else
    }
    juce::String takeOutput (veskdaw::JamProc which) override
    {
        return (which == veskdaw::JamProc::scheduler ? owner.jamDrain : owner.jamEarDrain).detach (4000);
    }
    veskdaw::JamPlayer* player (bool create) override
    {
        if (jamPlayer == nullptr && create && owner.engine != nullptr)
        {
            jamPlayer = std::make_unique<veskdaw::JamPlayer> (owner.engine->getDeviceManager().deviceManager);
            jamPlayer->offline = offlinePlayer;
        }
        return jamPlayer.get();
    }
    void status (const juce::String& text) override { owner.setStatus (text); }
    void activity (const juce::String& line) override { owner.appendActivity (line); }
    void pill (const juce::String& text, const juce::StringArray& items) override { owner.chat.add (3, text, items); }
    void jamButton (const juce::String& text) override { jamBtn.setButtonText (text); }
    void stripChanged() override
    {
        strip.repaint();
        const bool active = ! strip.model.blocks.empty() || strip.model.live;
        const bool kept = session.takeName().isNotEmpty();
        if (active != laidOutActive || kept != laidOutKept)
            owner.resized();
    }
    void songsChanged() override {}   // the song picker lists the folder each time it opens
    void micSpringBack() override { micBtn.setToggleState (false, juce::dontSendNotification); }
    void selectVibe (const juce::String& vibe) override
    {
        if (vibeBox.getText().toLowerCase() == vibe)
            return;
        if (const int i = veskdaw::JamSession::vibeIndex (vibe); i >= 0)
            vibeBox.setSelectedItemIndex (i, juce::dontSendNotification);
    }
};

void MainComponent::JamPartsDeleter::operator() (JamParts* p) const
{
    delete p;
}

void MainComponent::wireJam()
{
    jamParts.reset (new JamParts (*this));
    auto& j = *jamParts;
    const auto prefs = veskdaw::UiPrefs::forUser();

    j.genreBox.addItemList (veskdaw::JamSession::genres(), 1);
    j.genreBox.setEditableText (true);
    j.genreBox.setText (prefs.jamGenre(), juce::dontSendNotification);
    j.genreBox.setTitle ("Jam genre");
    j.genreBox.setTooltip ("the band's genre");
    j.genreBox.onChange = [this] { veskdaw::UiPrefs::forUser().saveJamGenre (jamParts->genreBox.getText()); };

    j.vibeBox.addItemList (veskdaw::JamSession::vibes(), 1);
    j.vibeBox.setTitle ("Jam vibe");
    j.vibeBox.setTooltip ("the band's vibe: it bends while it plays");
    j.vibeBox.setSelectedItemIndex (juce::jmax (0, veskdaw::JamSession::vibeIndex (prefs.jamVibe())),
                                    juce::dontSendNotification);
    j.vibeBox.onChange = [this] {
        auto& p = *jamParts;
        veskdaw::UiPrefs::forUser().saveJamVibe (p.vibeBox.getText());
        p.session.vibeChanged (p.vibeBox.getText());
    };

    j.jamBtn.setTooltip ("the AI band joins: it plays phrases along with you (press again to end, twice to discard)");
    j.jamBtn.onClick = [this] { toggleJam(); };
    j.micBtn.setClickingTogglesState (true);
    j.micBtn.setTooltip ("the band hears the room through the microphone");
    j.micBtn.onClick = [this] { jamParts->session.micToggled (jamParts->micBtn.getToggleState()); };
    j.toSongBtn.setTooltip ("merge the kept jam take into this song (through the producer)");
    j.toSongBtn.onClick = [this] {
        auto& p = *jamParts;
        const auto take = p.session.takeForMerge();
        if (take.isEmpty())
            return;
        setStatus ("merging " + take + " into " + store.songName + "...");
        producerSession.sendVerb ("keep_jam", veskdaw::JamSession::mergeArgs (take));
        p.stripChanged();
    };
    j.gain.setRange (0.0, 1.5, 0.01);
    j.gain.setValue (juce::jlimit (0.0, 1.5, prefs.jamGain()), juce::dontSendNotification);
    j.gain.setTitle ("Band level");
    j.gain.setTooltip ("the band's level");
    j.gain.onValueChange = [this] {
        auto& p = *jamParts;
        const double g = juce::jlimit (0.0, 1.5, p.gain.getValue());
        if (auto* pl = p.player (false))
            pl->gain.store ((float) g);
    };
    j.gain.onDragEnd = [this] { veskdaw::UiPrefs::forUser().saveJamGain (jamParts->gain.getValue()); };

    for (auto* c : std::initializer_list<juce::Component*> { &j.genreBox, &j.vibeBox, &j.jamBtn, &j.micBtn,
                                                             &j.toSongBtn, &j.gain, &j.strip })
        addChildComponent (c);

    midiParts.toggleJam = [this] { toggleJam(); };
    midiParts.nextVibe = [this] {
        auto& box = jamParts->vibeBox;
        if (box.getNumItems() > 0)
            box.setSelectedItemIndex ((box.getSelectedItemIndex() + 1) % box.getNumItems(), juce::sendNotificationSync);
    };
    midiParts.jamNote = [this] (int note, float velocity) { appendJamHumanNote (note, velocity); };
}

void MainComponent::toggleJam()
{
    if (jamParts == nullptr)
        return;
    auto& j = *jamParts;
    j.session.toggle (j.transport(), j.choices());
    j.stripChanged();
}

void MainComponent::pollJamFeed()
{
    if (jamParts != nullptr)
        jamParts->session.pollFeed();
}

void MainComponent::appendJamHumanNote (int pitch, float velocity)
{
    if (jamParts != nullptr)
        jamParts->session.appendHumanNote (pitch, velocity);
}

bool MainComponent::keepJamTake (const juce::File& song)
{
    return jamParts != nullptr && jamParts->session.keepTake (song);
}

bool MainComponent::isJamRunning() const
{
    return jamParts != nullptr && jamParts->session.isRunning();
}

void MainComponent::tickJam (bool pollFeed)
{
    if (jamParts == nullptr)
        return;
    auto& j = *jamParts;
    if (j.session.state() == veskdaw::JamSession::State::armed)
        j.session.tickArmed (j.transport(), j.choices());
    if (pollFeed)
    {
        j.session.pollFeed();
        if (j.jamPlayer != nullptr)
            j.jamPlayer->retire();
    }
    j.strip.tick (j.session.playerProgress());
}

void MainComponent::jamLayoutInput (veskdaw::ShellLayout::Input& in) const
{
    if (jamParts == nullptr)
        return;
    in.jamStripActive = ! jamParts->strip.model.blocks.empty() || jamParts->strip.model.live;
    in.jamKeptSong = jamParts->session.takeName().isNotEmpty();
}

void MainComponent::layoutJam()
{
    if (jamParts == nullptr)
        return;
    auto& j = *jamParts;
    const auto& r = layout;
    const bool live = currentView() == 2 && r.jamControlsVisible;
    j.genreBox.setBounds (r.jamGenreBox);
    j.vibeBox.setBounds (r.jamVibeBox);
    j.jamBtn.setBounds (r.jamBtn);
    j.micBtn.setBounds (r.jamMicBtn);
    j.toSongBtn.setBounds (r.jamToSongBtn);
    j.gain.setBounds (r.bandLevel);
    for (auto* c : std::initializer_list<juce::Component*> { &j.genreBox, &j.vibeBox, &j.jamBtn, &j.micBtn, &j.gain })
        c->setVisible (live);
    j.toSongBtn.setVisible (live && r.jamToSongVisible);
    j.strip.setBounds (r.jamStrip);
    j.strip.setVisible (currentView() == 2 && r.jamStripVisible);
    j.laidOutActive = r.jamStripVisible;
    j.laidOutKept = r.jamToSongVisible;
}

//==============================================================================
// The jam rigs.

void MainComponent::rigJamStrip()
{
    if (jamParts == nullptr)
        return;
    auto& s = jamParts->strip;
    s.model.reset();
    s.model.live = false;
    s.repaint();
    s.markFollow (1);
    s.addBlock (0, 0, 2, false);
    s.addBlock (1, 8, 1, false);
    s.addBlock (2, 12, 1, true);
    s.addPunch (4);
    double played = 0.0;
    if (! s.model.blocks.empty())
        played = s.model.blocks[0].bars * 4.0;
    if (s.model.blocks.size() >= 2)
        played += s.model.blocks[1].bars * 0.5 * 4.0;
    if (std::abs (played - s.model.playedBeats) > 0.01)
    {
        s.model.playedBeats = played;
        s.repaint();
    }
    resized();
}

juce::String MainComponent::rigJamStripDump() const
{
    if (jamParts == nullptr)
        return {};
    const auto& j = *jamParts;
    int lanesVisible = 0;
    for (const auto& lane : lanes)
        lanesVisible += lane->isVisible() ? 1 : 0;
    return j.strip.dump() + " liveVis=" + juce::String (liveGrid.isVisible() ? 1 : 0) + " padVis="
           + juce::String (padGrid.isVisible() ? 1 : 0) + " stripVis=" + juce::String (j.strip.isVisible() ? 1 : 0)
           + " lanesVisible=" + juce::String (lanesVisible) + " liveBtn=" + juce::String (liveBtn.getToggleState() ? 1 : 0)
           + " vibeIdx=" + juce::String (j.vibeBox.getSelectedItemIndex());
}

void MainComponent::rigJamLiveBegin()
{
    if (jamParts == nullptr)
        return;
    auto& j = *jamParts;
    snapSetView ("live");
    j.genreBox.setText ("house", juce::dontSendNotification);
    j.offlinePlayer = true;
    if (auto* p = j.player (true))
        p->offline = true;
    toggleJam();
}

juce::String MainComponent::rigJamState() const
{
    if (jamParts == nullptr)
        return {};
    const auto& j = *jamParts;
    const auto kept = j.session.takeName();
    return "btn=" + j.jamBtn.getButtonText() + " running=" + juce::String (j.session.isRunning() ? 1 : 0)
           + " ending=" + juce::String (j.session.isEnding() ? 1 : 0) + " phrases="
           + juce::String ((int) j.session.phrases().size()) + " kept=" + (kept.isEmpty() ? juce::String ("-") : kept)
           + " " + j.strip.dump();
}

void MainComponent::rigJamLivePump()
{
    if (jamParts == nullptr || jamParts->jamPlayer == nullptr || jamParts->session.firstPhraseMs() <= 0.0)
        return;
    juce::AudioBuffer<float> scratch (2, 4410);
    for (int i = 0; i < 10; ++i)
        jamParts->jamPlayer->getNextAudioBlock (juce::AudioSourceChannelInfo (&scratch, 0, 4410));
}

int MainComponent::rigJamPhrases() const
{
    return jamParts != nullptr ? (int) jamParts->session.phrases().size() : 0;
}

void MainComponent::rigJamVibe (const juce::String& vibe)
{
    if (jamParts == nullptr)
        return;
    if (const int i = veskdaw::JamSession::vibeIndex (vibe); i >= 0)
        jamParts->vibeBox.setSelectedItemIndex (i, juce::sendNotificationSync);
}
