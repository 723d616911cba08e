/*
 * Keeps one secret per data root in the desktop secret service through libsecret, keyed by a
 * single string attribute holding the data-root path. lookup and store first check that a session
 * bus can be reached, then run the blocking libsecret call on a detached thread and wait at most
 * three seconds; on time-out the call is cancelled and the caller sees unavailable or false.
 * Setting CF_CORE_NO_SECRET_SERVICE turns both off.
 */
#include "common/secret_service.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include <libsecret/secret.h>
#include <sys/stat.h>

namespace cfcore {

namespace {

constexpr auto kTimeOut = std::chrono::seconds(3);
constexpr char kAttribute[] = "data_root";

const SecretSchema* schema()
{
    // Built once and never freed, so a detached worker still running after its caller returned
    // still finds it. The value-initialized struct leaves the other attribute entries null, which
    // ends the attribute list.
    static const SecretSchema* const made = [] {
        auto* s = new SecretSchema{};
        s->name = "cn.confera.Desktop";
        s->flags = SECRET_SCHEMA_NONE;
        s->attributes[0].name = kAttribute;
        s->attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return made;
}

// Without a session bus libsecret would try to start one; there is no
// secret service to reach then.
bool sessionBusExists()
{
    // Any value, even an empty one, turns the service off.
    if (std::getenv("CF_CORE_NO_SECRET_SERVICE"))
        return false;
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    // Without an address, the bus is looked for as a socket named "bus" in the runtime folder.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st{};
    return runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Owns one cancellable; shared by caller and worker through shared_ptr, it is released only once
// both are done with it.
struct Attempt {
    GCancellable* cancellable = g_cancellable_new();
    ~Attempt() { g_object_unref(cancellable); }
};

// Runs `work` on a thread of its own and gives up on it after the time-out;
// a late answer is dropped.
template <typename T, typename Work>
std::optional<T> withTimeOut(Work work)
{
    auto attempt = std::make_shared<Attempt>();
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    // attempt, promise and work are copied into the thread, which keeps them alive after the
    // caller gives up; a value set later goes to a future nobody reads.
    std::thread([attempt, promise, work] { promise->set_value(work(attempt->cancellable)); }).detach();
    if (answer.wait_for(kTimeOut) != std::future_status::ready) {
        g_cancellable_cancel(attempt->cancellable);
        return std::nullopt;
    }
    return answer.get();
}

struct LookupAnswer {
    SecretService::Lookup outcome = SecretService::Lookup::unavailable;
    std::string secret;
};

} // namespace

SecretService::Lookup SecretService::lookup(const std::string& dataRoot, std::string* secret)
{
    if (!sessionBusExists())
        return Lookup::unavailable;
    const std::optional<LookupAnswer> answer = withTimeOut<LookupAnswer>([dataRoot](GCancellable* cancellable) {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_nonpageable_sync(schema(), cancellable, &error, kAttribute,
                                                                dataRoot.c_str(), nullptr);
        LookupAnswer result;
        // Any error reports unavailable, the default outcome, rather than notFound.
        if (error) {
            g_error_free(error);
            return result;
        }
        result.outcome = found ? Lookup::found : Lookup::notFound;
        if (found) {
            result.secret = found;
            secret_password_free(found);
        }
        return result;
    });
    if (!answer)
        return Lookup::unavailable;
    // *secret is written only when found; otherwise the caller's string is left as it was.
    if (answer->outcome == Lookup::found)
        *secret = answer->secret;
    return answer->outcome;
}

bool SecretService::store(const std::string& dataRoot, const std::string& secret)
{
    if (!sessionBusExists())
        return false;
    const std::optional<bool> stored = withTimeOut<bool>([dataRoot, secret](GCancellable* cancellable) {
        GError* error = nullptr;
        const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Confera 数据加密密钥",
                                                       secret.c_str(), cancellable, &error, kAttribute,
                                                       dataRoot.c_str(), nullptr);
        if (error)
            g_error_free(error);
        return ok == TRUE;
    });
    // No bus, an error or a time-out all give false.
    return stored.value_or(false);
}

} // namespace cfcore
