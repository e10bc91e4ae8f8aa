/*
 * Records the microphone through a command line program looked up on the search path. start() ends
 * the previous run, picks a source if parec is there, builds the argv and launches it; stop() ends
 * that process. Both work on one Subprocess member, so a recorder runs one take at a time, and a
 * failed start leaves its reason in failure.
 */
#include "conversation/VoiceRecorders.h"

#include <unistd.h>

namespace veskdaw
{

SystemVoiceRecorder::SystemVoiceRecorder (juce::String searchPath) : path (std::move (searchPath)) {}

juce::File SystemVoiceRecorder::findProgram (const juce::String& name) const
{
    const auto dirs = juce::StringArray::fromTokens (
        path.isNotEmpty() ? path : juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", "");
    for (const auto& d : dirs)
    {
        // An empty or relative entry names no fixed folder, and juce::File expects an absolute
        // path. With ":bin:/usr/bin" just /usr/bin is searched.
        if (d.isEmpty() || ! juce::File::isAbsolutePath (d))
            continue;
        const auto f = juce::File (d).getChildFile (name);
        if (f.existsAsFile() && f.hasReadAccess() && ::access (f.getFullPathName().toRawUTF8(), X_OK) == 0)
            return f;
    }
    return {};
}

juce::StringArray SystemVoiceRecorder::commandFor (const juce::File& take, const juce::String& source) const
{
    if (const auto parec = findProgram ("parec"); parec != juce::File())
    {
        juce::StringArray a { parec.getFullPathName(), "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                              "--latency-msec=40" };
        if (source.isNotEmpty())
            a.add ("--device=" + source);
        a.add (take.getFullPathName());
        return a;
    }
    if (const auto arecord = findProgram ("arecord"); arecord != juce::File())
        return { arecord.getFullPathName(), "-q", "-t", "raw", "-f", "S16_LE", "-r", "16000", "-c", "1",
                 take.getFullPathName() };
    return {};
}

juce::String SystemVoiceRecorder::chooseSource (const juce::String& defaultSource, const juce::String& shortList)
{
    const auto def = defaultSource.trim();
    // The trim above has removed the line end that pactl prints, so white space still found here
    // means the answer is not a plain source name.
    if (def.isNotEmpty() && ! def.endsWith (".monitor") && ! def.containsAnyOf (" \t\r\n"))
        return def;
    for (const auto& line : juce::StringArray::fromLines (shortList))
    {
        const auto tokens = juce::StringArray::fromTokens (line, " \t", "");
        juce::StringArray words;
        // Neighbouring separators yield empty tokens; dropping them keeps the source name in
        // words[1].
        for (const auto& t : tokens)
            if (t.isNotEmpty())
                words.add (t);
        if (words.size() >= 2 && ! words[1].endsWith (".monitor"))
            return words[1];
    }
    return {};
}

juce::String SystemVoiceRecorder::pickSource() const
{
    const auto pactl = findProgram ("pactl");
    if (pactl == juce::File())
        return {};
    auto ask = [&] (juce::StringArray args) {
        Subprocess p;
        args.insert (0, pactl.getFullPathName());
        if (! p.start (args))
            return juce::String();
        const auto r = p.readAllUntilExit (500);
        // An answer cut off by the timeout is dropped whole, so a half-read name is not used.
        return r.timedOut ? juce::String() : juce::String::fromUTF8 (r.out.data(), (int) r.out.size());
    };
    const auto def = ask ({ "get-default-source" });
    // The empty list limits this call to the default; pactl is asked for the list when the default
    // is turned down.
    const auto chosen = chooseSource (def, {});
    if (chosen.isNotEmpty())
        return chosen;
    return chooseSource ({}, ask ({ "list", "sources", "short" }));
}

bool SystemVoiceRecorder::start (const juce::File& take)
{
    stop();
    failure = {};
    const bool viaPulse = findProgram ("parec") != juce::File();
    // The arecord argv has no place for a source, so pactl is asked just for parec.
    const auto source = viaPulse ? pickSource() : juce::String();
    const auto argv = commandFor (take, source);
    if (argv.isEmpty())
    {
        recorderLabel = {};
        failure = noRecorderText;
        return false;
    }
    recorderLabel = viaPulse ? (source.isNotEmpty() ? "parec <- " + source : juce::String ("parec")) : "arecord";
    Subprocess::Options o;
    o.argv = argv;
    o.output = Subprocess::Output::discard;
    if (! proc.start (o))
    {
        failure = "[voice] could not start the mic (" + proc.errorText() + ")";
        return false;
    }
    return true;
}

void SystemVoiceRecorder::stop()
{
    if (proc.pid() == 0)
        return;
    // The program is asked to end and gets 300 ms before it is killed; release() comes last, after
    // the final signal.
    proc.terminate();
    if (! proc.waitForExit (300))
        proc.kill();
    proc.release();
}

} // namespace veskdaw
