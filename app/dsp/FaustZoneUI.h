#pragma once
// FaustZoneUI: learns, for a freshly built DSP, where each control's value
// lives (its zone) and what its range is. The program's only implementation
// of Faust's UI interface.
#include <faust/gui/UI.h>

#include <map>
#include <string>

namespace veskdaw {

struct ZoneRange
{
    float* zone = nullptr;
    float init = 0.0f;
    float min = 0.0f;
    float max = 0.0f;
};

class FaustZoneUI : public ::UI
{
public:
    // Every button, check button, slider and number entry announced since the
    // maps were last emptied; a repeated label replaces the earlier control.
    std::map<std::string, float*> zoneByLabel;
    std::map<std::string, ZoneRange> rangeByLabel;

    ~FaustZoneUI() override = default;

    void openTabBox(const char*) override {}
    void openHorizontalBox(const char*) override {}
    void openVerticalBox(const char*) override {}
    void closeBox() override {}

    void addButton(const char* label, float* zone) override { record(label, zone, 0.0f, 0.0f, 1.0f); }
    void addCheckButton(const char* label, float* zone) override { record(label, zone, 0.0f, 0.0f, 1.0f); }
    void addVerticalSlider(const char* label, float* zone, float init, float min, float max, float) override
    {
        record(label, zone, init, min, max);
    }
    void addHorizontalSlider(const char* label, float* zone, float init, float min, float max, float) override
    {
        record(label, zone, init, min, max);
    }
    void addNumEntry(const char* label, float* zone, float init, float min, float max, float) override
    {
        record(label, zone, init, min, max);
    }

    void addHorizontalBargraph(const char*, float*, float, float) override {}
    void addVerticalBargraph(const char*, float*, float, float) override {}
    void addSoundfile(const char*, const char*, Soundfile**) override {}
    void declare(float*, const char*, const char*) override {}

    bool has(const std::string& label) const { return zoneByLabel.count(label) != 0; }

    // Writes value into the control's cell, unchanged; unknown labels are ignored.
    void set(const std::string& label, float value);

    // Writes value limited to the control's declared range (buttons 0..1);
    // unknown labels are ignored. NaN is written as the control's initial value.
    void setClamped(const std::string& label, float value);

    void clear()
    {
        zoneByLabel.clear();
        rangeByLabel.clear();
    }

private:
    void record(const char* label, float* zone, float init, float min, float max);
};

} // namespace veskdaw
