#pragma once
// Drives a DSP through FaustZoneUI: sets controls by label, renders with a
// gate schedule, and collects output channel 0 (both channels when asked).
#include "dsp/FaustDsp.h"
#include "dsp/FaustZoneUI.h"

#include <faust/dsp/dsp.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veskdaw::dsptest {

struct Rendered
{
    std::vector<float> left, right;
};

class Harness
{
public:
    // Takes ownership of d; calls init(rate) and buildUserInterface.
    Harness(::dsp* d, int rate) : dsp_(d) { reinit(rate); }
    static Harness make(const std::string& name, int rate) { return Harness(createFaustDsp(name), rate); }

    void reinit(int rate)
    {
        ui.clear();
        inputPos_ = 0;
        dsp_->init(rate);
        dsp_->buildUserInterface(&ui);
    }

    ::dsp& dsp() { return *dsp_; }
    // instanceClear, and the effect input starts again from its beginning.
    void clearState()
    {
        dsp_->instanceClear();
        inputPos_ = 0;
    }
    FaustZoneUI ui;

    void set(const std::string& label, float v) { ui.set(label, v); }
    float get(const std::string& label) const { return *ui.zoneByLabel.at(label); }

    // Renders n samples in blocks of `block` (a callback may pick block sizes);
    // effects get a deterministic test signal on both inputs.
    Rendered render(int n, int block = 512, std::function<int(int)> nextBlock = {});

    // Renders with the gate raised at `on` and dropped at `off` (sample indices,
    // -1: never), the rest of the time as the gate cell stands. Blocks are cut at
    // the gate changes so the edges land on those samples.
    Rendered renderNote(int n, int on, int off, int block = 512);

private:
    std::unique_ptr<::dsp> dsp_;
    long inputPos_ = 0;
};

using Controls = std::map<std::string, float>;

// A fresh voice at `rate` with the given controls set (each must exist), playing
// one note: gate up at `on` for `len` samples (len < 0: held to the end), `total`
// samples in all, rendered in blocks of `block`.
Rendered playNote(const std::string& voice, int rate, const Controls& controls, int total, int on, int len,
                  int block = 256);

// The effect test input: a mix of tones and a little noise, the same for all instances.
float testInput(long i, int ch);

} // namespace veskdaw::dsptest
