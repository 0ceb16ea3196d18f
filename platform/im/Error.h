#pragma once
// The library's error record: a code and a text for people. Callbacks carry
// std::optional<Error>: empty means success.

#include <optional>
#include <string>

namespace im {

enum ErrorCode : int {
    kErrorNotRegistered = 1001,   // registerApp was never called
    kErrorNotSignedIn = 1002,
    kErrorConnectFailed = 1003,
    kErrorTimeout = 1004,
    kErrorWrongCredentials = 1005,
    kErrorUserExists = 1007,
    kErrorInvalidArgument = 1010,
    kErrorFile = 1020,            // a local file is missing, unreadable or not media
    kErrorRecordTooShort = 1030,  // a recording stop that yields no voice
    kErrorRecordNotStarted = 1031,
    kErrorRecordBusy = 1032,
    kErrorRecordFailed = 1033,  // the capture device refused
    kErrorPlayFailed = 1040,
    // Codes 400-500 are the server's own refusals, passed on with its text.
};

struct Error {
    int code = 0;
    std::string description;
};

using OptError = std::optional<Error>;

}  // namespace im
