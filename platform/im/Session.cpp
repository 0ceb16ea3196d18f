#include "platform/im/Session.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "platform/im/ClientImpl.h"
#include "platform/im/Connection.h"
#include "platform/im/LibraryThread.h"
#include "platform/im/LocalStore.h"
#include "platform/im/PrivateFiles.h"
#include "platform/im/WireEvent.h"
#include "platform/im/WireJson.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/text/Hex.h"

namespace im::detail {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

Error badAnswer() { return Error{500, "服务器应答无效"}; }
Error noLink() { return Error{kErrorConnectFailed, "连接服务器失败"}; }

// User names become folder names: anything but [A-Za-z0-9_-.] is escaped,
// and "." / ".." cannot come out, so a folder never leaves users/.
std::string folderName(const std::string& user) {
    std::string out;
    for (unsigned char c : user) {
        if (std::isalnum(c) || c == '_' || c == '-' || (c == '.' && !out.empty())) {
            out.push_back(char(c));
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out.empty() ? "%" : out;
}

kit::Dictionary infoFor(const std::string& user) { return kit::Dictionary{{"username", kit::Value(user)}}; }

}  // namespace

// ---- life ------------------------------------------------------------------------

void Session::start() {
    reconnector_ = std::thread([this] {
        LibraryThread mark;
        reconnectLoop();
    });
}

void Session::shutdown() {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> l(d_.mu);
        stopping_ = true;
        c = std::move(conn_);
    }
    reconnectCv_.notify_all();
    linkCv_.notify_all();
    if (reconnector_.joinable()) {
        if (reconnector_.get_id() == std::this_thread::get_id())
            reconnector_.detach();
        else
            reconnector_.join();
    }
    closeConnection(c);
}

void Session::closeConnection(const std::shared_ptr<Connection>& conn) {
    if (!conn) return;
    // Never join a reader thread from itself: let another thread close it.
    if (conn->onReaderThread())
        std::thread([conn] { conn->close(); }).detach();
    else
        conn->close();
}

fs::path Session::userDir(const std::string& user) const { return d_.options.home / "users" / folderName(user); }

// ---- registration and settings ----------------------------------------------------

void Session::loadSettings() {
    std::ifstream f(d_.options.home / "settings.json");
    if (!f) return;
    json s = json::parse(f, nullptr, false);
    if (s.is_object() && s.contains("autoLogin") && s["autoLogin"].is_boolean()) autoLogin_ = s["autoLogin"].get<bool>();
}

void Session::saveSettings() {
    bool autoLogin;
    {
        std::lock_guard<std::mutex> l(d_.mu);
        autoLogin = autoLogin_;
    }
    if (!writePrivateFile(d_.options.home / "settings.json", json{{"autoLogin", autoLogin}}.dump()))
        d_.log("cannot save the settings");
}

void Session::registerApp(const std::string& appKey, const std::string& pushCertName) {
    std::lock_guard<std::mutex> l(d_.mu);
    appKey_ = appKey;
    certName_ = pushCertName;
}

std::string Session::appKey() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return appKey_;
}

std::string Session::pushCertName() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return certName_;
}

bool Session::isAutoLogin() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return autoLogin_;
}

void Session::setAutoLogin(bool on) {
    {
        std::lock_guard<std::mutex> l(d_.mu);
        autoLogin_ = on;
    }
    saveSettings();
}

bool Session::isAutoFetchContacts() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return autoFetchContacts_;
}

void Session::setAutoFetchContacts(bool on) {
    std::lock_guard<std::mutex> l(d_.mu);
    autoFetchContacts_ = on;
}

void Session::setNickName(const std::string& nick) {
    std::lock_guard<std::mutex> l(d_.mu);
    nickName_ = nick;
    push_.nickName = nick;
    ++pushEdits_;
}

PushOptions Session::pushOptions() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return push_;
}

void Session::updatePushOptions(const PushOptions& options, Client::Completion completion, kit::DispatchQueue* queue) {
    json o = {{"nick", options.nickName},
              {"style", options.displayStyle == 1 ? 1 : 0},
              {"noDisturb", options.noDisturbing},
              {"start", std::clamp(options.noDisturbingStartH, -1, 24)},
              {"end", std::clamp(options.noDisturbingEndH, -1, 24)}};
    std::optional<std::string> failed;
    {
        std::lock_guard<std::mutex> l(d_.mu);
        push_ = options;
        ++pushEdits_;
        if (!options.nickName.empty()) nickName_ = options.nickName;
        try {
            if (store_) store_->setSetting("push", o);
        } catch (const std::exception& e) {
            failed = e.what();
        }
    }
    if (failed) d_.log("the local store failed: " + *failed);
    request(Op::PushSet, {{"options", o}}, [completion, queue](const json&, const std::string&, OptError err) mutable {
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), err] { completion(err); });
    });
}

void Session::uploadLog(Client::Completion completion, kit::DispatchQueue* queue) {
    std::string text = "messaging library " + std::string("1.0.0") + "\n" + d_.logText();
    request(Op::LogUpload, {}, text, [completion, queue](const json&, const std::string&, OptError err) mutable {
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), err] { completion(err); });
    });
}

void Session::registerDeviceToken(const std::vector<uint8_t>& token) {
    {
        std::lock_guard<std::mutex> l(d_.mu);
        deviceToken_ = token;
    }
    if (!isConnected() || token.empty()) return;
    bindDevice(kit::hexEncode(token));
}

void Session::bindDevice(const std::string& token) {
    auto weak = d_.weak(d_);
    request(Op::DeviceBind, {{"token", token}}, [weak](const json&, const std::string&, OptError err) {
        if (auto s = weak.lock()) s->notify([err](ChatDelegate& d) { d.deviceBound(err); });
    });
}

// ---- signing in -------------------------------------------------------------------

void Session::signIn(const std::string& user, const std::string& password, Client::InfoCompletion completion,
                     kit::DispatchQueue* queue) {
    auto finish = [completion, queue](std::optional<kit::Dictionary> info, OptError err) mutable {
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), info, err] { completion(info, err); });
    };
    {
        std::lock_guard<std::mutex> l(d_.mu);
        if (appKey_.empty()) return finish(std::nullopt, Error{kErrorNotRegistered, "应用未注册"});
        if (user.empty() || password.empty())
            return finish(std::nullopt, Error{kErrorWrongCredentials, "用户名或密码错误"});
        if (signedIn_ && user_ == user && conn_ && conn_->isOpen()) return finish(infoFor(user), std::nullopt);
    }
    auto self = d_.strong(*this);
    kit::globalQueue().async([self, user, password, finish = std::move(finish)]() mutable {
        if (self->isSignedIn()) self->endSession();
        uint64_t gen;
        {
            std::lock_guard<std::mutex> l(self->d_.mu);
            gen = ++self->generation_;
        }
        OptError err = self->connectAndSignIn(user, password, gen, false);
        if (err) {
            self->d_.log("sign-in failed: " + err->description);
            return finish(std::nullopt, err);
        }
        finish(infoFor(user), std::nullopt);
        self->d_.notify([user](ChatDelegate& d) { d.signInResult(infoFor(user), std::nullopt); });
    });
}

json Session::loginRequest(const std::string& user, const std::string& password, uint64_t& pushEdits) const {
    std::lock_guard<std::mutex> l(d_.mu);
    pushEdits = pushEdits_;
    json req = wireRequest(Op::Login, {{"user", user}, {"password", password}, {"appKey", appKey_}});
    if (!nickName_.empty()) req["nick"] = nickName_;
    return req;
}

std::shared_ptr<Connection> Session::makeConnection(uint64_t generation) {
    auto weak = d_.weak(d_);
    auto conn = std::make_shared<Connection>(
        [weak, generation](const json& ev) {
            auto s = weak.lock();
            return !s || handleEvent(*s, generation, ev);
        },
        [weak, generation] {
            if (auto s = weak.lock()) s->session.onConnectionLost(generation);
        },
        [weak](const std::string& line) {
            // Protocol errors go to the console as well as to the uploadable log.
            kit::logLine("messaging: " + line);
            if (auto s = weak.lock()) s->log(line);
        });
    conn->setOnFramesHandled([weak, waiting = d_.messaging.receivedWaiting()] {
        if (!*waiting) return;
        if (auto s = weak.lock()) s->messaging.flushReceived();
    });
    return conn;
}

OptError Session::connectAndSignIn(const std::string& user, const std::string& password, uint64_t generation,
                                   bool reconnecting) {
    auto weak = d_.weak(*this);
    auto conn = makeConnection(generation);
    if (auto err = conn->open(d_.options.host, d_.options.port, d_.options.requestTimeout)) return err;
    auto promise = std::make_shared<std::promise<OptError>>();
    std::weak_ptr<Connection> weakConn = conn;
    // The server's push options answer what it knew at this request: options set
    // after it are newer, even when set before the session is installed.
    Install in{user, password, generation, reconnecting, 0};
    json req = loginRequest(user, password, in.pushEdits);
    // The session is set up on the reader thread, before the frames that follow
    // the answer (offline messages, requests) are read.
    conn->request(std::move(req), {}, d_.options.requestTimeout, [weak, weakConn, promise, in](Connection::Reply r) {
        if (r.error) return promise->set_value(r.error);
        auto s = weak.lock();
        auto c = weakConn.lock();
        if (!s || !c) return promise->set_value(Error{kErrorConnectFailed, "连接服务器失败"});
        promise->set_value(s->installSession(in, c));
    });
    OptError result = promise->get_future().get();
    if (result) conn->close();
    return result;
}

// Opens the user's store and takes the session's user (the lock held).
OptError Session::openUserStore(const Install& in, std::optional<std::string>& recovery) {
    try {
        if (makePrivateFolder(d_.options.home / "users")) narrowFolder(d_.options.home / "users");
        store_ = std::make_shared<LocalStore>(userDir(in.user));
        recovery = store_->recovery();
    } catch (const std::exception& e) {
        return Error{kErrorFile, e.what()};
    }
    user_ = in.user;
    password_ = in.password;
    signedIn_ = true;
    d_.messaging.clearLiveConversationsLocked();
    // A saved value of the wrong type counts as absent.
    if (auto p = store_->setting("push"); p && p->is_object()) push_ = pushOptionsFromJson(*p);
    if (!nickName_.empty()) push_.nickName = nickName_;
    return std::nullopt;
}

OptError Session::installSession(const Install& in, const std::shared_ptr<Connection>& conn) {
    std::shared_ptr<Connection> old;
    std::optional<std::string> recovery;
    {
        std::lock_guard<std::mutex> l(d_.mu);
        if (in.generation != generation_ || stopping_) return Error{kErrorConnectFailed, "登录已取消"};
        if (!in.reconnecting)
            if (auto err = openUserStore(in, recovery)) return err;
        old = std::move(conn_);
        conn_ = conn;
        reconnectGeneration_ = 0;
        linkSince_ = std::chrono::steady_clock::now();
        if (!in.reconnecting) nextReconnectWait_ = 0;
    }
    linkCv_.notify_all();
    if (old && old != conn) std::thread([old] { old->close(); }).detach();
    if (recovery) d_.log(*recovery);
    d_.log("signed in as " + in.user);
    afterSignIn(in.pushEdits);
    return std::nullopt;
}

// What a new link asks first: the push options, the black list, the groups,
// the contacts when the application wants them, and the device's binding.
void Session::afterSignIn(uint64_t pushEdits) {
    bool fetchContacts;
    std::string token;
    {
        std::lock_guard<std::mutex> l(d_.mu);
        fetchContacts = autoFetchContacts_;
        token = kit::hexEncode(deviceToken_);
    }
    fetchPushOptions(pushEdits);
    d_.contacts.refreshBlocked();
    d_.groups.refreshMine();
    if (fetchContacts) d_.contacts.refreshOnSignIn();
    if (!token.empty()) bindDevice(token);
}

void Session::fetchPushOptions(uint64_t pushEdits) {
    auto weak = d_.weak(*this);
    request(Op::PushGet, {}, [weak, pushEdits](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s || err || !body.contains("options") || !body["options"].is_object()) return;
        const json& o = body["options"];
        PushOptions p = pushOptionsFromJson(o);
        std::optional<std::string> failed;
        {
            std::lock_guard<std::mutex> l(s->d_.mu);
            // Options the application set while this answer was on its way are newer.
            if (s->pushEdits_ != pushEdits) return;
            s->push_ = p;
            // Saved under the lock too, so that a stale answer cannot overwrite a newer save.
            try {
                if (s->store_) s->store_->setSetting("push", o);
            } catch (const std::exception& e) {
                failed = e.what();
            }
        }
        if (failed) s->d_.log("the local store failed: " + *failed);
    });
}

// ---- signing out, accounts, state ------------------------------------------------

void Session::endSession() {
    std::shared_ptr<Connection> c;
    std::shared_ptr<LocalStore> st;
    bool ended;
    {
        std::lock_guard<std::mutex> l(d_.mu);
        ended = signedIn_;
        ++generation_;
        signedIn_ = false;
        user_.clear();
        password_.clear();
        c = std::move(conn_);
        st = std::move(store_);
        reconnectGeneration_ = 0;
        d_.messaging.clearLiveConversationsLocked();
    }
    reconnectCv_.notify_all();
    linkCv_.notify_all();
    closeConnection(c);
    d_.log("signed out");
    // Whatever the application showed for this session (a reconnection's wait among them) ends with it.
    if (ended) d_.notify([](ChatDelegate& d) { d.sessionEnded(); });
}

void Session::signOut(Client::InfoCompletion completion, kit::DispatchQueue* queue) {
    auto self = d_.strong(*this);
    kit::globalQueue().async([self, completion, queue]() mutable {
        if (self->isSignedIn()) {
            if (auto c = self->connection(); c && c->isOpen()) c->call(wireRequest(Op::Logout, {}), {}, 2);
            self->endSession();
        }
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion)] { completion(std::nullopt, std::nullopt); });
    });
}

void Session::registerAccount(const std::string& user, const std::string& password,
                              std::function<void(std::string, std::string, OptError)> completion,
                              kit::DispatchQueue* queue) {
    auto self = d_.strong(*this);
    kit::globalQueue().async([self, user, password, completion, queue]() mutable {
        const Client::Options& o = self->d_.options;
        Connection conn([](const json&) { return true; }, [] {});
        OptError err = conn.open(o.host, o.port, o.requestTimeout);
        if (!err) {
            auto r = conn.call(wireRequest(Op::Register, {{"user", user}, {"password", password}}), {}, o.requestTimeout);
            err = r.error;
            conn.close();
        }
        if (completion) ClientImpl::answer(queue, [completion = std::move(completion), user, password, err] {
                completion(user, password, err);
            });
    });
}

std::optional<kit::Dictionary> Session::signInInfo() const {
    std::lock_guard<std::mutex> l(d_.mu);
    if (!signedIn_) return std::nullopt;
    return infoFor(user_);
}

std::string Session::currentUsername() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return signedIn_ ? user_ : std::string();
}

bool Session::isSignedIn() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return signedIn_;
}

bool Session::isConnected() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return signedIn_ && conn_ && conn_->isOpen();
}

std::shared_ptr<LocalStore> Session::store() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return store_;
}

std::shared_ptr<Connection> Session::connection() const {
    std::lock_guard<std::mutex> l(d_.mu);
    return conn_;
}

OptError Session::requireSession() const {
    std::lock_guard<std::mutex> l(d_.mu);
    if (!signedIn_ || !store_) return notSignedIn();
    return std::nullopt;
}

std::pair<std::string, std::shared_ptr<LocalStore>> Session::signedInUser() const {
    std::lock_guard<std::mutex> l(d_.mu);
    if (!signedIn_) return {};
    return {user_, store_};
}

bool Session::isCurrent(uint64_t generation) const {
    std::lock_guard<std::mutex> l(d_.mu);
    return generation == generation_ && signedIn_;
}

// ---- the link ---------------------------------------------------------------------

void Session::onConnectionLost(uint64_t generation) {
    {
        std::lock_guard<std::mutex> l(d_.mu);
        if (generation != generation_ || !signedIn_ || stopping_) return;
        reconnectGeneration_ = generation;
        // A link that held long enough was not part of a run of failures.
        if (std::chrono::steady_clock::now() - linkSince_ >= std::chrono::duration<double>(d_.options.reconnectDelayMax))
            nextReconnectWait_ = 0;
    }
    d_.log("connection lost");
    reconnectCv_.notify_all();
}

void Session::reconnectLoop() {
    std::unique_lock<std::mutex> l(d_.mu);
    while (!stopping_) {
        reconnectCv_.wait(l, [&] { return stopping_ || reconnectGeneration_ != 0; });
        if (stopping_) break;
        uint64_t gen = reconnectGeneration_;
        l.unlock();
        notifyWhileCurrent(gen, [](ChatDelegate& d) { d.willReconnect(); });
        l.lock();
        const double wait = nextReconnectWait_ > 0 ? nextReconnectWait_ : d_.options.reconnectDelay;
        nextReconnectWait_ = std::min(2 * wait, std::max(d_.options.reconnectDelay, d_.options.reconnectDelayMax));
        reconnectCv_.wait_for(l, std::chrono::duration<double>(wait),
                              [&] { return stopping_ || reconnectGeneration_ != gen || generation_ != gen; });
        if (stopping_) break;
        if (reconnectGeneration_ != gen || generation_ != gen) continue;
        std::string user = user_, password = password_;
        l.unlock();
        OptError err = connectAndSignIn(user, password, gen, true);
        notifyWhileCurrent(gen, [err](ChatDelegate& d) { d.reconnected(err); });
        if (err && err->code == kErrorWrongCredentials)
            notifyWhileCurrent(gen, [err](ChatDelegate& d) { d.signInResult(std::nullopt, err); });
        l.lock();
    }
}

void Session::notifyWhileCurrent(uint64_t generation, std::function<void(ChatDelegate&)> fn) {
    // Checked as each listener hears it: endSession moves the generation on before it
    // tells sessionEnded, so news heard after that is dropped.
    d_.notify([weak = d_.weak(*this), generation, fn = std::move(fn)](ChatDelegate& d) {
        auto s = weak.lock();
        if (s && s->isCurrent(generation)) fn(d);
    });
}

bool Session::awaitLink(const std::shared_ptr<Connection>& failed) {
    std::unique_lock<std::mutex> l(d_.mu);
    uint64_t generation = generation_;
    auto wait = std::chrono::duration<double>(d_.options.requestTimeout + d_.options.reconnectDelay);
    linkCv_.wait_for(l, wait, [&] {
        return stopping_ || !signedIn_ || generation_ != generation ||
               (conn_ && conn_->isOpen() && (conn_ != failed || failed->isOpen()));
    });
    return !stopping_ && signedIn_ && generation_ == generation && conn_ && conn_->isOpen();
}

void Session::request(Op op, json fields, ReplyFn onReply) { request(op, std::move(fields), {}, std::move(onReply)); }

void Session::request(Op op, json fields, const std::string& binary, ReplyFn onReply) {
    auto c = connection();
    if (!c || !c->isOpen()) {
        onReply(json::object(), {}, isSignedIn() ? noLink() : notSignedIn());
        return;
    }
    c->request(wireRequest(op, std::move(fields)), binary, d_.options.requestTimeout, [onReply](Connection::Reply r) {
        try {
            onReply(r.body, r.binary, r.error);
        } catch (const json::exception&) {
            onReply(json::object(), {}, badAnswer());
        }
    });
}

std::pair<json, OptError> Session::call(Op op, json fields, const std::string& binary, std::string* binaryOut) {
    auto c = connection();
    if (!c || !c->isOpen()) return {json::object(), isSignedIn() ? noLink() : notSignedIn()};
    if (c->onReaderThread()) return {json::object(), Error{kErrorInvalidArgument, "blocking call on the library's thread"}};
    auto r = c->call(wireRequest(op, std::move(fields)), binary, d_.options.requestTimeout);
    if (binaryOut) *binaryOut = std::move(r.binary);
    return {r.body, r.error};
}

}  // namespace im::detail
