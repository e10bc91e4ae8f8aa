/*
 * Times two costs of a long chat: measuring 400 messages at three widths, and painting a panel
 * that holds the same messages. Both benchmarks load their store through one fill function before
 * the timed loop, so adding messages is not counted.
 */
#include <conversation/ChatPanel.h>

#include <benchmark/benchmark.h>

namespace
{
void fill (veskdaw::ChatStore& s)
{
    using S = veskdaw::ChatStore;
    // The bound is the number of stored messages, not i, so the list reaches 400 even if an add
    // stores no new entry.
    for (int i = 0; s.messages().size() < 400; ++i)
    {
        // no user messages: they would fold runs and re-measure everything per add
        switch (i % 6)
        {
            case 0: s.add (S::Producer, "Here is the plan:\n- **drums** at 120 bpm with `swing 0.6`\n1. bass follows the kick\n"
                                        "and a closing paragraph long enough to wrap at the narrow width " + juce::String (i)); break;
            case 1: s.add (S::ToolPill, "tool_" + juce::String (i)); break;
            case 2: s.add (S::ActionPill, "gain " + juce::String (i), { "mix", "set_gain", "bass", "#3ddc97" }); break;
            case 3: s.add (S::Info, "saved " + juce::String (i)); break;
            case 4: s.add (S::Report, "[lint] PASS " + juce::String (i) + "\nrow two\nFAIL three"); break;
            default: s.add (S::Error, "render failed at bar " + juce::String (i)); break;
        }
    }
}

void BM_RemeasureAll (benchmark::State& state)
{
    // Declared first so that it is destroyed last, keeping JUCE up while the store is torn down.
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::ChatStore store;
    fill (store);
    const float width = (float) state.range (0);
    for (auto _ : state)
    {
        store.setWidth (width);
        store.remeasureAll();
        benchmark::DoNotOptimize (store.getTotalHeight());
    }
    state.SetLabel (juce::String (store.messages().size()).toStdString() + " messages");
}
BENCHMARK (BM_RemeasureAll)->Arg (180)->Arg (360)->Arg (900)->Unit (benchmark::kMillisecond);

void BM_PanelPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::ChatPanel panel;
    panel.setSize (380, 900);
    fill (panel.getStore());
    // One image the size of the panel serves every pass, so its allocation is not timed.
    juce::Image img (juce::Image::ARGB, 380, 900, true);
    for (auto _ : state)
    {
        juce::Graphics g (img);
        panel.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_PanelPaint)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
