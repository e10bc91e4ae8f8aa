// MainComponent: the tune lab's wiring. The panel docks under the lanes (the
// layout places it); its TUNE runs a pass of veskdaw::tune::TuneJob on the
// selected track's first audio clip, its LIVE switches the retune effect on
// that track (both through the edit runner, one undo step each), and a
// report row moves the playhead to one beat before its note. The pass's
// tool is killed when the window goes.

#include "MainComponent.h"

#include <engine/bridge/LiveParams.h>
#include <song/PayloadRoot.h>
#include <song/SongJson.h>
#include <tune/TuneJob.h>
#include <tune/TunePanel.h>

#include <cstdio>

struct MainComponent::TuneParts
{
    veskdaw::tune::TunePanel panel;
    std::unique_ptr<veskdaw::tune::TuneJob> job;
    bool shown = false;
    int ticks = 0;
};

void MainComponent::TunePartsDeleter::operator() (TuneParts* p) const
{
    delete p; // the job's run kills a pass still going
}

void MainComponent::wireTune()
{
    tuneParts.reset (new TuneParts());
    auto& t = *tuneParts;

    veskdaw::ToolHost host;
    host.later = [this] (int ms, std::function<void()> fn) { later (ms, std::move (fn)); };
    host.setStatus = [this] (const juce::String& s) { setStatus (s); };
    host.appendActivity = [this] (const juce::String& s) { appendActivity (s); };
    host.narrate = [this] (int level, const juce::String& s) { narrate (level, s); };
    host.songName = [this] { return store.songName; };
    host.songFile = [this] { return store.songFile; };
    host.root = [] { return veskdaw::veskdawRoot(); };
    host.python = [] { return veskdaw::pythonExe(); };

    veskdaw::tune::TuneJob::Hooks k;
    k.saveNow = [this] { return saveNow(); };
    k.song = [this] { return &store.song; };
    k.selectedTrack = [this] { return laneSel.primary; };
    k.loop = [this] { return std::pair<double, double> (loopRange.start, loopRange.end); };
    k.runEdit = [this] (veskdaw::EditKind kind, const veskdaw::EditFn& fn) { return editRunner.run (kind, fn); };
    k.changed = [this] { tuneJobChanged(); };
    k.refreshTarget = [this] { refreshTuneTarget(); };
    t.job = std::make_unique<veskdaw::tune::TuneJob> (host, std::move (k));

    t.panel.onTune = [this] (const juce::String& style, float strength, bool wet, const juce::String& guide, bool region) {
        runTune (style, strength, wet, guide, region);
    };
    t.panel.onLive = [this] (bool on, float amount, float retuneMs) { setLiveTune (on, amount, retuneMs); };
    t.panel.onAudition = [this] (double beat) {
        const double to = juce::jmax (0.0, beat - 1.0);
        if (auto* e = getEdit())
        {
            e->getTransport().setPosition (timeAtQuarter (to));
            lcd.repaint();
        }
        setStatus ("-> b" + juce::String (beat, 1) + " (one beat of runway)");
    };
    t.panel.onClose = [this] {
        tuneParts->shown = false;
        resized();
        repaint();
    };
    addChildComponent (t.panel);
}

void MainComponent::dropTune()
{
    tuneParts.reset();
}

bool MainComponent::isTuneLabShown() const noexcept
{
    return tuneParts != nullptr && tuneParts->shown;
}

void MainComponent::layoutTune()
{
    if (tuneParts == nullptr)
        return;
    auto& p = tuneParts->panel;
    const bool show = layout.tuneVisible && currentView() == 0 && ! isRollShown();
    p.setBounds (layout.tunePanel);
    p.setVisible (show);
    if (show)
        p.toFront (false);
}

void MainComponent::tickTune()
{
    if (tuneParts == nullptr || ! tuneParts->panel.isVisible())
        return;
    tuneParts->panel.tick();
    // The target follows the selection and every edit (undo too), a few times a second.
    if (++tuneParts->ticks % 10 == 0)
        refreshTuneTarget();
}

void MainComponent::openTuneLab()
{
    if (store.song.tracks.empty())
    {
        setStatus ("tune lab: no tracks");
        return;
    }
    tuneParts->shown = true;
    refreshTuneTarget();
    resized();
    tuneParts->panel.repaint();
    setStatus ("tune lab: style chips then TUNE - deterministic, zero tokens, undo reverts; LIVE = fx_retune chord-following insert");
}

void MainComponent::refreshTuneTarget()
{
    auto& p = tuneParts->panel;
    p.showTarget (veskdaw::tuneTargetOf (store.song, laneSel.primary, loopRange.start, loopRange.end, p.guide));
}

void MainComponent::runTune (const juce::String& style, float strength, bool wetEars, const juce::String& guideTrack,
                             bool regionOnly)
{
    tuneParts->job->runTune (style, strength, wetEars, guideTrack, regionOnly);
}

void MainComponent::setLiveTune (bool on, float amount, float retuneMs)
{
    tuneParts->job->setLiveTune (on, amount, retuneMs);
    refreshTuneTarget();
}

void MainComponent::tuneJobChanged()
{
    const auto& job = *tuneParts->job;
    tuneParts->panel.showPass (job.running(), job.progress(), job.report());
}

void MainComponent::showTuneReportForSnapshot (const juce::var& report)
{
    auto& p = tuneParts->panel;
    p.report = report;
    p.scroll = 0;
    p.selectedRow = 0;
    p.repaint();
}

//==============================================================================
// The snapshot mode's "tune" view: the lab open on the selected track with a
// fixture report of a finished pass, and one census line of what it shows.
// Any other view closes the lab.

namespace
{
const char* const fixtureTuneReport = R"({
 "stats": {"events": 9, "corrected": 7, "median_abs_cents_off": 23.5, "resynth_pct": 41.2},
 "style": "natural", "strength": 0.85,
 "notes": [
  {"beat0": 4.0, "sung": "A4", "target_name": "A4", "cents_moved": -19.6, "reason": "chord Am"},
  {"beat0": 5.0, "sung": "C5", "target_name": "C5", "cents_moved": 26.4, "reason": "chord Am"},
  {"beat0": 6.0, "sung": "E5", "target_name": "E5", "cents_moved": -10.2, "reason": "chord Am"},
  {"beat0": 7.0, "sung": "D5", "target_name": "C5", "cents_moved": -84.0, "reason": "chord F"},
  {"beat0": 8.0, "sung": "A4", "target_name": "A4", "cents_moved": 0, "reason": "held: within 8 cents"},
  {"beat0": 9.5, "sung": "B4", "target_name": "C5", "cents_moved": 35.7, "reason": "guide"},
  {"beat0": 10.5, "sung": "G4", "target_name": "G4", "cents_moved": 61.0, "reason": "key Am"},
  {"beat0": 12.0, "sung": "F4", "target_name": "F4", "cents_moved": -44.3, "reason": "chord Dm"},
  {"beat0": 13.0, "sung": "E4", "target_name": "E4", "cents_moved": 12.8, "reason": "chord E"}
 ]})";
} // namespace

void MainComponent::snapTuneView (bool open)
{
    if (tuneParts == nullptr)
        return;
    if (! open)
    {
        tuneParts->shown = false;
        return;
    }
    // The first audio track when there is one: the lab's usual target.
    for (int i = 0; i < (int) store.song.tracks.size(); ++i)
        if (! store.song.tracks[(size_t) i].audioClips.empty())
        {
            laneSel.primary = i;
            break;
        }
    openTuneLab();
    juce::var report;
    veskdaw::parseJsonText (fixtureTuneReport, report);
    showTuneReportForSnapshot (report);
    auto& p = tuneParts->panel;
    if (p.getWidth() > 0 && p.getHeight() > 0)
        p.createComponentSnapshot (p.getLocalBounds());   // lays the rows out
    std::printf ("[tune] shown=%d target=\"%s\" audio=%d rows=%d live=%d summary=\"%s\"\n", p.isVisible() ? 1 : 0,
                 p.trackName.toRawUTF8(), p.hasAudio ? 1 : 0, (int) p.rowHits.size(), p.liveOn ? 1 : 0,
                 veskdaw::tune::summaryLine (p.report).toRawUTF8());
    std::fflush (stdout);
}
