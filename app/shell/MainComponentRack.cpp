// MainComponent: the effect rack's host. The panel group
// (app/rack/RackDock) carries the chain edits and knob gestures through the
// song session's edit runner; a module's face, the master jobs, the prompt
// and the selection a strip's rack makes are the window's.

#include "MainComponent.h"

namespace
{
using veskdaw::rack::Target;
} // namespace

veskdaw::rack::RackDock::Host MainComponent::rackHost()
{
    veskdaw::rack::RackDock::Host h;
    h.relayout = [this] (bool repaintAll) {
        resized();
        if (repaintAll)
            repaint();
    };
    h.openFace = [this] (Target t, int n, engine::Plugin* plugin) { faceDock.openModule (t, n, plugin); };
    h.runCheck = [this] { runMasterCheck(); };
    h.runAutoMaster = [this] { runAutoMaster(); };
    h.askAgent = [this] (const juce::String& text) {
        mixerView.pointedAtMaster = true;
        refreshContextChips();
        promptBox.setText (text);
        road.sendPrompt (false);   // a fix, even in loop-lab mode
    };
    h.contextChanged = [this] { refreshContextChips(); };
    // The strip opened becomes the selection: a track strip selects its track,
    // the master or a bus turns the right rail to the master.
    h.stripSelected = [this] (int code) {
        if (code >= 0 && code < (int) store.song.tracks.size())
        {
            selectTrack (code, false);
            railLeft.setSelection (store.song, { code });
        }
        railRight.showMaster (store.song, code < 0);
    };
    h.jobsChanged = [this] {
        if (analysis != nullptr)
            rack.showJobs (getMasterJobs().verdict(), getMasterJobs().checking(), getMasterJobs().mastering());
    };
    h.engine = [this] { return engine.get(); };
    return h;
}

void MainComponent::wireRack()
{
    addChildComponent (rackPanel);
    onMasterJobsChanged = [this] { rack.refreshJobs(); };
}
