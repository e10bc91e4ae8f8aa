/*
 * Times three separate pieces of work: a voice detector tick over a file that grows, a paint of
 * the history panel, and the parse of statistics text. Each benchmark makes its input from fixed
 * formulas or a fixed random seed, so runs are comparable. The paint is measured twice over the
 * same rows, once with the miniature cache emptied before each pass and once with it kept, so the
 * difference shows what drawing the miniatures costs. The emptying is done by setRows, with the
 * clock stopped.
 */
#include <conversation/TimeMachinePanel.h>
#include <conversation/VoiceRecorders.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// The detector's results go nowhere here: only its tick is timed.
struct QuietSink final : veskdaw::VoiceDetector::Sink
{
    void sendSlice (juce::int64, juce::int64, bool) override {}
    void stateChanged() override {}
    void say (const juce::String&) override {}
    void endVoice() override {}
};

// One 24 Hz tick: 1,333 new bytes of the take read and measured.
void BM_DetectorTickFromFile (benchmark::State& state)
{
    juce::TemporaryFile tmp;
    const auto take = tmp.getFile();
    veskdaw::FakeVoiceRecorder rec;
    QuietSink sink;
    veskdaw::VoiceDetector det (rec, sink);
    det.begin (take, 0);
    // 667 samples of 16 bits; 1,333 is odd, so it is rounded up to keep whole samples.
    juce::MemoryBlock chunk (1334, true);
    auto* s = static_cast<juce::int16*> (chunk.getData());
    for (int i = 0; i < 667; ++i)
        s[i] = (juce::int16) (8000 * std::sin (i * 0.1));
    juce::FileOutputStream out (take);
    juce::uint32 now = 0;
    for (auto _ : state)
    {
        out.write (chunk.getData(), chunk.getSize());
        // Without the flush the bytes could stay in the stream's buffer, and the tick would find
        // nothing new in the file. The write and flush count in the time.
        out.flush();
        // The clock is simulated: 1000 / 24 is about 41.7, rounded to 42 a pass, however fast the
        // loop runs.
        det.tickFromFile (now += 42);
        benchmark::DoNotOptimize (det.level);
    }
}
BENCHMARK (BM_DetectorTickFromFile)->Unit (benchmark::kMicrosecond);

std::vector<veskdaw::HistoryRow> rows (int n)
{
    std::vector<veskdaw::HistoryRow> out;
    juce::Random rnd (7);
    for (int i = 0; i < n; ++i)
    {
        veskdaw::HistoryRow r;
        // Seven hex digits, different for each row: i = 299 gives 100012b.
        r.sha = juce::String::toHexString (0x1000000 + i);
        r.age = juce::String (i) + " hours ago";
        r.subject = "accept proposal on tune: change " + juce::String (i);
        r.kind = i % 7 == 3 ? 3 : 0;
        // An hour less per row, newest first, in step with the age text.
        r.epoch = 1700000000 - i * 3600;
        r.statsReady = true;
        r.beats = 128;
        r.mass = 400 + i;
        r.added = rnd.nextInt (40);
        r.removed = rnd.nextInt (40);
        for (int t = 0; t < 8; ++t)
        {
            veskdaw::HistoryStrip st;
            st.name = "track" + juce::String (t);
            juce::String g;
            for (int c = 0; c < 48; ++c)
                g << juce::String::toHexString (rnd.nextInt (16));
            st.density.add (g);
            // nextFloat stays under 1, so starts fall within the row's 128 beats. 300 rows of 8
            // strips make 72,000 such notes.
            for (int k = 0; k < 30; ++k)
                st.added.push_back ({ rnd.nextFloat() * 128, 0.5f, 40 + rnd.nextInt (30) });
            r.touched.add (st.name);
            r.strips.push_back (st);
        }
        out.push_back (r);
    }
    return out;
}

void BM_TimeMachinePaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray lanes;
    for (int t = 0; t < 8; ++t)
        lanes.add ("track" + juce::String (t));
    const auto data = rows (300);
    veskdaw::HistoryPanel panel;
    panel.setSize (1100, 324);
    juce::Image img (juce::Image::ARGB, 1100, 324, true);
    const bool fresh = state.range (0) != 0;
    panel.setRows (data, "tune", false, {}, lanes);
    for (auto _ : state)
    {
        if (fresh)
        {
            state.PauseTiming();
            panel.setRows (data, "tune", false, {}, lanes);   // empties the miniature cache
            state.ResumeTiming();
        }
        juce::Graphics g (img);
        panel.paintEntireComponent (g, false);
    }
    state.SetLabel (fresh ? "miniatures drawn" : "miniatures cached");
}
BENCHMARK (BM_TimeMachinePaint)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);

void BM_ParseStatistics (benchmark::State& state)
{
    juce::String text;
    for (int i = 0; i < 150; ++i)
    {
        text << "{\"sha\":\"" << juce::String::toHexString (0x1000000 + i) << "\",\"kind\":0,\"added\":3,\"removed\":1,"
             << "\"epoch\":1700000000,\"beats\":128,\"mass\":400,\"path\":\"songs/tune.json\",\"touched\":[\"bass\"],\"strips\":[";
        for (int t = 0; t < 8; ++t)
        {
            // 24 repeats of two digits make 48, the length of the density strings in rows.
            text << (t ? "," : "") << "{\"n\":\"t" << t << "\",\"pr\":0,\"g\":[\"" << juce::String::repeatedString ("3f", 24)
                 << "\"],\"a\":[";
            for (int k = 0; k < 30; ++k)
                text << (k ? "," : "") << "[" << k << ",60,0.5]";
            text << "],\"r\":[]}";
        }
        text << "]}\n";
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (veskdaw::history::parseStats (text).size());
    // The text is plain ASCII, so its length in characters is its byte count; the division drops
    // the part KiB.
    state.SetLabel (juce::String (text.length() / 1024) .toStdString() + " KiB, 150 rows");
}
BENCHMARK (BM_ParseStatistics)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
