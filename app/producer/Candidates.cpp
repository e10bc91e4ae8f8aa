#include "Candidates.h"

#include "song/SongJson.h"

#include <cstdio>

namespace veskdaw
{

juce::String CandidateRow::headerText (const juce::String& query)
{
    return "which one? (\"" + query + "\" matched several)";
}

juce::String CandidateRow::chipLabel (const Opt& o)
{
    char buf[64];
    std::snprintf (buf, sizeof buf, "%.1f", o.score);
    return o.track + "  " + juce::String (buf);
}

juce::String CandidateRow::answerText (const juce::String& track)
{
    return "the '" + track + "' lane is the one I mean " + juce::String::fromUTF8 ("\xe2\x80\x94") + " continue.";
}

std::optional<CandidateRow> CandidateWatcher::poll (const juce::String& currentSong)
{
    auto version = fileVersionOf (file);
    if (version == FileVersion {} || version == lastSeen)
        return std::nullopt;
    lastSeen = version;
    juce::MemoryBlock mb;
    if (! file.loadFileAsData (mb))
        return std::nullopt;
    juce::var v;
    if (! parseJsonText ((const char*) mb.getData(), mb.getSize(), v) || ! v.isObject())
        return std::nullopt;
    if (v.getProperty ("song", juce::String()).toString() != currentSong)
        return std::nullopt;
    CandidateRow row;
    row.query = v.getProperty ("query", juce::String()).toString();
    if (auto* opts = v.getProperty ("options", {}).getArray())
        for (const auto& o : *opts)
        {
            if (! o.isObject())
                continue;
            CandidateRow::Opt opt;
            opt.track = o.getProperty ("track", juce::String()).toString();
            opt.why = o.getProperty ("why", juce::String()).toString();
            const auto& s = o.getProperty ("score", 0.0);
            opt.score = (s.isDouble() || s.isInt() || s.isInt64()) ? (double) s : 0.0;
            row.options.push_back (opt);
        }
    if (row.options.empty())
        return std::nullopt;
    file.deleteFile();
    return row;
}

} // namespace veskdaw
