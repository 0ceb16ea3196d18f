#pragma once
// Messages between the library's records and the server's wire form.

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/im/Message.h"

namespace im {

// A message as the server delivers it, made into the library's record: the
// attachments get local paths under `files` built from the sender and the id
// (never from names the sender chose), and are still to be downloaded.
// Nullptr for a message of `me` itself or with no body this library reads;
// `refused`, when given, then says which. Throws nlohmann::json::type_error
// when a required text is missing; a message that passed checkMessage
// (WireEvent.h) never throws.
MessagePtr messageFromWire(const nlohmann::json& wire, const std::string& me, const std::filesystem::path& files,
                           std::string* refused = nullptr);
// A message of ours as it is sent: its bodies with the server's keys of the
// uploaded attachments and display names the server takes.
nlohmann::json messageToWire(const Message& m);
// Milliseconds since 1970 by the system clock.
int64_t wallClockMs();

}  // namespace im
