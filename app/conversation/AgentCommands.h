#pragma once
// The producer's commands as one group: stopping a run, KEEP, PASS and
// audition of the pending take, the persona of the requests, the model's
// "/fable" flip, voice, the inline ask, the key prompt, and restarting or
// mocking the producer. The group acts on the producer session and the take
// review itself, fills the menus' agent part and tells the window the rest
// through its host.

#include <commands/CommandTable.h>
#include <commands/MenuModel.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>

#include <functional>

namespace veskdaw
{

class AgentCommands
{
public:
    struct Host
    {
        // "/fable" alone in the prompt: flips the model selector.
        std::function<void()> fable;
        std::function<void()> voice, inlineAsk, apiKey;
        // KEEP of the pending take, with what the window shows of it.
        std::function<void()> keep;
        // The producer process restarted, or its mock mode flipped.
        std::function<void()> restart, toggleMock;
        std::function<void (const juce::String&)> activity; // a narration line
    };

    AgentCommands (ProducerSession&, SongSession&, Host);

    void bindCommands (CommandTable&);

    // The menus' agent part: a run under way, the pending take and its
    // audition, the persona.
    void fillMenuState (MenuState&) const;

private:
    ProducerSession& producer;
    SongSession& song;
    Host host;
};

} // namespace veskdaw
