/*
 * Hands requests to the agent by replacing a single request file, and keeps a verdict there from
 * being overwritten by a later plain request. writeRequest builds the JSON text, then writes,
 * queues or refuses it. A verdict that finds the file present waits in queued until
 * flushQueuedVerdict sees it gone. verdictVersion remembers the verdict last written, which is how
 * verdictStanding knows it is still there.
 */
#include "RequestWriter.h"

#include "song/JsonText.h"

namespace veskdaw
{

namespace
{
juce::String jsonString (const juce::String& s)
{
    std::string out;
    jsontext::appendString (out, s);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace

RequestMember textMember (const juce::String& key, const juce::String& text)
{
    return { key, jsonString (text) };
}

RequestWriter::RequestWriter (juce::File exchangeDir, RequestHost& h, bool autoLaunchAllowed)
    : dir (std::move (exchangeDir)), host (h), autoLaunch (autoLaunchAllowed)
{
}

juce::String RequestWriter::withCrLf (const juce::String& text)
{
    // Collapsing CR LF first keeps existing pairs from turning into CR CR LF.
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

juce::String RequestWriter::requestText (int id, const juce::String& type, const RequestBody& body) const
{
    RequestBody all { { "id", juce::String (id) }, textMember ("type", type),
                      textMember ("conv", host.conversation()) };
    if (persona != "default")
        all.push_back (textMember ("persona", persona));
    all.insert (all.end(), body.begin(), body.end());
    all.push_back (textMember ("song", host.songName()));

    juce::String text ("{");
    // Values go in as raw JSON, so body members must arrive already encoded, as textMember does;
    // only the keys are quoted here.
    for (size_t i = 0; i < all.size(); ++i)
        text << (i > 0 ? ", " : "") << jsonString (all[i].key) << ": " << all[i].json;
    return text + "}";
}

bool RequestWriter::verdictStanding() const
{
    if (verdictVersion == FileVersion {})
        return false;
    // Comparing versions, not mere existence, tells the verdict from another request written to
    // the same path.
    auto now = fileVersionOf (requestFile());
    return now != FileVersion {} && now == verdictVersion;
}

bool RequestWriter::replaceRequest (const juce::String& text, juce::String& error)
{
    return writeTextAtomically (requestFile(), withCrLf (text), &error);
}

bool RequestWriter::withdrawVerdict()
{
    bool took = queued.isNotEmpty();
    // A flush that is still scheduled will find queued empty and return.
    queued.clear();
    if (verdictStanding())
    {
        requestFile().deleteFile();
        took = true;
    }
    verdictVersion = {};
    return took;
}

RequestWriter::Outcome RequestWriter::writeRequest (const juce::String& type, const RequestBody& body)
{
    if (! launched && autoLaunch)
    {
        launched = true;
        host.launchSidecar();
    }
    // The id is used up even if the request is then refused or fails, so written ids can have
    // gaps.
    const int id = ++counter;
    const auto text = requestText (id, type, body);
    auto say = [this] (const juce::String& s) { host.status (s); };

    if (isVerdict (type) && requestFile().existsAsFile())
    {
        // The text keeps the id and song of this moment and replaces a verdict already queued. The
        // callback below captures this, so the writer must still exist when it runs.
        queued = text;
        say ("agent is mid-run - your " + type + " is queued (the take is safe)");
        host.later ([this] { flushQueuedVerdict(); }, 600);
        return Outcome::queued;
    }
    if (! isVerdict (type) && queued.isNotEmpty())
    {
        say ("hold on - your verdict is still queued (the agent is mid-run)");
        return Outcome::refused;
    }
    // a verdict in request.json that the producer has not taken yet must not be overwritten
    if (! isVerdict (type) && verdictStanding())
    {
        say ("hold on - your verdict is still with the agent (it has not picked it up yet)");
        return Outcome::refused;
    }

    juce::String error;
    if (! replaceRequest (text, error))
    {
        say ("could not hand the request to the agent: " + (error.isNotEmpty() ? error : juce::String ("write failed")));
        return Outcome::failed;
    }
    verdictVersion = isVerdict (type) ? fileVersionOf (requestFile()) : FileVersion {};
    return Outcome::written;
}

void RequestWriter::flushQueuedVerdict()
{
    if (queued.isEmpty())
        return;
    if (requestFile().existsAsFile())
    {
        host.later ([this] { flushQueuedVerdict(); }, 600);
        return;
    }
    juce::String error;
    if (! replaceRequest (queued, error))
    {
        // keep it queued and try again: the verdict is the user's and must not be lost
        host.status ("could not hand the verdict to the agent (" + error + ") - retrying");
        host.later ([this] { flushQueuedVerdict(); }, 600);
        return;
    }
    // Recording the version lets withdrawVerdict delete the verdict even after it has left the
    // queue.
    verdictVersion = fileVersionOf (requestFile());
    queued.clear();
    host.status ("verdict sent to the agent");
}

bool RequestWriter::requestCancel()
{
    // Cancelling uses a file of its own, so it leaves the request file and a queued verdict
    // untouched.
    return writeTextAtomically (cancelFile(), "1");
}

void RequestWriter::clearCancel()
{
    cancelFile().deleteFile();
}

} // namespace veskdaw
