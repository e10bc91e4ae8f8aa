#pragma once
// VESKDAW_CHAT_DEMO: a staged conversation (a request, the producer's tool
// calls, its answer, a take card and an error card) for looking at the chat's
// kinds of messages side by side.

namespace veskdaw
{
class ChatPanel;

void addChatDemo (ChatPanel&);
} // namespace veskdaw
