// The adapter declared in MidiWindow.h.

#include "shell/windows/MidiWindow.h"

// Passes on to the window what the MIDI dock asks for. A followed tempo and changes to the learned
// bindings go through the song session, whose bool is returned unchanged; clock start and stop go
// to the transport dock, and messages go to the status line, the chat or the activity log.
auto MainComponent::makeMidiWindow() -> decltype (midiWindow)
{
    return decltype (midiWindow) (std::make_unique<MidiWindow> (*this));
}

// Falls back to -1 when no hook is set, so the dock must take a negative index as no track.
int MainComponent::MidiWindow::primaryTrack() { return hub.primaryTrackHook ? hub.primaryTrackHook() : -1; }
void MainComponent::MidiWindow::status (const juce::String& t) { hub.setStatus (t); }
void MainComponent::MidiWindow::info (const juce::String& t) { hub.chat.add (veskdaw::ChatPanel::Info, t); }

void MainComponent::MidiWindow::pill (const juce::String& t, const juce::StringArray& chips)
{
    hub.chat.add (veskdaw::ChatPanel::ActionPill, t, chips);
}

void MainComponent::MidiWindow::activity (const juce::String& line) { hub.appendActivity (line); }
bool MainComponent::MidiWindow::followTempo (double bpm) { return hub.songSession.followTempo (bpm); }
void MainComponent::MidiWindow::clockStartStop (bool start) { hub.transportDock.followClockStartStop (start); }
bool MainComponent::MidiWindow::learnBinding (veskdaw::MidiLearn& learn, int cc) { return hub.songSession.learnBinding (learn, cc); }
bool MainComponent::MidiWindow::forgetBinding (int index) { return hub.songSession.forgetBinding (index); }
bool MainComponent::MidiWindow::forgetAllBindings() { return hub.songSession.forgetAllBindings(); }
bool MainComponent::MidiWindow::runCommand (const juce::String& id, const juce::var& arg) { return hub.runCommand (id, arg); }
