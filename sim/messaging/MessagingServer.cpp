/*
 * Serves all messaging connections from one polling thread. Accepted sockets enter through adopt;
 * loop polls them, readRound handles their frames inside one batch of the state, and replies and
 * events gather in each session's `out`, as a rule written after the batch. A single mutex guards
 * sessions, state, held answers and scripted users, since public methods run on other threads and
 * wake the loop through a pipe. Scripted users are sessions without a socket: events reach them as
 * calls, and what they do in return is queued until the current request has been dealt with.
 */
#include "sim/messaging/MessagingServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>

#include "sim/messaging/MessagingEvents.h"
#include "sim/messaging/MessagingState.h"
#include "sim/messaging/SqlDatabase.h"
#include "sim/messaging/WireFrame.h"

namespace sim::messaging {

using json = nlohmann::json;

namespace {
// 256 × 1,048,576 = 268,435,456 bytes. sendTo compares before it appends, so the buffer can pass
// this by one frame, and the next send then drops the session.
constexpr size_t kMaxOutBuffer = 256u << 20;

// The inbox numbers of the messages an event carries.
std::vector<int64_t> seqsOf(const json& event) {
    // A message event gives at most one number and an offline batch up to one per message; entries
    // without an integer "seq" are skipped, and other kinds of event give an empty list.
    std::vector<int64_t> out;
    auto add = [&](const json& m) {
        if (m.is_object() && m.contains("seq") && m["seq"].is_number_integer()) out.push_back(m["seq"].get<int64_t>());
    };
    if (isEvent(event, Event::Message) && event.contains("message")) add(event["message"]);
    if (isEvent(event, Event::Offline) && event.contains("messages") && event["messages"].is_array())
        for (const auto& m : event["messages"]) add(m);
    return out;
}

// Looks at the first body only: a text stands for itself, the other known types become a bracketed
// label, and an unknown type gives an empty string. The message must have "bodies", since
// operator[] on a const object cannot add it.
std::string summaryOf(const json& message) {
    const json& bodies = message["bodies"];
    if (!bodies.is_array() || bodies.empty()) return {};
    const json& b = bodies[0];
    std::string type = b.value("type", "");
    if (type == "text") return b.value("text", "");
    if (type == "image") return "[图片]";
    if (type == "video") return "[视频]";
    if (type == "location") return "[位置]";
    if (type == "voice") return "[音频]";
    return {};
}
}  // namespace

// `user` is empty while nobody is signed in. The loop keeps raw pointers to sessions while it
// polls without the mutex, so other threads only mark a session dead; while the loop runs, it
// alone closes and frees them.
struct MessagingServer::Session {
    int fd = -1;  // -1: a scripted user
    uint64_t serial = 0;  // unique for the server's life
    std::string user;
    FrameCutter cutter;
    std::string out;
    std::set<int64_t> sentSeqs;  // inbox messages written to this session, not yet acknowledged
    bool closeAfterFlush = false;
    bool dead = false;
    uint64_t round = 0;  // the last read round that gave it output
};

MessagingServer::MessagingServer(Options options)
    : options_(std::move(options)),
      listener_([this](int fd, int) {
                    // The descriptor now belongs to adopt. The returned function is empty because
                    // the connection's work is done on the polling thread.
                    adopt(fd);
                    return std::function<void()>();
                },
                {.backlog = 64, .noDelay = true, .nonBlocking = true}) {
    state_ = std::make_unique<MessagingState>(options_.dataDir, options_.clockMs);
}

MessagingServer::~MessagingServer() { stop(); }

void MessagingServer::start() {
    if (thread_.joinable()) return;
    // Made before the listener starts, because adopt calls wake as soon as a connection arrives.
    // Non-blocking on both ends: the loop can drain the pipe until it is empty, and wake cannot
    // hang on a full one.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) < 0) throw std::runtime_error("pipe failed");
    if (!listener_.start(options_.port)) {
        // Saved first, as the close calls may overwrite errno.
        int err = errno;
        closeWakePipe();
        throw std::runtime_error(std::string("messaging server cannot listen: ") + std::strerror(err));
    }
    stopping_ = false;
    thread_ = std::thread([this] { loop(); });
}

void MessagingServer::stop() {
    if (!thread_.joinable()) return;
    listener_.stop();  // no socket comes in after this
    stopping_ = true;
    wake();
    thread_.join();
    // Taken only after the join: the loop needs this mutex to finish its round, so holding it
    // while joining would deadlock.
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& s : sessions_)
        if (s->fd >= 0) ::close(s->fd);
    // Scripted users have no socket and stay, so they are still there if the server is started
    // again.
    sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(), [](auto& s) { return s->fd >= 0; }),
                    sessions_.end());
    closeWakePipe();
}

void MessagingServer::setRefuse(bool refuse) {
    {
        // Setting the flag and marking the sessions under one lock leaves no gap: adopt either
        // came earlier, and its session is marked here, or comes later and closes the socket
        // itself.
        std::lock_guard<std::mutex> lock(mu_);
        refusing_ = refuse;
        // Closed by the polling thread, which owns the sockets; gone from here on.
        if (refuse)
            for (auto& s : sessions_)
                if (s->fd >= 0) s->dead = true;
    }
    listener_.setRefuse(refuse);
    wake();
}

void MessagingServer::closeWakePipe() {
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
    wakePipe_[0] = wakePipe_[1] = -1;
}

// A connection the listener accepted: polled from now on by the server's thread.
void MessagingServer::adopt(int fd) {
    std::lock_guard<std::mutex> lock(mu_);
    // Accepted just as refusing began.
    if (refusing_) {
        ::close(fd);
        return;
    }
    auto s = std::make_unique<Session>();
    s->fd = fd;
    // The system reuses descriptor numbers, so a held answer is matched to its connection by this
    // serial instead.
    s->serial = ++sessionSerial_;
    sessions_.push_back(std::move(s));
    wake();
}

// The op still runs and its events still go out; only the reply is parked by handleFrame. A later
// call changes which op is held but keeps the replies already parked.
void MessagingServer::holdAnswers(const std::string& op) {
    std::lock_guard<std::mutex> lock(mu_);
    heldOp_ = op;
}

// Parked replies go out in the order they were made. One whose connection has closed meanwhile
// finds no session with its serial and is discarded.
void MessagingServer::releaseAnswers() {
    {
        std::lock_guard<std::mutex> lock(mu_);
        heldOp_.clear();
        for (auto& held : heldAnswers_)
            for (auto& s : sessions_)
                if (s->serial == held.session && s->fd >= 0 && !s->dead) sendTo(*s, held.reply, held.binary);
        heldAnswers_.clear();
    }
    wake();
}

void MessagingServer::wake() {
    if (wakePipe_[1] >= 0) {
        char c = 1;
        // The result can be ignored: if the pipe is full, the bytes in it already wake the poll.
        [[maybe_unused]] auto n = ::write(wakePipe_[1], &c, 1);
    }
}

bool MessagingServer::createAccount(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(mu_);
    return state_->createAccount(user, password);
}

bool MessagingServer::hasAccount(const std::string& user) {
    std::lock_guard<std::mutex> lock(mu_);
    return state_->hasAccount(user);
}

bool MessagingServer::removeAccount(const std::string& user) {
    std::lock_guard<std::mutex> lock(mu_);
    if (Session* s = sessionOf(user)) {
        if (s->fd >= 0) {
            sendTo(*s, eventJson(Event::Removed));
            s->closeAfterFlush = true;
        }
        // The name goes at once while the socket lives on until the event is flushed, so sessionOf
        // no longer finds this session and nothing more is delivered to it.
        s->user.clear();
    }
    bots_.erase(user);
    bool ok = state_->removeAccount(user);
    wake();
    return ok;
}

void MessagingServer::addScriptedUser(ScriptedUserOptions options) {
    std::lock_guard<std::mutex> lock(mu_);
    state_->createAccount(options.user, options.password);
    std::string user = options.user;
    bots_[user] = std::move(options);
    // If the name already has a session, only its options are replaced.
    if (!sessionOf(user)) {
        auto s = std::make_unique<Session>();
        s->user = user;
        sessions_.push_back(std::move(s));
        // What waited for it while the server had no scripted user of that name.
        for (auto& ev : state_->takePending(user)) sendTo(*sessions_.back(), ev);
        // Pending events may have queued answers, and no frame is being handled here that would
        // run them.
        runDeferred();
    }
}

size_t MessagingServer::connectionCount() const {
    std::lock_guard<std::mutex> lock(mu_);
    return size_t(std::count_if(sessions_.begin(), sessions_.end(), [](auto& s) { return s->fd >= 0 && !s->dead; }));
}

// Also true for a scripted user, whose session has a name but no socket.
bool MessagingServer::isSignedIn(const std::string& user) const {
    std::lock_guard<std::mutex> lock(mu_);
    return sessionOf(user) != nullptr;
}

size_t MessagingServer::offlineCount(const std::string& user) {
    std::lock_guard<std::mutex> lock(mu_);
    return state_->offlineCount(user);
}

size_t MessagingServer::storedFileCount() {
    std::lock_guard<std::mutex> lock(mu_);
    return state_->storedFileCount();
}

std::vector<std::string> MessagingServer::uploadedLogs(const std::string& user) {
    std::lock_guard<std::mutex> lock(mu_);
    return state_->uploadedLogs(user);
}

// Callers hold mu_. At most one live session bears a name, because signIn clears it on the old
// one; an empty name matches nothing.
MessagingServer::Session* MessagingServer::sessionOf(const std::string& user) const {
    for (auto& s : sessions_)
        if (!s->dead && !s->user.empty() && s->user == user) return s.get();
    return nullptr;
}

void MessagingServer::loop() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        fds.clear();
        // The pipe takes slot 0, so polled[i] belongs to fds[i + 1].
        fds.push_back({wakePipe_[0], POLLIN, 0});
        std::vector<Session*> polled;
        {
            std::lock_guard<std::mutex> lock(mu_);
            for (auto& s : sessions_) {
                if (s->fd < 0 || s->dead) continue;
                // A closing session is no longer read, but poll reports POLLHUP and POLLERR even
                // when not asked.
                short ev = s->closeAfterFlush ? 0 : POLLIN;
                // Asked for only with output waiting; an idle socket is nearly always writable,
                // and poll would return at once each time.
                if (!s->out.empty()) ev |= POLLOUT;
                fds.push_back({s->fd, ev, 0});
                polled.push_back(s.get());
            }
        }
        // The mutex is free during the wait, so other threads can add sessions or mark them dead.
        // Hence the second look at `dead` below.
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR) break;
        if (stopping_) break;
        if (fds[0].revents & POLLIN) {
            char buf[256];
            while (::read(wakePipe_[0], buf, sizeof buf) > 0) {
            }
        }
        std::lock_guard<std::mutex> lock(mu_);
        std::vector<Session*> readable;
        for (size_t i = 0; i < polled.size(); ++i)
            if (!polled[i]->dead && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) readable.push_back(polled[i]);
        // Hang-ups and errors count as readable too, so that recv finds out which it is and
        // readFrom ends the session.
        readRound(readable);
        // Written once the round is stored: what the server answers "ok" is in its store.
        for (auto& s : sessions_) {
            if (s->fd < 0 || s->dead) continue;
            if (!s->out.empty()) writeTo(*s);
            if (!s->dead && s->closeAfterFlush && s->out.empty()) s->dead = true;
        }
        // Session does not close its descriptor when destroyed, so this must come before the
        // erase.
        for (auto& s : sessions_)
            if (s->fd >= 0 && s->dead) ::close(s->fd);
        sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(), [](auto& s) { return s->dead; }),
                        sessions_.end());
    }
}

// The frames every connection has ready, handled in one transaction: a flood
// costs one commit a round, not one a message. Nothing they answer has gone
// out yet; when the round cannot be stored, none of it is, and the sessions it
// would have answered or told are dropped unanswered (their clients send again
// after reconnecting; the server knows a message it has by sender and id).
void MessagingServer::readRound(const std::vector<Session*>& readable) {
    if (readable.empty()) return;
    // sendTo stamps this number on each socket session it writes to, which lets a failed round
    // drop those sessions and spare the rest.
    ++round_;
    try {
        state_->batch([&] {
            for (Session* s : readable) readFrom(*s);
        });
    } catch (const std::exception&) {
        // Exceptions from an op itself become error replies in handleFrame. What arrives here was
        // thrown outside that try block, for example by the batch when it stores the round.
        for (auto& s : sessions_)
            if (s->fd >= 0 && s->round == round_) s->dead = true;
    }
}

void MessagingServer::readFrom(Session& s) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n > 0) {
            s.cutter.feed(buf, size_t(n));
            // One read can hold several frames or only part of one. The inner loop handles every
            // complete frame, and the cutter keeps the rest until more bytes come.
            WireFrame frame;
            for (;;) {
                auto st = s.cutter.next(frame);
                if (st == FrameCutter::Status::NeedMore) break;
                if (st == FrameCutter::Status::Frame) {
                    handleFrame(s, frame.json, frame.binary);
                    // Frames behind one that ended the session are not handled.
                    if (s.dead || s.closeAfterFlush) return;
                    continue;
                }
                // The stream cannot be resynchronised after a bad header.
                if (st == FrameCutter::Status::Empty)
                    sendError(s, nullptr, kBadRequest, "empty frame");
                else
                    sendError(s, nullptr, kTooLarge, "frame length beyond the limit");
                s.closeAfterFlush = true;
                return;
            }
            // One read a round: a client that keeps sending would otherwise
            // hold the round, and every answer in it, open for as long as it
            // sends. What it sent more is still readable at the next poll.
            return;
        }
        if (n == 0) {
            // Leftover bytes at end of stream mean the last frame was cut short. The peer may have
            // closed only its sending side and still be able to read the error.
            if (s.cutter.buffered() > 0) {
                sendError(s, nullptr, kBadRequest, "truncated frame");
                // Tried right away, because the loop does not write to dead sessions.
                writeTo(s);
            }
            s.dead = true;
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        if (errno == EINTR) continue;
        s.dead = true;
        return;
    }
}

void MessagingServer::writeTo(Session& s) {
    while (!s.out.empty()) {
        // With MSG_NOSIGNAL a closed peer gives an error return instead of a SIGPIPE, which by
        // default ends the process.
        ssize_t n = ::send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            s.out.erase(0, size_t(n));
            continue;
        }
        // The socket takes no more for now. The unsent rest stays in `out`, which makes the loop
        // ask for POLLOUT.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        s.dead = true;
        return;
    }
}

void MessagingServer::sendTo(Session& s, const json& msg, const std::string& binary) {
    if (s.fd < 0) {
        // Replies carry "re" and no "ev"; a scripted user has no use for them.
        if (!msg.contains("ev")) return;
        botEvent(s, msg);
        // A scripted user has read its messages as soon as they reach it.
        std::vector<int64_t> seqs;
        for (int64_t seq : seqsOf(msg)) seqs.push_back(seq);
        state_->acknowledge(s.user, seqs);
        return;
    }
    // Remembered until acknowledged, so that deliver can recognise a message this session was
    // already given.
    for (int64_t seq : seqsOf(msg)) s.sentSeqs.insert(seq);
    s.round = round_;
    if (s.out.size() > kMaxOutBuffer) {
        s.dead = true;
        return;
    }
    s.out += encodeFrame(jsonText(msg), binary);
}

// `re` is the request's id, or null when the frame gave no usable one.
void MessagingServer::sendError(Session& s, const json& re, int code, const std::string& text) {
    sendTo(s, json{{"re", re}, {"ok", false}, {"error", {{"code", code}, {"text", text}}}});
}

void MessagingServer::handleFrame(Session& s, const std::string& jsonText, const std::string& binary) {
    ++framesHandled_;
    // With exceptions switched off, bad JSON comes back as a discarded value.
    json req = json::parse(jsonText, nullptr, false);
    if (req.is_discarded()) return sendError(s, nullptr, kBadRequest, "the frame is not JSON");
    if (!req.is_object()) return sendError(s, nullptr, kBadRequest, "the frame is not a JSON object");
    if (!nestedAtMost(req, kMaxNesting)) return sendError(s, nullptr, kBadRequest, "the frame is nested too deeply");
    auto idIt = req.find("id");
    if (idIt == req.end() || !idIt->is_number_integer())
        return sendError(s, nullptr, kBadRequest, "field 'id' must be an integer");
    json id = *idIt;
    auto opIt = req.find("op");
    if (opIt == req.end() || !opIt->is_string()) return sendError(s, id, kBadRequest, "field 'op' must be a text");
    std::string outBinary;
    Effects fx;
    json reply;
    try {
        reply = state_->handle(s.user, opIt->get<std::string>(), req, binary, outBinary, fx);
    } catch (const OpFailure& f) {
        // Each failure path returns before apply, so effects collected up to then are neither
        // delivered nor acted on.
        return sendError(s, id, f.code, f.text);
    } catch (const SqlError& e) {
        // A fixed text keeps database details from the client, while other exceptions pass on
        // their own message.
        return sendError(s, id, kServerError, "storage failure");
    } catch (const std::exception& e) {
        return sendError(s, id, kServerError, e.what());
    }
    reply["re"] = id;
    reply["ok"] = true;
    // Held by serial, not by pointer, as the session may be freed before the release.
    if (!heldOp_.empty() && *opIt == heldOp_ && s.fd >= 0)
        heldAnswers_.push_back({s.serial, std::move(reply), std::move(outBinary)});
    else
        sendTo(s, reply, outBinary);
    // After the reply is queued, so that a client signing in reads its answer before the waiting
    // events signIn sends, unless that answer is held.
    apply(&s, fx);
    runDeferred();
}

void MessagingServer::signIn(Session& s, const std::string& user) {
    // An account has one session at a time: a second sign-in kicks the first. Signing in again on
    // the same connection kicks nobody.
    if (Session* old = sessionOf(user); old && old != &s) {
        if (old->fd >= 0) {
            sendTo(*old, eventJson(Event::Kicked));
            old->closeAfterFlush = true;
        }
        old->user.clear();
    }
    s.user = user;
    // The numbers belonged to the earlier sign-in. Pending messages are then written and noted
    // afresh.
    s.sentSeqs.clear();
    for (auto& ev : state_->takePending(user)) sendTo(s, ev);
}

void MessagingServer::apply(Session* s, Effects& fx) {
    if (s)
        for (int64_t seq : fx.acknowledged) s->sentSeqs.erase(seq);
    if (s && fx.signedOut) {
        s->user.clear();
        s->sentSeqs.clear();
    }
    if (s && !fx.signedInUser.empty()) signIn(*s, fx.signedInUser);
    // Delivered last, so an event for a user who has just signed in goes to the new session, and
    // one for a user who has just signed out is kept for later.
    for (auto& [user, ev] : fx.events) deliver(user, ev);
}

void MessagingServer::deliver(const std::string& user, const json& event) {
    Session* s = sessionOf(user);
    if (!s) return state_->keepForLater(user, event);
    // A message this session already has (a sender's resend) is not written again.
    auto seqs = seqsOf(event);
    // Say message 7 was written but not acknowledged: sentSeqs holds 7 and a second delivery stops
    // here. Once apply has erased 7 after the acknowledgement, it would be written again.
    if (isEvent(event, Event::Message) && !seqs.empty() && s->sentSeqs.count(seqs[0])) return;
    sendTo(*s, event);
}

void MessagingServer::botEvent(Session& bot, const json& event) {
    auto it = bots_.find(bot.user);
    if (it == bots_.end()) return;
    const ScriptedUserOptions& opt = it->second;
    std::string user = bot.user;
    // Only queues the request. Running it here would start another op while apply is still
    // delivering the events of the current one. The user is captured by name and looked up again
    // later, as the session may be gone by then.
    auto act = [this, user](json req) {
        deferred_.push_back([this, user, req] {
            Session* s = sessionOf(user);
            if (!s) return;
            Effects fx;
            std::string outBin;
            try {
                state_->handle(user, req["op"].get<std::string>(), req, {}, outBin, fx);
            } catch (...) {
                return;  // the scripted user simply does not get its way
            }
            apply(s, fx);
        });
    };
    if (isEvent(event, Event::FriendRequest) && opt.acceptFriendRequests) {
        act({{"op", "contact.accept"}, {"user", event.value("from", "")}});
    } else if (isEvent(event, Event::GroupInvitation) && opt.acceptGroupInvitations) {
        act({{"op", "group.acceptInvitation"}, {"gid", event.value("gid", "")}});
    } else if (isEvent(event, Event::Message) || isEvent(event, Event::Offline)) {
        // A single message is wrapped in an array so that both kinds of event share the loop.
        json list = isEvent(event, Event::Message) ? json::array({event["message"]}) : event["messages"];
        for (const auto& m : list) {
            std::string from = m.value("from", "");
            if (m.value("group", false) || bots_.count(from)) continue;  // scripted users never talk to each other
            std::optional<std::string> answer;
            if (opt.reply)
                answer = opt.reply(from, m);
            else {
                std::string sum = summaryOf(m);
                bool isText = m["bodies"].size() > 0 && m["bodies"][0].value("type", "") == "text";
                // The text "hello" is answered with "收到：hello", an image with "收到[图片]".
                answer = isText ? "收到：" + sum : "收到" + sum;
            }
            // A reply function stays silent by returning no value.
            if (!answer) continue;
            static std::atomic<uint64_t> counter{0};
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
            // The counter separates answers made in the same millisecond, as in bot-1000-1 and
            // bot-1000-2. It starts over with the process, so the time is needed as well.
            std::string id = "bot-" + std::to_string(ms) + "-" + std::to_string(++counter);
            act({{"op", "message.send"},
                 {"message", {{"id", id}, {"to", from}, {"group", false}, {"bodies", {{{"type", "text"}, {"text", *answer}}}}}}});
        }
    }
}

void MessagingServer::runDeferred() {
    // Actions may queue more actions (an answer to an answer); bounded by the data.
    for (int guard = 0; guard < 10000 && !deferred_.empty(); ++guard) {
        // Taken off the queue before it runs, since the action may append further ones. Actions
        // beyond the 10,000th stay queued for the next call.
        auto fn = std::move(deferred_.front());
        deferred_.pop_front();
        fn();
    }
}

}  // namespace sim::messaging
