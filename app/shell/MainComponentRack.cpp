// MainComponent: the effect rack's wiring. Every chain edit (add, remove,
// move, bypass, replace) is one structure edit of the edit runner: one undo
// step, saved, the live Edit patched by delta (rebuilt when the delta
// declines), the lanes rebuilt. A knob gesture is one structure gesture: its
// steps write the song while the knob moves the engine parameter directly,
// its end saves and patches, so that undo restores what is heard. Both are
// refused while a take waits for its verdict. The rack's modules find their
// plugins through the engine's effect map (gaps kept), never by counting.

#include "MainComponent.h"

#include <engine/hosting/ClapHostPlugin.h>
#include <engine/hosting/PluginGuard.h>
#include <song/PayloadRoot.h>

#include <cstdio>

namespace
{
using veskdaw::rack::Kind;
using veskdaw::rack::Target;
} // namespace

void MainComponent::wireRack()
{
    auto& r = rackPanel;
    addChildComponent (r);
    r.song = &store.song;
    r.onChainEdit = [this] (const veskdaw::rack::ChainEdit& e) { return rackChainEdit (e); };
    r.onKnob = [this] (int entry, const juce::String& key, float v) { return rackKnob (entry, key, v); };
    r.onKnobEnd = [this] { rackKnobEnd(); };
    r.pluginAt = [this] (int entry) { return rackPluginAt (entry); };
    r.isQuarantined = [] (const veskdaw::SongFx& fx) {
        const auto name = veskdaw::rack::guardName (fx);
        return name.isNotEmpty() && veskdaw::PluginGuard::isQuarantined (name);
    };
    r.onRetry = [this] (const veskdaw::SongFx& fx) {
        const auto name = veskdaw::rack::guardName (fx);
        if (name.isEmpty())
            return;
        veskdaw::PluginGuard::unquarantine (name);
        appendActivity ("[ui] retrying " + veskdaw::rack::displayName (fx) + " (released from the crash quarantine)");
        rebuildEngine (shownSong());
        rackPanel.refreshTarget();
    };
    // A module's face: on a track the face that writes the song when it is the
    // same plugin the lane's face items reach, else a face on the live plugin.
    r.onOpenFace = [this] (int n) {
        const auto t = rackPanel.target();
        auto* plugin = rackPluginAt (n);
        if (plugin == nullptr)
        {
            setStatus ("no plugin there to open");
            return;
        }
        if (t.kind == Kind::track && nthFacePlugin (t.owner, n) == plugin)
            openFace (t.owner, n);
        else if (t.kind == Kind::track)
            spawnFaceWindow (plugin, store.song.tracks[(size_t) t.owner].name, theme::trackColour (t.owner));
        else
        {
            // a bus's or the master's effect writes its chain entry in the song
            const auto spot = t.kind == Kind::master ? faces::FaceSpot::onMaster (n) : faces::FaceSpot::onBus (t.owner, n);
            const auto [owner, colour] = faceOwner (spot);
            spawnFaceWindow (plugin, owner, colour, spot);
        }
    };
    r.onClose = [this] { closeRack(); };
    r.onCheck = [this] { runMasterCheck(); };
    r.onAuto = [this] { runAutoMaster(); };
    r.onAskAgent = [this] (const juce::String& text) {
        if (review->take().takePending)
        {
            appendActivity ("[ui] resolve the pending take first");
            return;
        }
        mixerView.pointedAtMaster = true;
        refreshContextChips();
        promptBox.setText (text);
        sendPrompt();
    };
    r.onPointChanged = [this] { refreshContextChips(); };
    r.listFaustFx = [this] { return rackFaustFx(); };
    r.listVst3Inserts = [this] { return rackVst3Inserts(); };
    r.listClapInserts = [this] { return rackClapInserts(); };
    onMasterJobsChanged = [this] { rackJobsChanged(); };
}

void MainComponent::openRack (Target t)
{
    rackShown = true;
    rackPanel.open (t);
    rackJobsChanged();
    resized();
    rackPanel.repaint();
    setStatus ("rack: " + rackPanel.targetName() + " - knobs edit live AND persist; ctrl+click a module = agent context");
}

void MainComponent::openRackOfStrip (int code)
{
    if (code <= -2)
        openRack ({ Kind::bus, -code - 2 });
    else if (code == -1)
        openRack ({ Kind::master, 0 });
    else
        openRack ({ Kind::track, juce::jmax (0, code) });

    // The strip opened becomes the selection: a track strip selects its track,
    // the master or a bus turns the right rail to the master.
    if (code >= 0 && code < (int) store.song.tracks.size())
    {
        selectTrack (code, false);
        railLeft.setSelection (store.song, { code });
    }
    railRight.showMaster (store.song, code < 0);
}

void MainComponent::closeRack()
{
    if (! rackShown)
        return;
    rackShown = false;
    rackPanel.clearPoint();
    resized();
    repaint();
}

bool MainComponent::rackChainEdit (const veskdaw::rack::ChainEdit& e)
{
    const auto t = rackPanel.target();
    return editRunner.run (veskdaw::EditKind::structure, [&] (veskdaw::Song& s, veskdaw::Touch& touch) {
        veskdaw::EditOutcome out;
        auto* chain = veskdaw::rack::chainOf (&s, t);
        if (chain == nullptr || ! veskdaw::rack::changesChain (*chain, e))
            return out;
        touch();
        veskdaw::rack::applyChainEdit (*chain, e);
        out.activity = "[ui] " + veskdaw::rack::targetName (&s, t) + " chain -> " + juce::String ((int) chain->size()) + " fx";
        return out;
    });
}

bool MainComponent::rackKnob (int entry, const juce::String& key, float v)
{
    const auto t = rackPanel.target();
    const bool open = editRunner.inGesture();
    editRunner.step (veskdaw::EditKind::structure, [&] (veskdaw::Song& s, veskdaw::Touch& touch) {
        veskdaw::EditOutcome out;
        auto* chain = veskdaw::rack::chainOf (&s, t);
        if (chain == nullptr || entry < 0 || entry >= (int) chain->size())
            return out;
        auto& fx = (*chain)[(size_t) entry];
        if (auto it = fx.params.find (key); it != fx.params.end() && it->second == v)
            return out;
        touch();
        fx.params[key] = v;
        out.status = veskdaw::rack::targetName (&s, t) + ": " + veskdaw::rack::displayName (fx) + " " + key + " -> "
                     + juce::String (v, 2);
        return out;
    });
    // refused: no gesture opened (the runner has said why)
    return open || editRunner.inGesture();
}

void MainComponent::rackKnobEnd()
{
    if (editRunner.inGesture())
        editRunner.end();
}

engine::Plugin* MainComponent::rackPluginAt (int n) const
{
    if (updater == nullptr || updater->getEdit() == nullptr)
        return nullptr;
    return veskdaw::rack::heardPlugin (updater->fxPlugins(), store.song, updater->getEngineSong(), rackPanel.target(), n);
}

void MainComponent::rackJobsChanged()
{
    if (masterJobs == nullptr)
        return;
    rackPanel.verdict = masterJobs->verdict();
    rackPanel.checking = masterJobs->checking();
    rackPanel.mastering = masterJobs->mastering();
    rackPanel.repaint();
}

juce::StringArray MainComponent::rackFaustFx() const
{
    return veskdaw::rack::faustFxNames (veskdaw::veskdawRoot().getChildFile ("instruments"));
}

juce::StringArray MainComponent::rackVst3Inserts() const
{
    juce::StringArray names;
    if (engine != nullptr)
        for (const auto& d : engine->getPluginManager().knownPluginList.getTypes())
            if (! d.isInstrument)
                names.add (d.name);
    return names;
}

juce::StringArray MainComponent::rackClapInserts() const
{
    return veskdaw::rack::clapInsertNames (veskdaw::ClapPlugin::allowedClapFolders());
}

void MainComponent::mixerCordEnds (veskdaw::CordEnds& ends)
{
    if (! mixerView.isVisible())
        return;
    const auto lay = mixerView.layout();
    auto toField = [this] (juce::Rectangle<int> r) { return patchField.getLocalArea (&mixerView, r).toFloat(); };
    ends.port = toField (mixerView.getLocalBounds());
    const auto master = toField (lay.masterStrip());
    ends.masterPoint = [master]() -> std::optional<juce::Point<float>> {
        return juce::Point<float> (master.getCentreX(), master.getY() + 4.0f);
    };
    ends.trackRow = [this, lay, toField] (const juce::String& name) -> std::optional<juce::Rectangle<float>> {
        const auto& tracks = store.song.tracks;
        for (int i = 0; i < (int) tracks.size() && i < lay.tracks; ++i)
            if (tracks[(size_t) i].name == name)
                return lay.trackVisible (i) ? std::optional (toField (veskdaw::mix::stripZones (lay.trackStrip (i), false).name))
                                            : std::nullopt;
        return std::nullopt;
    };
}

void MainComponent::snapRackView (bool master)
{
    // the rack alone under the lanes
    setHistoryOpen (false);
    if (master)
    {
        openRack ({ Kind::master, 0 });
        // The card as a finished check shows it (the run starts no tools).
        rackPanel.verdict = juce::JSON::parse (R"({"pass": false, "score": 0.62, "target": "techno", "fix_first": "loudness",
            "checks": [{"name": "loudness", "ok": false, "got": -16.2, "want": "-9..-7 LUFS integrated",
                        "hint": "raise the master limiter's input or the mix bus; the drums carry the level"},
                       {"name": "true peak", "ok": true, "got": -1.1, "want": "<= -1.0 dBTP"},
                       {"name": "low end", "ok": true, "got": {"sub": -12.5}, "want": "balanced"}]})");
    }
    else
    {
        int track = 0;
        for (int i = 0; i < (int) store.song.tracks.size(); ++i)
            if (! store.song.tracks[(size_t) i].fx.empty())
            {
                track = i;
                break;
            }
        openRack ({ Kind::track, track });
    }
    rackPanel.syncKnobs();
    rackPanel.repaint();
    std::printf ("[rack] %s\n", rackPanel.census().toRawUTF8());
    std::fflush (stdout);
}
