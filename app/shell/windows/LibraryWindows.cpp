// The adapter declared in LibraryWindows.h.

#include "shell/windows/LibraryWindows.h"

// Carries out what the library and its drop dock ask of the window. During a drop the dock can ask
// what lies under the pointer, light a lane, and afterwards report that audio or notes have
// landed, whereupon the window brings the lanes forward.
auto MainComponent::makeDropWindow() -> decltype (dropWindow)
{
    return decltype (dropWindow) (std::make_unique<DropWindow> (*this));
}

auto MainComponent::makeLibraryWindow() -> decltype (libraryWindow)
{
    return decltype (libraryWindow) (std::make_unique<LibraryWindow> (*this));
}

void MainComponent::LibraryWindow::relayout()
{
    hub.resized();
    hub.repaint();
}

void MainComponent::LibraryWindow::merged()
{
    // Returns to the song's start but leaves the stored zoom alone.
    hub.viewStart = 0.0;
    hub.applyViewport();
}

void MainComponent::LibraryWindow::showLiveGrid()
{
    // Does nothing when view 2 is already up, so the switch isn't repeated.
    if (hub.currentView() != 2)
        hub.setView (2);
}

void MainComponent::LibraryWindow::exported (const juce::File& wav, const juce::String& title)
{
    hub.hearStrip.loadWav (wav, hub.store.song.bpm, title, veskdaw::veskdawRoot());
}

void MainComponent::DropWindow::error (const juce::String& s) { hub.narrate (2, s); }

juce::Rectangle<int> MainComponent::DropWindow::chatArea()
{
    return hub.chat.isVisible() ? hub.chat.getBoundsInParent() : juce::Rectangle<int>();
}

juce::Rectangle<int> MainComponent::DropWindow::canvas()
{
    // Below the ruler, right of its start, above the listening strip.
    if (! hub.ruler.isVisible())
        return {};
    const auto strip = hub.hearStrip.getBoundsInParent();
    // In a 1200 by 800 window with the ruler at x 200 and its bottom at 80, the area starts at
    // (200, 81); the right and bottom edges stay put.
    auto area = hub.getLocalBounds().withTop (hub.ruler.getBottom() + 1).withLeft (hub.ruler.getX());
    // An empty strip takes no room, so the area runs to the window's bottom; a strip at y 740 ends
    // it there.
    return strip.isEmpty() ? area : area.withBottom (strip.getY());
}

int MainComponent::DropWindow::laneAt (juce::Point<int> p) { return hub.arrangement.laneAt (p); }
double MainComponent::DropWindow::beatAt (int lane, juce::Point<int> p) { return hub.arrangement.beatAt (lane, p); }

void MainComponent::DropWindow::lightLane (int lit)
{
    hub.arrangement.lightLane (lit);
    hub.repaint();
}

void MainComponent::DropWindow::attachToChat (const juce::StringArray& paths) { hub.attachFilesToChat (paths); }
// Gives -1 when the roll is hidden, so a track left in it isn't reported.
int MainComponent::DropWindow::rollTrack() { return hub.isRollShown() ? hub.roll.track : -1; }
bool MainComponent::DropWindow::openSong (const juce::File& f) { return hub.loadSong (f); }

// Dropped audio: the roll and the agent stage give way.
void MainComponent::DropWindow::audioLanded()
{
    if (hub.isRollShown())
        hub.closeRoll();
    if (hub.isAgentMode())
        hub.setAgentMode (false);
}

// Dropped notes are the selection: the lanes show it, the agent stage gives
// way, the producer's context chips follow.
void MainComponent::DropWindow::notesLanded()
{
    hub.laneEdits.showSelection();
    if (hub.isAgentMode())
        hub.setAgentMode (false);
    // Comes last, so the chips are refreshed after the stage has changed.
    hub.refreshContextChips();
}
