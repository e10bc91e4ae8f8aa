// Take review costs on the message thread:
//   BM_OnProposal100Tracks   onProposal of a 100-track take (10,000 notes) with
//                            a quarter of the tracks changed and one added
//   BM_DeckPaint             one full paint of the proposal deck (1400 x 66)
//                            with counts, 8 chips, sections and the readout

#include "producer/PropItemsBar.h"
#include "producer/ProposalDeck.h"
#include "producer/SurgicalBadge.h"
#include "producer/TakeReview.h"
#include "producer/tests/TakeFakes.h"
#include "song/AtomicFile.h"
#include "song/SongJson.h"

#include "../BenchSong.h"

#include <benchmark/benchmark.h>

using namespace veskdaw;

namespace
{
void BM_OnProposal100Tracks (benchmark::State& state)
{
    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-bench-take", "");
    dir.createDirectory();
    Song current = benchSong (100, 100, 1);
    Song take = current;
    // Tracks 0, 4, ... 96, so 25 of 100; each keeps its first 50 of 100 notes, which takes 1,250
    // notes out of the song.
    for (size_t t = 0; t < take.tracks.size(); t += 4)
        take.tracks[t].notes.resize (take.tracks[t].notes.size() / 2);
    take.tracks.push_back (benchSong (1, 200, 2).tracks[0]);
    // Written once, outside the timing. The name without .json is what onProposal gets below, so
    // the two must change together.
    writeTextAtomically (dir.getChildFile ("_prop_bench.json"), songToJsonText (take));

    veskdaw::testing::RecordedTake around;
    around.current = current;
    around.name = "bench";
    TakeReview review (dir, around, around, around);
    // The same review object takes the same proposal again each pass, so nearly all passes measure
    // a repeated proposal.
    for (auto _ : state)
        benchmark::DoNotOptimize (review.onProposal ("_prop_bench"));
    dir.deleteRecursively();
}
BENCHMARK (BM_OnProposal100Tracks)->Unit (benchmark::kMillisecond);

void BM_DeckPaint (benchmark::State& state)
{
    // Must come before the components: locals are destroyed in reverse, so JUCE is shut down only
    // after the deck is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    ProposalDeck deck;
    auto& badge = deck.getBadge();
    auto &aud = deck.getAuditionButton(), &expl = deck.getExplainButton(), &keep = deck.getKeepButton(),
         &pass = deck.getPassButton();
    auto& items = deck.getItemsBar();
    for (juce::Component* c : { (juce::Component*) &aud, (juce::Component*) &expl, (juce::Component*) &keep,
                                (juce::Component*) &pass, (juce::Component*) &items, (juce::Component*) &badge })
        c->setVisible (true);
    // Set before the badge is sized, so that preferredWidth is asked with this verdict in place.
    badge.setVerdict (juce::JSON::parse ("{\"note_changes\": 12, \"touched_tracks\": [\"Bass\", \"Keys\"]}"));
    badge.setSize (badge.preferredWidth(), 24);
    items.setItems ({ "changed|Bass", "changed|Keys", "added|Pad", "settings|song settings" }, { 1 });
    deck.setVisible (true);
    deck.setSize (1400, 66);
    deck.setMode (2);
    std::vector<TakeChip> chips;
    for (int i = 0; i < 8; ++i)
        chips.push_back ({ "track " + juce::String (i) + " +4/-2", "#ffa500", i });
    deck.setTake (40, 12, 3, chips, { "intro", "verse", "chorus" });
    deck.setEars (-1.2, 0, -11.5);

    // One image serves all passes, so its allocation is not timed; it has the deck's own size, so
    // the whole deck is drawn.
    juce::Image img (juce::Image::ARGB, 1400, 66, true);
    for (auto _ : state)
    {
        // A new Graphics each pass starts from the default drawing state. paintEntireComponent
        // draws the visible children too, which is why they are shown above.
        juce::Graphics g (img);
        deck.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_DeckPaint)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
