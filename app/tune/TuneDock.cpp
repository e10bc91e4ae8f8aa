/*
 * Wires the lab's panel to its tune job. Presses leave the panel through its callbacks, pass
 * through runTune or setLiveTune to the job, and their effects come back over the job's hooks:
 * changed pushes the running flag, progress and report into the panel, refreshTarget reads the
 * song again. The job reaches the window and the session only through those hooks and the Tools
 * adapter. Opening and closing just flip shown; the panel itself appears or goes in layout.
 */
#include "TuneDock.h"

#include <commands/look/QuietPlace.h>
#include <engine/bridge/LiveParams.h>
#include <session/SongSession.h>

namespace veskdaw::tune
{

void TuneDock::Tools::later (int ms, std::function<void()> fn) { dock.window.later (ms, std::move (fn)); }
void TuneDock::Tools::status (const juce::String& t) { dock.session.status (t); }
void TuneDock::Tools::activity (const juce::String& t) { dock.session.activity (t); }
void TuneDock::Tools::report (int level, const juce::String& t) { dock.window.narrate (level, t); }
juce::String TuneDock::Tools::currentName() { return dock.session.store.songName; }
juce::File TuneDock::Tools::currentFile() { return dock.session.store.songFile; }

TuneDock::TuneDock (SongSession& s, Window& w) : session (s), window (w)
{
    TuneJob::Hooks k;
    k.saveNow = [this] { return session.saveNow(); };
    k.song = [this] { return &session.store.song; };
    k.selectedTrack = [this] { return session.selection.primary; };
    k.loop = [this] { return window.loop(); };
    k.runEdit = [this] (EditKind kind, const EditFn& fn) { return session.edits.run (kind, fn); };
    // job is still null while this hook is built. TuneJob's constructor only stores the hooks, and
    // changed fires later, from runTune and pollTune, when job is set.
    k.changed = [this] { panel.showPass (job->running(), job->progress(), job->report()); };
    k.refreshTarget = [this] { refreshTarget(); };
    // job is declared after panel and tools, so it is destroyed before them and its reference to
    // tools holds to the end.
    job = std::make_unique<TuneJob> (tools, std::move (k));

    panel.onTune = [this] (const juce::String& style, float strength, bool wet, const juce::String& guide, bool region) {
        runTune (style, strength, wet, guide, region);
    };
    panel.onLive = [this] (bool on, float amount, float retuneMs) { setLiveTune (on, amount, retuneMs); };
    panel.onAudition = [this] (double beat) {
        // Held at the song's start: a row at beat 9.0 seeks to 8.0, one at 0.5 seeks to 0.
        if (session.seek (juce::jmax (0.0, beat - 1.0)))
            window.seeked();
        session.status ("-> b" + juce::String (beat, 1) + " (one beat of runway)");
    };
    panel.onClose = [this] {
        shown = false;
        window.relayout();
    };
}

TuneDock::~TuneDock() = default;   // the job's run kills a pass still going

void TuneDock::open()
{
    if (session.store.song.tracks.empty())
    {
        session.status ("tune lab: no tracks");
        return;
    }
    shown = true;
    refreshTarget();
    window.relayout();
    panel.repaint();
    session.status (openingStatus());
    session.activity (openingNote());
}

void TuneDock::bindCommands (CommandTable& c)
{
    c.bind ("edit.tuneLab", [this] { open(); });
}

void TuneDock::close()
{
    shown = false;
}

void TuneDock::layout (juce::Rectangle<int> area, bool room)
{
    const bool show = shown && room;
    placeQuietly (panel, area, show);   // (commands/look/QuietPlace.h)
    if (show)
        panel.toFront (false);
}

void TuneDock::tick()
{
    if (! panel.isVisible())
        return;
    panel.tick();
    // The target follows the selection and every edit (undo too), a few times a second.
    if (++ticks % 10 == 0)
        refreshTarget();
}

void TuneDock::refreshTarget()
{
    const auto [start, end] = window.loop();
    // The panel's guide index goes in and comes back as selectedGuide, which showTarget stores.
    panel.showTarget (tuneTargetOf (session.store.song, session.selection.primary, start, end, panel.guide));
}

void TuneDock::runTune (const juce::String& style, float strength, bool wetEars, const juce::String& guideTrack,
                        bool regionOnly)
{
    job->runTune (style, strength, wetEars, guideTrack, regionOnly);
}

void TuneDock::setLiveTune (bool on, float amount, float retuneMs)
{
    job->setLiveTune (on, amount, retuneMs);
    // Read back at once, so LIVE shows what the song holds after the edit, not the panel's own
    // toggle.
    refreshTarget();
}

void TuneDock::showReport (const juce::var& report)
{
    panel.report = report;
    panel.scroll = 0;
    panel.selectedRow = 0;
    panel.repaint();
}

} // namespace veskdaw::tune
