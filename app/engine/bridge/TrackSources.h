#pragma once
// Track sources and effect entries become engine plugins here.
//
// buildTrackSource makes a track's instrument and puts it first in the
// track's plugin list; makeFaustFxInner makes the plugin of one effect entry
// (track, bus or master chain) and hands it back uninserted. Paths named by
// sources and entries (presets, kits, amp models, plug-in files) go through
// resolveSongPath, so a song cannot reach files outside the allowed folders.

#include <song/Song.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

namespace juce
{
class AudioProcessor;
}

#include <map>
#include <optional>
#include <vector>

namespace veskdaw
{

// Velocity layers of single kit notes: note number -> layers sorted by their
// upper velocity bound (song scale 0..1.01), each with the sampler notes of
// its round-robin files in file order.
struct KitLayer
{
    double velHi = 1.01;
    std::vector<int> notes;
};
using KitLayerMap = std::map<int, std::vector<KitLayer>>;

// Engine type names of the program's own plugins.
namespace plugintypes
{
inline constexpr const char* faustInstrument = "faustInstrument";
inline constexpr const char* faustFx = "faustFx";
inline constexpr const char* spectralVoice = "spectralVoice";
inline constexpr const char* retune = "veskRetune";
inline constexpr const char* earsTap = "earsTap";
inline constexpr const char* namCapture = "namCapture";
inline constexpr const char* clapHost = "clapHost";
inline constexpr const char* sampler = "sampler";
inline constexpr const char* equaliser = "4bandEq";
inline constexpr const char* compressor = "compressor";
inline constexpr const char* hosted = "vst";
} // namespace plugintypes

// Makes the track's source plugin and inserts it at position 0. Returns ""
// on success (and for kind "audio"), else the problem. `kitLayers` may be null.
juce::String buildTrackSource (engine::Engine&, engine::Edit&, engine::AudioTrack&,
                               const SongTrack&, KitLayerMap* kitLayers);

// The plugin of one effect entry, not inserted, or null. When the entry's
// plug-in is skipped because the crash guard quarantined it, `why` (when
// given) receives the quarantine message; nothing else is reported.
engine::Plugin::Ptr makeFaustFxInner (engine::Edit&, const SongFx&, juce::String* why = nullptr);

// Sets a hosted plug-in's parameters by name (letters and digits compared
// ignoring case; the first parameter whose name equals or contains the key).
void applyVst3Params (juce::AudioProcessor* instance, const ParamMap& params);
// The same on an engine plugin that hosts an external plug-in (others: nothing).
void applyVst3Params (engine::Plugin* hostedPlugin, const ParamMap& params);

// Loads the kit `kitName` (kits/<name>/kit.json of the payload root) into a
// sampler plugin. Returns "" on success, else the problem.
juce::String loadKitInto (engine::Plugin& sampler, const juce::String& kitName, KitLayerMap* kitLayers);

// The first known plug-in whose name contains `text` ignoring case, or none.
std::optional<juce::PluginDescription> findKnownPlugin (engine::Engine&, const juce::String& text);

// True when a known plug-in's binary lies in the standard plug-in folders or
// the user's media folders (a hand-edited plug-in cache cannot make a song
// load a binary from anywhere else).
bool isPluginBinaryAllowed (const juce::PluginDescription&);

// Why a made plugin will not sound as asked ("" when nothing is wrong): a
// Faust host whose DSP name gave no DSP.
juce::String pluginProblem (engine::Plugin*);

// The literal text of the quarantine message for a plug-in name.
juce::String quarantineMessage (const juce::String& name);

} // namespace veskdaw
