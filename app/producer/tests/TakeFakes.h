#pragma once
// A take review's surroundings for tests, recorded: the song it holds the
// take against (the engine calls, the stops and starts of the transport in
// one list, in order), the requests it writes (type and members, as
// "accept \"a\": 1,\"b\": 2,") and what the window was told to show.
// A rig that has a song session passes it only as the requests and the
// window; the session answers for the song.

#include "producer/TakeReview.h"

#include <vector>

namespace veskdaw::testing
{

struct RecordedTake : TakeReview::Session, TakeReview::Requests, TakeReview::Window
{
    Song current;
    juce::String name { "demo" };
    juce::StringArray lines, statuses, requests, engine, prompts;
    RequestWriter::Outcome outcome = RequestWriter::Outcome::written;
    bool deltaOk = true, armed = false;
    juce::String note;
    int snapshots = 0, reloads = 0, exits = 0, dropped = 0, views = 0, controls = 0;
    std::vector<int> frozen;
    std::vector<bool> flashes;
    DeckTake lastDeck;

    // The song.
    const Song& currentSong() const override { return current; }
    juce::String songName() const override { return name; }
    bool applyEngineDelta (const Song& s, bool structural) override
    {
        engine.add ("delta " + juce::String (s.bpm) + (structural ? " s" : ""));
        return deltaOk;
    }
    void rebuildEngine (const Song& s) override { engine.add ("rebuild " + juce::String (s.bpm)); }
    void snapshot() override { ++snapshots; }
    void reloadAcceptedSong() override { ++reloads; }
    void activity (const juce::String& s) override { lines.add (s); }
    void status (const juce::String& s) override { statuses.add (s); }

    // The requests.
    RequestWriter::Outcome writeRequest (const juce::String& type, const RequestBody& body) override
    {
        juce::String members;
        for (const auto& m : body)
            members << "\"" << m.key << "\": " << m.json << ",";
        requests.add (type + " " + members);
        return outcome;
    }

    // The window.
    void stopPlayback() override { engine.add ("stop"); }
    void startPlayback() override { engine.add ("play"); }
    bool rejectArmed() override { return armed; }
    juce::String rejectNote() override { return note; }
    void armReject() override { armed = true; }
    void deckTake (const DeckTake& d) override { lastDeck = d; }
    void exitHistoryPreview() override { ++exits; }
    void historyPreviewDropped() override { ++dropped; }
    void viewsChanged() override { ++views; }
    void controlsChanged() override { ++controls; }
    void freezeCards (int verdict) override { frozen.push_back (verdict); }
    void flashGlass (bool kept) override { flashes.push_back (kept); }
    void sendPrompt (const juce::String& text) override { prompts.add (text); }
};

} // namespace veskdaw::testing
