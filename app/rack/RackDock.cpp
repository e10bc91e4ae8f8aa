/*
 * Connects the rack panel to the song session and to the window. The constructor fills the panel's
 * callbacks, so a gesture on the panel comes back here, is written to the song through the
 * session's edit runner, and reaches the rest of the window through the Window interface. Edits
 * and plugin lookups read the panel's target at the moment of the call, so they act on the chain
 * the panel then shows. open and close set `shown` before they ask the window to lay itself out
 * again.
 */
#include "rack/RackDock.h"

#include <engine/hosting/ClapHostPlugin.h>
#include <engine/hosting/PluginGuard.h>
#include <session/SongSession.h>
#include <song/PayloadRoot.h>

#include <engine/model/Engine.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace veskdaw::rack
{

// The callbacks capture `this`, and most reach the session or the window through it, so both must
// outlive the panel's use of them.
RackDock::RackDock (SongSession& s, Window& w) : session (s), window (w)
{
    auto& r = panel;
    // A pointer to the store's song, not a copy: what an edit writes there is what the panel reads
    // on its next paint.
    r.song = &session.store.song;
    r.onChainEdit = [this] (const ChainEdit& e) { return chainEdit (e); };
    r.onKnob = [this] (int entry, const juce::String& key, float v) { return knob (entry, key, v); };
    r.onKnobEnd = [this] { knobEnd(); };
    r.pluginAt = [this] (int entry) { return pluginAt (entry); };
    r.isQuarantined = [] (const SongFx& fx) {
        const auto name = guardName (fx);
        // An effect that is not hosted has an empty guard name and so never counts as quarantined.
        return name.isNotEmpty() && PluginGuard::isQuarantined (name);
    };
    r.onRetry = [this] (const SongFx& fx) {
        const auto name = guardName (fx);
        if (name.isEmpty())
            return;
        // The name is released before the rebuild, so that the new engine meets the plugin with
        // its quarantine already lifted.
        PluginGuard::unquarantine (name);
        session.activity ("[ui] retrying " + displayName (fx) + " (released from the crash quarantine)");
        session.rebuildEngine (session.shownSong());
        panel.refreshTarget();
    };
    r.onOpenFace = [this] (int n) {
        auto* plugin = pluginAt (n);
        // Null also covers an engine that plays another chain than the song shows, for example
        // while a rebuild is pending.
        if (plugin == nullptr)
            session.status ("no plugin there to open");
        else
            window.openFace (panel.target(), n, plugin);
    };
    r.onClose = [this] { close(); };
    r.onCheck = [this] { window.runCheck(); };
    r.onAuto = [this] { window.runAutoMaster(); };
    r.onAskAgent = [this] (const juce::String& text) {
        // While a take waits for its verdict the prompt is not sent; the producer gets the reason
        // as an activity line instead.
        if (session.review->take().takePending)
        {
            session.activity (juce::String ("[ui] ") + resolveTakeFirst);
            return;
        }
        window.askAgent (text);
    };
    r.onPointChanged = [this] { window.contextChanged(); };
    r.listFaustFx = [this] { return faustFx(); };
    r.listVst3Inserts = [this] { return vst3Inserts(); };
    r.listClapInserts = [this] { return clapInserts(); };
}

void RackDock::open (Target t)
{
    // The flag and the target come first: the relayout may ask for both, and the status line names
    // the chain just opened.
    shown = true;
    panel.open (t);
    window.jobsChanged();
    window.relayout (false);
    panel.repaint();
    session.status ("rack: " + panel.targetName() + " - knobs edit live AND persist; ctrl+click a module = agent context");
}

void RackDock::bindCommands (CommandTable& c)
{
    c.bindArg ("edit.trackRack", [this] (const juce::var& track) {
        // A negative index, given or selected, becomes track 0. An index past the last track is
        // passed on, and chainOf answers it with null.
        open ({ Kind::track, juce::jmax (0, track.isVoid() ? session.selection.primary : (int) track) });
    });
    c.bind ("edit.masterRack", [this] { open ({ Kind::master, 0 }); });
}

void RackDock::openOfStrip (int code)
{
    // Worked codes: -2 gives bus 0, -5 gives bus 3 (5 - 2), -1 the master, 4 track 4.
    if (code <= -2)
        open ({ Kind::bus, -code - 2 });
    else if (code == -1)
        open ({ Kind::master, 0 });
    else
        open ({ Kind::track, juce::jmax (0, code) });
    window.stripSelected (code);
}

void RackDock::close()
{
    // A second close changes nothing: no point cleared, no relayout.
    if (! shown)
        return;
    shown = false;
    panel.clearPoint();
    window.relayout (true);
}

void RackDock::layout (juce::Rectangle<int> area, bool visible)
{
    panel.setBounds (area);
    panel.setVisible (visible);
}

bool RackDock::chainEdit (const ChainEdit& e)
{
    // The target is copied before the edit runs, so the chain edited and the chain named in the
    // activity line are the same.
    const auto t = panel.target();
    return session.edits.run (EditKind::structure, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        auto* chain = chainOf (&s, t);
        // Asked before touch(), so an edit that would change nothing returns an empty outcome with
        // the song untouched.
        if (chain == nullptr || ! changesChain (*chain, e))
            return out;
        touch();
        applyChainEdit (*chain, e);
        // The size is read after the edit: removing one of three effects reports "2 fx".
        out.activity = "[ui] " + targetName (&s, t) + " chain -> " + juce::String ((int) chain->size()) + " fx";
        return out;
    });
}

// Each value of a drag is one step. The first step opens the gesture and knobEnd closes it. The
// result tells the panel whether a gesture was open before the step or is open after it; false
// means the value was not taken up.
bool RackDock::knob (int entry, const juce::String& key, float v)
{
    const auto t = panel.target();
    auto& runner = session.edits;
    const bool open = runner.inGesture();
    runner.step (EditKind::structure, [&] (Song& s, Touch& touch) {
        EditOutcome out;
        auto* chain = chainOf (&s, t);
        if (chain == nullptr || entry < 0 || entry >= (int) chain->size())
            return out;
        auto& fx = (*chain)[(size_t) entry];
        // Exact comparison is enough here, since it only filters a repeat of the stored value. A
        // key the song does not hold yet counts as a change and is written.
        if (auto it = fx.params.find (key); it != fx.params.end() && it->second == v)
            return out;
        touch();
        fx.params[key] = v;
        out.status = targetName (&s, t) + ": " + displayName (fx) + " " + key + " -> " + juce::String (v, 2);
        return out;
    });
    // refused: no gesture opened (the runner has said why)
    return open || runner.inGesture();
}

void RackDock::knobEnd()
{
    // A refused knob leaves no gesture open, so there may be nothing to end.
    if (session.edits.inGesture())
        session.edits.end();
}

engine::Plugin* RackDock::pluginAt (int n) const
{
    const auto& updater = session.updater;
    if (updater == nullptr || updater->getEdit() == nullptr)
        return nullptr;
    // Compares the stored song with the song the engine was built from, so an index is never used
    // on a chain that has since changed.
    return heardPlugin (updater->fxPlugins(), session.store.song, updater->getEngineSong(), panel.target(), n);
}

void RackDock::showJobs (const juce::var& verdict, bool checking, bool mastering)
{
    panel.verdict = verdict;
    panel.checking = checking;
    panel.mastering = mastering;
    panel.repaint();
}

juce::StringArray RackDock::faustFx() const
{
    return faustFxNames (veskdawRoot().getChildFile ("instruments"));
}

juce::StringArray RackDock::vst3Inserts() const
{
    juce::StringArray names;
    // Without an engine the list stays empty, and the add menu then has no VST3 section.
    if (auto* e = window.engine())
        for (const auto& d : e->getPluginManager().knownPluginList.getTypes())
            if (! d.isInstrument)
                names.add (d.name);
    return names;
}

juce::StringArray RackDock::clapInserts() const
{
    return clapInsertNames (ClapPlugin::allowedClapFolders());
}

juce::var RackDock::snapVerdict()
{
    return juce::JSON::parse (R"json({"pass": false, "score": 0.72, "target": "kg:house_mix", "fix_first": "true_peak",
        "checks": [{"name": "clipped", "ok": true, "got": 0, "want": "== 0"},
                   {"name": "true_peak", "ok": false, "got": -0.4, "want": "<= -1.0",
                    "hint": "inter-sample overs: lower fx_brickwall ceiling (-1.2..-1.5) and verify it is LAST."},
                   {"name": "lufs", "ok": true, "got": -10.8, "want": "[-14, -8]"},
                   {"name": "band_order", "ok": true, "got": "(bands)", "want": "low>lowmid>mid"},
                   {"name": "masterGainDb_zero", "ok": true, "got": 0, "want": "== 0"}],
        "metrics": {"lufs": -10.8}})json");
}

juce::String RackDock::snapView (bool master)
{
    if (master)
    {
        open ({ Kind::master, 0 });
        // The card as a finished check shows it (the run starts no tools).
        panel.verdict = snapVerdict();
    }
    else
    {
        // Track 0 stands when no track has effects.
        const auto& tracks = session.store.song.tracks;
        int track = 0;
        for (int i = 0; i < (int) tracks.size(); ++i)
            if (! tracks[(size_t) i].fx.empty())
            {
                track = i;
                break;
            }
        open ({ Kind::track, track });
    }
    panel.syncKnobs();
    panel.repaint();
    return "[rack] " + panel.census();
}

} // namespace veskdaw::rack
