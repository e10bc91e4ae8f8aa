/*
 * Files each announced control's cell and range under its label, then writes values straight
 * through the stored pointers, which are valid only while the memory behind them lives.
 */
#include "dsp/FaustZoneUI.h"

#include <algorithm>
#include <cmath>

namespace veskdaw {

void FaustZoneUI::record(const char* label, float* zone, float init, float min, float max)
{
    // A std::string must not be built from a null pointer.
    const std::string key(label != nullptr ? label : "");
    zoneByLabel[key] = zone;
    rangeByLabel[key] = ZoneRange{ zone, init, min, max };
    if (zone != nullptr)
        *zone = init;
}

void FaustZoneUI::set(const std::string& label, float value)
{
    const auto it = zoneByLabel.find(label);
    if (it != zoneByLabel.end() && it->second != nullptr)
        *it->second = value;
}

void FaustZoneUI::setClamped(const std::string& label, float value)
{
    const auto it = rangeByLabel.find(label);
    if (it == rangeByLabel.end() || it->second.zone == nullptr)
        return;
    const ZoneRange& r = it->second;
    // std::clamp needs lo <= hi, so a range declared as 1 to 0 is used as 0 to 1.
    const float lo = std::min(r.min, r.max), hi = std::max(r.min, r.max);
    *r.zone = std::isnan(value) ? r.init : std::clamp(value, lo, hi);
}

} // namespace veskdaw
