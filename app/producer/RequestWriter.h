#pragma once
// The request file through which every ask, verdict and verb reaches the
// producer (request.json in the exchange folder, replaced whole), the request
// id counter, the one-slot queue that holds a take verdict while the producer
// is still busy, and the cancel file.

#include "song/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace veskdaw
{

// One member of a request as data: its key and its value as JSON text.
struct RequestMember
{
    juce::String key, json;
};
using RequestBody = std::vector<RequestMember>;

// A text value as a member (written by the JSON writer: quotes, backslashes
// and control characters escaped).
RequestMember textMember (const juce::String& key, const juce::String& text);

// What the request writer needs of its owner.
class RequestHost
{
public:
    virtual ~RequestHost() = default;
    virtual void launchSidecar() = 0;                 // the first request starts the producer
    virtual void status (const juce::String&) = 0;    // the status line
    // Runs a call after some milliseconds on the message thread; it must not run
    // calls after the writer is gone (the hub's own timer queue, dropped at teardown).
    virtual void later (std::function<void()>, int ms) = 0;
    virtual juce::String conversation() = 0;          // the current conversation's name
    virtual juce::String songName() = 0;              // the current song's name
};

class RequestWriter
{
public:
    enum class Outcome { written, queued, refused, failed };

    // `autoLaunch` is false when VESKDAW_SNAPSHOT or VESKDAW_NO_SIDECAR is set.
    RequestWriter (juce::File exchangeDir, RequestHost& host, bool autoLaunch);

    // Writes one request whole: its type and its members as data.
    Outcome writeRequest (const juce::String& type, const RequestBody& body = {});
    void flushQueuedVerdict();

    // The request text for id n: id, type, conv, persona (when not the
    // default), the body's members in order, song.
    juce::String requestText (int id, const juce::String& type, const RequestBody& body) const;

    // Takes back a verdict the producer has not claimed: the queued one is
    // dropped, and request.json is deleted when it still holds this writer's
    // verdict. True when something was taken back.
    bool withdrawVerdict();

    // Stop: cancel holds "1" while a stop is requested; idle deletes it.
    bool requestCancel();
    void clearCancel();

    void setPersona (const juce::String& p) { persona = p; }
    const juce::String& getPersona() const { return persona; }
    int lastId() const { return counter; }
    const juce::String& queuedVerdict() const { return queued; }
    bool sidecarLaunched() const { return launched; }
    void markSidecarLaunched() { launched = true; }

    // A verdict that this writer put into request.json and that the producer
    // has not claimed yet.
    bool verdictStanding() const;

    juce::File requestFile() const { return dir.getChildFile ("request.json"); }
    juce::File cancelFile() const { return dir.getChildFile ("cancel"); }

    static bool isVerdict (const juce::String& type) { return type == "accept" || type == "reject"; }
    // Line feeds inside a request are written as CR LF.
    static juce::String withCrLf (const juce::String& text);

private:
    bool replaceRequest (const juce::String& text, juce::String& error);

    juce::File dir;
    RequestHost& host;
    bool autoLaunch;
    bool launched = false;
    int counter = 0;
    juce::String persona { "default" };
    juce::String queued;
    FileVersion verdictVersion; // request.json as written with the last verdict
};

} // namespace veskdaw
