#pragma once
// The messaging step shared by the log-in form and the automatic log-in: one
// attempt (push nick name, then sign-in through the messaging session) and the
// retry rule (a failure with retries left tries again one second later).

#include <functional>
#include <string>

struct MessagingSignIn {
    static constexpr int kRetries = 5;
    static constexpr double kRetryDelay = 1.0;

    // `answered` runs on the main queue with true for sign-in information and 404.
    static void attempt(const std::string& nick, const std::string& emUsername, const std::string& emPassword,
                        std::function<void(bool success)> answered);
    // After a failure: with `retriesLeft` at 1 or more, lowers it and runs `again`
    // a second later on the main loop, returning true; else false.
    static bool retryLater(int& retriesLeft, std::function<void()> again);
};
