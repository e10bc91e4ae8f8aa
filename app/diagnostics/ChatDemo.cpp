/*
 * Adds a fixed conversation to the chat panel, one message after another in reading order. Each
 * text is a literal, so this code runs no tool and needs no song or session.
 */
#include "ChatDemo.h"

#include <conversation/ChatPanel.h>

namespace veskdaw
{

void addChatDemo (ChatPanel& chat)
{
    using C = ChatPanel;
    chat.add (C::User, "make a dark garage beat at 134 with shuffled hats and a rubber sub");
    chat.add (C::Info, "agent working...");
    // search_library is listed twice, so the same tool is added in two calls in a row.
    for (const auto* tool : { "get_song", "search_library", "search_library", "write_instrument" })
        chat.add (C::ToolPill, tool);
    chat.add (C::Producer, "Built the 2-step skeleton at 134: hats shuffled at 62% swing with velocity ghosts, a rubber "
                           "sub on E1 that drops a fifth on the phrase turn, clipped snare on 2 and 4. The sub is a fresh "
                           "Faust voice (sine + pitch-env + soft clip) so every knob is yours.");
    chat.add (C::TakeCard, "garage_134 - 4 tracks changed: shuffled hat lane (+16 ghost notes), rubber sub (+8 notes, new "
                           "instrument sub_rubber.dsp), snare +1.5 dB, master: fx_brickwall ceiling -1.5 dB");
    chat.add (C::Error, "render check: fx_trim has no 'gain' zone (it's 'level') - fixed and re-rendered clean");
}

} // namespace veskdaw
