// One keystroke in the Sounds rail's search box (a linear pass and the sort
// over 5,000 presets) and in the Files rail's filter (101 voices and four
// shelves). Budget: 5 ms per keystroke.
#include <browser/PresetLibrary.h>
#include <browser/RailCatalogue.h>

#include <benchmark/benchmark.h>

namespace
{
// Fills a library with n random presets. The generator has a fixed seed, so every run searches the
// same entries and timings stay comparable; the index at the end of each name keeps names distinct
// even when the same two words are drawn.
veskdaw::presets::Library bigLibrary (int n)
{
    static const char* plugins[] = { "TAL-U-NO-LX", "Odin2", "Surge XT", "Surge XT Effects", "VESK Voices" };
    static const char* categories[] = { "Bass", "Pad", "Lead", "Keys", "FX", "Drums", "", "Sequence" };
    static const char* words[] = { "Deep", "Warm", "Night", "Glass", "Acid", "Tape", "Cloud", "Shadow", "Bright", "Soft" };
    std::vector<veskdaw::presets::Entry> e;
    juce::Random r (7);
    for (int i = 0; i < n; ++i)
        e.push_back ({ plugins[r.nextInt (5)], juce::String (words[r.nextInt (10)]) + " " + words[r.nextInt (10)] + " "
                                                   + juce::String (i),
                       categories[r.nextInt (8)] });
    veskdaw::presets::Library l;
    l.setEntries (std::move (e));
    return l;
}

void presetKeystroke (benchmark::State& state, const char* query)
{
    // Built once outside the timed loop, so the figures hold the search alone.
    const auto lib = bigLibrary (5000);
    for (auto _ : state)
        benchmark::DoNotOptimize (lib.search (query).matches);
}

void railKeystroke (benchmark::State& state)
{
    veskdaw::rail::Lists l;
    // i % 3 == 0 holds for 0, 3 and so on up to 99, so 34 of the 101 names contain the "bass" of
    // the query; none of the crate names below do.
    for (int i = 0; i < 101; ++i)
        l.instruments.add ("voice_" + juce::String (i) + (i % 3 == 0 ? "_bass" : "_pad"));
    for (int i = 0; i < 200; ++i)
        l.crate.add ("loop_" + juce::String (i));
    for (auto _ : state)
        benchmark::DoNotOptimize (veskdaw::rail::buildRows (l, { "CRATE" }, "bass").size());
}
} // namespace

BENCHMARK_CAPTURE (presetKeystroke, empty, "")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (presetKeystroke, word, "deep")->Unit (benchmark::kMillisecond);
// "dark" occurs in no plugin, category or word listed above, so unlike "deep" it cannot match by
// plain text.
BENCHMARK_CAPTURE (presetKeystroke, mood, "dark")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (presetKeystroke, none, "zzzz")->Unit (benchmark::kMillisecond);
BENCHMARK (railKeystroke)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
