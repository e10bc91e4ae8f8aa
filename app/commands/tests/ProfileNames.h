#pragma once
// The action names of the installed controller profiles (agent/
// controller_profiles.json), each once: every name a controller can send.
// Test programs that include this define VESKDAW_SOURCE_DIR.

#include <song/JsonDom.h>

#include <gtest/gtest.h>

inline juce::StringArray hardwareNames()
{
    juce::StringArray names;
    const juce::File file (juce::File (VESKDAW_SOURCE_DIR).getChildFile ("agent/controller_profiles.json"));
    const auto text = file.loadFileAsString();
    veskdaw::json::Document doc;
    EXPECT_TRUE (doc.parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), 64));
    const auto root = doc.toVar (0);
    const auto* profiles = root["profiles"].getArray();
    EXPECT_NE (profiles, nullptr);
    if (profiles != nullptr)
        for (auto& prof : *profiles)
            if (auto* controls = prof["controls"].getArray())
                for (auto& control : *controls)
                    names.addIfNotAlreadyThere (control["action"].toString());
    return names;
}