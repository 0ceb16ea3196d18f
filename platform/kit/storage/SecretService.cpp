#include "platform/kit/storage/SecretService.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/kit/runtime/Log.h"

namespace kit::secret_service {
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {kSchemaName,
                                   SECRET_SCHEMA_NONE,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// The calls' own main context (pushed as the calling thread's default while a
// call runs, so libsecret's and GDBus's answers come to it), the connection for
// the name check, and whether a service let a call run out.
struct State {
    std::mutex mutex;
    GMainContext* context = g_main_context_new();
    std::string address;
    GDBusConnection* bus = nullptr;
    bool unresponsive = false;
};

// Never destroyed: GLib's own threads may still hold what it refers to at exit.
State& state() {
    static State* s = new State;
    return *s;
}

// One asynchronous step's result, shared by its callback and the call waiting
// for it: a call that gave up leaves the late result to the callback's copy.
struct Step {
    GAsyncResult* result = nullptr;
    ~Step() {
        if (result) g_object_unref(result);
    }
};

void onReady(GObject*, GAsyncResult* result, gpointer data) {
    auto* step = static_cast<std::shared_ptr<Step>*>(data);
    (*step)->result = G_ASYNC_RESULT(g_object_ref(result));
    delete step;
}

bool isText(const std::string& s) { return s.find('\0') == std::string::npos && g_utf8_validate(s.data(), gssize(s.size()), nullptr); }

// One call: the context pushed, one deadline and one cancellable for all its steps.
class Call {
public:
    explicit Call(State& s) : s_(s), deadline_(g_get_monotonic_time() + gint64(kWaitMs) * 1000) {
        g_main_context_push_thread_default(s_.context);
    }
    ~Call() {
        g_object_unref(cancel_);
        g_main_context_pop_thread_default(s_.context);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return cancel_; }
    int msLeft() const { return int(std::max<gint64>(1, (deadline_ - g_get_monotonic_time()) / 1000)); }

    // A new step and the user data its callback takes.
    std::pair<std::shared_ptr<Step>, gpointer> step() {
        auto step = std::make_shared<Step>();
        return {step, new std::shared_ptr<Step>(step)};
    }

    // Runs the context until the step's result is in; at the deadline the step
    // is cancelled and its end waited for briefly. Null when it did not end in
    // time, and the service is then taken as not answering.
    GAsyncResult* await(const std::shared_ptr<Step>& step) {
        gint64 until = deadline_;
        bool cancelled = false;
        while (!step->result) {
            const gint64 now = g_get_monotonic_time();
            if (now >= until) {
                if (!cancelled) {
                    cancelled = true;
                    g_cancellable_cancel(cancel_);
                    until = now + 500 * 1000;
                    continue;
                }
                break;
            }
            GSource* wake = g_timeout_source_new(guint((until - now) / 1000 + 1));
            g_source_set_callback(wake, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(wake, s_.context);
            g_main_context_iteration(s_.context, TRUE);
            g_source_destroy(wake);
            g_source_unref(wake);
        }
        if (cancelled) {
            kit::log("keychain: the secret service did not answer within %d ms; using the file", kWaitMs);
            s_.unresponsive = true;
            return nullptr;
        }
        return step->result;
    }

    // True when a service owns its name on the session bus and may be asked.
    bool serviceRuns() {
        if (s_.unresponsive) return false;
        const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        const std::string address = env ? env : "";
        if (address.empty()) return false;
        if (!s_.bus || s_.address != address || g_dbus_connection_is_closed(s_.bus)) {
            if (s_.bus) g_object_unref(s_.bus);
            s_.bus = nullptr;
            s_.address = address;
            auto [step, data] = this->step();
            g_dbus_connection_new_for_address(address.c_str(),
                                              GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                              nullptr, cancel_, &onReady, data);
            GAsyncResult* r = await(step);
            if (!r) return false;
            GError* error = nullptr;
            s_.bus = g_dbus_connection_new_for_address_finish(r, &error);
            if (!s_.bus) {
                g_error_free(error);
                return false;
            }
        }
        auto [step, data] = this->step();
        g_dbus_connection_call(s_.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, msLeft(), cancel_, &onReady, data);
        GAsyncResult* r = await(step);
        if (!r) return false;
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(s_.bus, r, &error);
        if (!reply) {
            g_error_free(error);
            return false;
        }
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

private:
    State& s_;
    gint64 deadline_;
    GCancellable* cancel_ = g_cancellable_new();
};

// The service's refusal (a locked collection it could not unlock, an error).
bool refused(GError* error, const char* what) {
    if (!error) return false;
    kit::log("keychain: the secret service could not %s (%s); using the file", what, error->message);
    g_error_free(error);
    return true;
}

}  // namespace

Lookup lookup(const std::string& service, const std::string& account) {
    Lookup out;
    if (!isText(service) || !isText(account)) return out;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Call call(s);
    if (!call.serviceRuns()) return out;
    auto [step, data] = call.step();
    secret_password_lookup(schema(), call.cancellable(), &onReady, data, "service", service.c_str(), "account",
                           account.c_str(), nullptr);
    GAsyncResult* r = call.await(step);
    if (!r) return out;
    GError* error = nullptr;
    gchar* password = secret_password_lookup_finish(r, &error);
    if (refused(error, "look up a password")) return out;
    out.outcome = Outcome::Done;
    if (password) {
        out.password = std::string(password);
        secret_password_free(password);
    }
    return out;
}

Outcome store(const std::string& password, const std::string& service, const std::string& account) {
    if (!isText(password) || !isText(service) || !isText(account)) return Outcome::Unavailable;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Call call(s);
    if (!call.serviceRuns()) return Outcome::Unavailable;
    auto [step, data] = call.step();
    const std::string label = service + " password of " + account;
    secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), password.c_str(), call.cancellable(),
                          &onReady, data, "service", service.c_str(), "account", account.c_str(), nullptr);
    GAsyncResult* r = call.await(step);
    if (!r) return Outcome::Unavailable;
    GError* error = nullptr;
    const bool stored = secret_password_store_finish(r, &error);
    if (refused(error, "store a password") || !stored) return Outcome::Unavailable;
    return Outcome::Done;
}

}  // namespace kit::secret_service
