#pragma once
// The shapes of what the server pushes: one table row per event name with the
// fields it must carry and their types. An event that breaks its row is a
// protocol error (the link is dropped and made again); an event of a name not
// in the table is ignored, so a newer server does not break an older client.
// The messages an event carries are checked one by one (checkMessage) where
// they are stored: one malformed message is refused alone.
// Pure functions, no state: the fuzzers call them directly.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/im/PushOptions.h"

namespace im {

// Empty when the event is well formed, else what is wrong with it.
std::optional<std::string> checkEvent(const nlohmann::json& ev);
// A message as the server delivers it: id (1 to kMaxMessageIdLength
// characters), from (not empty), to, bodies (each with a type; the fields of
// the known types typed right), nested no deeper than a record may be.
// Unknown body types pass.
std::optional<std::string> checkMessage(const nlohmann::json& m);
inline constexpr size_t kMaxMessageIdLength = 64;
// Push options as the server answers them and the store keeps them; a field
// of the wrong type or out of range takes its default.
PushOptions pushOptionsFromJson(const nlohmann::json& o);

// The event names whose shapes checkEvent knows, read off its table.
std::vector<std::string> checkedEvents();
// The event names the client handles, read off its event table
// (ClientEvents.cpp): a check pairs them with what a server can send.
std::vector<std::string> handledEvents();

}  // namespace im
