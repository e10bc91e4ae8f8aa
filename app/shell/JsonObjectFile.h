#pragma once
// A small settings file that holds one JSON object (the preference and
// view-state files). Reading never fails: a missing, empty or damaged file
// reads as an empty object. Writing rewrites the whole object on one line
// with a CRLF end, atomically. A damaged file (text that is not an object)
// is copied to "<name>.damaged" beside it before the first write replaces
// it, so hand-edited settings with a typo are not lost.

#include <juce_core/juce_core.h>

#include <functional>

namespace veskdaw::objectfile
{

// The file's object (never null). `damaged` (when given) is set when the
// file held text that is not a JSON object.
juce::DynamicObject::Ptr read (const juce::File& file, bool* damaged = nullptr);

// Reads the object, lets `change` edit it and writes it back (creating the
// folder). Keeps a damaged file aside first. False when the write failed.
bool update (const juce::File& file, const std::function<void (juce::DynamicObject&)>& change);

// The text written for an object: one line, CRLF end.
juce::String text (juce::DynamicObject::Ptr object);

} // namespace veskdaw::objectfile
