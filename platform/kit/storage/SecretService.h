#pragma once
// The desktop's secret service (the org.freedesktop.secrets D-Bus service,
// through libsecret), where the keychain keeps passwords when the desktop runs
// one. Items carry the attributes "service" and "account" under the schema
// kSchemaName and go into the default collection.
//
// It is asked only when the session bus's address is set and a process owns the
// service's name on that bus: nothing is started or activated for it. Every call
// waits at most kWaitMs in all (bus connection, name check, the service's
// answer), then gives up; a service that let a call run out is not asked again
// by this process. Calls are serialised.

#include <optional>
#include <string>

namespace kit::secret_service {

inline constexpr const char* kSchemaName = "com.tarnix.vyr.Password";
inline constexpr int kWaitMs = 3000;

enum class Outcome {
    Done,         // stored, or looked up (a password, or none)
    Unavailable,  // no session bus, no service, no answer in time, or the service refused
};

struct Lookup {
    Outcome outcome = Outcome::Unavailable;
    std::optional<std::string> password;  // with Done: none when the service holds no such item
};

Lookup lookup(const std::string& service, const std::string& account);
Outcome store(const std::string& password, const std::string& service, const std::string& account);

}  // namespace kit::secret_service
