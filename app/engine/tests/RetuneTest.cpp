// Pitch correction: the grid from the song, the key, the note choice and the
// shifter's real output (frequency after correction, latency as a pure delay).

#include <engine/bridge/EditBuilder.h>
#include <engine/bridge/RetuneGrid.h>
#include <engine/plugins/RetunePlugin.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>
#include <engine/playback/Renderer.h>

#include <gtest/gtest.h>

#include <cmath>

using veskdaw::RetunePlugin;

namespace
{
// Positions in the song are bars for chords and quarter beats for notes. With no meter set, these
// four bars make the 16 beats the cell counts below rely on.
veskdaw::Song fourBarSong()
{
    veskdaw::Song s;
    s.lengthBars = 4.0;
    return s;
}

// The source id is a separate argument because the grid looks at more than the track name. The
// default id belongs to a pitched voice, so a test that doesn't pass one gets a track that can
// contribute notes.
veskdaw::SongTrack pitched (const juce::String& name, std::vector<veskdaw::SongNote> notes, const juce::String& id = "lead_voice")
{
    veskdaw::SongTrack t;
    t.name = name;
    t.source.id = id;
    t.notes = std::move (notes);
    return t;
}

// Start and length are in quarter beats from the song's start, so with half-beat cells a note at
// 1.25 begins in cell 2.
veskdaw::SongNote note (double start, double len, int pitch, double vel = 1.0)
{
    veskdaw::SongNote n;
    n.start = start;
    n.len = len;
    n.pitch = pitch;
    n.vel = vel;
    return n;
}

juce::StringArray cellsOf (const juce::String& grid) { return juce::StringArray::fromTokens (grid, ",", ""); }
} // namespace

//==============================================================================
TEST (RetuneGrid, CellCountAndHalfBeatOverlap)
{
    auto s = fourBarSong();
    // 1.25..1.75 lies half in cell 2 (beats 1..1.5) and half in cell 3
    s.tracks.push_back (pitched ("keys", { note (1.25, 0.5, 64) }));
    // The track being corrected holds pitch class 1 through the whole song. If it counted towards
    // its own grid, bit 1 would appear in every cell, and cells 1 and 4 below would not be "0".
    s.tracks.push_back (pitched ("vox", { note (0.0, 16.0, 61) }));
    const auto cells = cellsOf (veskdaw::computeRetuneGrid (s, "vox"));
    ASSERT_EQ (cells.size(), 40);   // 16 beats -> 32 cells + 8 spare
    EXPECT_EQ (cells[1], "0");
    // A cell is a bit mask of pitch classes with C at bit 0. Pitch 64 gives 64 mod 12 = 4, so the
    // cell reads 16.
    EXPECT_EQ (cells[2], juce::String (1 << 4));
    EXPECT_EQ (cells[3], juce::String (1 << 4));
    EXPECT_EQ (cells[4], "0");
}

// Each class is weighed by velocity and time in the cell, with bass counted twice, and is dropped
// when it falls below a quarter of the strongest. Here the bass C scores 1, so the limit is 0.25:
// E at 0.5 stays and G at 0.2 goes, which leaves 1 + 16 = 17.
TEST (RetuneGrid, BassWeighsDoubleAndWeakClassesDrop)
{
    auto s = fourBarSong();
    s.tracks.push_back (pitched ("bass", { note (0.0, 0.5, 36, 0.5) }));   // C, weight 2 x 0.5 = 1 per beat
    s.tracks.push_back (pitched ("lead", { note (0.0, 0.5, 76, 0.5) }));   // E, weight 0.5
    s.tracks.push_back (pitched ("pad", { note (0.0, 0.5, 79, 0.2) }));    // G, 0.2: below a quarter of 1
    const auto cells = cellsOf (veskdaw::computeRetuneGrid (s, "vox"));
    EXPECT_EQ (cells[0], juce::String ((1 << 0) | (1 << 4)));
}

TEST (RetuneGrid, DrumsAndTheOwnTrackNeverContribute)
{
    auto s = fourBarSong();
    s.tracks.push_back (pitched ("Custom lead", { note (0.0, 1.0, 60) }));        // "tom" inside
    // This name holds no drum word; the hat shows only in the source id, so both fields have to be
    // looked at.
    s.tracks.push_back (pitched ("metal", { note (0.0, 1.0, 62) }, "hat_metal"));
    s.tracks.push_back (pitched ("vox", { note (0.0, 1.0, 64) }));
    const auto cells = cellsOf (veskdaw::computeRetuneGrid (s, "vox"));
    EXPECT_EQ (cells[0], "0");
    EXPECT_EQ (cells[1], "0");
}

// Chord positions count bars from 1. Bar 3 therefore starts at beat 8, which is cell 16, and the
// last chord also fills the eight spare cells. The C# held by the keys track must not show up
// anywhere, since declared chords replace the notes.
TEST (RetuneGrid, DeclaredChordsOverrideTracksAndRunToTheEnd)
{
    auto s = fourBarSong();
    s.tracks.push_back (pitched ("keys", { note (0.0, 16.0, 61) }));
    // The third field is the pitch class mask: 2180 = 2048 + 128 + 4 is B, G and D, and 145 = 128
    // + 16 + 1 is G, E and C.
    s.chords.push_back ({ 3.0, 7, 2180, "G" });   // out of order on purpose
    s.chords.push_back ({ 1.0, 0, 145, "C" });
    const auto cells = cellsOf (veskdaw::computeRetuneGrid (s, "vox"));
    ASSERT_EQ (cells.size(), 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (cells[i], i < 16 ? "145" : "2180") << "cell " << i;

    s.chords = { { 0.5, 0, 145, "C" } };   // starts before the song: clamped to cell 0
    EXPECT_EQ (cellsOf (veskdaw::computeRetuneGrid (s, "vox"))[0], "145");
}

TEST (RetuneGrid, CellsFollowTheMeterAndTheEffectReadsThemInEngineBeats)
{
    // 6/8: a bar is 3 quarter beats, 6 engine (eighth) beats
    auto s = fourBarSong();
    s.meterMap = { { 0.0, 6, 8 } };
    s.chords = { { 1.0, 0, 145, "C" }, { 2.0, 7, 2180, "G" } };
    const auto quarters = cellsOf (veskdaw::computeRetuneGrid (s, "vox"));
    ASSERT_EQ (quarters.size(), 32);   // 12 quarter beats -> 24 cells + 8 spare
    EXPECT_EQ (quarters[5], "145");
    EXPECT_EQ (quarters[6], "2180");   // bar 2 starts at quarter beat 3

    // The conversion takes and returns the comma-separated text. In 6/8 one quarter beat is two
    // engine beats, so each quarter cell is spread over two engine cells: the change at quarter
    // cell 6 moves to engine cell 12.
    const auto eighths = cellsOf (veskdaw::retuneGridInEngineBeats (s, quarters.joinIntoString (",")));
    ASSERT_EQ (eighths.size(), 56);    // 24 engine beats -> 48 cells + 8 spare
    EXPECT_EQ (eighths[11], "145");
    EXPECT_EQ (eighths[12], "2180");   // bar 2 starts at engine beat 6
    EXPECT_EQ (eighths[47], "2180");

    // the builder hands the effect the grid in engine beats
    s.tracks.push_back (pitched ("vox", {}));
    veskdaw::SongFx fx;
    fx.id = "fx_retune";
    s.tracks[0].fx.push_back (fx);
    engine::Engine eng ("retune-grid");
    // The type has to be registered before buildEdit runs, because the builder creates the effect
    // through this engine's plugin manager.
    eng.getPluginManager().createBuiltInType<RetunePlugin>();
    veskdaw::EditBuildReport rep;
    auto edit = veskdaw::buildEdit (eng, s, engine::Edit::forRendering, nullptr, &rep);
    ASSERT_EQ (rep.tracks.size(), 1u);
    ASSERT_EQ (rep.tracks[0].fx.size(), 1u);
    auto* rp = dynamic_cast<RetunePlugin*> (rep.tracks[0].fx[0]);
    ASSERT_NE (rp, nullptr);
    // This has to be an ASSERT: the next lines index cells 11 and 12, which would read past the
    // end of a shorter grid.
    ASSERT_GT (rp->getGridCells().size(), 12u);
    EXPECT_EQ (rp->getGridCells()[11], 145);
    EXPECT_EQ (rp->getGridCells()[12], 2180);

    s.meterMap.clear();   // every meter counts quarters: the grid as it is
    const auto plain = veskdaw::computeRetuneGrid (s, "vox");
    EXPECT_EQ (veskdaw::retuneGridInEngineBeats (s, plain), plain);
}

TEST (RetuneGrid, KeyTexts)
{
    // The root is a pitch class from 0 to 11, or -1 when the text is no key. The cases cover the
    // ambiguous spellings: "bb" is B flat and not two letters B, "Amaj7" starts its suffix with an
    // m but is major, and "Ab min" is 9 - 1 = 8.
    struct Case { const char* text; bool ok; int root; bool minor; };
    const Case cases[] = { { "Am", true, 9, true },       { "C#m", true, 1, true },   { "Bb", true, 10, false },
                           { "bb", true, 10, false },     { "A minor", true, 9, true }, { "Amaj7", true, 9, false },
                           { "Ab min", true, 8, true },   { " E ", true, 4, false },  { "H", false, -1, false },
                           { "", false, -1, false } };
    for (auto& c : cases)
    {
        // Both outputs are reset for each case, so a root left over from the previous text can't
        // make a failing one look right.
        int root = -1;
        bool minor = false;
        EXPECT_EQ (veskdaw::retuneKeyPcs (c.text, root, minor), c.ok) << c.text;
        EXPECT_EQ (root, c.root) << c.text;
        EXPECT_EQ (minor, c.minor) << c.text;
    }
}

//==============================================================================
TEST (RetuneChoice, GridTextAndKeyMask)
{
    // An empty entry still takes up a cell, with mask 0. Dropping it would move every later cell
    // half a beat earlier.
    EXPECT_EQ (RetunePlugin::parseGridText ("145,,16"), (std::vector<std::uint16_t> { 145, 0, 16 }));
    EXPECT_TRUE (RetunePlugin::parseGridText ("").empty());
    // Only the leading number of an entry counts, and values are cut to 16 bits: -1 becomes 65535
    // and 70000 becomes 70000 - 65536 = 4464.
    EXPECT_EQ (RetunePlugin::parseGridText (" 7x,-1,70000"), (std::vector<std::uint16_t> { 7, 65535, 70000 & 0xffff }));
    EXPECT_EQ (RetunePlugin::keyMaskFor (0, false), 0xab5);   // C D E F G A B
    EXPECT_EQ (RetunePlugin::keyMaskFor (9, true), 0xab5);    // A minor: same notes
    EXPECT_EQ (RetunePlugin::keyMaskFor (-1, false), 0);
}

// The lowest cost wins, where cost is the distance in semitones plus 0.6 for a note that is in the
// key but not in the cell. At 64.75, E costs 0.75 and F costs 0.25 + 0.6 = 0.85, so E wins; at
// 65.1, E costs 1.1 and F 0.7, so F wins.
TEST (RetuneChoice, NearestAllowedNote)
{
    const auto cMajor = RetunePlugin::keyMaskFor (0, false);
    struct Case { double midi; std::uint16_t cell, key; int expected; };
    const Case cases[] = {
        { 69.23, 0, cMajor, 69 },    // A4 + 23 cents in C major
        { 64.4, 145, cMajor, 64 },   // E is a chord tone; F (key only) costs 0.6 + 0.6
        { 64.75, 145, cMajor, 64 },  // F is nearer, but costs 0.6 more as no chord tone
        { 65.1, 145, cMajor, 65 },   // ... unless it is much nearer
        { 61.4, 0, 0, 61 },          // no key, no grid: chromatic
        { 69.0, 8, 0, 63 },          // only D#: 6 below and 6 above tie, the lower wins
        { 20.0, 0, 0, 24 },          // below the range: the lowest allowed note
        { 130.0, 0, 0, -1 },         // nothing within eleven semitones inside 24..108
    };
    for (auto& c : cases)
        EXPECT_EQ (RetunePlugin::chooseNote (c.midi, c.cell, c.key), c.expected) << c.midi;
}

// The amount works as an exponent on the full ratio, so half of it gives the square root, the
// midpoint in pitch. The target nine semitones away is held to seven in either direction, a ratio
// of about 1.498 or its inverse, and note -1 means no correction.
TEST (RetuneChoice, RatioAmountAndSevenSemitoneLimit)
{
    const double up7 = std::pow (2.0, 7.0 / 12.0);
    EXPECT_NEAR (RetunePlugin::desiredRatio (446.0, 69, 1.0f), 440.0 / 446.0, 1e-12);
    EXPECT_NEAR (RetunePlugin::desiredRatio (446.0, 69, 0.5f), std::sqrt (440.0 / 446.0), 1e-12);
    EXPECT_NEAR (RetunePlugin::desiredRatio (446.0, 69, 1.5f), 440.0 / 446.0, 1e-12);   // held to 1
    EXPECT_NEAR (RetunePlugin::desiredRatio (440.0, 69 + 9, 1.0f), up7, 1e-12);
    EXPECT_NEAR (RetunePlugin::desiredRatio (440.0, 69 - 9, 1.0f), 1.0 / up7, 1e-12);
    EXPECT_EQ (RetunePlugin::desiredRatio (440.0, -1, 1.0f), 1.0);
}

//==============================================================================
namespace
{
// Drives one plugin directly, without the engine's own playback. The members are declared in the
// order they depend on each other, so the plugin is released before the edit, and the edit before
// the engine.
struct RetuneRig
{
    engine::Engine engine { "retune-test" };
    std::unique_ptr<engine::Edit> edit = std::make_unique<engine::Edit> (engine);
    juce::ReferenceCountedObjectPtr<RetunePlugin> plugin { new RetunePlugin ({ *edit, juce::ValueTree ("PLUGIN"), true }) };
    double rate = 44100.0;
    int block = 512;

    // Call this after changing rate or block and before the first run(), since the plugin is
    // prepared with the values they hold at that moment.
    void init() { plugin->initialise ({ rate, block }); }

    // Runs `input` (mono, copied to both channels) through the plugin; returns channel 0.
    std::vector<float> run (const std::vector<float>& input, int channels = 2)
    {
        std::vector<float> out (input.size());
        juce::AudioBuffer<float> buf (channels, block);
        for (size_t pos = 0; pos < input.size(); pos += (size_t) block)
        {
            // The last block may be shorter than the buffer. The context carries the real count,
            // and samples past it are stale ones from the block before.
            const int n = (int) std::min<size_t> ((size_t) block, input.size() - pos);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buf.setSample (ch, i, input[pos + (size_t) i]);
            engine::PluginRenderContext c;
            c.destBuffer = &buf;
            c.bufferNumSamples = n;
            // Time starts at 0 on every run() call while the plugin keeps its state, so a second
            // run continues the glide but reads the grid from the beginning again.
            c.editTime = { pos / rate, (pos + (size_t) n) / rate };
            c.editBeats = { c.editTime.start * 2.0, c.editTime.end * 2.0 };   // 120 bpm
            c.isPlaying = true;
            // The plugin works in place, so the result is read back from the same buffer. It is as
            // long as the input and includes the delay: the last latency samples of the input
            // never come out.
            plugin->applyToBuffer (c);
            for (int i = 0; i < n; ++i)
                out[pos + (size_t) i] = buf.getSample (0, i);
        }
        return out;
    }

    // The phase starts at 0 on every call, so tones joined end to end can have a jump in the
    // waveform where they meet.
    std::vector<float> sine (double hz, double seconds, float level = 0.5f) const
    {
        std::vector<float> s ((size_t) (seconds * rate));
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
        return s;
    }
};

// Frequency of the strongest partial of x[from..] between lo and hi Hz: a
// Hann-windowed single-bin DFT scanned coarse to fine.
double measuredHz (const std::vector<float>& x, size_t from, double rate, double lo = 50.0, double hi = 2000.0)
{
    // `from` must be smaller than the size of x, as the unsigned difference would otherwise wrap
    // round to a huge count.
    const size_t n = x.size() - from;
    std::vector<double> w (n);
    for (size_t i = 0; i < n; ++i)
        w[i] = x[from + i] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) n));
    auto power = [&] (double hz) {
        // A unit phasor is turned by a fixed angle per sample, which avoids a sine and cosine call
        // for each one. t holds the new real part because the imaginary part still needs the old
        // one.
        const double k = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        const double cr = std::cos (k), ci = std::sin (k);
        double re = 0.0, im = 0.0, pr = 1.0, pi = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            re += w[i] * pr;
            im += w[i] * pi;
            const double t = pr * cr - pi * ci;
            pi = pr * ci + pi * cr;
            pr = t;
        }
        return re * re + im * im;
    };
    // The step goes 2, 0.2, 0.02, 0.002 Hz, and each later pass searches ten of its own steps to
    // either side, which is exactly one step of the pass before. With the 0.8 s measured below,
    // the window's main lobe is about 5 Hz wide, so the first 2 Hz scan can't step over the peak.
    double best = lo, step = 2.0;
    for (int pass = 0; pass < 4; ++pass)
    {
        double bestP = -1.0, a = std::max (lo, best - 10.0 * step), b = pass == 0 ? hi : best + 10.0 * step;
        if (pass == 0)
            a = lo;
        for (double f = a; f <= b; f += step)
            if (const double p = power (f); p > bestP)
            {
                bestP = p;
                best = f;
            }
        step /= 10.0;
    }
    return best;
}

double cents (double hz, double ref) { return 1200.0 * std::log2 (hz / ref); }
} // namespace

// Each case checks the sound itself as well as the ratio the plugin reports. In the D# case 430 Hz
// is MIDI note 68.6, which is 5.6 semitones above note 63 and 6.4 below note 75, so it goes down
// to 311.1 Hz and stays within the seven semitone limit. The ten grid cells last 2.5 s at 120 bpm,
// longer than the tone.
TEST (RetuneRender, DetunedSineLandsOnTheAllowedNote)
{
    struct Case { const char* what; double inHz; float amount; juce::String grid; int root; double expectHz; };
    const Case cases[] = {
        { "A4 +23 cents, C major", 446.0, 1.0f, "", 0, 440.0 },
        { "half amount", 446.0, 0.5f, "", 0, std::sqrt (446.0 * 440.0) },
        { "grid C-E-G, no key", 400.0, 1.0f, "145,145,145,145,145,145,145,145,145,145", -1, 392.0 },
        { "nearly a tritone to the only chord tone", 430.0, 1.0f, "8,8,8,8,8,8,8,8,8,8", -1, 311.1270 },
        { "chromatic, low voice", 113.0, 1.0f, "", -1, 110.0 },
    };
    for (auto& c : cases)
    {
        RetuneRig rig;
        rig.plugin->setParams ({ { "amount", c.amount }, { "retuneMs", 8.0f } });
        rig.plugin->setContext (c.grid, c.root, false);
        rig.init();
        const auto out = rig.run (rig.sine (c.inHz, 2.0));
        // Measuring from 1.2 s leaves out the latency, the first detection and the 8 ms glide, so
        // only the settled pitch counts.
        const double hz = measuredHz (out, (size_t) (1.2 * rig.rate), rig.rate);
        EXPECT_NEAR (cents (hz, c.expectHz), 0.0, 3.0) << c.what << ": " << hz << " Hz";
        EXPECT_NEAR (rig.plugin->getRatio(), c.expectHz / c.inHz, 0.002) << c.what;
        EXPECT_EQ (rig.plugin->getUnderrunSamples(), 0) << c.what;
    }
}

TEST (RetuneRender, RatioGlidesWithTheRetuneTime)
{
    RetuneRig rig;
    rig.plugin->setParams ({ { "retuneMs", 400.0f } });
    rig.plugin->setContext ({}, 0, false);
    rig.init();
    // detection needs a full window; after 0.2 s of a 400 ms glide the ratio is
    // well short of its target, after 2.5 s it has arrived
    rig.run (rig.sine (446.0, 0.2));
    const double early = rig.plugin->getRatio();
    // The target is 440 / 446 = 0.9865. The two bounds show that the ratio has left 1 but has
    // covered less than about 60 percent of the way.
    EXPECT_GT (early, 0.992);
    EXPECT_LT (early, 0.9995);
    rig.run (rig.sine (446.0, 2.5));
    EXPECT_NEAR (rig.plugin->getRatio(), 440.0 / 446.0, 1e-4);
}

TEST (RetuneRender, SilenceAndNoiseLeaveTheRatioAtOne)
{
    RetuneRig rig;
    rig.plugin->setContext ({}, 0, false);
    rig.init();
    rig.run (std::vector<float> (22050, 0.0f));
    EXPECT_EQ (rig.plugin->getLastF0(), 0.0f);
    // The fixed seed gives the same noise on every run, so the result can't change from one run to
    // the next.
    juce::Random r (7);
    std::vector<float> noise (44100);
    for (auto& v : noise)
        v = r.nextFloat() - 0.5f;
    rig.run (noise);
    EXPECT_NEAR (rig.plugin->getRatio(), 1.0, 0.01);
}

TEST (RetuneRender, ReportedLatencyIsTheMeasuredDelay)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 512, 2048 })
        {
            RetuneRig rig;
            rig.rate = rate;
            rig.block = block;
            rig.init();
            const int latency = rig.plugin->getLatencySamples();
            EXPECT_EQ (latency, juce::roundToInt (RetunePlugin::latencySecondsFor (rate, block) * rate));
            EXPECT_EQ (RetunePlugin::latencyText (rate, block),
                       "~" + juce::String (juce::roundToInt (1000.0 * latency / rate)) + "ms");

            // One second is added to the latency so that the click, put in at 0.25 s, still comes
            // out before the end at every rate and block size.
            std::vector<float> in ((size_t) (latency + rate), 0.0f);
            const size_t click = (size_t) (0.25 * rate);
            in[click] = 1.0f;
            const auto out = rig.run (in);
            size_t peak = 0;
            for (size_t i = 0; i < out.size(); ++i)
                if (std::abs (out[i]) > std::abs (out[peak]))
                    peak = i;
            EXPECT_NEAR ((double) peak, (double) (click + (size_t) latency), 2.0) << rate << " Hz, block " << block;
            // A peak search finds a maximum even in a smeared or nearly silent output, so the
            // height is checked too.
            EXPECT_GT (std::abs (out[peak]), 0.5f);
            EXPECT_EQ (rig.plugin->getUnderrunSamples(), 0);
        }
}

TEST (RetuneRender, PitchJumpsAtTheLimitNeverRunTheDelayDry)
{
    // a voice leaping between far notes with the fastest retune time makes the
    // shifter's largest output lag; the fixed delay must still cover it
    RetuneRig rig;
    rig.plugin->setParams ({ { "retuneMs", 0.0f } });
    rig.plugin->setContext ("8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8", -1, false);   // only D#
    rig.init();
    std::vector<float> in;
    for (int k = 0; k < 20; ++k)
    {
        // The 466.16 Hz tone is note 70, nearest to D# at 75, five semitones up. The 440 Hz tone
        // is note 69, halfway between 63 and 75, where a tie goes to the lower. The shift can thus
        // swing from up to down every 0.15 s.
        auto part = rig.sine (k % 2 ? 440.0 : 466.16, 0.15);
        in.insert (in.end(), part.begin(), part.end());
    }
    rig.run (in);
    EXPECT_EQ (rig.plugin->getUnderrunSamples(), 0);
}

TEST (RetuneRender, MonoBufferAndOddBlocks)
{
    // odd block sizes must not change the detector's rate (it would read an
    // octave low); a mono buffer feeds both shifter inputs and gets one back
    RetuneRig rig;
    rig.block = 7;
    rig.plugin->setContext ({}, 0, false);
    rig.init();
    const auto out = rig.run (rig.sine (446.0, 0.5), 1);
    EXPECT_NEAR (rig.plugin->getLastF0(), 446.0f, 1.0f);
    // Only the second half is summed, so the delay at the start doesn't count. A sine at level 0.5
    // has a mean square of 0.125, which over 11,025 samples gives about 1,378; the limit of 100
    // just tells sound from near silence.
    double energy = 0.0;
    for (size_t i = out.size() / 2; i < out.size(); ++i)
        energy += out[i] * out[i];
    EXPECT_GT (energy, 100.0);

    RetuneRig one;
    // One-sample blocks of a constant value are the smallest input the plugin can be handed; the
    // output only has to stay finite.
    one.block = 1;
    one.init();
    const auto click = one.run (std::vector<float> (3000, 0.25f));
    for (float v : click)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (RetuneState, ParamsContextAndRestore)
{
    RetuneRig rig;
    auto& p = *rig.plugin;
    p.setParams ({ { "amount", 0.25f }, { "retuneMs", 120.0f }, { "other", 3.0f } });
    EXPECT_FLOAT_EQ (p.amountParam->getCurrentValue(), 0.25f);
    EXPECT_FLOAT_EQ (p.retuneMsParam->getCurrentValue(), 120.0f);
    // A name the plugin doesn't know must not end up in its state, where it would be saved along
    // with the edit.
    EXPECT_FALSE (p.state.hasProperty ("other"));

    p.setContext ("145,16", 2, true);
    EXPECT_EQ (p.getGridCells(), (std::vector<std::uint16_t> { 145, 16 }));
    EXPECT_EQ (p.getKeyMask(), RetunePlugin::keyMaskFor (2, true));
    EXPECT_EQ ((int) p.state["keyRoot"], 2);

    // The saved tree holds a grid and nothing else, so the restore has to clear the key set above
    // instead of keeping it. The stored amount goes back to its default of 1, while the live
    // parameter stays at 0.25.
    juce::ValueTree saved ("PLUGIN");
    saved.setProperty ("grid", "7", nullptr);
    p.restorePluginStateFromValueTree (saved);
    EXPECT_EQ (p.getGridCells(), (std::vector<std::uint16_t> { 7 }));
    EXPECT_EQ (p.getKeyMask(), 0);             // missing key restores "no key"
    EXPECT_FLOAT_EQ (p.amount.get(), 1.0f);
    EXPECT_FLOAT_EQ (p.amountParam->getCurrentValue(), 0.25f);   // parameters keep their values
}

TEST (RetuneState, GridFollowsTheEditBeats)
{
    // at 120 bpm beat 2.0 is at 1 s; the grid allows only G for the first four
    // beats and only C# from beat 2 on
    RetuneRig rig;
    juce::StringArray cells;
    // Cells are half a beat long, so the first four cover beats 0 to 2 and cell 4 starts at beat
    // 2.0. Mask 128 is bit 7, G, and mask 2 is bit 1, C#.
    for (int i = 0; i < 40; ++i)
        cells.add (i < 4 ? "128" : "2");
    rig.plugin->setContext (cells.joinIntoString (","), -1, false);
    rig.init();
    EXPECT_EQ (rig.plugin->nearestAllowed (66.7, 1.9), 67);
    // From 66.7 the C# at 61 is 5.7 semitones away and the one at 73 is 6.3, so the lower one is
    // chosen.
    EXPECT_EQ (rig.plugin->nearestAllowed (66.7, 2.0), 61);
    EXPECT_EQ (rig.plugin->nearestAllowed (66.7, 50.0), 67);   // past the grid: all notes
    EXPECT_EQ (rig.plugin->nearestAllowed (66.7, -1.0), 67);
    // At 120 bpm 1.6 s is 3.2 beats, so the tone starts under G and ends under C#. The last target
    // shows that the beats passed in the context select the cell while audio is running.
    rig.run (rig.sine (390.0, 1.6));   // G4 - 8 cents, played over 1.6 s
    EXPECT_EQ (rig.plugin->getLastTarget(), 61);
}

//==============================================================================
namespace
{
// A 440 Hz sine while any note is held.
class SineSynth : public engine::Plugin
{
public:
    explicit SineSynth (engine::PluginCreationInfo i) : Plugin (i) {}
    juce::String getName() const override { return "SineSynth"; }
    juce::String getPluginType() override { return "testSine"; }
    void initialise (const engine::PluginInitialisationInfo& info) override { rate = info.sampleRate; held = 0; phase = 0; }
    void deinitialise() override {}
    bool takesMidiInput() override { return true; }
    bool isSynth() override { return true; }
    void applyToBuffer (const engine::PluginRenderContext& c) override
    {
        // The position of an event inside the block is ignored: a note-on anywhere in it sounds
        // from the block's first sample. Notes are counted, so the tone lasts until as many have
        // ended as have begun.
        for (auto& e : c.bufferForMidiMessages)
            held += e.message.isNoteOn() ? 1 : e.message.isNoteOff() ? -1 : 0;
        if (held <= 0)
            return;
        for (int i = 0; i < c.bufferNumSamples; ++i)
        {
            const float v = 0.5f * (float) std::sin (phase);
            phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / rate;
            for (int ch = 0; ch < 2; ++ch)
                c.destBuffer->addSample (ch, c.bufferStartSample + i, v);
        }
    }

private:
    double rate = 44100.0, phase = 0.0;
    int held = 0;
};

// Renders a note from 0.5 s through the sine, optionally followed by the
// retune effect; returns the first sample at which the output passes 0.25.
int onsetThroughEngine (bool withRetune, int& latency)
{
    engine::Engine eng ("retune-pdc");
    auto& reg = eng.getPluginManager().getRegistry();
    // The factory has to be registered before createNewPlugin asks for this type by name.
    reg.registerType ("testSine", [] (engine::PluginCreationInfo i) -> engine::Plugin::Ptr { return new SineSynth (i); });
    eng.getPluginManager().createBuiltInType<RetunePlugin>();
    engine::Edit edit (eng);
    edit.ensureNumberOfAudioTracks (1);
    auto* track = edit.getTrack (0);
    track->getPluginList().insertPlugin (edit.getPluginCache().createNewPlugin ("testSine"), 0);
    if (withRetune)
    {
        auto p = edit.getPluginCache().createNewPlugin (RetunePlugin::xmlTypeName);
        // Amount 0 keeps the ratio at 1, so the effect only delays the sound and any shift of the
        // onset comes from latency alone.
        dynamic_cast<RetunePlugin&> (*p).setParams ({ { "amount", 0.0f } });
        track->getPluginList().insertPlugin (p, 1);
    }
    auto* clip = track->insertMIDIClip ({ 0.0, 2.0 });
    clip->getSequence().addNote (60, 1.0, 2.0, 100, 0);   // beat 1 = 0.5 s at 120 bpm

    engine::RenderOptions o;
    o.range = { 0.0, 1.5 };
    juce::AudioBuffer<float> out;
    EXPECT_TRUE (engine::renderToBuffer (edit, o, out));
    latency = 0;
    // Sums the latency of every plugin on the track, so the caller can check that there really was
    // a delay to compensate.
    for (auto* p : track->getPluginList())
        latency += p->getLatencySamples();
    // 0.25 is half the synth's peak, which a sine starting at phase 0 reaches after a twelfth of a
    // cycle. The result is -1 when nothing gets that loud.
    for (int i = 0; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > 0.25f)
            return i;
    return -1;
}
} // namespace

TEST (RetuneRender, EngineAlignsTheDelayedOutputWithTheTimeline)
{
    int dryLatency = 0, wetLatency = 0;
    const int dry = onsetThroughEngine (false, dryLatency);
    const int wet = onsetThroughEngine (true, wetLatency);
    // This also rules out the -1 of a silent render, since two silent renders would otherwise
    // agree perfectly.
    ASSERT_GT (dry, 0);
    EXPECT_EQ (dryLatency, 0);
    // The latency must be far larger than the 64 samples allowed below, or an onset that was not
    // compensated could still pass.
    EXPECT_GT (wetLatency, 1000);
    EXPECT_NEAR (wet, dry, 64) << "latency " << wetLatency;   // uncompensated it would be late by the latency
}
