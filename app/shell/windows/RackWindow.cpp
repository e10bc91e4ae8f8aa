// The adapter declared in RackWindow.h.

#include "shell/windows/RackWindow.h"

auto MainComponent::makeRackWindow() -> decltype (rackWindow)
{
    return decltype (rackWindow) (std::make_unique<RackWindow> (*this));
}

void MainComponent::RackWindow::relayout (bool repaintAll)
{
    hub.resized();
    if (repaintAll)
        hub.repaint();
}

void MainComponent::RackWindow::openFace (veskdaw::rack::Target t, int n, engine::Plugin* plugin)
{
    hub.faceDock.openModule (t, n, plugin);
}

void MainComponent::RackWindow::runCheck() { hub.runMasterCheck(); }
void MainComponent::RackWindow::runAutoMaster() { hub.runAutoMaster(); }

void MainComponent::RackWindow::jobsChanged()
{
    if (hub.analysis != nullptr)
        hub.rack.showJobs (hub.getMasterJobs().verdict(), hub.getMasterJobs().checking(), hub.getMasterJobs().mastering());
}

void MainComponent::RackWindow::askAgent (const juce::String& text)
{
    hub.mixerView.pointedAtMaster = true;
    hub.refreshContextChips();
    hub.promptBox.setText (text);
    hub.road.sendPrompt (false); // a fix, even in loop-lab mode
}

void MainComponent::RackWindow::contextChanged() { hub.refreshContextChips(); }

// The strip opened becomes the selection: a track strip selects its track,
// the master or a bus turns the right rail to the master.
void MainComponent::RackWindow::stripSelected (int code)
{
    if (code >= 0 && code < (int) hub.store.song.tracks.size())
    {
        hub.selectTrack (code, false);
        hub.railLeft.setSelection (hub.store.song, { code });
    }
    hub.railRight.showMaster (hub.store.song, code < 0);
}

engine::Engine* MainComponent::RackWindow::engine() { return hub.engine.get(); }
