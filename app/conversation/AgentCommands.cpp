/*
 * Binds the producer's command names to actions and reports the producer's state to the menus. A
 * command either acts on the session objects here or is handed to the Window. The session, song
 * and window are held by reference, and the bound lambdas capture this, so all of them must
 * outlive the command table's use of them.
 */
#include "AgentCommands.h"

#include <producer/RequestWriter.h>
#include <producer/TakeReview.h>

namespace veskdaw
{

AgentCommands::AgentCommands (ProducerSession& p, SongSession& s, Window& w) : producer (p), song (s), window (w) {}

void AgentCommands::bindCommands (CommandTable& c)
{
    c.bind ("agent.fable", [this] { window.fable(); });
    c.bind ("agent.voice", [this] { window.voice(); });
    c.bind ("ask.inline", [this] { window.inlineAsk(); });
    c.bind ("agent.stop", [this] {
        // Only ever a stop: a run that has already ended gets nothing sent.
        if (producer.runState.busy())
            producer.ask ({});
    });
    c.bind ("agent.keep", [this] { window.keep(); });
    c.bind ("agent.pass", [this] { song.review->requestReject(); });
    c.bind ("agent.audition", [this] { song.review->toggleAudition(); });
    c.bindArg ("agent.persona", [this] (const juce::var& p) {
        // Without a request writer the choice is dropped and no activity line is written.
        if (producer.requestWriter == nullptr)
            return;
        producer.requestWriter->setPersona (p[0].toString());
        song.activity ("[ui] agent persona -> " + p[1].toString());
    });
    c.bind ("agent.apiKey", [this] { window.apiKey(); });
    c.bind ("agent.restart", [this] { window.restartProducer(); });
    c.bind ("agent.mock", [this] { window.toggleMock(); });
}

void AgentCommands::fillMenuState (MenuState& st) const
{
    // With no review both take flags are false.
    st.takePending = song.review != nullptr && song.review->take().takePending;
    st.auditionTake = song.review != nullptr && song.review->take().auditionTake;
    st.agentBusy = producer.runState.busy();
    // With no writer the persona already in st stays.
    if (producer.requestWriter != nullptr)
        st.persona = producer.requestWriter->getPersona();
}

} // namespace veskdaw
