#pragma once
// The producer's commands as one group: stopping a run, KEEP, PASS and
// audition of the pending take, the persona of the requests, the model's
// "/fable" flip, voice, the inline ask, the key prompt, and restarting or
// mocking the producer. The group acts on the producer session and the take
// review itself and says its lines through the song session, fills the
// menus' agent part and tells the window the rest through its Window.

#include <commands/CommandTable.h>
#include <commands/MenuModel.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>

namespace veskdaw
{

class AgentCommands
{
public:
    class Window
    {
    public:
        virtual ~Window() = default;
        // "/fable" alone in the prompt: flips the model selector.
        virtual void fable() = 0;
        // Voice mode's button, the inline ask, the producer key's prompt.
        virtual void voice() = 0;
        virtual void inlineAsk() = 0;
        virtual void apiKey() = 0;
        // KEEP of the pending take, with what the window shows of it.
        virtual void keep() = 0;
        // The producer process restarted, or its mock mode flipped.
        virtual void restartProducer() = 0;
        virtual void toggleMock() = 0;
    };

    AgentCommands (ProducerSession&, SongSession&, Window&);

    void bindCommands (CommandTable&);

    // The menus' agent part: a run under way, the pending take and its
    // audition, the persona.
    void fillMenuState (MenuState&) const;

private:
    ProducerSession& producer;
    SongSession& song;
    Window& window;
};

} // namespace veskdaw
