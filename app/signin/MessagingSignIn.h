#pragma once
// The messaging half of the sign-in road, shared by the log-in form and the
// automatic log-in; it starts once the platform has accepted the log-in. It
// takes the messaging account from the platform, signs it in (push nick name,
// then sign-in through the messaging session), tries again one second after a
// failure while retries are left (not when the library cannot keep the
// messages on this computer: that fails alike each time), and on success announces the log-in
// ("loginStateChange") and then stores the messaging user. What a screen does
// with the outcome (its texts, what else it stores, where it goes) stays in
// the screen.
//
// Main thread. A road runs while its owner holds it: once dropped it starts no
// new try and reports nothing.

#include <functional>
#include <memory>
#include <string>

class MessagingSignIn : public std::enable_shared_from_this<MessagingSignIn> {
public:
    static constexpr int kRetries = 5;
    static constexpr double kRetryDelay = 1.0;

    enum class Failure {
        None,
        NoAccount,  // the platform gave no messaging account
        SignIn,     // the first try and every retry failed
        // The messages cannot be kept here (the library's store cannot be
        // written): no retry, since each would fail the same way. The rest of
        // the application signs in; the chat says it is unavailable.
        Unavailable,
    };
    struct Outcome {
        Failure failure = Failure::None;
        std::string emUsername, emPassword;  // empty when the platform gave none
        bool succeeded() const { return failure == Failure::None; }
        // The log-in goes on: signed in, or without the chat.
        bool goesOn() const { return failure == Failure::None || failure == Failure::Unavailable; }
    };
    using Done = std::function<void(const Outcome&)>;

    // Starts the road of the user `nick`; `done` runs once, with the outcome (at
    // once when there is no messaging account). `retriesLeft` is the caller's
    // counter (it must outlive the road): set to kRetries when the account
    // comes, lowered by each retry.
    static std::shared_ptr<MessagingSignIn> start(std::string nick, int& retriesLeft, Done done);

    MessagingSignIn(const MessagingSignIn&) = delete;
    MessagingSignIn& operator=(const MessagingSignIn&) = delete;

private:
    MessagingSignIn(std::string nick, int& retriesLeft, Done done);
    void begin();
    void attempt();
    void answered(unsigned long code);
    void finish(Failure failure);

    std::string nick_;
    int& retriesLeft_;
    Done done_;
    Outcome outcome_;
};
