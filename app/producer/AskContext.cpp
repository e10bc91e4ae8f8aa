/*
 * Turns the state of the editor into the JSON context of an ask and assembles the ordered member
 * lists of prompt and loop-lab requests. buildContextJson writes the transport first and then a
 * list of selections, joining text by hand, so each piece added must already be valid JSON.
 * promptMembers and loopRequestMembers both start with that context and the model, then append
 * their own members. Optional members are left out rather than sent empty or false.
 */
#include "AskContext.h"

#include "song/JsonText.h"

#include <cstdio>

namespace veskdaw
{

namespace
{
juce::String fixed (double v, int places)
{
    char buf[64];
    std::snprintf (buf, sizeof buf, "%.*f", places, v);
    return buf;
}

juce::String nameOf (const AskContext& c, int index)
{
    // An index outside the track list gives an empty name, never an out-of-range read.
    return index >= 0 && index < c.trackNames.size() ? c.trackNames[index] : juce::String();
}

juce::String indexList (const std::vector<int>& v)
{
    juce::StringArray parts;
    for (auto i : v)
        parts.add (juce::String (i));
    return "[" + parts.joinIntoString (",") + "]";
}
} // namespace

juce::String jsonQuoted (const juce::String& s)
{
    std::string out;
    // The result carries its own quotes, so callers join it in without adding more.
    jsontext::appendString (out, s);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String buildContextJson (const AskContext& c)
{
    juce::String t = "{\"playheadBeats\": " + fixed (c.hasEdit ? c.playheadBeats : 0.0, 3)
                     + ", \"isPlaying\": " + ((c.hasEdit && c.isPlaying) ? "true" : "false");
    // The transport names the loop only while its toggle is on; the timeRange selection below
    // needs just a valid region.
    if (c.loopToggle && c.loopSet())
        t << ", \"loopStartBeat\": " << fixed (c.loopStartBeat, 2) << ", \"loopEndBeat\": " << fixed (c.loopEndBeat, 2);
    // The view covers the whole arrangement unless the zoom is closer than the scale that fits it.
    // With 800 px and 64 beats the fitting scale is 12.5 px per beat: zoom 20 shows 800 / 20 = 40
    // beats, zoom 10 shows all 64. The max avoids dividing by zero for an empty arrangement.
    double span = c.totalBeats;
    if (c.zoom > 0.0 && ! (c.canvasWidth / std::max (c.totalBeats, 1.0) >= c.zoom))
        span = c.canvasWidth / c.zoom;
    t << ", \"viewStartBeat\": " << fixed (c.viewStartBeat, 2) << ", \"viewEndBeat\": " << fixed (c.viewStartBeat + span, 2) << "}";

    juce::StringArray sel;
    // One source wins here, in this order: notes picked in the piano roll, the roll's track, lane
    // notes, then selected tracks. The sections after this chain add to the list independently of
    // it.
    const bool rollValid = c.rollTrack >= 0 && c.rollTrack < c.trackNames.size();
    if (rollValid && ! c.rollSelection.empty())
    {
        // Sorts a copy because the roll keeps its notes in a vector in any order; the lane notes
        // come from a set and are ordered already.
        auto idx = c.rollSelection;
        std::sort (idx.begin(), idx.end());
        sel.add ("{\"type\": \"notes\", \"track\": " + jsonQuoted (nameOf (c, c.rollTrack)) + ", \"indices\": " + indexList (idx) + "}");
    }
    else if (rollValid)
        sel.add ("{\"type\": \"tracks\", \"names\": [" + jsonQuoted (nameOf (c, c.rollTrack)) + "]}");
    else if (! c.laneNotes.empty())
    {
        for (const auto& [track, notes] : c.laneNotes)
            if (track >= 0 && track < c.trackNames.size())
                sel.add ("{\"type\": \"notes\", \"track\": " + jsonQuoted (nameOf (c, track)) + ", \"indices\": "
                         + indexList (std::vector<int> (notes.begin(), notes.end())) + "}");
    }
    else if (c.trackSelectionOn && ! c.selectedTracks.empty())
    {
        juce::StringArray names;
        for (auto i : c.selectedTracks)
            if (i >= 0 && i < c.trackNames.size())
                names.add (jsonQuoted (nameOf (c, i)));
        sel.add ("{\"type\": \"tracks\", \"names\": [" + names.joinIntoString (", ") + "]}");
    }
    if (c.loopSet())
        sel.add ("{\"type\": \"timeRange\", \"startBeat\": " + fixed (c.loopStartBeat, 2) + ", \"endBeat\": " + fixed (c.loopEndBeat, 2) + "}");
    if (! c.pins.isEmpty())
    {
        juce::StringArray pinnedTracks;
        for (const auto& pin : c.pins)
        {
            // Splits at the first bar only, so an id may contain more of them: "lib|a|b" gives the
            // id "a|b". Library pins get an entry each, track pins share one, and other kinds are
            // dropped.
            auto kind = pin.upToFirstOccurrenceOf ("|", false, false);
            auto id = pin.fromFirstOccurrenceOf ("|", false, false);
            if (kind == "groove" || kind == "lib")
                sel.add ("{\"type\": \"library\", \"section\": " + jsonQuoted (kind == "groove" ? "GROOVES" : "LIBRARY")
                         + ", \"id\": " + jsonQuoted (id) + "}");
            else if (kind == "track")
                pinnedTracks.add (jsonQuoted (id));
        }
        if (! pinnedTracks.isEmpty())
            sel.add ("{\"type\": \"tracks\", \"names\": [" + pinnedTracks.joinIntoString (", ") + "]}");
    }
    if (c.browserId.isNotEmpty())
        sel.add ("{\"type\": \"library\", \"section\": " + jsonQuoted (c.browserSection) + ", \"id\": " + jsonQuoted (c.browserId) + "}");
    if (c.master)
        sel.add ("{\"type\": \"master\"}");
    // Inserted as it stands, without quoting, so it has to be a complete JSON object.
    if (c.fxPointedJson.isNotEmpty())
        sel.add (c.fxPointedJson);
    if (c.slotTrack >= 0 && c.slotTrack < c.trackNames.size() && c.slotScene >= 0)
        sel.add ("{\"type\": \"slot\", \"track\": " + jsonQuoted (nameOf (c, c.slotTrack)) + ", \"scene\": "
                 + juce::String (c.slotScene) + ", \"name\": " + jsonQuoted (c.slotName) + "}");

    return "{\"transport\": " + t + ", \"selections\": [" + sel.joinIntoString (", ") + "]}";
}

RequestMember contextMember (const AskContext& c) { return { "context", buildContextJson (c) }; }

RequestBody modelMembers (const juce::String& id)
{
    if (id.isEmpty())
        return {};
    RequestBody body { textMember ("model", id) };
    if (id == "claude-fable-5")
        body.push_back (textMember ("effort", "max"));
    return body;
}

RequestBody genreMembers (const juce::String& genre, const juce::String& source)
{
    if (genre.isEmpty())
        return {};
    // Any source other than "user", an empty one included, is sent as "agent".
    return { textMember ("genre_pref", genre), textMember ("genre_src", source == "user" ? "user" : "agent") };
}

RequestBody loopMembers (const juce::String& loopText, bool regionSet, double startBar, double endBar)
{
    RequestBody body { textMember ("text", loopText) };
    // Without a region the member is absent. Bars 4 to 8 are written as [4.00, 8.00].
    if (regionSet)
        body.push_back ({ "seedBars", "[" + fixed (startBar, 2) + ", " + fixed (endBar, 2) + "]" });
    body.push_back ({ "bars", "2" });
    body.push_back ({ "count", "4" });
    return body;
}

namespace
{
void append (RequestBody& to, const RequestBody& more) { to.insert (to.end(), more.begin(), more.end()); }
} // namespace

RequestBody promptMembers (const PromptAsk& a)
{
    // The order of the calls below is the order of the members in the request, so a new member's
    // place matters.
    RequestBody body { contextMember (a.context) };
    append (body, modelMembers (a.modelId));
    if (a.seedSkeleton)
        body.push_back ({ "seed_skeleton", "true" });
    append (body, genreMembers (a.genre, a.genreSource));
    if (a.revise)
        body.push_back ({ "revise", "true" });
    body.push_back (textMember ("text", a.text));
    return body;
}

RequestBody loopRequestMembers (const PromptAsk& a, const juce::String& loopText, bool regionSet, double startBar,
                                double endBar)
{
    // Uses only the context and model of the ask; its own text, genre, seed and revise settings
    // are not sent, and loopText takes the place of the text.
    RequestBody body { contextMember (a.context) };
    append (body, modelMembers (a.modelId));
    append (body, loopMembers (loopText, regionSet, startBar, endBar));
    return body;
}

juce::String loopLabText (const juce::String& text, const juce::StringArray& chipsOn)
{
    if (chipsOn.isEmpty())
        return text;
    // The text "dusty" with chips "no kick" and "swing" becomes "dusty. HARD CONSTRAINTS: no kick;
    // swing (every variation must respect these)."
    return text + ". HARD CONSTRAINTS: " + chipsOn.joinIntoString ("; ") + " (every variation must respect these).";
}

} // namespace veskdaw
