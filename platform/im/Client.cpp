#include "platform/im/Client.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include <nlohmann/json.hpp>

#include "platform/im/Connection.h"
#include "platform/im/LocalStore.h"
#include "platform/im/PrivateFiles.h"
#include "platform/im/WireEvent.h"
#include "platform/im/WireJson.h"
#include "platform/kit/runtime/Log.h"

namespace im {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {
std::mutex gSharedMu;
std::shared_ptr<Client> gShared;
std::optional<Client::Options> gSharedOptions;

Error notSignedIn() { return Error{kErrorNotSignedIn, "未登录"}; }
Error badAnswer() { return Error{500, "服务器应答无效"}; }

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

std::vector<Contact> contactsFrom(const json& list) {
    std::vector<Contact> out;
    if (!list.is_array()) return out;
    for (const auto& c : list) {
        if (!c.is_object() || !c.contains("user") || !c["user"].is_string()) continue;
        int follow = c.contains("follow") && c["follow"].is_number_integer() ? c["follow"].get<int>() : 0;
        bool pending = c.contains("pending") && c["pending"].is_boolean() && c["pending"].get<bool>();
        out.push_back(Contact{c["user"].get<std::string>(), follow, pending});
    }
    return out;
}

std::string text(const json& j, const char* key) { return wire::text(j, key); }

}  // namespace

// ---- creation -------------------------------------------------------------------

std::shared_ptr<Client> Client::create(Options options) {
    std::shared_ptr<Client> c(new Client(std::move(options)));
    c->reconnector_ = std::thread([raw = c.get()] { raw->reconnectLoop(); });
    return c;
}

Client::Client(Options options) : options_(std::move(options)) {
    if (makePrivateFolder(options_.home)) narrowFolder(options_.home);
    sendQueue_ = kit::makeSerialQueue("im.send");
    downloadQueue_ = kit::makeSerialQueue("im.download");
    loadSettings();
}

void Client::configureShared(Options options) {
    std::lock_guard<std::mutex> l(gSharedMu);
    gSharedOptions = std::move(options);
}

std::shared_ptr<Client> Client::shared() {
    std::lock_guard<std::mutex> l(gSharedMu);
    if (!gShared) gShared = create(gSharedOptions ? *gSharedOptions : environmentOptions());
    return gShared;
}

Client::Options Client::environmentOptions() {
    Options o;
    const char* home = std::getenv("VYR_HOME");
    o.home = fs::path(home && *home ? home
                                    : (std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") +
                                       "/.local/share/vyr-client")) /
             "im";
    if (const char* h = std::getenv("VYR_IM_HOST")) o.host = h;
    if (const char* p = std::getenv("VYR_IM_PORT")) o.port = uint16_t(std::atoi(p));
    return o;
}

Client::~Client() {
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> l(mu_);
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

void Client::closeConnection(const std::shared_ptr<Connection>& conn) {
    if (!conn) return;
    // Never join a reader thread from itself: let another thread close it.
    if (conn->onReaderThread())
        std::thread([conn] { conn->close(); }).detach();
    else
        conn->close();
}

fs::path Client::userDir(const std::string& user) const { return options_.home / "users" / folderName(user); }

void Client::loadSettings() {
    std::ifstream f(options_.home / "settings.json");
    if (!f) return;
    json s = json::parse(f, nullptr, false);
    if (s.is_object() && s.contains("autoLogin") && s["autoLogin"].is_boolean()) autoLogin_ = s["autoLogin"].get<bool>();
}

void Client::saveSettings() {
    bool autoLogin;
    {
        std::lock_guard<std::mutex> l(mu_);
        autoLogin = autoLogin_;
    }
    if (!writePrivateFile(options_.home / "settings.json", json{{"autoLogin", autoLogin}}.dump()))
        log("cannot save the settings");
}

void Client::log(const std::string& line) {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    char stamp[32];
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &parts);
    std::lock_guard<std::mutex> l(mu_);
    if (log_.size() >= 500) log_.erase(log_.begin());
    log_.push_back(stamp + line);
}

// ---- delegates ------------------------------------------------------------------

void Client::answer(kit::DispatchQueue* queue, std::function<void()> fn) {
    (queue ? *queue : kit::mainQueue()).async(std::move(fn));
}

template <class D>
void Client::addListener(const std::shared_ptr<D>& delegate, kit::DispatchQueue* queue, std::weak_ptr<D> Delegate::*ptr,
                         const D* Delegate::*key) {
    if (!delegate) return;
    std::lock_guard<std::mutex> l(mu_);
    for (auto& d : delegates_)
        if (d.*key == delegate.get()) {
            // The same address may be a new listener where a dead one lived.
            d.*ptr = delegate;
            d.queue = queue;
            return;
        }
    Delegate d;
    d.*ptr = delegate;
    d.*key = delegate.get();
    d.queue = queue;
    delegates_.push_back(d);
}

template <class D>
void Client::notifyListeners(std::function<void(D&)> fn, std::weak_ptr<D> Delegate::*ptr, const D* Delegate::*key) {
    std::vector<Delegate> ds;
    {
        std::lock_guard<std::mutex> l(mu_);
        ds = delegates_;
    }
    auto weakSelf = weak_from_this();
    for (const auto& d : ds) {
        if (!(d.*key)) continue;
        answer(d.queue, [weakSelf, w = d.*ptr, k = d.*key, key, fn] {
            auto self = weakSelf.lock();
            if (!self) return;
            {
                // A delegate removed since the event was raised hears nothing.
                std::lock_guard<std::mutex> l(self->mu_);
                if (std::none_of(self->delegates_.begin(), self->delegates_.end(),
                                 [&](const Delegate& x) { return x.*key == k; }))
                    return;
            }
            if (auto p = w.lock()) fn(*p);
        });
    }
}

void Client::addDelegate(const std::shared_ptr<ChatDelegate>& delegate, kit::DispatchQueue* queue) {
    addListener(delegate, queue, &Delegate::chat, &Delegate::chatKey);
}

void Client::removeDelegate(const ChatDelegate* delegate) {
    std::lock_guard<std::mutex> l(mu_);
    std::erase_if(delegates_, [&](const Delegate& d) { return d.chatKey && d.chatKey == delegate; });
}

void Client::addDeviceDelegate(const std::shared_ptr<DeviceDelegate>& delegate, kit::DispatchQueue* queue) {
    addListener(delegate, queue, &Delegate::device, &Delegate::deviceKey);
}

void Client::removeDeviceDelegate(const DeviceDelegate* delegate) {
    std::lock_guard<std::mutex> l(mu_);
    std::erase_if(delegates_, [&](const Delegate& d) { return d.deviceKey && d.deviceKey == delegate; });
}

void Client::notify(std::function<void(ChatDelegate&)> fn) {
    notifyListeners(std::move(fn), &Delegate::chat, &Delegate::chatKey);
}

void Client::notifyDevice(std::function<void(DeviceDelegate&)> fn) {
    notifyListeners(std::move(fn), &Delegate::device, &Delegate::deviceKey);
}

// ---- session --------------------------------------------------------------------

void Client::registerApp(const std::string& appKey, const std::string& pushCertName) {
    std::lock_guard<std::mutex> l(mu_);
    appKey_ = appKey;
    certName_ = pushCertName;
}

std::string Client::appKey() const {
    std::lock_guard<std::mutex> l(mu_);
    return appKey_;
}

std::string Client::pushCertName() const {
    std::lock_guard<std::mutex> l(mu_);
    return certName_;
}

std::shared_ptr<LocalStore> Client::store() const {
    std::lock_guard<std::mutex> l(mu_);
    return store_;
}

std::shared_ptr<Connection> Client::connection() const {
    std::lock_guard<std::mutex> l(mu_);
    return conn_;
}

OptError Client::requireSession() const {
    std::lock_guard<std::mutex> l(mu_);
    if (!signedIn_ || !store_) return notSignedIn();
    return std::nullopt;
}

json Client::loginRequest(const std::string& user, const std::string& password, uint64_t& pushEdits) const {
    std::lock_guard<std::mutex> l(mu_);
    pushEdits = pushEdits_;
    json req = {{"op", "login"}, {"user", user}, {"password", password}, {"appKey", appKey_}};
    if (!nickName_.empty()) req["nick"] = nickName_;
    return req;
}

OptError Client::connectAndSignIn(const std::string& user, const std::string& password, uint64_t generation,
                                  bool reconnecting) {
    auto weak = weak_from_this();
    auto conn = std::make_shared<Connection>(
        [weak, generation](const json& ev) {
            auto s = weak.lock();
            return !s || s->onEvent(generation, ev);
        },
        [weak, generation] {
            if (auto s = weak.lock()) s->onConnectionLost(generation);
        },
        [weak](const std::string& line) {
            // Protocol errors go to the console as well as to the uploadable log.
            kit::logLine("messaging: " + line);
            if (auto s = weak.lock()) s->log(line);
        });
    if (auto err = conn->open(options_.host, options_.port, options_.requestTimeout)) return err;
    auto promise = std::make_shared<std::promise<OptError>>();
    std::weak_ptr<Connection> weakConn = conn;
    // The server's push options answer what it knew at this request: options set
    // after it are newer, even when set before the session is installed.
    uint64_t pushEdits = 0;
    json req = loginRequest(user, password, pushEdits);
    // The session is set up on the reader thread, before the frames that follow
    // the answer (offline messages, requests) are read.
    conn->request(std::move(req), {}, options_.requestTimeout,
                  [weak, weakConn, promise, user, password, generation, reconnecting, pushEdits](Connection::Reply r) {
                      if (r.error) return promise->set_value(r.error);
                      auto s = weak.lock();
                      auto c = weakConn.lock();
                      if (!s || !c) return promise->set_value(Error{kErrorConnectFailed, "连接服务器失败"});
                      promise->set_value(s->installSession(user, password, generation, c, reconnecting, pushEdits));
                  });
    OptError result = promise->get_future().get();
    if (result) conn->close();
    return result;
}

OptError Client::installSession(const std::string& user, const std::string& password, uint64_t generation,
                                const std::shared_ptr<Connection>& conn, bool reconnecting, uint64_t pushEdits) {
    std::shared_ptr<Connection> old;
    std::optional<std::string> recovery;
    {
        std::lock_guard<std::mutex> l(mu_);
        if (generation != generation_ || stopping_) return Error{kErrorConnectFailed, "登录已取消"};
        if (!reconnecting) {
            try {
                if (makePrivateFolder(options_.home / "users")) narrowFolder(options_.home / "users");
                store_ = std::make_shared<LocalStore>(userDir(user));
                recovery = store_->recovery();
            } catch (const std::exception& e) {
                return Error{kErrorFile, e.what()};
            }
            user_ = user;
            password_ = password;
            signedIn_ = true;
            liveConversations_.clear();
            // A saved value of the wrong type counts as absent.
            if (auto p = store_->setting("push"); p && p->is_object()) push_ = pushOptionsFromJson(*p);
            if (!nickName_.empty()) push_.nickName = nickName_;
        }
        old = std::move(conn_);
        conn_ = conn;
        reconnectGeneration_ = 0;
    }
    linkCv_.notify_all();
    if (old && old != conn) std::thread([old] { old->close(); }).detach();
    if (recovery) log(*recovery);
    log("signed in as " + user);
    afterSignIn(pushEdits);
    return std::nullopt;
}

void Client::afterSignIn(uint64_t pushEdits) {
    auto weak = weak_from_this();
    bool fetchContacts;
    std::string token;
    {
        std::lock_guard<std::mutex> l(mu_);
        fetchContacts = autoFetchContacts_;
        static const char* hex = "0123456789abcdef";
        for (uint8_t b : deviceToken_) {
            token.push_back(hex[b >> 4]);
            token.push_back(hex[b & 15]);
        }
    }
    request({{"op", "push.get"}}, {}, [weak, pushEdits](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s || err || !body.contains("options") || !body["options"].is_object()) return;
        const json& o = body["options"];
        PushOptions p = pushOptionsFromJson(o);
        std::optional<std::string> failed;
        {
            std::lock_guard<std::mutex> l(s->mu_);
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
        if (failed) s->log("the local store failed: " + *failed);
    });
    request({{"op", "blocked"}}, {}, [weak](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s || err) return;
        std::vector<std::string> list;
        for (const auto& u : wire::array(body, "users"))
            if (u.is_string()) list.push_back(u.get<std::string>());
        if (auto st = s->store()) s->storeQuietly([&] { st->replaceBlocked(list); });
    });
    request({{"op", "groups.mine"}}, {}, [weak](const json& body, const std::string&, OptError err) {
        auto s = weak.lock();
        if (!s) return;
        if (!err) s->storeMyGroups(wire::array(body, "groups"));
        auto groups = s->groups();
        s->notify([groups, err](ChatDelegate& d) { d.groupListUpdated(groups, err); });
    });
    if (fetchContacts) {
        request({{"op", "contacts"}}, {}, [weak](const json& body, const std::string&, OptError err) {
            auto s = weak.lock();
            if (!s || err) return;
            if (auto st = s->store()) s->storeQuietly([&] { st->replaceContacts(contactsFrom(wire::array(body, "contacts"))); });
            s->notify([](ChatDelegate& d) { d.contactListChanged(); });
        });
    }
    if (!token.empty()) {
        request({{"op", "device.bind"}, {"token", token}}, {}, [weak](const json&, const std::string&, OptError err) {
            if (auto s = weak.lock()) s->notify([err](ChatDelegate& d) { d.deviceBound(err); });
        });
    }
}

void Client::signIn(const std::string& user, const std::string& password, InfoCompletion completion,
                    kit::DispatchQueue* queue) {
    auto finish = [completion, queue](std::optional<kit::Dictionary> info, OptError err) {
        if (completion) answer(queue, [completion, info, err] { completion(info, err); });
    };
    {
        std::lock_guard<std::mutex> l(mu_);
        if (appKey_.empty()) return finish(std::nullopt, Error{kErrorNotRegistered, "应用未注册"});
        if (user.empty() || password.empty())
            return finish(std::nullopt, Error{kErrorWrongCredentials, "用户名或密码错误"});
        if (signedIn_ && user_ == user && conn_ && conn_->isOpen()) return finish(infoFor(user), std::nullopt);
    }
    auto self = shared_from_this();
    kit::globalQueue().async([self, user, password, finish] {
        if (self->isSignedIn()) self->endSession();
        uint64_t gen;
        {
            std::lock_guard<std::mutex> l(self->mu_);
            gen = ++self->generation_;
        }
        OptError err = self->connectAndSignIn(user, password, gen, false);
        if (err) {
            self->log("sign-in failed: " + err->description);
            return finish(std::nullopt, err);
        }
        finish(infoFor(user), std::nullopt);
        self->notify([user](ChatDelegate& d) { d.signInResult(infoFor(user), std::nullopt); });
    });
}

void Client::endSession() {
    std::shared_ptr<Connection> c;
    std::shared_ptr<LocalStore> st;
    {
        std::lock_guard<std::mutex> l(mu_);
        ++generation_;
        signedIn_ = false;
        user_.clear();
        password_.clear();
        c = std::move(conn_);
        st = std::move(store_);
        reconnectGeneration_ = 0;
        liveConversations_.clear();
    }
    reconnectCv_.notify_all();
    linkCv_.notify_all();
    closeConnection(c);
    log("signed out");
}

void Client::signOut(InfoCompletion completion, kit::DispatchQueue* queue) {
    auto self = shared_from_this();
    kit::globalQueue().async([self, completion, queue] {
        if (self->isSignedIn()) {
            if (auto c = self->connection(); c && c->isOpen()) c->call({{"op", "logout"}}, {}, 2);
            self->endSession();
        }
        if (completion) answer(queue, [completion] { completion(std::nullopt, std::nullopt); });
    });
}

void Client::registerAccount(const std::string& user, const std::string& password,
                             std::function<void(std::string, std::string, OptError)> completion,
                             kit::DispatchQueue* queue) {
    auto self = shared_from_this();
    kit::globalQueue().async([self, user, password, completion, queue] {
        Connection conn([](const json&) { return true; }, [] {});
        OptError err = conn.open(self->options_.host, self->options_.port, self->options_.requestTimeout);
        if (!err) {
            auto r = conn.call({{"op", "register"}, {"user", user}, {"password", password}}, {},
                               self->options_.requestTimeout);
            err = r.error;
            conn.close();
        }
        if (completion) answer(queue, [completion, user, password, err] { completion(user, password, err); });
    });
}

std::optional<kit::Dictionary> Client::signInInfo() const {
    std::lock_guard<std::mutex> l(mu_);
    if (!signedIn_) return std::nullopt;
    return infoFor(user_);
}

std::string Client::currentUsername() const {
    std::lock_guard<std::mutex> l(mu_);
    return signedIn_ ? user_ : std::string();
}

bool Client::isSignedIn() const {
    std::lock_guard<std::mutex> l(mu_);
    return signedIn_;
}

bool Client::isConnected() const {
    std::lock_guard<std::mutex> l(mu_);
    return signedIn_ && conn_ && conn_->isOpen();
}

bool Client::isAutoLogin() const {
    std::lock_guard<std::mutex> l(mu_);
    return autoLogin_;
}

void Client::setAutoLogin(bool on) {
    {
        std::lock_guard<std::mutex> l(mu_);
        autoLogin_ = on;
    }
    saveSettings();
}

bool Client::isAutoFetchContacts() const {
    std::lock_guard<std::mutex> l(mu_);
    return autoFetchContacts_;
}

void Client::setAutoFetchContacts(bool on) {
    std::lock_guard<std::mutex> l(mu_);
    autoFetchContacts_ = on;
}

void Client::setNickName(const std::string& nick) {
    std::lock_guard<std::mutex> l(mu_);
    nickName_ = nick;
    push_.nickName = nick;
    ++pushEdits_;
}

PushOptions Client::pushOptions() const {
    std::lock_guard<std::mutex> l(mu_);
    return push_;
}

void Client::updatePushOptions(const PushOptions& options, Completion completion, kit::DispatchQueue* queue) {
    json o = {{"nick", options.nickName},
              {"style", options.displayStyle == 1 ? 1 : 0},
              {"noDisturb", options.noDisturbing},
              {"start", std::clamp(options.noDisturbingStartH, -1, 24)},
              {"end", std::clamp(options.noDisturbingEndH, -1, 24)}};
    std::optional<std::string> failed;
    {
        std::lock_guard<std::mutex> l(mu_);
        push_ = options;
        ++pushEdits_;
        if (!options.nickName.empty()) nickName_ = options.nickName;
        try {
            if (store_) store_->setSetting("push", o);
        } catch (const std::exception& e) {
            failed = e.what();
        }
    }
    if (failed) log("the local store failed: " + *failed);
    request({{"op", "push.set"}, {"options", o}}, {}, [completion, queue](const json&, const std::string&, OptError err) {
        if (completion) answer(queue, [completion, err] { completion(err); });
    });
}

std::string Client::version() const { return "1.0.0"; }

void Client::uploadLog(Completion completion, kit::DispatchQueue* queue) {
    std::string text;
    {
        std::lock_guard<std::mutex> l(mu_);
        text = "messaging library " + std::string("1.0.0") + "\n";
        for (const auto& line : log_) text += line + "\n";
    }
    request({{"op", "log.upload"}}, text, [completion, queue](const json&, const std::string&, OptError err) {
        if (completion) answer(queue, [completion, err] { completion(err); });
    });
}

std::vector<std::string> Client::ignoredGroupIds() const {
    std::vector<std::string> out;
    if (auto st = store())
        if (auto v = st->setting("ignoredGroups"); v && v->is_array())
            for (const auto& g : *v)
                if (g.is_string()) out.push_back(g.get<std::string>());
    return out;
}

void Client::registerDeviceToken(const std::vector<uint8_t>& token) {
    {
        std::lock_guard<std::mutex> l(mu_);
        deviceToken_ = token;
    }
    if (!isConnected() || token.empty()) return;
    std::string hex;
    for (uint8_t b : token) {
        static const char* digits = "0123456789abcdef";
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    auto weak = weak_from_this();
    request({{"op", "device.bind"}, {"token", hex}}, {}, [weak](const json&, const std::string&, OptError err) {
        if (auto s = weak.lock()) s->notify([err](ChatDelegate& d) { d.deviceBound(err); });
    });
}

void Client::deviceTokenRegistrationFailed(const Error& error) { log("device token failed: " + error.description); }

void Client::applicationDidEnterBackground() {
    background_ = true;
    // The microphone is not kept open behind the user's back.
    if (audio_.isRecording()) audio_.cancelRecording();
}

// ---- requests and events --------------------------------------------------------

void Client::request(json req, const std::string& binary, ReplyFn onReply) {
    auto c = connection();
    if (!c || !c->isOpen()) {
        onReply(json::object(), {}, isSignedIn() ? Error{kErrorConnectFailed, "连接服务器失败"} : notSignedIn());
        return;
    }
    c->request(std::move(req), binary, options_.requestTimeout, [onReply](Connection::Reply r) {
        try {
            onReply(r.body, r.binary, r.error);
        } catch (const json::exception&) {
            onReply(json::object(), {}, badAnswer());
        }
    });
}

std::pair<json, OptError> Client::call(json req, const std::string& binary, std::string* binaryOut) {
    auto c = connection();
    if (!c || !c->isOpen()) return {json::object(), isSignedIn() ? Error{kErrorConnectFailed, "连接服务器失败"} : notSignedIn()};
    if (c->onReaderThread()) return {json::object(), Error{kErrorInvalidArgument, "blocking call on the library's thread"}};
    auto r = c->call(std::move(req), binary, options_.requestTimeout);
    if (binaryOut) *binaryOut = std::move(r.binary);
    return {r.body, r.error};
}

bool Client::onEvent(uint64_t generation, const json& ev) {
    {
        std::lock_guard<std::mutex> l(mu_);
        if (generation != generation_ || !signedIn_) return true;
    }
    if (auto bad = checkEvent(ev)) {
        log("malformed event: " + *bad);
        return false;
    }
    auto weak = weak_from_this();
    try {
        std::string name = text(ev, "ev");
        if (name == "kicked" || name == "removed") {
            bool kicked = name == "kicked";
            log(kicked ? "signed in on another device" : "removed from the server");
            // Ended here, before the closed link is seen, so that nothing
            // reconnects and takes the account back from the other device.
            endSession();
            notify([kicked](ChatDelegate& d) {
                if (kicked) d.signedInOnAnotherDevice();
                else d.removedFromServer();
            });
        } else if (name == "message") {
            receiveMessages({ev["message"]}, false);
        } else if (name == "offline") {
            std::vector<json> list;
            for (const auto& m : ev["messages"]) list.push_back(m);
            receiveMessages(list, true);
        } else if (name == "friend.request") {
            std::string from = text(ev, "from");
            std::optional<std::string> message;
            if (ev.contains("message") && ev["message"].is_string()) message = ev["message"].get<std::string>();
            notify([from, message](ChatDelegate& d) { d.friendRequestReceived(from, message); });
        } else if (name == "friend.accepted" || name == "friend.rejected") {
            std::string user = text(ev, "user");
            bool accepted = name == "friend.accepted";
            request({{"op", "contacts"}}, {}, [weak, user, accepted](const json& body, const std::string&, OptError err) {
                auto s = weak.lock();
                if (!s) return;
                if (!err)
                    if (auto st = s->store())
                        s->storeQuietly([&] { st->replaceContacts(contactsFrom(wire::array(body, "contacts"))); });
                s->notify([user, accepted](ChatDelegate& d) {
                    if (accepted) d.friendRequestAccepted(user);
                    else d.friendRequestRejected(user);
                    d.contactListChanged();
                });
            });
        } else if (name == "friend.removed") {
            std::string user = text(ev, "user");
            if (auto st = store()) storeQuietly([&] { st->removeContact(user); });
            notify([user](ChatDelegate& d) {
                d.contactRemovedYou(user);
                d.contactListChanged();
            });
        } else if (name == "group.invitation") {
            std::string gid = text(ev, "gid"), inviter = text(ev, "inviter");
            std::optional<std::string> message;
            if (ev.contains("message") && ev["message"].is_string()) message = ev["message"].get<std::string>();
            notify([gid, inviter, message](ChatDelegate& d) { d.groupInvitationReceived(gid, inviter, message); });
        } else if (name == "group.invitationRejected") {
            std::string gid = text(ev, "gid"), invitee = text(ev, "invitee"), reason = text(ev, "reason");
            notify([gid, invitee, reason](ChatDelegate& d) { d.groupInvitationRejected(gid, invitee, reason); });
        } else if (name == "group.application") {
            std::string gid = text(ev, "gid"), subject = text(ev, "subject"), applicant = text(ev, "applicant"),
                        reason = text(ev, "reason");
            notify([=](ChatDelegate& d) { d.joinApplicationReceived(gid, subject, applicant, reason, std::nullopt); });
        } else if (name == "group.applicationAccepted") {
            std::string gid = text(ev, "gid"), subject = text(ev, "subject");
            request({{"op", "groups.mine"}}, {}, [weak, gid, subject](const json& body, const std::string&, OptError err) {
                auto s = weak.lock();
                if (!s) return;
                if (!err) s->storeMyGroups(wire::array(body, "groups"));
                auto groups = s->groups();
                s->notify([=](ChatDelegate& d) {
                    d.joinApplicationAccepted(gid, subject);
                    d.groupListUpdated(groups, err);
                });
            });
        } else if (name == "group.applicationRejected") {
            std::string gid = text(ev, "gid"), subject = text(ev, "subject"), reason = text(ev, "reason");
            notify([=](ChatDelegate& d) { d.joinApplicationRejected(gid, subject, reason); });
        } else if (name == "group.left") {
            const json& g = ev["group"];
            auto group = groupFromJson(g);
            int64_t reason = wire::integer(ev, "reason", 1);
            forgetGroup(group->groupId());
            auto groups = this->groups();
            auto why = reason == 2 ? GroupLeaveReason::Dissolved : GroupLeaveReason::Removed;
            notify([group, why, groups](ChatDelegate& d) {
                d.leftGroup(group, why, std::nullopt);
                d.groupListUpdated(groups, std::nullopt);
            });
        } else if (name == "group.updated") {
            const json& g = ev["group"];
            storeGroup(g, false);
            auto group = groupFromJson(g);
            notify([group](ChatDelegate& d) { d.groupUpdated(group, std::nullopt); });
        } else if (name == "groups.changed") {
            request({{"op", "groups.mine"}}, {}, [weak](const json& body, const std::string&, OptError err) {
                auto s = weak.lock();
                if (!s) return;
                if (!err) s->storeMyGroups(wire::array(body, "groups"));
                auto groups = s->groups();
                s->notify([groups, err](ChatDelegate& d) { d.groupListUpdated(groups, err); });
            });
        }
    } catch (const json::exception& e) {
        log(std::string("malformed event: ") + e.what());
        return false;
    }
    return true;
}

void Client::onConnectionLost(uint64_t generation) {
    {
        std::lock_guard<std::mutex> l(mu_);
        if (generation != generation_ || !signedIn_ || stopping_) return;
        reconnectGeneration_ = generation;
    }
    log("connection lost");
    reconnectCv_.notify_all();
}

void Client::reconnectLoop() {
    std::unique_lock<std::mutex> l(mu_);
    while (!stopping_) {
        reconnectCv_.wait(l, [&] { return stopping_ || reconnectGeneration_ != 0; });
        if (stopping_) break;
        uint64_t gen = reconnectGeneration_;
        l.unlock();
        notify([](ChatDelegate& d) { d.willReconnect(); });
        l.lock();
        reconnectCv_.wait_for(l, std::chrono::duration<double>(options_.reconnectDelay),
                              [&] { return stopping_ || reconnectGeneration_ != gen || generation_ != gen; });
        if (stopping_) break;
        if (reconnectGeneration_ != gen || generation_ != gen) continue;
        std::string user = user_, password = password_;
        l.unlock();
        OptError err = connectAndSignIn(user, password, gen, true);
        notify([err](ChatDelegate& d) { d.reconnected(err); });
        if (err && err->code == kErrorWrongCredentials)
            notify([err](ChatDelegate& d) { d.signInResult(std::nullopt, err); });
        l.lock();
    }
}

// ---- contacts -------------------------------------------------------------------

std::vector<Contact> Client::contacts() const {
    auto st = store();
    return st ? st->contacts() : std::vector<Contact>{};
}

void Client::fetchContacts(std::function<void(std::vector<Contact>, OptError)> completion, kit::DispatchQueue* queue) {
    auto weak = weak_from_this();
    request({{"op", "contacts"}}, {}, [weak, completion, queue](const json& body, const std::string&, OptError err) {
        std::vector<Contact> list;
        if (!err) {
            list = contactsFrom(wire::array(body, "contacts"));
            if (auto s = weak.lock())
                if (auto st = s->store()) s->storeQuietly([&] { st->replaceContacts(list); });
        }
        if (completion) answer(queue, [completion, list, err] { completion(list, err); });
    });
}

OptError Client::sendFriendRequest(const std::string& user, const std::string& message) {
    auto [body, err] = call({{"op", "contact.request"}, {"user", user}, {"message", message}});
    if (err) return err;
    // The answer may already have come in and refreshed the list: only a user
    // it does not hold becomes a request waiting for an answer.
    if (auto st = store()) storeQuietly([&] { st->addContactIfAbsent(Contact{user, Contact::kFollowNone, true}); });
    return std::nullopt;
}

OptError Client::acceptFriendRequest(const std::string& user) {
    auto [body, err] = call({{"op", "contact.accept"}, {"user", user}});
    if (err) return err;
    if (auto st = store()) {
        auto list = st->contacts();
        std::erase_if(list, [&](const Contact& c) { return c.username == user; });
        list.push_back(Contact{user, Contact::kFollowBoth, false});
        storeQuietly([&] { st->replaceContacts(list); });
    }
    notify([](ChatDelegate& d) { d.contactListChanged(); });
    return std::nullopt;
}

OptError Client::rejectFriendRequest(const std::string& user, const std::string& reason) {
    return call({{"op", "contact.reject"}, {"user", user}, {"reason", reason}}).second;
}

OptError Client::removeContact(const std::string& user, bool removeFromServer) {
    if (auto err = requireSession()) return err;
    if (removeFromServer)
        if (auto err = call({{"op", "contact.remove"}, {"user", user}}).second) return err;
    if (auto st = store()) storeQuietly([&] { st->removeContact(user); });
    return std::nullopt;
}

std::vector<std::string> Client::blockedUsers() const {
    auto st = store();
    return st ? st->blocked() : std::vector<std::string>{};
}

OptError Client::blockUser(const std::string& user, int) {
    if (auto err = call({{"op", "block"}, {"user", user}}).second) return err;
    if (auto st = store()) {
        auto list = st->blocked();
        if (std::find(list.begin(), list.end(), user) == list.end()) list.push_back(user);
        storeQuietly([&] { st->replaceBlocked(list); });
    }
    return std::nullopt;
}

OptError Client::unblockUser(const std::string& user) {
    if (auto err = call({{"op", "unblock"}, {"user", user}}).second) return err;
    if (auto st = store()) {
        auto list = st->blocked();
        std::erase(list, user);
        storeQuietly([&] { st->replaceBlocked(list); });
    }
    return std::nullopt;
}

// ---- audio ----------------------------------------------------------------------

void Client::setRecordingSource(AudioSource source) { audio_.setSource(std::move(source)); }
void Client::setAudioCapture(std::shared_ptr<kit::AudioCapture> capture) { audio_.setCapture(std::move(capture)); }
void Client::setAudioPlayback(std::shared_ptr<kit::AudioPlayback> playback) { audio_.setPlayback(std::move(playback)); }

OptError Client::startRecording() {
    auto st = store();
    fs::path folder = st ? st->userDir() / "files" : options_.home / "recordings";
    return audio_.startRecording(folder.string());
}

void Client::cancelRecording() { audio_.cancelRecording(); }
void Client::stopRecording(std::function<void(VoicePtr, OptError)> completion) { audio_.stopRecording(std::move(completion)); }
double Client::recorderLevel() { return audio_.level(); }
bool Client::isRecording() const { return audio_.isRecording(); }

void Client::interruptRecording() {
    audio_.cancelRecording();
    notifyDevice([](DeviceDelegate& d) { d.recordingInterrupted(); });
}

void Client::stopPlayingAudio() { audio_.stopPlaying(); }
bool Client::isPlayingAudio() const { return audio_.isPlaying(); }
void Client::enableProximitySensor() { audio_.proximityEnabled = true; }
void Client::disableProximitySensor() { audio_.proximityEnabled = false; }
bool Client::isProximitySensorEnabled() const { return audio_.proximityEnabled; }

void Client::setProximityState(bool isCloseToUser) {
    audio_.isCloseToUser = isCloseToUser;
    if (audio_.proximityEnabled) notifyDevice([isCloseToUser](DeviceDelegate& d) { d.proximityChanged(isCloseToUser); });
}

void Client::switchAudioOutput(int device) { audio_.outputDevice = device == 0 ? 0 : 1; }
int Client::audioOutputDevice() const { return audio_.outputDevice; }

namespace {
std::mutex soundDeviceMu;
std::function<void()>& soundDevice() {
    static std::function<void()> device;
    return device;
}
}  // namespace

void Client::setSoundDevice(std::function<void()> playNewMessageSound) {
    std::lock_guard<std::mutex> l(soundDeviceMu);
    soundDevice() = std::move(playNewMessageSound);
}

void Client::playNewMessageSound() {
    ++soundCount_;
    std::function<void()> device;
    {
        std::lock_guard<std::mutex> l(soundDeviceMu);
        device = soundDevice();
    }
    if (device) device();
}

void Client::playVibration() {
    ++vibrationCount_;
    kit::logLine("messaging: vibration (none on this device)");
}

}  // namespace im
