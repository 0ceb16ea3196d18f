#pragma once
// A message as the server delivers it, made into the library's record: the
// attachments get local paths under `files` built from the sender and the id
// (never from names the sender chose), and are still to be downloaded.
// Nullptr for a message of `me` itself, an unusable id or no known body.
// Throws nlohmann::json::type_error when a required text is missing; a
// message that passed checkMessage (WireEvent.h) never throws.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/im/Message.h"

namespace im {

MessagePtr messageFromWire(const nlohmann::json& wire, const std::string& me, const std::filesystem::path& files);

}  // namespace im
