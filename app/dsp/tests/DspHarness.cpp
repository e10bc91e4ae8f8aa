/*
 * Renders a DSP block by block into left and right buffers, either for one stretch of samples or
 * for a note with a gate. The note path splits its stretch at the gate changes and sends each
 * piece through the block renderer, which carries the input position from one call to the next.
 * Controls therefore have to be set before the stretch they should affect.
 */
#include "DspHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace veskdaw::dsptest {

float testInput(long i, int ch)
{
    uint32_t s = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(ch) * 40503u;
    s ^= s >> 13;
    s *= 0x5bd1e995u;
    s ^= s >> 15;
    const float noise = (static_cast<float>(s & 0xffff) / 32768.0f - 1.0f) * 0.05f;
    const float t = static_cast<float>(i % 48000) / 48000.0f;
    return 0.4f * std::sin(6.2831853f * 110.0f * t) + 0.2f * std::sin(6.2831853f * (1234.0f + 100.0f * ch) * t) + noise;
}

Rendered Harness::render(int n, int block, std::function<int(int)> nextBlock)
{
    Rendered r;
    r.left.resize(static_cast<size_t>(n));
    r.right.resize(static_cast<size_t>(n));
    const int ins = dsp_->getNumInputs();
    std::vector<float> in0, in1;
    int done = 0;
    // A callback may return 0 to feed an empty block, but it must return positive lengths in the
    // end or the loop does not finish. Without a callback a block size of 0 or less stops at once,
    // and the remaining samples stay 0.
    while (done < n) {
        int len = nextBlock ? nextBlock(done) : block;
        len = std::min(len, n - done);
        float* outs[2] = { r.left.data() + done, r.right.data() + done };
        if (ins > 0) {
            in0.resize(static_cast<size_t>(std::max(len, 1)));
            in1.resize(static_cast<size_t>(std::max(len, 1)));
            for (int i = 0; i < len; ++i) {
                in0[static_cast<size_t>(i)] = testInput(inputPos_ + i, 0);
                in1[static_cast<size_t>(i)] = testInput(inputPos_ + i, 1);
            }
            float* insP[2] = { in0.data(), in1.data() };
            dsp_->compute(len, insP, outs);
        } else {
            dsp_->compute(len, nullptr, outs);
        }
        inputPos_ += std::max(len, 0);
        done += std::max(len, 0);
        if (len <= 0 && !nextBlock)
            break;
    }
    return r;
}

Rendered Harness::renderNote(int n, int on, int off, int block)
{
    Rendered all;
    int pos = 0;
    auto run = [&](int upto) {
        if (upto <= pos)
            return;
        auto part = render(upto - pos, block);
        all.left.insert(all.left.end(), part.left.begin(), part.left.end());
        all.right.insert(all.right.end(), part.right.begin(), part.right.end());
        pos = upto;
    };
    std::vector<std::pair<int, float>> events;
    if (on >= 0)
        events.push_back({ on, 1.0f });
    if (off >= 0)
        events.push_back({ off, 0.0f });
    // Pairs sort by position, then value: with on and off both at 100, the 0.0 is set before the
    // 1.0, so the gate ends up raised.
    std::sort(events.begin(), events.end());
    for (const auto& [at, value] : events) {
        run(std::min(at, n));
        set("gate", value);
    }
    run(n);
    return all;
}

Rendered playNote(const std::string& voice, int rate, const Controls& controls, int total, int on, int len, int block)
{
    auto h = Harness::make(voice, rate);
    for (const auto& [label, value] : controls) {
        if (!h.ui.has(label))
            throw std::invalid_argument(voice + " has no control " + label);
        h.set(label, value);
    }
    return h.renderNote(total, on, len < 0 ? -1 : on + len, block);
}

} // namespace veskdaw::dsptest
