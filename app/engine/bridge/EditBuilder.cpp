/*
 * Builds a playable engine Edit from a Song and fills a report of what was made, what was left out
 * and how long each phase took. One Build object carries the Edit through its steps: tempo and
 * meter, master chain, scenes, bus numbers, song tracks, buses, modulators and song automation.
 * Later steps read what earlier ones left in the report, such as bus numbers, kit layers and
 * effect pointers, so the order of the steps matters. A part that cannot be made is reported and
 * skipped, and the build goes on.
 */
#include "EditBuilder.h"
#include <song/RunSettings.h>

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
bool envSet (const char* name) { return veskdaw::runSettings().has (name); }

double msSince (juce::int64 ticks)
{
    return (double) (juce::Time::getHighResolutionTicks() - ticks) * 1000.0
           / (double) juce::Time::getHighResolutionTicksPerSecond();
}

// Adds the lifetime of a scope to a running sum, so a phase that runs once per track ends up as
// one total, and early returns are counted too. The sum is held by reference and must outlive the
// timer.
struct PhaseTimer
{
    explicit PhaseTimer (double& s) : sum (s), start (juce::Time::getHighResolutionTicks()) {}
    ~PhaseTimer() { sum += msSince (start); }
    double& sum;
    juce::int64 start;
};

// An entry without an id shows its type in brackets, so a reader can tell the two apart.
juce::String fxLabel (const SongFx& fx)
{
    return fx.id.isNotEmpty() ? fx.id : "(" + fx.type + ")";
}

// One build: the song, the Edit being made and the report, with one member
// function per step. The steps run in the order of build().
class Build
{
public:
    // `errors` refers to the report's own text, so lines written by any step land in the report at
    // once. The song and the report must outlive the object, which keeps references to both.
    Build (engine::Engine& e, const Song& s, engine::Edit::EditRole r, EditBuildReport& report)
        : eng (e), song (s), role (r), rep (report), errors (report.errors)
    {
    }

    // Runs each step once and hands the finished Edit over; the object is spent afterwards.
    std::unique_ptr<engine::Edit> build()
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        makeEdit();
        setTempo();
        setMeter();
        makeMaster();
        makeScenes();
        // Needs the tempo and meter set above. The tracks' MIDI clips later use this time as their
        // end.
        rep.songEndTime = editEndSeconds (song, edit->getTempoSequence());
        // Must come before the tracks, whose sends look their bus numbers up.
        numberBuses();
        rep.msSetup = msSince (t0);

        // Indexes 0 to n - 1 are song tracks and the m buses follow from n. Buses have priority
        // when the engine's track limit is shared out, but not in this order.
        const auto tracks = edit->getTracks();
        // Sized for the whole song, so entry i matches song track i even when the limit cut some
        // off; those entries stay as they were created.
        rep.tracks.resize (song.tracks.size());
        for (int i = 0; i < n; ++i)
            makeTrack (song.tracks[(size_t) i], rep.tracks[(size_t) i], *tracks[(size_t) i]);
        {
            PhaseTimer pt (rep.msBuses);
            rep.busFx.resize (song.buses.size());
            for (int j = 0; j < m; ++j)
                makeBus (j, *tracks[(size_t) (n + j)]);
        }

        // Marks where the error text stands now. reportLanesLeftOut turns each line added after
        // this point into a record, so no unrelated step may write errors in between.
        const int errorsBeforeMods = errors.length();
        // Modulators wait until all tracks exist, because one may target a track that comes late
        // in the song or follow another track's signal.
        for (auto& mod : song.modulators)
            addModulator (mod);
        applySongAutomation (*edit, song, rep.masterFx, errors);
        reportLanesLeftOut (errorsBeforeMods);
        // Has to be last: the song automation still counts through the refused effects, and they
        // are released when the Build object goes away.
        forgetRefusedMasterFx();

        rep.msTotal = msSince (t0);
        if (envSet ("VESKDAW_PERF"))
            std::printf ("PERF buildEdit phases ms: total=%.1f setup=%.1f source=%.1f fx=%.1f autom=%.1f midi=%.1f "
                         "clips=%.1f slots=%.1f buses=%.1f tracks=%d\n",
                         rep.msTotal, rep.msSetup, rep.msSource, rep.msFx, rep.msAutom, rep.msMidi, rep.msClips,
                         rep.msSlots, rep.msBuses, n);
        // A member is not moved out implicitly on return as a local variable would be, so the move
        // is spelled out.
        return std::move (edit);
    }

private:
    engine::Engine& eng;
    const Song& song;
    const engine::Edit::EditRole role;
    EditBuildReport& rep;
    juce::String& errors;
    const bool fxDebug = envSet ("VESKDAW_FX_DEBUG");
    const bool modDebug = envSet ("VESKDAW_MOD_DEBUG");

    std::unique_ptr<engine::Edit> edit;
    // The master effects made, kept alive until the build ends: the song's
    // automation and forgetRefusedMasterFx still read the ones the list refused.
    std::vector<engine::Plugin::Ptr> masterMade;
    int n = 0, m = 0;   // song tracks and buses that got an engine track

    // A plug-in entry that made no plugin (or one without its DSP).
    void missingPlugin (const juce::String& where, const juce::String& what, const juce::String& why,
                        LeftOut::Kind kind = LeftOut::Kind::plugin)
    {
        // The text for "effect 2 eq" with the cause "track plugin limit" becomes "effect 2 eq
        // (track plugin limit)".
        const auto text = what + (why.isNotEmpty() ? " (" + why + ")" : juce::String());
        rep.missingPlugins.add (where + ": " + text);
        // The reason is read from the wording, so callers that report a full list must keep the
        // words "plugin limit", in that case. "quarantine" matches in either case, and anything
        // else, including an empty cause, counts as failed.
        const auto reason = why.contains ("plugin limit")           ? LeftOut::Reason::limit
                            : why.containsIgnoreCase ("quarantine") ? LeftOut::Reason::quarantined
                                                                    : LeftOut::Reason::failed;
        rep.leaveOut (kind, reason, where, text);
    }

    // One effect entry's plugin, bypassed as the entry says (null: none made).
    engine::Plugin::Ptr makeEffect (const SongFx& fx, const juce::String& where)
    {
        // `skipped` can be filled even when a plugin was made, so its text is reported apart from
        // the null case, which the callers handle.
        juce::String skipped;
        auto p = makeFaustFxInner (*edit, fx, &skipped);
        if (skipped.isNotEmpty())
            errors << where << ": " << skipped << "\n";
        // A bypassed effect is still made and inserted, just disabled, so automation and effect
        // indexes find it in its place.
        if (p != nullptr && fx.bypass)
            p->setEnabled (false);
        return p;
    }

    // Inserts an effect into a track's list at pos and reports what did not
    // make it. A plugin the list refuses (its plugin limit) is dropped, so no
    // entry is left pointing at a plugin that nothing owns.
    engine::Plugin* insertEffect (engine::PluginList& list, const engine::Plugin::Ptr& p, int pos,
                                  const juce::String& where, const juce::String& label)
    {
        // The outcomes are tested in order: nothing made, refused by the list, made but with a
        // problem. A plugin with a problem stays in the list and is returned; a refused one gives
        // null.
        const bool inserted = list.insertPlugin (p, pos);
        if (p == nullptr)
            missingPlugin (where, label, {});
        else if (! inserted)
            missingPlugin (where, label, "track plugin limit");
        else if (auto why = pluginProblem (p.get()); why.isNotEmpty())
            missingPlugin (where, label, why);
        return inserted ? p.get() : nullptr;
    }

    // The Edit with n + m audio tracks, as many as the engine holds: the
    // buses first (the sends need them), then the song's tracks in order.
    void makeEdit()
    {
        const int maxTracks = juce::jmax (0, eng.getEngineBehaviour().getEditLimits().maxNumTracks);
        const int songTracks = (int) song.tracks.size(), songBuses = (int) song.buses.size();
        // Buses take their share of the limit first and song tracks get the rest. With a limit of
        // 16, 14 tracks and 4 buses give m = 4 and n = 12, so the last two song tracks are left
        // out.
        m = juce::jmin (songBuses, maxTracks);
        n = juce::jmin (songTracks, maxTracks - m);
        edit = engine::Edit::createSingleTrackEdit (eng, role);
        edit->ensureNumberOfAudioTracks (n + m);
        if (n < songTracks || m < songBuses)
        {
            const juce::String why = "the engine holds at most " + juce::String (maxTracks)
                                     + " tracks and buses; this song has " + juce::String (songTracks + songBuses);
            // One line sums up the tracks and buses left out, while the loops below record each by
            // name.
            errors << "song: " << (songTracks - n) + (songBuses - m) << " track(s) left out: " << why << "\n";
            for (int i = n; i < songTracks; ++i)
                rep.leaveOut (LeftOut::Kind::track, LeftOut::Reason::limit, song.tracks[(size_t) i].name,
                              "track left out: " + why);
            for (int j = m; j < songBuses; ++j)
                rep.leaveOut (LeftOut::Kind::track, LeftOut::Reason::limit, "bus:" + song.buses[(size_t) j].id,
                              "bus left out: " + why);
        }
    }

    // Tempo: every point set at once (O(n log n) for any number of points).
    void setTempo()
    {
        auto& tempo = edit->getTempoSequence();
        // The finite test catches NaN, which would slip through the comparisons. A finite tempo
        // above 1000 is held at 1000; zero, negative and non-finite ones fall back to 120.
        if (! std::isfinite (song.bpm) || song.bpm <= 0.0 || song.bpm > 1000.0)
        {
            const double used = std::isfinite (song.bpm) && song.bpm > 1000.0 ? 1000.0 : 120.0;
            errors << "song: bpm " << juce::String (song.bpm) << " is outside 1..1000; playing at " << used << " bpm\n";
            rep.leaveOut (LeftOut::Kind::tempo, LeftOut::Reason::invalid, "song",
                          "bpm " + juce::String (song.bpm) + " is outside 1..1000; playing at " + juce::String (used)
                              + " bpm");
            // Point 0 is the start of the song; its existing curve is kept and just the tempo
            // replaced.
            tempo.setTempo (0, used, tempo.getTempo (0).curve);
        }
        else
            tempo.setTempo (0, song.bpm, tempo.getTempo (0).curve);

        std::vector<engine::TempoSequence::Tempo> points;
        points.reserve (song.tempoMap.size());
        int skipped = 0;
        for (auto& p : song.tempoMap)
        {
            // Bars are placed with the song's own meter map, not the Edit's, so this step can run
            // before setMeter. A curve that is not finite becomes 1.0, and others are held within
            // -1..1.
            if (p.bar > 0.0 && std::isfinite (p.bar) && p.bpm >= 20.0 && p.bpm <= 400.0)
                points.push_back ({ engineBeatOfBar (song, p.bar), p.bpm,
                                    (float) juce::jlimit (-1.0, 1.0, std::isfinite (p.curve) ? p.curve : 1.0) });
            else if (! (p.bar == 0.0 && p.bpm == song.bpm))   // a start point that repeats bpm says nothing new
                ++skipped;
        }
        tempo.setTempos (std::move (points));
        if (skipped > 0)
        {
            const juce::String text =
                juce::String (skipped) + " tempo point(s) left out (a tempo point needs a bar above 0 and 20..400 bpm)";
            errors << "song: " << text << "\n";
            rep.leaveOut (LeftOut::Kind::tempo, LeftOut::Reason::invalid, "song", text);
        }
    }

    void setMeter()
    {
        auto& tempo = edit->getTempoSequence();
        std::vector<engine::TempoSequence::TimeSig> sigs;
        sigs.reserve (song.meterMap.size());
        // A meter at or before bar 0 is pinned to beat 0. The others use the same bar conversion
        // as the tempo points, so both maps agree on where a bar lies.
        for (auto& p : song.meterMap)
            sigs.push_back ({ p.bar <= 0.0 ? 0.0 : engineBeatOfBar (song, p.bar), p.num, p.den });
        tempo.setTimeSigs (std::move (sigs));
        if (! song.meterMap.empty() && envSet ("VESKDAW_GRID_DEBUG"))
            for (auto& ts : tempo.getTimeSigs())
                std::fprintf (stderr, "[worldgrid] timesig %d/%d at beat %.2f\n", ts.numerator, ts.denominator,
                              ts.startBeat);
    }

    // Master gain, the master effects, a level meter and the analysis tap.
    void makeMaster()
    {
        // Sets the starting level; a "masterGainDb" lane, if the song has one, is added near the
        // end of the build.
        if (auto* mv = edit->getMasterVolumePlugin())
            mv->setVolumeDb ((float) song.masterGainDb);

        for (auto& fx : song.master)
        {
            auto p = makeEffect (fx, "master");
            if (fxDebug)
                std::fprintf (stderr, "[fxdbg] create %s(%s) -> %s\n", fx.id.toRawUTF8(), fx.type.toRawUTF8(),
                              p != nullptr ? "ok" : "NULL");
            // masterByEntry gets one item per song entry, null when nothing was made, while
            // masterFx further down holds made plugins alone. With three entries of which the
            // second fails, the lists have 3 and 2 items.
            rep.masterByEntry.push_back (p.get());
            if (p != nullptr)
                masterMade.push_back (p);
            else
                missingPlugin ("master", "effect " + fxLabel (fx), {});
            if (auto why = pluginProblem (p.get()); why.isNotEmpty())
                missingPlugin ("master", "effect " + fxLabel (fx), why);
        }
        auto& masterList = edit->getMasterPluginList();
        // Appending at -1 keeps the song's order. A plugin the list refuses is still put into
        // masterFx, so the indexes in "master[i]" lanes do not shift; forgetRefusedMasterFx clears
        // it afterwards.
        for (auto& p : masterMade)
        {
            rep.masterFx.push_back (p.get());
            masterList.insertPlugin (p, -1);
            if (fxDebug && ! masterList.contains (p.get()))
                std::fprintf (stderr, "[fxdbg] INSERT FAILED for %s\n", p->getName().toRawUTF8());
        }

        // The meter and the tap are appended after the effects, so they receive the processed
        // signal.
        masterList.insertPlugin (edit->getPluginCache().createNewPlugin (engine::LevelMeterPlugin::xmlTypeName),
                                 -1);
        masterList.insertPlugin (edit->getPluginCache().createNewPlugin (plugintypes::earsTap), -1);
        if (fxDebug)
        {
            std::fprintf (stderr, "[fxdbg] master list size=%d:", masterList.size());
            for (auto* p : masterList)
                std::fprintf (stderr, " %s", p->getName().toRawUTF8());
            std::fprintf (stderr, "\n");
        }
    }

    // Makes enough scenes for both the scene names and the longest slot list: 2 names and a track
    // with 5 slots give 5 scenes. Runs before the tracks are built, as their slots are filled
    // there.
    void makeScenes()
    {
        size_t sceneCount = (size_t) song.scenes.size();
        for (auto& t : song.tracks)
            sceneCount = juce::jmax (sceneCount, t.slots.size());
        // A song without scenes or slots leaves the launch settings untouched.
        if (sceneCount == 0)
            return;
        edit->getLaunchQuantisation().setType (engine::LaunchQType::bar);
        auto& scenes = edit->getSceneList();
        scenes.ensureNumberOfScenes ((int) sceneCount);
        // Scenes beyond the song's list of names are not renamed.
        for (int i = 0; i < scenes.getNumScenes() && i < song.scenes.size(); ++i)
            scenes.getScene (i)->setName (song.scenes[i]);
    }

    // Two buses with one id: sends go to the first of them; the later one
    // keeps its own number, which no send uses.
    void numberBuses()
    {
        // Numbers start at 1 and follow the bus's position, which makeBus repeats as j + 1 for the
        // aux return; the two must stay equal or sends would not reach their bus. A bus cut by the
        // track limit gets no number, so a send to it is reported as unknown.
        for (int j = 0; j < m; ++j)
        {
            const auto& id = song.buses[(size_t) j].id;
            if (rep.busNumbers.count (id) == 0)
                rep.busNumbers[id] = j + 1;
            else
                errors << "bus:" << id << ": duplicate bus id; sends go to the first bus '" << id << "'\n";
        }
    }

    // A song track's list: source, effects, sends, then its fader, automation,
    // notes, audio clips and launcher slots.
    void makeTrack (const SongTrack& st, EditBuildReport::Track& tr, engine::AudioTrack& track)
    {
        tr.track = &track;
        track.setName (st.name);
        makeSource (st, tr, track);
        // Position 0 belongs to the source. The effects start at 1, and `pos` is passed by
        // reference so that the sends go on where the effects stop.
        int pos = 1;
        makeTrackEffects (st, tr, track, pos);
        makeSends (st, track, pos);

        auto* vol = track.getVolumePlugin();
        if (vol != nullptr)
        {
            vol->setVolumeDb ((float) st.gainDb);
            vol->setPan ((float) st.pan);
        }
        // Lanes name the source and effects by their place in `tr`, so this has to follow the
        // steps that fill them.
        addTrackAutomation (st, tr, vol);
        // Kept just for songs with modulators, keyed by track name; of two tracks with one name,
        // the later replaces the earlier.
        if (! song.modulators.empty())
            rep.modCtx[st.name] = ModCtx { &track, vol, tr.source, tr.fx };

        // Follows makeSource, which fills the kit layers that the notes are mapped through.
        addNotes (st, tr, track);
        {
            PhaseTimer pt (rep.msClips);
            addTrackAudioClips (*edit, track, song, st, role, errors, &rep.leftOut);
        }
        {
            PhaseTimer pt (rep.msSlots);
            addTrackSlots (*edit, track, song, st, &errors, &rep.leftOut);
        }
        // A muted track is built in full, so unmuting it needs no new build.
        if (st.muted)
            track.setMute (true);
    }

    void makeSource (const SongTrack& st, EditBuildReport::Track& tr, engine::AudioTrack& track)
    {
        PhaseTimer pt (rep.msSource);
        auto& list = track.getPluginList();
        // Comparing the size of the list before and after tells whether the source step inserted a
        // plugin.
        const int before = list.size();
        auto problem = buildTrackSource (eng, *edit, track, st, &tr.kitLayers);
        if (problem.isNotEmpty())
            errors << st.name << ": " << problem << "\n";
        tr.sourceMade = list.size() > before;
        tr.source = list.size() > 0 ? list[0] : nullptr;
        const auto label = "source " + st.source.kind + " '" + st.source.id + "'";
        // An "audio" track plays its clips and is not expected to have a source plugin, so nothing
        // is reported as missing for it.
        if (! tr.sourceMade && st.source.kind != "audio")
            missingPlugin (st.name, label, problem, LeftOut::Kind::source);
        else if (tr.sourceMade)
        {
            // A problem in the plugin itself outranks the builder's text, so a source gets one
            // record and not two. The builder's text has already gone to the errors above.
            if (auto why = pluginProblem (tr.source); why.isNotEmpty())
                missingPlugin (st.name, label, why, LeftOut::Kind::source);
            else if (problem.isNotEmpty())   // made, but without some of what it names
                rep.leaveOut (LeftOut::Kind::source, LeftOut::Reason::failed, st.name, label + ": " + problem);
        }
    }

    void makeTrackEffects (const SongTrack& st, EditBuildReport::Track& tr, engine::AudioTrack& track, int& pos)
    {
        PhaseTimer pt (rep.msFx);
        for (size_t j = 0; j < st.fx.size(); ++j)
        {
            const auto& fx = st.fx[j];
            auto p = makeEffect (fx, st.name);
            // A retune effect needs the song's key and the note grid for this track, so both are
            // worked out here and handed over before the plugin is inserted. The root stays -1
            // unless retuneKeyPcs finds a key.
            if (auto* rp = dynamic_cast<RetunePlugin*> (p.get()))
            {
                int root = -1;
                bool minor = false;
                retuneKeyPcs (song.key, root, minor);
                rp->setContext (retuneGridInEngineBeats (song, computeRetuneGrid (song, st.name)), root, minor);
            }
            // The result is stored even when it is null, so "fx[2]" in a lane still means the
            // song's third effect after an earlier one failed.
            tr.fx.push_back (insertEffect (track.getPluginList(), p, pos++, st.name,
                                           "effect " + juce::String ((int) j) + " " + fxLabel (fx)));
        }
    }

    // Sends go before the fader (pre-fader), after the effects.
    void makeSends (const SongTrack& st, engine::AudioTrack& track, int& pos)
    {
        for (auto& send : st.sends)
        {
            // Duplicate ids share one entry here, so a send reaches the first bus of that name. An
            // unknown bus drops this send alone and the others go on.
            auto it = rep.busNumbers.find (send.bus);
            if (it == rep.busNumbers.end())
            {
                errors << st.name << ": unknown send bus '" << send.bus << "'\n";
                rep.leaveOut (LeftOut::Kind::send, LeftOut::Reason::missing, st.name,
                              "unknown send bus '" + send.bus + "'");
                continue;
            }
            auto p = edit->getPluginCache().createNewPlugin (engine::AuxSendPlugin::xmlTypeName);
            if (auto* as = dynamic_cast<engine::AuxSendPlugin*> (p.get()))
            {
                as->setBusNumber (it->second);
                as->setGainDb ((float) send.gainDb);
            }
            track.getPluginList().insertPlugin (p, pos++);
        }
    }

    void addTrackAutomation (const SongTrack& st, EditBuildReport::Track& tr, engine::VolumeAndPanPlugin* vol)
    {
        PhaseTimer pt (rep.msAutom);
        for (auto& lane : st.automation)
        {
            bool dB = false;
            juce::String err;
            // `dB` is filled by the lookup and passed on, because lanes for dB targets are stored
            // as fader positions and not in the parameter's own range.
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

    void addNotes (const SongTrack& st, EditBuildReport::Track& tr, engine::AudioTrack& track)
    {
        // Returns before the clip step, so a null clip below means that the engine made none and
        // not that there was nothing to write.
        if (st.notes.empty())
            return;
        PhaseTimer pt (rep.msMidi);
        // The kit layers are passed for each track; pitches that have no entry in the map come
        // through unchanged.
        if (addTrackMidiClip (track, song, st, &tr.kitLayers, rep.songEndTime) == nullptr)
        {
            errors << st.name << ": the notes' MIDI clip could not be made\n";
            rep.leaveOut (LeftOut::Kind::clip, LeftOut::Reason::limit, st.name,
                          "the notes' MIDI clip could not be made");
        }
    }

    // A bus track's list: aux return, effects, then its fader.
    void makeBus (int j, engine::AudioTrack& track)
    {
        const auto& bus = song.buses[(size_t) j];
        const auto where = "bus:" + bus.id;
        track.setName (where);
        auto& list = track.getPluginList();
        auto ret = edit->getPluginCache().createNewPlugin (engine::AuxReturnPlugin::xmlTypeName);
        // The same j + 1 that numberBuses gave out for this position. The return sits at index 0,
        // so the bus effects process what the sends deliver.
        if (auto* ar = dynamic_cast<engine::AuxReturnPlugin*> (ret.get()))
            ar->setBusNumber (j + 1);
        list.insertPlugin (ret, 0);
        int pos = 1;
        // Null results are stored as well, keeping busFx[j] in step with the bus's effect entries.
        for (auto& fx : bus.fx)
            rep.busFx[(size_t) j].push_back (
                insertEffect (list, makeEffect (fx, where), pos++, where, "effect " + fxLabel (fx)));
        if (auto* vol = track.getVolumePlugin())
            vol->setVolumeDb ((float) bus.gainDb);
    }

    // One modulator: an LFO on its target's track, or an envelope follower
    // on its source track. Each error line is a modulator left out.
    void addModulator (const SongModulator& mod)
    {
        if (! mod.target.startsWith ("tracks."))
        {
            errors << "modulator: v1 targets are tracks.<name>.<param>: " << mod.target << "\n";
            return;
        }
        // Skips the 7 characters of "tracks." and splits at the next dot: "tracks.Bass.fx[0].mix"
        // gives track "Bass" and parameter "fx[0].mix". A track name with a dot in it would be
        // split too early, so targets need names without one.
        const auto rest = mod.target.substring (7);
        const auto trackName = rest.upToFirstOccurrenceOf (".", false, false);
        const auto param = rest.fromFirstOccurrenceOf (".", false, false);
        // Holds the tracks that were built, so a target on a track cut by the limit is reported as
        // unknown too.
        auto ctxIt = rep.modCtx.find (trackName);
        if (ctxIt == rep.modCtx.end() || param.isEmpty())
        {
            errors << "modulator: unknown target track '" << trackName << "'\n";
            return;
        }
        bool dB = false;
        juce::String err;
        auto& ctx = ctxIt->second;
        // Modulators share the target names of the track lanes, without the "tracks.<name>." part.
        auto* prm = resolveAutoTarget (param, ctx.volume, ctx.source, ctx.fx, dB, err);
        if (prm == nullptr)
        {
            errors << "modulator " << mod.target << ": " << err << "\n";
            return;
        }
        const bool follower = mod.kind == "follower";
        engine::AudioTrack* home = ctx.track;
        if (follower)
        {
            // A follower listens to audio, so it lives on the track it follows while its
            // connection goes to the target's parameter. An LFO needs no input and stays on the
            // target's track.
            auto srcIt = rep.modCtx.find (mod.source);
            if (srcIt == rep.modCtx.end())
            {
                errors << "modulator: follower needs source=<track name>, got '" << mod.source << "'\n";
                return;
            }
            home = srcIt->second.track;
        }
        if (home == nullptr)
        {
            errors << "modulator: no modifier list on " << trackName << "\n";
            return;
        }
        auto* made =
            engine::insertModifier (home->getModifierList(),
                                    juce::ValueTree (follower ? engine::IDs::ENVELOPEFOLLOWER : engine::IDs::LFO), -1);
        if (follower)
        {
            if (auto* ef = dynamic_cast<engine::EnvelopeFollowerModifier*> (made))
            {
                // Attack and release have floors of 0.3 and 1 ms. The depth, limited to -1..1,
                // sits in the follower itself and the connection runs at full strength; the LFO
                // below does the reverse.
                ef->setAttack (juce::jmax (mod.attackMs, 0.3));
                ef->setRelease (juce::jmax (mod.releaseMs, 1.0));
                ef->setDepth (juce::jlimit (-1.0, 1.0, mod.depth));
                prm->addModifier (*ef, 1.0f, 0.0f, 0.5f);
                if (modDebug)
                    std::fprintf (stderr, "[modgraph] follower %s -> %s depth=%.2f\n", mod.source.toRawUTF8(),
                                  mod.target.toRawUTF8(), mod.depth);
            }
            return;
        }
        auto* lfo = dynamic_cast<engine::LFOModifier*> (made);
        if (lfo == nullptr)
            return;
        // rateHz applies unless `sync` holds a usable fraction, so text without a slash, or with
        // nothing above zero after it, falls back to it.
        double rate = mod.rateHz;
        if (mod.sync.isNotEmpty())
        {
            const double per =
                mod.sync.contains ("/") ? mod.sync.fromFirstOccurrenceOf ("/", false, false).getDoubleValue() : 0.0;
            // The number after the slash is a note value: "1/8" at 120 bpm gives 8 * 0.25 = 2
            // cycles a quarter, times 120 / 60, which is 4 Hz. song.bpm is the tempo used, so
            // points of the tempo map do not alter the rate.
            if (per > 0.0)
                rate = per * 0.25 * song.bpm / 60.0;
        }
        lfo->setWave (mod.shape);
        lfo->setRateType (0);
        // Held to 0.01..50 Hz: "1/64" at 240 bpm works out at 64 Hz and is set to 50. The debug
        // line below prints the rate before this limit.
        lfo->setRate (juce::jlimit (0.01, 50.0, rate));
        lfo->setDepth (1.0);
        lfo->setBipolar (mod.bipolar);
        lfo->setPhase (mod.phase);
        // The LFO swings at full depth and mod.depth scales the connection.
        prm->addModifier (*lfo, (float) mod.depth, 0.0f, 0.5f);
        if (modDebug)
            std::fprintf (stderr, "[modgraph] lfo %.2fHz -> %s depth=%.2f\n", rate, mod.target.toRawUTF8(), mod.depth);
    }

    // Every error line since the modulators (theirs and the song automation's)
    // is a lane left out.
    void reportLanesLeftOut (int errorsBefore)
    {
        // Splits each new line at its first colon: "modulator tracks.Bass.mix: text" gives the
        // place "modulator tracks.Bass.mix" and the message "text". Lines from modulators and song
        // lanes therefore have to keep the form "place: message".
        for (auto& line : juce::StringArray::fromLines (errors.substring (errorsBefore)))
            if (line.isNotEmpty())
                rep.leaveOut (LeftOut::Kind::automation, LeftOut::Reason::failed,
                              line.upToFirstOccurrenceOf (":", false, false),
                              line.fromFirstOccurrenceOf (": ", false, false));
    }

    // Master effects the master list refused die with the build: the report
    // keeps their places (indexes match the song's master entries that made
    // a plugin) but not dangling pointers.
    void forgetRefusedMasterFx()
    {
        auto& masterList = edit->getMasterPluginList();
        // Entries are set to null in place, not erased, so the later indexes hold. Nothing is
        // reported in this loop, because the next one meets the same plugins and would report them
        // twice.
        for (auto& p : rep.masterByEntry)
            if (p != nullptr && ! masterList.contains (p))
                p = nullptr;
        for (auto& p : rep.masterFx)
            if (! masterList.contains (p))
            {
                // The name can still be read here because masterMade holds a reference until the
                // build ends.
                missingPlugin ("master", "effect " + p->getName(), "master plugin limit");
                p = nullptr;
            }
    }
};
}   // namespace

// Short form for callers that want the error text alone.
std::unique_ptr<engine::Edit> buildEdit (engine::Engine& eng, const Song& song, engine::Edit::EditRole role,
                                         juce::String* errorsOut)
{
    return buildEdit (eng, song, role, errorsOut, nullptr);
}

std::unique_ptr<engine::Edit> buildEdit (engine::Engine& eng, const Song& song, engine::Edit::EditRole role,
                                         juce::String* errorsOut, EditBuildReport* reportOut)
{
    EditBuildReport local;
    // A caller without a report still gets a full one built locally, since the steps pass their
    // results to each other through it.
    auto& rep = reportOut != nullptr ? *reportOut : local;
    // Clears a report that is used again, so errors, times and pointers from an earlier build do
    // not mix with this one.
    rep = {};
    // The Build object is a temporary and ends with this statement, releasing its hold on the
    // master effects; the pointers left in the report are to plugins that the Edit owns.
    auto edit = Build (eng, song, role, rep).build();
    // Replaces the caller's text, so after a build without errors it is empty.
    if (errorsOut != nullptr)
        *errorsOut = rep.errors;
    return edit;
}

}   // namespace veskdaw
