#include "EditBuilder.h"

#include "Automation.h"
#include "Clips.h"
#include "RetuneGrid.h"
#include <engine/plugins/RetunePlugin.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/live/Launcher.h>
#include <engine/processors/Modifiers.h>

namespace veskdaw
{
namespace
{
bool envSet (const char* name) { return std::getenv (name) != nullptr; }

double msSince (juce::int64 ticks)
{
    return (double) (juce::Time::getHighResolutionTicks() - ticks) * 1000.0
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}

struct PhaseTimer
{
    explicit PhaseTimer (double& s) : sum (s), start (juce::Time::getHighResolutionTicks()) {}
    ~PhaseTimer() { sum += msSince (start); }
    double& sum;
    juce::int64 start;
};

juce::String fxLabel (const SongFx& fx)
{
    return fx.id.isNotEmpty() ? fx.id : "(" + fx.type + ")";
}
} // namespace

double engineBeatOf (const Song& song, double b)
{
    return song.engineBeatLen (0.0, b);
}

double timeOfQuarter (const Song& song, const engine::TempoSequence& tempo, double b)
{
    return tempo.toTime (engineBeatOf (song, b));
}

double songEndSeconds (const Song& song, const engine::TempoSequence& tempo)
{
    return timeOfQuarter (song, tempo, song.barStartBeat (song.lengthBars));
}

std::unique_ptr<engine::Edit> buildEdit (engine::Engine& eng, const Song& song, engine::Edit::EditRole role,
                                         juce::String* errorsOut)
{
    return buildEdit (eng, song, role, errorsOut, nullptr);
}

std::unique_ptr<engine::Edit> buildEdit (engine::Engine& eng, const Song& song, engine::Edit::EditRole role,
                                         juce::String* errorsOut, EditBuildReport* reportOut)
{
    EditBuildReport local;
    auto& rep = reportOut != nullptr ? *reportOut : local;
    rep = {};
    auto& errors = rep.errors;
    const bool fxDebug = envSet ("VESKDAW_FX_DEBUG");
    const bool modDebug = envSet ("VESKDAW_MOD_DEBUG");

    // a plug-in entry that made no plugin (or one without its DSP)
    auto missingPlugin = [&rep] (const juce::String& where, const juce::String& what, const juce::String& why,
                                 LeftOut::Kind kind = LeftOut::Kind::plugin)
    {
        const auto text = what + (why.isNotEmpty() ? " (" + why + ")" : juce::String());
        rep.missingPlugins.add (where + ": " + text);
        const auto reason = why.contains ("plugin limit") ? LeftOut::Reason::limit
                            : why.containsIgnoreCase ("quarantine") ? LeftOut::Reason::quarantined
                                                                    : LeftOut::Reason::failed;
        rep.leaveOut (kind, reason, where, text);
    };

    // 1. the Edit with n + m audio tracks, as many as the engine holds: the
    // buses first (the sends need them), then the song's tracks in order
    const auto t0 = juce::Time::getHighResolutionTicks();
    const int maxTracks = juce::jmax (0, eng.getEngineBehaviour().getEditLimits().maxNumTracks);
    const int songTracks = (int) song.tracks.size(), songBuses = (int) song.buses.size();
    const int m = juce::jmin (songBuses, maxTracks);
    const int n = juce::jmin (songTracks, maxTracks - m);
    auto edit = engine::Edit::createSingleTrackEdit (eng, role);
    edit->ensureNumberOfAudioTracks (n + m);
    if (n < songTracks || m < songBuses)
    {
        const juce::String why = "the engine holds at most " + juce::String (maxTracks)
                                 + " tracks and buses; this song has " + juce::String (songTracks + songBuses);
        errors << "song: " << (songTracks - n) + (songBuses - m) << " track(s) left out: " << why << "\n";
        for (int i = n; i < songTracks; ++i)
            rep.leaveOut (LeftOut::Kind::track, LeftOut::Reason::limit, song.tracks[(size_t) i].name, "track left out: " + why);
        for (int j = m; j < songBuses; ++j)
            rep.leaveOut (LeftOut::Kind::track, LeftOut::Reason::limit, "bus:" + song.buses[(size_t) j].id, "bus left out: " + why);
    }
    auto& tempo = edit->getTempoSequence();

    // 2. tempo: every point set at once (O(n log n) for any number of points)
    if (! std::isfinite (song.bpm) || song.bpm <= 0.0 || song.bpm > 1000.0)
    {
        const double used = std::isfinite (song.bpm) && song.bpm > 1000.0 ? 1000.0 : 120.0;
        errors << "song: bpm " << juce::String (song.bpm) << " is outside 1..1000; playing at " << used << " bpm\n";
        rep.leaveOut (LeftOut::Kind::tempo, LeftOut::Reason::invalid, "song",
                      "bpm " + juce::String (song.bpm) + " is outside 1..1000; playing at " + juce::String (used) + " bpm");
        tempo.setTempo (0, used, tempo.getTempo (0).curve);
    }
    else
        tempo.setTempo (0, song.bpm, tempo.getTempo (0).curve);
    {
        std::vector<engine::TempoSequence::Tempo> points;
        points.reserve (song.tempoMap.size());
        int skipped = 0;
        for (auto& p : song.tempoMap)
        {
            if (p.bar > 0.0 && std::isfinite (p.bar) && p.bpm >= 20.0 && p.bpm <= 400.0)
                points.push_back ({ engineBeatOf (song, song.barStartBeat (p.bar)), p.bpm,
                                    (float) juce::jlimit (-1.0, 1.0, std::isfinite (p.curve) ? p.curve : 1.0) });
            else if (! (p.bar == 0.0 && p.bpm == song.bpm)) // a start point that repeats bpm says nothing new
                ++skipped;
        }
        tempo.setTempos (std::move (points));
        if (skipped > 0)
        {
            errors << "song: " << skipped << " tempo point(s) left out (a tempo point needs a bar above 0 and 20..400 bpm)\n";
            rep.leaveOut (LeftOut::Kind::tempo, LeftOut::Reason::invalid, "song",
                          juce::String (skipped) + " tempo point(s) left out (a tempo point needs a bar above 0 and 20..400 bpm)");
        }
    }

    // 3. meter
    {
        std::vector<engine::TempoSequence::TimeSig> sigs;
        sigs.reserve (song.meterMap.size());
        for (auto& p : song.meterMap)
            sigs.push_back ({ p.bar <= 0.0 ? 0.0 : engineBeatOf (song, song.barStartBeat (p.bar)), p.num, p.den });
        tempo.setTimeSigs (std::move (sigs));
    }
    if (! song.meterMap.empty() && envSet ("VESKDAW_GRID_DEBUG"))
        for (auto& ts : tempo.getTimeSigs())
            std::fprintf (stderr, "[worldgrid] timesig %d/%d at beat %.2f\n", ts.numerator, ts.denominator, ts.startBeat);

    // 4. master gain
    if (auto* mv = edit->getMasterVolumePlugin())
        mv->setVolumeDb ((float) song.masterGainDb);

    // 5. master chain
    std::vector<engine::Plugin::Ptr> masterMade;
    for (auto& fx : song.master)
    {
        juce::String skipped;
        auto p = makeFaustFxInner (*edit, fx, &skipped);
        if (skipped.isNotEmpty())
            errors << "master: " << skipped << "\n";
        if (p != nullptr && fx.bypass)
            p->setEnabled (false);
        if (fxDebug)
            std::fprintf (stderr, "[fxdbg] create %s(%s) -> %s\n", fx.id.toRawUTF8(), fx.type.toRawUTF8(),
                          p != nullptr ? "ok" : "NULL");
        if (p != nullptr)
            masterMade.push_back (p);
        else
            missingPlugin ("master", "effect " + fxLabel (fx), {});
        if (auto why = pluginProblem (p.get()); why.isNotEmpty())
            missingPlugin ("master", "effect " + fxLabel (fx), why);
    }
    auto& masterList = edit->getMasterPluginList();
    for (auto& p : masterMade)
    {
        rep.masterFx.push_back (p.get());
        masterList.insertPlugin (p, -1);
        if (fxDebug && ! masterList.contains (p.get()))
            std::fprintf (stderr, "[fxdbg] INSERT FAILED for %s\n", p->getName().toRawUTF8());
    }

    // 6. level meter and analysis tap
    masterList.insertPlugin (edit->getPluginCache().createNewPlugin (engine::LevelMeterPlugin::xmlTypeName, {}), -1);
    masterList.insertPlugin (edit->getPluginCache().createNewPlugin (plugintypes::earsTap, {}), -1);
    if (fxDebug)
    {
        std::fprintf (stderr, "[fxdbg] master list size=%d:", masterList.size());
        for (auto* p : masterList)
            std::fprintf (stderr, " %s", p->getName().toRawUTF8());
        std::fprintf (stderr, "\n");
    }

    // 7. scenes
    {
        size_t sceneCount = (size_t) song.scenes.size();
        for (auto& t : song.tracks)
            sceneCount = juce::jmax (sceneCount, t.slots.size());
        if (sceneCount > 0)
        {
            edit->getLaunchQuantisation().setType (engine::LaunchQType::bar);
            auto& scenes = edit->getSceneList();
            scenes.ensureNumberOfScenes ((int) sceneCount);
            for (int i = 0; i < scenes.getNumScenes() && i < song.scenes.size(); ++i)
                scenes.getScene (i)->setName (song.scenes[i]);
        }
    }

    // 8. song end: 4 engine beats past the last bar line
    rep.songEndTime = tempo.toTime (engineBeatOf (song, song.barStartBeat (song.lengthBars)) + 4.0);

    // 9. bus numbers. Two buses with one id: sends go to the first of them;
    // the later one keeps its own number, which no send uses.
    for (int j = 0; j < m; ++j)
    {
        const auto& id = song.buses[(size_t) j].id;
        if (rep.busNumbers.count (id) == 0)
            rep.busNumbers[id] = j + 1;
        else
            errors << "bus:" << id << ": duplicate bus id; sends go to the first bus '" << id << "'\n";
    }

    // 10. setup ends
    rep.msSetup = msSince (t0);

    // 11. tracks
    const auto tracks = edit->getTracks();
    rep.tracks.resize ((size_t) songTracks);
    for (int i = 0; i < n; ++i)
    {
        const auto& st = song.tracks[(size_t) i];
        auto& tr = rep.tracks[(size_t) i];
        auto* track = tracks[(size_t) i];
        tr.track = track;
        track->setName (st.name);
        auto& list = track->getPluginList();

        {
            PhaseTimer pt (rep.msSource);
            const int before = list.size();
            auto problem = buildTrackSource (eng, *edit, *track, st, &tr.kitLayers);
            if (problem.isNotEmpty())
                errors << st.name << ": " << problem << "\n";
            tr.sourceMade = list.size() > before;
            tr.source = list.size() > 0 ? list[0] : nullptr;
            const auto label = "source " + st.source.kind + " '" + st.source.id + "'";
            if (! tr.sourceMade && st.source.kind != "audio")
                missingPlugin (st.name, label, problem, LeftOut::Kind::source);
            else if (tr.sourceMade)
            {
                if (auto why = pluginProblem (tr.source); why.isNotEmpty())
                    missingPlugin (st.name, label, why, LeftOut::Kind::source);
                else if (problem.isNotEmpty()) // made, but without some of what it names
                    rep.leaveOut (LeftOut::Kind::source, LeftOut::Reason::failed, st.name, label + ": " + problem);
            }
        }

        int counter = 1;
        {
            PhaseTimer pt (rep.msFx);
            for (size_t j = 0; j < st.fx.size(); ++j)
            {
                const auto& fx = st.fx[j];
                juce::String skipped;
                auto p = makeFaustFxInner (*edit, fx, &skipped);
                if (skipped.isNotEmpty())
                    errors << st.name << ": " << skipped << "\n";
                if (p != nullptr && fx.bypass)
                    p->setEnabled (false);
                if (auto* rp = dynamic_cast<RetunePlugin*> (p.get()))
                {
                    int root = -1;
                    bool minor = false;
                    retuneKeyPcs (song.key, root, minor);
                    rp->setContext (computeRetuneGrid (song, st.name), root, minor);
                }
                // a plugin the list refuses (its plugin limit) is dropped, so no
                // entry is left pointing at a plugin that nothing owns
                const bool inserted = list.insertPlugin (p, counter);
                tr.fx.push_back (inserted ? p.get() : nullptr);
                const auto label = "effect " + juce::String ((int) j) + " " + fxLabel (fx);
                if (p == nullptr)
                    missingPlugin (st.name, label, {});
                else if (! inserted)
                    missingPlugin (st.name, label, "track plugin limit");
                else if (auto why = pluginProblem (p.get()); why.isNotEmpty())
                    missingPlugin (st.name, label, why);
                ++counter;
            }
        }

        for (auto& send : st.sends)
        {
            auto it = rep.busNumbers.find (send.bus);
            if (it == rep.busNumbers.end())
            {
                errors << st.name << ": unknown send bus '" << send.bus << "'\n";
                rep.leaveOut (LeftOut::Kind::send, LeftOut::Reason::missing, st.name, "unknown send bus '" + send.bus + "'");
                continue;
            }
            auto p = edit->getPluginCache().createNewPlugin (engine::AuxSendPlugin::xmlTypeName, {});
            if (auto* as = dynamic_cast<engine::AuxSendPlugin*> (p.get()))
            {
                as->setBusNumber (it->second);
                as->setGainDb ((float) send.gainDb);
            }
            list.insertPlugin (p, counter);
            ++counter;
        }

        auto* vol = track->getVolumePlugin();
        if (vol != nullptr)
        {
            vol->setVolumeDb ((float) st.gainDb);
            vol->setPan ((float) st.pan);
        }

        {
            PhaseTimer pt (rep.msAutom);
            for (auto& lane : st.automation)
            {
                bool dB = false;
                juce::String err;
                if (auto* prm = resolveAutoTarget (lane.target, vol, tr.source, tr.fx, dB, err))
                    addAutomationCurve (*edit, song, *prm, lane, dB);
                else
                {
                    errors << st.name << ": automation: " << err << "\n";
                    rep.leaveOut (LeftOut::Kind::automation, LeftOut::Reason::missing, st.name,
                                  "automation " + lane.target + ": " + err);
                }
            }
        }

        if (! song.modulators.empty())
            rep.modCtx[st.name] = ModCtx { track, vol, tr.source, tr.fx };

        if (! st.notes.empty())
        {
            PhaseTimer pt (rep.msMidi);
            if (addTrackMidiClip (*track, song, st, &tr.kitLayers, rep.songEndTime) == nullptr)
            {
                errors << st.name << ": the notes' MIDI clip could not be made\n";
                rep.leaveOut (LeftOut::Kind::clip, LeftOut::Reason::limit, st.name, "the notes' MIDI clip could not be made");
            }
        }
        {
            PhaseTimer pt (rep.msClips);
            addTrackAudioClips (*edit, *track, song, st, role, errors, &rep.leftOut);
        }
        {
            PhaseTimer pt (rep.msSlots);
            addTrackSlots (*edit, *track, song, st, &errors, &rep.leftOut);
        }

        if (st.muted)
            track->setMute (true);
    }

    // 12. buses
    {
        PhaseTimer pt (rep.msBuses);
        rep.busFx.resize ((size_t) songBuses);
        for (int j = 0; j < m; ++j)
        {
            const auto& bus = song.buses[(size_t) j];
            auto* track = tracks[(size_t) (n + j)];
            track->setName ("bus:" + bus.id);
            auto& list = track->getPluginList();
            auto ret = edit->getPluginCache().createNewPlugin (engine::AuxReturnPlugin::xmlTypeName, {});
            if (auto* ar = dynamic_cast<engine::AuxReturnPlugin*> (ret.get()))
                ar->setBusNumber (j + 1);
            list.insertPlugin (ret, 0);
            int k = 1;
            for (auto& fx : bus.fx)
            {
                juce::String skipped;
                auto p = makeFaustFxInner (*edit, fx, &skipped);
                if (skipped.isNotEmpty())
                    errors << "bus:" << bus.id << ": " << skipped << "\n";
                if (p != nullptr && fx.bypass)
                    p->setEnabled (false);
                const bool inserted = list.insertPlugin (p, k);
                rep.busFx[(size_t) j].push_back (inserted ? p.get() : nullptr);
                if (p == nullptr)
                    missingPlugin ("bus:" + bus.id, "effect " + fxLabel (fx), {});
                else if (! inserted)
                    missingPlugin ("bus:" + bus.id, "effect " + fxLabel (fx), "track plugin limit");
                else if (auto why = pluginProblem (p.get()); why.isNotEmpty())
                    missingPlugin ("bus:" + bus.id, "effect " + fxLabel (fx), why);
                ++k;
            }
            if (auto* vol = track->getVolumePlugin())
                vol->setVolumeDb ((float) bus.gainDb);
        }
    }

    // 13. modulators (each error line is a modulator left out)
    const int errorsBeforeMods = errors.length();
    for (auto& mod : song.modulators)
    {
        if (! mod.target.startsWith ("tracks."))
        {
            errors << "modulator: v1 targets are tracks.<name>.<param>: " << mod.target << "\n";
            continue;
        }
        const auto rest = mod.target.substring (7);
        const auto trackName = rest.upToFirstOccurrenceOf (".", false, false);
        const auto param = rest.fromFirstOccurrenceOf (".", false, false);
        auto ctxIt = rep.modCtx.find (trackName);
        if (ctxIt == rep.modCtx.end() || param.isEmpty())
        {
            errors << "modulator: unknown target track '" << trackName << "'\n";
            continue;
        }
        bool dB = false;
        juce::String err;
        auto& ctx = ctxIt->second;
        auto* prm = resolveAutoTarget (param, ctx.volume, ctx.source, ctx.fx, dB, err);
        if (prm == nullptr)
        {
            errors << "modulator " << mod.target << ": " << err << "\n";
            continue;
        }
        engine::AudioTrack* home = ctx.track;
        if (mod.kind == "follower")
        {
            auto srcIt = rep.modCtx.find (mod.source);
            if (srcIt == rep.modCtx.end())
            {
                errors << "modulator: follower needs source=<track name>, got '" << mod.source << "'\n";
                continue;
            }
            home = srcIt->second.track;
        }
        if (home == nullptr)
        {
            errors << "modulator: no modifier list on " << trackName << "\n";
            continue;
        }
        const bool follower = mod.kind == "follower";
        auto* made = engine::insertModifier (home->getModifierList(),
                                             juce::ValueTree (follower ? engine::IDs::ENVELOPEFOLLOWER : engine::IDs::LFO), -1);
        if (follower)
        {
            auto* ef = dynamic_cast<engine::EnvelopeFollowerModifier*> (made);
            if (ef == nullptr)
                continue;
            ef->setAttack (juce::jmax (mod.attackMs, 0.3));
            ef->setRelease (juce::jmax (mod.releaseMs, 1.0));
            ef->setDepth (juce::jlimit (-1.0, 1.0, mod.depth));
            prm->addModifier (*ef, 1.0f, 0.0f, 0.5f);
            if (modDebug)
                std::fprintf (stderr, "[modgraph] follower %s -> %s depth=%.2f\n", mod.source.toRawUTF8(),
                              mod.target.toRawUTF8(), mod.depth);
            continue;
        }
        auto* lfo = dynamic_cast<engine::LFOModifier*> (made);
        if (lfo == nullptr)
            continue;
        double rate = mod.rateHz;
        if (mod.sync.isNotEmpty())
        {
            const double per = mod.sync.contains ("/") ? mod.sync.fromFirstOccurrenceOf ("/", false, false).getDoubleValue() : 0.0;
            if (per > 0.0)
                rate = per * 0.25 * song.bpm / 60.0;
        }
        lfo->setWave (mod.shape);
        lfo->setRateType (0);
        lfo->setRate (juce::jlimit (0.01, 50.0, rate));
        lfo->setDepth (1.0);
        lfo->setBipolar (mod.bipolar);
        lfo->setPhase (mod.phase);
        prm->addModifier (*lfo, (float) mod.depth, 0.0f, 0.5f);
        if (modDebug)
            std::fprintf (stderr, "[modgraph] lfo %.2fHz -> %s depth=%.2f\n", rate, mod.target.toRawUTF8(), mod.depth);
    }

    // 14. song automation (each error line, of the modulators too, is a lane left out)
    applySongAutomation (*edit, song, rep.masterFx, errors);
    for (auto& line : juce::StringArray::fromLines (errors.substring (errorsBeforeMods)))
        if (line.isNotEmpty())
            rep.leaveOut (LeftOut::Kind::automation, LeftOut::Reason::failed,
                          line.upToFirstOccurrenceOf (":", false, false),
                          line.fromFirstOccurrenceOf (": ", false, false));

    // Master effects the master list refused die with this call: the report
    // keeps their places (indexes match the song's master entries that made
    // a plugin) but not dangling pointers.
    for (auto& p : rep.masterFx)
        if (! masterList.contains (p))
        {
            missingPlugin ("master", "effect " + p->getName(), "master plugin limit");
            p = nullptr;
        }

    // 15. timing
    rep.msTotal = msSince (t0);
    if (envSet ("VESKDAW_PERF"))
        std::printf ("PERF buildEdit phases ms: total=%.1f setup=%.1f source=%.1f fx=%.1f autom=%.1f midi=%.1f "
                     "clips=%.1f slots=%.1f buses=%.1f tracks=%d\n",
                     rep.msTotal, rep.msSetup, rep.msSource, rep.msFx, rep.msAutom, rep.msMidi, rep.msClips,
                     rep.msSlots, rep.msBuses, n);

    if (errorsOut != nullptr)
        *errorsOut = errors;
    return edit;
}

} // namespace veskdaw
