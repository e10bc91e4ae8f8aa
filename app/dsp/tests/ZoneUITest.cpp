/*
 * Checks how FaustZoneUI ties control labels to floats that the caller owns. Each test registers
 * controls on local variables through the build calls a Faust DSP makes, then compares the cells
 * with the entries in zoneByLabel and rangeByLabel. Writes go through set, which stores the value
 * as given, or setClamped, which holds it inside the recorded range.
 */
#include "dsp/FaustZoneUI.h"

#include <gtest/gtest.h>

#include <cmath>

using veskdaw::FaustZoneUI;

TEST(FaustZoneUI, SliderRecordsCellAndRangeAndSetsInit)
{
    FaustZoneUI ui;
    float cell = -1.0f;
    ui.openVerticalBox("x");
    ui.addVerticalSlider("cutoff", &cell, 800.0f, 20.0f, 20000.0f, 1.0f);
    ui.closeBox();
    EXPECT_EQ(cell, 800.0f);
    ASSERT_TRUE(ui.has("cutoff"));
    const auto& r = ui.rangeByLabel.at("cutoff");
    EXPECT_EQ(r.zone, &cell);
    EXPECT_EQ(r.init, 800.0f);
    EXPECT_EQ(r.min, 20.0f);
    EXPECT_EQ(r.max, 20000.0f);
    ui.set("cutoff", 50000.0f); // written unchanged
    EXPECT_EQ(cell, 50000.0f);
    ui.setClamped("cutoff", 50000.0f);
    EXPECT_EQ(cell, 20000.0f);
    ui.setClamped("cutoff", -3.0f);
    EXPECT_EQ(cell, 20.0f);
    // NaN lies on neither side of the range, so the expected result is the init value and not a
    // bound.
    ui.setClamped("cutoff", std::nanf(""));
    EXPECT_EQ(cell, 800.0f);
}

TEST(FaustZoneUI, ButtonsStartAtZeroWithUnitRange)
{
    FaustZoneUI ui;
    // Both start nonzero, so a zero afterwards proves that registration wrote the cell.
    float gate = 0.7f, flip = 1.0f;
    ui.addButton("gate", &gate);
    ui.addCheckButton("flip", &flip);
    EXPECT_EQ(gate, 0.0f);
    EXPECT_EQ(flip, 0.0f);
    const auto& r = ui.rangeByLabel.at("gate");
    EXPECT_EQ(r.zone, &gate);
    EXPECT_EQ(r.min, 0.0f);
    EXPECT_EQ(r.max, 1.0f);
}

TEST(FaustZoneUI, SecondControlWithSameLabelReplacesTheFirst)
{
    FaustZoneUI ui;
    float a = 0, b = 0;
    ui.addHorizontalSlider("amt", &a, 1.0f, 0.0f, 2.0f, 0.1f);
    ui.addNumEntry("amt", &b, 5.0f, 3.0f, 9.0f, 1.0f);
    EXPECT_EQ(ui.zoneByLabel.size(), 1u);
    EXPECT_EQ(ui.rangeByLabel.size(), 1u);
    EXPECT_EQ(ui.zoneByLabel.at("amt"), &b);
    EXPECT_EQ(ui.rangeByLabel.at("amt").min, 3.0f);
    ui.set("amt", 4.0f);
    EXPECT_EQ(b, 4.0f);
    // a still holds the init from its own registration; the later set reached only b.
    EXPECT_EQ(a, 1.0f);
}

TEST(FaustZoneUI, BargraphsAreNotExposed)
{
    FaustZoneUI ui;
    float meter = 0.25f;
    ui.addHorizontalBargraph("level", &meter, 0.0f, 1.0f);
    ui.addVerticalBargraph("level2", &meter, 0.0f, 1.0f);
    EXPECT_FALSE(ui.has("level"));
    // Both setters must ignore a label that was never registered.
    ui.set("level", 0.9f);
    ui.setClamped("level", 0.9f);
    EXPECT_EQ(meter, 0.25f);
    EXPECT_TRUE(ui.zoneByLabel.empty());
}
