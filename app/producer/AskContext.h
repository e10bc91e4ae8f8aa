#pragma once
// What goes with an ask: the context object (transport and selections) and
// the other members of an ask (model, seed, genre, revise, text, loop), as
// data for the request writer.

#include "producer/RequestWriter.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <vector>

namespace veskdaw
{

struct AskContext
{
    // transport
    bool hasEdit = false;
    double playheadBeats = 0.0;
    bool isPlaying = false;
    bool loopToggle = false;
    double loopStartBeat = -1.0, loopEndBeat = -1.0;
    double viewStartBeat = 0.0;
    double canvasWidth = 0.0;  // pixels
    double zoom = 0.0;         // pixels per beat
    double totalBeats = 0.0;   // the arrangement's

    // selections
    juce::StringArray trackNames;                 // the current song's tracks, by index
    int rollTrack = -1;                           // the piano roll's shown track (-1: none)
    std::vector<int> rollSelection;               // its selected note indices
    std::map<int, std::set<int>> laneNotes;       // lane note selection by track index
    bool trackSelectionOn = false;
    std::set<int> selectedTracks;
    juce::StringArray pins;                       // context tray pins, "kind|id"
    juce::String browserSection, browserId;
    bool master = false;
    juce::String fxPointedJson;                   // the rack's pointed module object, or empty
    int slotTrack = -1, slotScene = -1;
    juce::String slotName;

    bool loopSet() const { return loopStartBeat >= 0.0 && loopStartBeat < loopEndBeat; }
};

juce::String buildContextJson (const AskContext& c);

// What a prompt carries besides its text.
struct PromptAsk
{
    juce::String text;
    juce::String modelId;             // empty: the producer's default
    juce::String genre, genreSource;  // empty genre: "(auto)", no preference
    bool revise = false;              // a take is pending: the ask revises it
    bool seedSkeleton = false;        // "SEED": ask for a seeded skeleton
    AskContext context;
};

// The members of a prompt request, in order: context, model (and effort for
// the max-effort model), seed_skeleton, genre_pref and genre_src, revise, text.
RequestBody promptMembers (const PromptAsk&);

// The context as a member ("context": transport and selections).
RequestMember contextMember (const AskContext& c);
// "model", and "effort": "max" for the max-effort model; none for the
// producer's default (an empty id).
RequestBody modelMembers (const juce::String& modelId);
// "genre_pref" and "genre_src" ("user" or "agent"); none for an empty genre.
RequestBody genreMembers (const juce::String& genre, const juce::String& genreSource);
// A loop-lab ask: text, seedBars (the loop region's start and end bars, when a
// region is set), bars, count.
RequestBody loopMembers (const juce::String& loopText, bool regionSet, double startBar, double endBar);

// The members of a loop-lab request, in order: context, model, the loop's.
RequestBody loopRequestMembers (const PromptAsk&, const juce::String& loopText, bool regionSet, double startBar,
                                double endBar);

// The text of a loop-lab ask with its constraint chips.
juce::String loopLabText (const juce::String& text, const juce::StringArray& chipsOn);

// A JSON string with its quotes.
juce::String jsonQuoted (const juce::String& s);

} // namespace veskdaw
