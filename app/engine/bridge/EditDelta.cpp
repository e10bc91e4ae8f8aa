/*
 * Brings an Edit built from one song in line with another by patching it in place. Delta turns
 * both songs into JSON copies, and its rules go through tracks, master and buses, comparing old
 * with new; a rule that can handle a difference queues a patch and removes the key from both
 * copies. What is left of the copies must then be equal, so a difference that no rule knows makes
 * the answer false. The queued patches run after that comparison, in the order in which they were
 * recorded, so a refusal comes before any patch has touched the Edit. The helpers ahead of the
 * class decide what counts as equal and which plugin belongs to which effect entry.
 */
#include "EditDelta.h"

#include "Automation.h"
#include "Clips.h"
#include "SongTime.h"
#include <engine/plugins/FaustEffectPlugin.h>
#include <engine/plugins/FaustInstrumentPlugin.h>

#include <song/SongFile.h>
#include <song/SongJson.h>

#include <engine/processors/BuiltinPlugins.h>
#include <engine/processors/Compressor.h>
#include <engine/processors/Equaliser.h>
#include <engine/processors/Sampler.h>

#include <functional>

namespace veskdaw
{

// Compares by position and without tolerance, so the same notes in another order count as a
// change.
bool edNotesEqual (const std::vector<SongNote>& a, const std::vector<SongNote>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto& x = a[i];
        const auto& y = b[i];
        // == is false for NaN, so a NaN anywhere makes the notes unequal
        if (! (x.start == y.start && x.len == y.len && x.pitch == y.pitch && x.vel == y.vel && x.chance == y.chance))
            return false;
    }
    return true;
}

// Appends to out the parameters that are new or hold another value. Old {a:1, b:2} and new {a:1,
// b:3, c:4} give b=3 and c=4. A parameter that was dropped gives false with nothing appended,
// because a patch can set values but has none to put back for it.
bool edParamsDelta (const ParamMap& oldParams, const ParamMap& newParams,
                    std::vector<std::pair<juce::String, float>>& out)
{
    for (auto& [name, v] : oldParams)
        if (newParams.count (name) == 0)
            return false;
    for (auto& [name, v] : newParams)
    {
        auto it = oldParams.find (name);
        // NaN equals nothing, so a NaN value is reported as changed on every call.
        if (it == oldParams.end() || ! (it->second == v))
            out.emplace_back (name, v);
    }
    return true;
}

// The id outranks the type: an entry of type "faustfx" whose id starts with "nam:" does not make a
// Faust plugin. chainParamPatch counts entries with this test to pair them with the FaustFxPlugin
// objects of a track, so it has to agree with what makeFaustFxInner makes.
bool edIsPlainFaustFx (const SongFx& fx)
{
    return fx.type == "faustfx" && ! fx.id.startsWith ("vst3:") && ! fx.id.startsWith ("nam:")
           && ! fx.id.startsWith ("clap:") && fx.id != "fx_retune";
}

// The kinds of entry that chainReplacement may take out and make anew; a chain with any other kind
// in its old or new form is declined there.
bool edIsPatchableFx (const SongFx& fx)
{
    return edIsPlainFaustFx (fx) || fx.type == "eq" || fx.type == "comp" || fx.id.startsWith ("nam:")
           || fx.id.startsWith ("clap:");
}

// Tells whether p is the plugin that the entry would have made. It guards the places that find an
// effect by its position in the plugin list, where a shifted list would otherwise lead to the
// wrong plugin. A null plugin matches no entry.
bool edPluginMatches (engine::Plugin* p, const SongFx& fx)
{
    if (p == nullptr)
        return false;
    // in the order in which makeFaustFxInner decides what an entry makes
    if (fx.id.startsWith ("vst3:"))
        return false;
    // The plugin type decides here and for "clap:"; the rest of the id is not compared.
    if (fx.id.startsWith ("nam:"))
        return p->getPluginType() == plugintypes::namCapture;
    if (fx.id.startsWith ("clap:"))
        return p->getPluginType() == plugintypes::clapHost;
    if (fx.id == "fx_retune")
        return false;
    if (fx.type == "eq")
        return dynamic_cast<engine::EqualiserPlugin*> (p) != nullptr;
    if (fx.type == "comp")
        return dynamic_cast<engine::CompressorPlugin*> (p) != nullptr;
    if (! edIsPlainFaustFx (fx))
        return false;
    auto* f = dynamic_cast<FaustFxPlugin*> (p);
    // Faust effects share one class, so the DSP name has to tell them apart.
    return f != nullptr && f->getDspName() == fx.id;
}

namespace
{
using Patch = std::function<void()>;
using FirstPluginTest = std::function<bool (engine::Plugin*)>;

juce::String jsonText (const juce::var& v) { return toJsonText (v, true); }

// Gives null when the list is no array, the index is out of range or the element is no object. A
// juce::var shares its objects by reference, so removing a key through the result changes the copy
// that the list came from.
juce::DynamicObject* objectAt (const juce::var& list, int i)
{
    if (auto* arr = list.getArray())
        if (i >= 0 && i < arr->size())
            return arr->getReference (i).getDynamicObject();
    return nullptr;
}

// Accepts null so that the result of objectAt can be passed on unchecked.
void removeKey (juce::DynamicObject* o, const char* key)
{
    if (o != nullptr)
        o->removeProperty (key);
}

// Equal apart from parameter values, which are not looked at. A changed bypass counts as another
// shape, so it leads to new plugins and not to a value patch.
bool sameShape (const std::vector<SongFx>& a, const std::vector<SongFx>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].type != b[i].type || a[i].preset != b[i].preset || a[i].bypass != b[i].bypass)
            return false;
    return true;
}

// Keeps the list's order, so the nth result can be paired with the nth song entry of that kind
// once the counts agree.
template <typename T>
std::vector<T*> pluginsOfClass (const engine::PluginList& list)
{
    std::vector<T*> r;
    for (auto* p : list)
        if (auto* t = dynamic_cast<T*> (p))
            r.push_back (t);
    return r;
}

bool hasRetune (const std::vector<SongFx>& chain)
{
    for (auto& fx : chain)
        if (fx.id == "fx_retune")
            return true;
    return false;
}

// Looks through master, buses and tracks; one such effect in either song makes entryChecks decline
// the whole delta.
bool songHasRetune (const Song& s)
{
    if (hasRetune (s.master))
        return true;
    for (auto& b : s.buses)
        if (hasRetune (b.fx))
            return true;
    for (auto& t : s.tracks)
        if (hasRetune (t.fx))
            return true;
    return false;
}

// Writes a track's notes into its MIDI clip (a new one from 0 to the song end
// when there is none), the same steps as the build.
void writeTrackNotes (engine::Edit& edit, engine::AudioTrack& track, engine::MidiClip* clip, const Song& song,
                      const std::vector<SongNote>& notes, const KitLayerMap* kit)
{
    if (clip == nullptr)
        clip = track.insertMIDIClip ({ 0.0, editEndSeconds (song, edit.getTempoSequence()) });
    // Without a clip there is nowhere to put the notes, and the track stays as it is.
    if (clip == nullptr)
        return;
    writeNotesToClip (*clip, song, notes, kit);
}

// The dot that ends the prefix matters: for a track named "Bass" it keeps "tracks.Bass2.pan" from
// matching.
bool modulatorTargetsTrack (const Song& s, const juce::String& trackName)
{
    const auto prefix = "tracks." + trackName + ".";
    for (auto& m : s.modulators)
        if (m.target.startsWith (prefix))
            return true;
    return false;
}

// Works on its own copy of the song; the callers' notes stay in place, and the note rules and
// patches read them from there.
Song withoutNotes (const Song& s)
{
    Song r = s;
    for (auto& t : r.tracks)
        t.notes.clear();
    return r;
}

// What a lane's target leads to. If handled is false the rule cannot tell, and the delta is
// declined; if handled is true and param is null, the target names no parameter and there is no
// curve to write.
struct Resolved
{
    engine::AutomatableParameter* param = nullptr;
    // Passed on to addAutomationCurve together with the lanes; the master gain sets it to true.
    bool dB = false;
    bool handled = true;
};

//==============================================================================
class Delta
{
public:
    // Both songs are held by reference and some patches read B while they run, so the songs must
    // outlive run(). A kit list whose size differs from the old track count is treated as not
    // given, since it could not be indexed by track; note changes on "sample" tracks are then
    // declined. Copies and patches pile up in the object, so it serves one run.
    Delta (engine::Edit& e, const Song& a, const Song& b, bool allowCount, std::vector<KitLayerMap>* kits)
        : edit (e), A (a), B (b), allowTrackCountChange (allowCount),
          kitLayers (kits != nullptr && kits->size() == a.tracks.size() ? kits : nullptr)
    {
    }

    // The first rule to answer false ends the run before any patch. classText and the caller's kit
    // layers are written on success alone.
    bool run (juce::String* classText)
    {
        if (! entryChecks())
            return false;

        // Fewer tracks take a path of their own that allows no other change to the tracks that
        // stay, because it finds them again by being equal.
        if (B.tracks.size() < A.tracks.size())
        {
            if (! removalPath())
                return false;
        }
        else
        {
            // Old and new tracks are paired by index, so a new track counts as added only at the
            // end of the song. One put in earlier shows up as changes to the tracks behind it.
            for (int i = 0; i < (int) A.tracks.size(); ++i)
                if (! trackRules (i))
                    return false;
            if (B.tracks.size() > A.tracks.size() && ! additionRule())
                return false;
        }

        // Runs after track removal or addition as well. Neither has happened in the Edit yet, so
        // the track pointers taken in entryChecks still fit.
        if (! masterRules() || ! busRules())
            return false;

        // verification: whatever no rule handled must be equal
        if (jsonText (copyA) != jsonText (copyB))
            return false;

        // The order matters: an effect chain may get parameter values first and then be replaced,
        // and a send's gain is set after its chain has been rebuilt around it.
        for (auto& p : patches)
            p();

        // Handed over last because the "trackadd" patch appends to newKitLayers while it runs.
        if (kitLayers != nullptr)
            *kitLayers = std::move (newKitLayers);

        // "noop" means the songs differ at most in things that need no work on the Edit. Otherwise
        // the classes are joined in the order first recorded, such as "name+mix+notes".
        if (classText != nullptr)
            *classText = patches.empty() ? juce::String ("noop") : classes.joinIntoString ("+");
        return true;
    }

private:
    engine::Edit& edit;
    const Song& A;
    const Song& B;
    const bool allowTrackCountChange;
    // The caller's list with one map per old track, or null. It stays unchanged until all patches
    // are done.
    std::vector<KitLayerMap>* kitLayers;
    std::vector<KitLayerMap> newKitLayers;   // the layer maps once the patches ran
    // The songs as JSON without notes, shrinking as rules remove what they have handled.
    juce::var copyA, copyB;
    std::vector<Patch> patches;
    juce::StringArray classes;
    // Engine tracks as they were before any patch: the old song's tracks first, then the buses, so
    // bus b sits at A.tracks.size() + b.
    std::vector<engine::AudioTrack*> tracks;

    // Queues a patch without running it. Several patches of one class leave one entry in the class
    // text.
    void record (Patch p, const char* cls)
    {
        patches.push_back (std::move (p));
        classes.addIfNotAlreadyThere (cls);
    }

    juce::DynamicObject* trackA (int i) const { return objectAt (copyA.getProperty ("tracks", {}), i); }
    juce::DynamicObject* trackB (int i) const { return objectAt (copyB.getProperty ("tracks", {}), i); }

    // Removing a key from both copies declares its difference handled, as the final comparison no
    // longer sees it. Do it only for a key that a recorded patch covers or that needs no patch.
    void removeFromTrack (int i, const char* key)
    {
        removeKey (trackA (i), key);
        removeKey (trackB (i), key);
    }

    //==========================================================================
    bool entryChecks()
    {
        // additionRule inserts behind the last old track, so there must be at least one.
        if (A.tracks.empty() || B.tracks.empty())
            return false;
        // Buses and master effects are paired by index further on, which needs equal counts.
        if (A.buses.size() != B.buses.size() || A.master.size() != B.master.size())
            return false;
        if (A.tracks.size() != B.tracks.size() && ! allowTrackCountChange)
            return false;
        if (songHasRetune (A) || songHasRetune (B))
            return false;
        // Indexing needs one engine track per song track and bus: three tracks and two buses must
        // give five. An Edit whose build left tracks out at the engine's limit is declined here.
        if (edit.getNumTracks() != (int) (A.tracks.size() + A.buses.size()))
            return false;

        // Notes are compared as records (edNotesEqual), never as JSON text:
        // leaving them out of the copies keeps the comparison cheap.
        copyA = songToVar (withoutNotes (A));
        copyB = songToVar (withoutNotes (B));
        for (auto* c : { &copyA, &copyB })
        {
            // The later getDynamicObject() calls on the copies are dereferenced without a test and
            // rely on this one.
            if (! c->isObject())
                return false;
        }
        // trackA(i) and trackB(i) use song indices, so the JSON arrays must be as long as the
        // song's own lists.
        auto* la = copyA.getProperty ("tracks", {}).getArray();
        auto* lb = copyB.getProperty ("tracks", {}).getArray();
        if (la == nullptr || lb == nullptr || la->size() != (int) A.tracks.size() || lb->size() != (int) B.tracks.size())
            return false;

        // A change in these keys never reaches the Edit and never declines the delta; if nothing
        // else changed, the answer is "noop".
        for (auto* c : { &copyA, &copyB })
            for (auto* key : { "provenance", "_loop", "sections" })
                c->getDynamicObject()->removeProperty (key);

        tracks = edit.getTracks();
        // Worked on as a copy, so that a later refusal leaves the caller's list alone.
        if (kitLayers != nullptr)
            newKitLayers = *kitLayers;
        return true;
    }

    //==========================================================================
    bool removalPath()
    {
        // modulators find their tracks by name at build time
        if (! A.modulators.empty() || ! B.modulators.empty())
            return false;

        // These keys are ignored here just as in trackRules, so a recoloured track is still
        // recognised as the same one.
        for (int i = 0; i < (int) A.tracks.size(); ++i)
            for (auto* key : { "color", "locked", "groove" })
                removeKey (trackA (i), key);
        for (int i = 0; i < (int) B.tracks.size(); ++i)
            for (auto* key : { "color", "locked", "groove" })
                removeKey (trackB (i), key);

        const int newCount = (int) B.tracks.size();
        int k = 0;
        std::vector<int> removed;
        // Walks the old tracks while k points at the next new track to be found. Old a, b, c, d
        // against new a, c: a matches, b does not and is removed, c matches, and d is removed
        // because k has reached the end.
        for (int l = 0; l < (int) A.tracks.size(); ++l)
        {
            // The test on k comes first because it guards the index into B. Notes are compared
            // apart from the text since the copies hold none.
            if (k < newCount && edNotesEqual (A.tracks[(size_t) l].notes, B.tracks[(size_t) k].notes)
                && jsonText (juce::var (trackA (l))) == jsonText (juce::var (trackB (k))))
                ++k;
            else
                removed.push_back (l);
        }
        // Some new track was not found in the old order, so it was edited, moved or added along
        // with the removal.
        if (k < newCount)
            return false;

        for (int l : removed)
        {
            // The pointer is fetched now and not by index inside the patch, where earlier
            // deletions would have shifted the positions.
            auto* t = tracks[(size_t) l];
            record ([this, t] { edit.deleteTrack (t); }, "trackremove");
        }
        // Goes from the back so that the remaining indices stay right: for removed tracks 1 and 3,
        // entry 3 is erased before entry 1.
        if (kitLayers != nullptr)
            for (auto it = removed.rbegin(); it != removed.rend(); ++it)
                newKitLayers.erase (newKitLayers.begin() + *it);

        // The tracks that stay were shown to be equal above, so the whole key counts as handled.
        copyA.getDynamicObject()->removeProperty ("tracks");
        copyB.getDynamicObject()->removeProperty ("tracks");
        return true;
    }

    //==========================================================================
    bool trackRules (int i)
    {
        const auto& O = A.tracks[(size_t) i];
        const auto& N = B.tracks[(size_t) i];
        auto* T = tracks[(size_t) i];
        auto& list = T->getPluginList();
        const bool hasMods = ! A.modulators.empty() || ! B.modulators.empty();

        // 1. never patched, never declined
        for (auto* key : { "color", "locked", "groove" })
            removeFromTrack (i, key);

        // 2. name
        if (O.name != N.name)
        {
            // Modulator targets contain the track's name, so a rename could change what they
            // reach. One modulator in either song is enough to decline.
            if (hasMods)
                return false;
            const auto name = N.name;
            record ([T, name] { T->setName (name); }, "name");
            removeFromTrack (i, "name");
        }

        // 3, 4. gain and pan
        auto* vol = T->getVolumePlugin();
        if (O.gainDb != N.gainDb)
        {
            if (vol == nullptr)
                return false;
            const auto g = (float) N.gainDb;
            record ([vol, g] { vol->setVolumeDb (g); }, "mix");
            removeFromTrack (i, "gainDb");
        }
        if (O.pan != N.pan)
        {
            if (vol == nullptr)
                return false;
            const auto p = (float) N.pan;
            record ([vol, p] { vol->setPan (p); }, "mix");
            removeFromTrack (i, "pan");
        }

        // 5. mute
        if (O.muted != N.muted)
        {
            const bool m = N.muted;
            record ([T, m] { T->setMute (m); }, "mix");
            removeFromTrack (i, "muted");
        }

        // 6. notes (the copies hold none)
        if (! edNotesEqual (O.notes, N.notes))
        {
            // Notes are patched for these three source kinds alone; a note change on any other
            // kind is declined.
            const auto& kind = N.source.kind;
            if (kind != "faust" && kind != "sample" && kind != "vst3")
                return false;
            std::vector<engine::MidiClip*> midiClips;
            for (auto* c : T->getClips())
                if (auto* mc = dynamic_cast<engine::MidiClip*> (c))
                    midiClips.push_back (mc);
            // Expects what a build leaves behind: no MIDI clip for a track without notes, one for
            // a track with notes. With any other number it would be unclear which clip to write.
            if (midiClips.size() != (O.notes.empty() ? 0u : 1u))
                return false;

            // kit notes are remapped through the kit's velocity layers
            const KitLayerMap* kit = nullptr;
            if (kind == "sample")
            {
                if (kitLayers == nullptr)
                    return false;
                // The old song's map still fits, because rule 7 declines every source change of a
                // "sample" track.
                kit = &(*kitLayers)[(size_t) i];
            }

            engine::MidiClip* clip = midiClips.empty() ? nullptr : midiClips[0];
            if (N.notes.empty())
            {
                // The clip cannot be null here: the notes differ and the new ones are empty, so
                // the old track had notes and the check above found its one clip.
                engine::MidiClip::Ptr keep (clip);
                record ([keep] { keep->removeFromParent(); }, "notes");
            }
            else
            {
                // Holds a reference so that the clip lives until the patch runs. It is null when
                // the old track had no notes, and writeTrackNotes then inserts a clip.
                engine::MidiClip::Ptr keep (clip);
                auto notes = N.notes;
                auto kitCopy = kit != nullptr ? *kit : KitLayerMap();
                // Kept beside the copied map because an empty map is not the same as no kit;
                // without one, writeTrackNotes is given null.
                const bool useKit = kit != nullptr;
                record ([this, T, keep, notes = std::move (notes), kitCopy = std::move (kitCopy), useKit]
                        { writeTrackNotes (edit, *T, keep.get(), B, notes, useKit ? &kitCopy : nullptr); },
                        "notes");
            }
        }

        // 7. source
        const auto& so = O.source;
        const auto& sn = N.source;
        if (so.kind != sn.kind || so.id != sn.id || so.preset != sn.preset || so.params != sn.params)
        {
            // Both sides must be Faust; even a parameter change on another kind of source is
            // declined.
            if (so.kind != "faust" || sn.kind != "faust")
                return false;
            auto* inst = list.findFirstPluginOfType<FaustInstrumentPlugin>();
            std::vector<std::pair<juce::String, float>> changed;
            // The same instrument with new values keeps its plugin. If a parameter was dropped,
            // edParamsDelta answers false and the instrument is replaced instead, so that it
            // starts without the old value.
            if (so.id == sn.id && so.preset == sn.preset && inst != nullptr && edParamsDelta (so.params, sn.params, changed))
            {
                engine::Plugin::Ptr keep (inst);
                record ([keep, changed]
                        {
                            auto* f = static_cast<FaustInstrumentPlugin*> (keep.get());
                            for (auto& [name, v] : changed)
                                f->setZone (name, v);
                        },
                        "srcparam");
                // Takes out only the parameters, so any other difference inside the source still
                // shows in the final comparison.
                if (auto* sa = trackA (i))
                    removeKey (sa->getProperty ("source").getDynamicObject(), "params");
                if (auto* sb = trackB (i))
                    removeKey (sb->getProperty ("source").getDynamicObject(), "params");
            }
            else
            {
                // Such a lane's curve belongs to a parameter of the instrument about to be
                // deleted, and the new instrument would come without it.
                for (auto* lanes : { &O.automation, &N.automation })
                    for (auto& lane : *lanes)
                        if (lane.target.startsWith ("source."))
                            return false;
                // The new instrument goes in at position 0, so the old one has to be there for the
                // order of the list to survive.
                if (list.size() == 0 || dynamic_cast<FaustInstrumentPlugin*> (list[0]) == nullptr)
                    return false;
                // a modulator bound to the old instrument's parameter would stay behind
                if (modulatorTargetsTrack (A, O.name) || modulatorTargetsTrack (B, N.name))
                    return false;
                engine::Plugin::Ptr old (list[0]);
                const auto src = sn;
                record ([this, T, old, src]
                        {
                            // Deleting before inserting leaves the effects at positions 0 and up
                            // for a moment; the insertion at 0 moves them back to 1 and up, where
                            // the effect patches that run later expect them.
                            old->deleteFromParent();
                            auto p = edit.getPluginCache().createNewPlugin (plugintypes::faustInstrument);
                            if (auto* f = dynamic_cast<FaustInstrumentPlugin*> (p.get()))
                            {
                                // set up as the build sets up a Faust source
                                f->setDspName (src.id);
                                // Comes before the zones are set. A DSP already present, or a
                                // built name equal to the id, skips the rebuild.
                                if (! f->hasDsp() && f->getBuiltName() != src.id)
                                    f->rebuildDsp();
                                for (auto& [name, v] : src.params)
                                    f->setZone (name, v);
                            }
                            T->getPluginList().insertPlugin (p, 0);
                        },
                        "srcswap");
                removeFromTrack (i, "source");
            }
        }

        // 8. effects
        if (! trackChainRule (i, O, N, *T))
            return false;

        // 9. sends
        if (O.sends.size() != N.sends.size())
            return false;
        // Sends are paired by index. Only a new gain can be patched; another number of sends or
        // another bus is declined.
        auto sendPlugins = pluginsOfClass<engine::AuxSendPlugin> (list);
        for (size_t k = 0; k < O.sends.size(); ++k)
        {
            if (O.sends[k].bus != N.sends[k].bus)
                return false;
            if (O.sends[k].gainDb != N.sends[k].gainDb)
            {
                // If an entry made no plugin the counts differ, and index k could name the wrong
                // send.
                if (sendPlugins.size() != O.sends.size())
                    return false;
                // An "fxshape" patch on this track takes the sends out and puts the same objects
                // back, so this reference still reaches the right plugin afterwards.
                engine::Plugin::Ptr keep (sendPlugins[k]);
                const auto g = (float) N.sends[k].gainDb;
                record ([keep, g] { static_cast<engine::AuxSendPlugin*> (keep.get())->setGainDb (g); }, "send");
                for (auto* t : { trackA (i), trackB (i) })
                    if (t != nullptr)
                        removeKey (objectAt (t->getProperty ("sends"), (int) k), "gainDb");
            }
        }

        // 10. automation
        if (jsonText (automationToVar (O.automation)) != jsonText (automationToVar (N.automation)))
            if (! trackCurveRule (i, O, N, *T))
                return false;

        return true;
    }

    //==========================================================================
    // Effect chains

    // "fxparam": parameter values of plain Faust effects, same shape.
    bool chainParamPatch (const std::vector<SongFx>& oldC, const std::vector<SongFx>& newC,
                          const std::vector<FaustFxPlugin*>& F, const std::function<void (int)>& removeParams)
    {
        // Sets changed values on the plugins that exist. An unchanged chain records nothing and
        // gives true, whatever kinds of effect it holds; a changed parameter on anything but a
        // plain Faust effect gives false.
        if (oldC.size() != newC.size())
            return false;
        // s is the number of plain Faust entries and must equal the number of plugins in F before
        // they can be paired. In a chain of Faust, eq, Faust, s is 2, and the third entry is
        // reached with p = 2 and so uses F[1].
        int s = 0;
        for (auto& e : oldC)
            if (edIsPlainFaustFx (e))
                ++s;
        int p = 0;
        for (size_t c = 0; c < oldC.size(); ++c)
        {
            const auto& o = oldC[c];
            const auto& n = newC[c];
            // Needed for the master chain, which comes here without a sameShape test.
            if (o.id != n.id || o.type != n.type || o.preset != n.preset || o.bypass != n.bypass)
                return false;
            const bool plain = edIsPlainFaustFx (o);
            if (plain)
                ++p;
            if (o.params == n.params)
                continue;
            std::vector<std::pair<juce::String, float>> changed;
            if (plain && (int) F.size() == s && edParamsDelta (o.params, n.params, changed))
            {
                // p has already counted this entry, hence the minus one.
                engine::Plugin::Ptr keep (F[(size_t) (p - 1)]);
                record ([keep, changed]
                        {
                            auto* f = static_cast<FaustFxPlugin*> (keep.get());
                            for (auto& [name, v] : changed)
                                f->setZone (name, v);
                        },
                        "fxparam");
                removeParams ((int) c);
            }
            else
                return false;
        }
        return true;
    }

    // "fxshape": the chain's plugins replaced by new ones.
    bool chainReplacement (engine::AudioTrack& T, const std::vector<SongFx>& oldC, const std::vector<SongFx>& newC,
                           const FirstPluginTest& firstTest, const std::vector<SongAuto>* oldLanes,
                           const std::vector<SongAuto>* newLanes, const std::function<void()>& removeFx, bool isBus)
    {
        // Replacing the plugins would take their curves along, so any effect lane in the old or
        // new song declines. Buses pass null for both lists.
        for (auto* lanes : { oldLanes, newLanes })
            if (lanes != nullptr)
                for (auto& l : *lanes)
                    if (l.target.startsWith ("fx["))
                        return false;
        for (auto* chain : { &oldC, &newC })
            for (auto& e : *chain)
                if (! edIsPatchableFx (e))
                    return false;
        auto& list = T.getPluginList();
        // The list must hold the source plus one plugin per old entry: two effects need at least
        // three plugins.
        if (list.size() <= (int) oldC.size() || ! firstTest (list[0]))
            return false;
        std::vector<engine::Plugin::Ptr> matched;
        for (size_t n = 0; n < oldC.size(); ++n)
        {
            // Effect n sits at n + 1, behind the source or aux return. An old entry that made no
            // plugin shifts the rest and fails the match.
            auto* p = list[(int) n + 1];
            if (! edPluginMatches (p, oldC[n]))
                return false;
            // Counted references, so the exact plugins checked here are the ones that the patch
            // deletes.
            matched.emplace_back (p);
        }

        auto* track = &T;
        const auto chain = newC;
        record ([this, track, matched, chain, isBus]
                {
                    auto& pl = track->getPluginList();
                    for (auto& p : matched)
                        p->deleteFromParent();
                    // The build puts a track's sends right after the effect
                    // positions; taking them out and putting them back at those
                    // positions keeps the order a build gives, also when an
                    // entry makes no plugin.
                    std::vector<engine::Plugin::Ptr> sends;
                    // Collected before any is deleted, since deleting changes the list being
                    // walked. A bus track has no sends in the layout.
                    if (! isBus)
                        for (auto* p : pluginsOfClass<engine::AuxSendPlugin> (pl))
                            sends.emplace_back (p);
                    for (auto& s : sends)
                        s->deleteFromParent();
                    // Counts entries and not plugins: with three effect entries the sends start at
                    // position 4 in any case.
                    int pos = 1;
                    for (auto& e : chain)
                    {
                        auto p = makeFaustFxInner (edit, e);
                        if (p != nullptr && e.bypass)
                            p->setEnabled (false);
                        pl.insertPlugin (p, pos);
                        ++pos;
                    }
                    for (auto& s : sends)
                        pl.insertPlugin (s, pos++);
                },
                "fxshape");
        removeFx();
        return true;
    }

    // The test for the plugin at the front of a track's list, which shows that the effects start
    // at position 1. An unknown kind gets a test that always fails, so its chain is never
    // replaced.
    static FirstPluginTest sourceTest (const juce::String& kind)
    {
        if (kind == "faust")
            return [] (engine::Plugin* p) { return dynamic_cast<FaustInstrumentPlugin*> (p) != nullptr; };
        if (kind == "sample")
            return [] (engine::Plugin* p) { return dynamic_cast<engine::SamplerPlugin*> (p) != nullptr; };
        if (kind == "spectral")
            return [] (engine::Plugin* p) { return p != nullptr && p->getPluginType() == plugintypes::spectralVoice; };
        if (kind == "vst3")
            return [] (engine::Plugin* p) { return p != nullptr && p->getPluginType() == plugintypes::hosted; };
        // Tracks of this kind have no instrument; a volume-and-pan plugin must be at the front
        // instead.
        if (kind == "audio")
            return [] (engine::Plugin* p) { return dynamic_cast<engine::VolumeAndPanPlugin*> (p) != nullptr; };
        return [] (engine::Plugin*) { return false; };
    }

    // Tries new values on the existing plugins first and falls back to replacing them, as when the
    // shape changed, a parameter was dropped or an eq setting moved.
    bool trackChainRule (int i, const SongTrack& O, const SongTrack& N, engine::AudioTrack& T)
    {
        if (sameShape (O.fx, N.fx))
        {
            auto F = pluginsOfClass<FaustFxPlugin> (T.getPluginList());
            auto removeParams = [this, i] (int c)
            {
                for (auto* t : { trackA (i), trackB (i) })
                    if (t != nullptr)
                        removeKey (objectAt (t->getProperty ("fx"), c), "params");
            };
            // earlier patches stay on the list when this answers no; the
            // replacement then runs after them
            if (chainParamPatch (O.fx, N.fx, F, removeParams))
                return true;
        }
        // A modulator may be bound to a parameter of a plugin that the replacement would delete.
        if (modulatorTargetsTrack (A, O.name) || modulatorTargetsTrack (B, N.name))
            return false;
        // Uses the old source's kind because the check looks at the list now, before a queued
        // source swap has run.
        return chainReplacement (T, O.fx, N.fx, sourceTest (O.source.kind), &O.automation, &N.automation,
                                 [this, i] { removeFromTrack (i, "fx"); }, false);
    }

    //==========================================================================
    // Curves

    // Distinct targets of the old lanes, then the new ones not seen yet.
    static juce::StringArray targetsOf (const std::vector<SongAuto>& a, const std::vector<SongAuto>& b)
    {
        juce::StringArray r;
        for (auto* lanes : { &a, &b })
            for (auto& l : *lanes)
                if (! r.contains (l.target))
                    r.add (l.target);
        return r;
    }

    // Several lanes may share a target; they are kept in song order and rewritten together.
    static std::vector<SongAuto> lanesFor (const std::vector<SongAuto>& lanes, const juce::String& t)
    {
        std::vector<SongAuto> r;
        for (auto& l : lanes)
            if (l.target == t)
                r.push_back (l);
        return r;
    }

    // Works target by target: changed lanes clear the curve and write the new song's lanes, and a
    // target with no lanes left gets its plain value back and an empty curve. One target that
    // cannot be handled declines the delta.
    bool curvePatch (const std::vector<SongAuto>& oldL, const std::vector<SongAuto>& newL,
                     const std::function<Resolved (const juce::String&)>& resolve,
                     const std::function<bool (const juce::String&)>& restore, const std::function<void()>& finish)
    {
        const auto targets = targetsOf (oldL, newL);
        for (auto& t : targets)
        {
            const auto oldT = lanesFor (oldL, t);
            const auto newT = lanesFor (newL, t);
            const auto textOld = oldT.empty() ? juce::String() : jsonText (automationToVar (oldT));
            const auto textNew = newT.empty() ? juce::String() : jsonText (automationToVar (newT));
            if (textOld == textNew)
                continue;

            auto r = resolve (t);
            if (! r.handled)
                return false;
            // There is no curve to write. The difference still counts as handled, because finish()
            // removes the automation as a whole.
            if (r.param == nullptr)
                continue;

            // Another target naming the same parameter: the build writes both
            // targets' lanes into one curve, which clearing it here would lose.
            for (auto& other : targets)
                if (other != t)
                {
                    auto o = resolve (other);
                    if (o.handled && o.param == r.param)
                        return false;
                }

            auto* prm = r.param;
            if (! newT.empty())
            {
                const bool dB = r.dB;
                record ([this, prm, newT, dB]
                        {
                            // Cleared once ahead of the loop; clearing per lane would keep only
                            // the last of several lanes.
                            prm->getCurve().clear (nullptr);
                            for (auto& lane : newT)
                                addAutomationCurve (edit, B, *prm, lane, dB);
                        },
                        "autocurve");
            }
            else
            {
                // Without lanes the parameter needs a value to fall back on. When restore knows
                // none, as for an effect parameter, leaving it where the curve last put it would
                // not match the new song.
                if (! restore (t))
                    return false;
                record ([prm] { prm->getCurve().clear (nullptr); }, "autocurve");
            }
        }
        finish();
        return true;
    }

    // Resolves targets against the plugins of the old chain. If an entry does not line up with its
    // plugin, only lanes starting with "fx[" are declined; gain, pan and others can still be
    // patched.
    bool trackCurveRule (int i, const SongTrack& O, const SongTrack& N, engine::AudioTrack& T)
    {
        auto& list = T.getPluginList();
        bool chainMatched = list.size() > (int) O.fx.size();
        std::vector<engine::Plugin*> matched;
        for (size_t n = 0; chainMatched && n < O.fx.size(); ++n)
        {
            auto* p = list[(int) n + 1];
            if (! edIsPatchableFx (O.fx[n]) || ! edPluginMatches (p, O.fx[n]))
                chainMatched = false;
            else
                matched.push_back (p);
        }
        auto* vol = T.getVolumePlugin();
        // When the source is being swapped this is still the old instrument, but rule 7 has then
        // already declined any lane starting with "source.".
        auto* first = list.size() > 0 ? list[0] : nullptr;

        auto resolve = [&] (const juce::String& target)
        {
            Resolved r;
            if (target.startsWith ("fx[") && ! chainMatched)
            {
                r.handled = false;
                return r;
            }
            juce::String err;
            r.param = resolveAutoTarget (target, vol, first, matched, r.dB, err);
            return r;
        };
        auto restore = [&] (const juce::String& target)
        {
            if (target == "gainDb" && vol != nullptr)
            {
                // Taken from the new song, as its gain may have changed together with the lane.
                const auto g = (float) N.gainDb;
                record ([vol, g] { vol->setVolumeDb (g); }, "autocurve");
                return true;
            }
            if (target == "pan" && vol != nullptr)
            {
                const auto p = (float) N.pan;
                record ([vol, p] { vol->setPan (p); }, "autocurve");
                return true;
            }
            return false;
        };
        return curvePatch (O.automation, N.automation, resolve, restore, [this, i] { removeFromTrack (i, "automation"); });
    }

    //==========================================================================
    bool additionRule()
    {
        const int c = (int) A.tracks.size();
        // The patch below sets up neither scenes nor slots, so songs that use them are declined
        // here and in the checks that follow.
        if (! B.scenes.isEmpty())
            return false;
        // past the engine's track limit a rebuild leaves tracks out and says so
        if ((int) (B.tracks.size() + B.buses.size()) > edit.engine.getEngineBehaviour().getEditLimits().maxNumTracks)
            return false;
        for (auto& t : A.tracks)
            if (! t.slots.empty())
                return false;
        // modulators find their tracks by name at build time
        if (! A.modulators.empty() || ! B.modulators.empty())
            return false;

        // Bus numbers start at 1 in bus order, so the first bus gets 1. If an id occurs twice the
        // first bus keeps the number, and busUses makes the loop below decline sends to that id.
        std::map<juce::String, int> busNumbers, busUses;
        for (int j = 0; j < (int) B.buses.size(); ++j)
        {
            ++busUses[B.buses[(size_t) j].id];
            if (busNumbers.count (B.buses[(size_t) j].id) == 0)
                busNumbers[B.buses[(size_t) j].id] = j + 1;
        }

        for (int i = c; i < (int) B.tracks.size(); ++i)
        {
            const auto& t = B.tracks[(size_t) i];
            if (t.source.kind != "faust" && t.source.kind != "sample" && t.source.kind != "vst3")
                return false;
            // The patch writes none of these three for a new track.
            if (! t.audioClips.empty() || ! t.slots.empty() || ! t.automation.empty())
                return false;
            for (auto& s : t.sends)
                // a bus id shared by several buses: which bus a build picks is the builder's choice
                if (busNumbers.count (s.bus) == 0 || busUses[s.bus] > 1)
                    return false;
        }

        // The last old song track. Inserting behind it keeps the new tracks in front of the buses,
        // as the layout asks.
        auto* after = tracks[(size_t) (c - 1)];
        const bool keepKits = kitLayers != nullptr;
        record ([this, c, after, busNumbers, keepKits]
                {
                    auto* prev = after;
                    for (int i = c; i < (int) B.tracks.size(); ++i)
                    {
                        const auto& st = B.tracks[(size_t) i];
                        auto* T = edit.insertNewAudioTrack (prev);
                        if (T == nullptr)
                            break;
                        // The next track goes behind this one, which keeps song order; inserting
                        // each behind the same track would reverse them.
                        prev = T;
                        T->setName (st.name);
                        KitLayerMap kit;
                        // Comes before the notes, because it fills the kit map through which they
                        // are written.
                        buildTrackSource (edit.engine, edit, *T, st, &kit);
                        auto& list = T->getPluginList();
                        // Position 0 belongs to the source; effects and then sends follow, one
                        // position per entry.
                        int pos = 1;
                        for (auto& e : st.fx)
                        {
                            auto p = makeFaustFxInner (edit, e);
                            if (p != nullptr && e.bypass)
                                p->setEnabled (false);
                            list.insertPlugin (p, pos);
                            ++pos;
                        }
                        for (auto& s : st.sends)
                        {
                            auto it = busNumbers.find (s.bus);
                            if (it == busNumbers.end())
                                continue;
                            auto p = edit.getPluginCache().createNewPlugin (engine::AuxSendPlugin::xmlTypeName);
                            if (auto* as = dynamic_cast<engine::AuxSendPlugin*> (p.get()))
                            {
                                as->setBusNumber (it->second);
                                as->setGainDb ((float) s.gainDb);
                            }
                            list.insertPlugin (p, pos);
                            ++pos;
                        }
                        if (auto* vol = T->getVolumePlugin())
                        {
                            vol->setVolumeDb ((float) st.gainDb);
                            vol->setPan ((float) st.pan);
                        }
                        if (! st.notes.empty())
                            writeTrackNotes (edit, *T, nullptr, B, st.notes, &kit);
                        if (st.muted)
                            T->setMute (true);
                        // Appended in track order, so the list again holds one map per song track
                        // when run() hands it over.
                        if (keepKits)
                            newKitLayers.push_back (std::move (kit));
                    }
                },
                "trackadd");

        // Shortens copyB itself, since the var shares its array. The first c tracks stay and must
        // still equal those of copyA.
        if (auto* arr = copyB.getProperty ("tracks", {}).getArray())
            arr->removeRange (c, arr->size() - c);
        return true;
    }

    //==========================================================================
    bool masterRules()
    {
        if (A.masterGainDb != B.masterGainDb)
        {
            auto* mv = edit.getMasterVolumePlugin();
            if (mv == nullptr)
                return false;
            const auto g = (float) B.masterGainDb;
            record ([mv, g] { mv->setVolumeDb (g); }, "mix");
            copyA.getDynamicObject()->removeProperty ("masterGainDb");
            copyB.getDynamicObject()->removeProperty ("masterGainDb");
        }

        auto masterF = pluginsOfClass<FaustFxPlugin> (edit.getMasterPluginList());
        auto removeParams = [this] (int c)
        {
            for (auto* copy : { &copyA, &copyB })
                removeKey (objectAt (copy->getProperty ("master", {}), c), "params");
        };
        // The master chain takes new parameter values only; a changed shape declines the delta,
        // with no replacement as on tracks and buses.
        if (! chainParamPatch (A.master, B.master, masterF, removeParams))
            return false;

        if (jsonText (automationToVar (A.automation)) == jsonText (automationToVar (B.automation)))
            return true;

        // True when all entries are plain Faust effects and each has its plugin. Only then does
        // the index in "master[1]" also fit masterF.
        bool chainFlag = masterF.size() == A.master.size();
        for (auto& e : A.master)
            chainFlag = chainFlag && edIsPlainFaustFx (e);
        auto* mv = edit.getMasterVolumePlugin();

        auto resolve = [&] (const juce::String& target)
        {
            Resolved r;
            if (target == "masterGainDb")
            {
                r.dB = true;
                if (mv == nullptr)
                    r.handled = false;
                else
                    r.param = mv->volParam;
                return r;
            }
            if (target.startsWith ("master[") && target.contains ("]."))
            {
                if (! chainFlag)
                {
                    r.handled = false;
                    return r;
                }
                // "master[1].gain" gives index 1, as getIntValue stops at the bracket, and the
                // parameter id "gain". An index outside the list leaves the parameter null, and
                // the lane is passed over.
                const int idx = target.fromFirstOccurrenceOf ("master[", false, false).getIntValue();
                const auto id = target.fromFirstOccurrenceOf ("].", false, false);
                if (idx >= 0 && idx < (int) masterF.size())
                    r.param = masterF[(size_t) idx]->getAutomatableParameterByID (id);
            }
            return r;
        };
        auto restore = [&] (const juce::String& target)
        {
            if (target == "masterGainDb" && mv != nullptr)
            {
                const auto g = (float) B.masterGainDb;
                record ([mv, g] { mv->setVolumeDb (g); }, "autocurve");
                return true;
            }
            // A master effect whose lane was taken away has no known value to return to, so the
            // delta is declined.
            return false;
        };
        return curvePatch (A.automation, B.automation, resolve, restore,
                           [this]
                           {
                               copyA.getDynamicObject()->removeProperty ("automation");
                               copyB.getDynamicObject()->removeProperty ("automation");
                           });
    }

    bool busRules()
    {
        // The old track count, even when the new song has more or fewer tracks, because the tracks
        // list was taken before any patch.
        const int n = (int) A.tracks.size();
        for (int b = 0; b < (int) A.buses.size(); ++b)
        {
            const auto& ob = A.buses[(size_t) b];
            const auto& nb = B.buses[(size_t) b];
            // Sends name their bus by id, so buses that were renamed or reordered are not patched.
            if (ob.id != nb.id)
                return false;
            auto* T = tracks[(size_t) (n + b)];
            // Gives the bus's object inside the copy, so keys removed through it are gone from the
            // copy as well.
            auto busObj = [this, b] (const juce::var& copy) { return objectAt (copy.getProperty ("buses", {}), b); };

            if (ob.gainDb != nb.gainDb)
            {
                auto* vol = T->getVolumePlugin();
                if (vol == nullptr)
                    return false;
                const auto g = (float) nb.gainDb;
                record ([vol, g] { vol->setVolumeDb (g); }, "mix");
                removeKey (busObj (copyA), "gainDb");
                removeKey (busObj (copyB), "gainDb");
            }

            if (sameShape (ob.fx, nb.fx))
            {
                auto F = pluginsOfClass<FaustFxPlugin> (T->getPluginList());
                auto removeParams = [&] (int c)
                {
                    removeKey (objectAt (busObj (copyA) != nullptr ? busObj (copyA)->getProperty ("fx") : juce::var(), c), "params");
                    removeKey (objectAt (busObj (copyB) != nullptr ? busObj (copyB)->getProperty ("fx") : juce::var(), c), "params");
                };
                if (chainParamPatch (ob.fx, nb.fx, F, removeParams))
                    continue;
            }
            // On a bus track the aux return takes the place of the source at position 0.
            auto isReturn = [] (engine::Plugin* p) { return dynamic_cast<engine::AuxReturnPlugin*> (p) != nullptr; };
            // Reached when the shape changed or values could not be patched. The last argument
            // says that there are no sends to take out and put back.
            if (! chainReplacement (*T, ob.fx, nb.fx, isReturn, nullptr, nullptr,
                                    [&]
                                    {
                                        removeKey (busObj (copyA), "fx");
                                        removeKey (busObj (copyB), "fx");
                                    },
                                    true))
                return false;
        }
        return true;
    }
};
} // namespace

// The Edit must have been built from engineSong, or brought up to it by earlier deltas, since
// changes are worked out against that song and not read from the Edit. True means the patches for
// newSong have run; false means none ran and that classes and kitLayers are untouched.
bool applyEditDelta (engine::Edit& edit, const Song& engineSong, const Song& newSong, juce::String* classes,
                     bool allowTrackCountChange, std::vector<KitLayerMap>* kitLayers)
{
    Delta d (edit, engineSong, newSong, allowTrackCountChange, kitLayers);
    return d.run (classes);
}

} // namespace veskdaw
