#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core_error.h"
#include "common/data_root_lock.h"
#include "common/database.h"
#include "common/login_state_broadcast.h"
#include "runtime/scheduler.h"
#include "runtime/simulated_work.h"

namespace cfcore {

// What the areas share: the clock and its timers, the open account
// database and the lock on its data root, the gateway, the work elsewhere
// that makes an area refuse a request, the login-state subscribers and the
// faults a test injected. Worker thread only.
class CoreContext final {
public:
    explicit CoreContext(Scheduler& scheduler) : m_scheduler(scheduler) {}
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    // The folder the core keeps its data in: the parent of the account
    // folders (…/Confera/data), derived from the database path.
    static std::string dataRootOf(const std::string& dbPath);

    Scheduler& scheduler() { return m_scheduler; }
    // The core's time: every area reads it here, so the speed factor and a
    // test's manual clock govern all of it.
    std::int64_t nowMs() { return m_scheduler.nowMs(); }
    // See Scheduler::workDoneAt.
    std::chrono::steady_clock::time_point workDoneAt(std::int64_t durationMs)
    {
        return m_scheduler.workDoneAt(durationMs);
    }

    InjectedFaults& injectedFaults() { return m_injectedFaults; }

    // Answers `call` with `body(call)` after the simulated work of
    // `operation` (see runtime/simulated_work.h); a CoreError the body
    // throws answers with its code, any other failure with INTERNAL_ERROR.
    template <typename R, ErrorReply E, typename Body>
    void answerAfterWork(const char* operation, SimulatedWork work, Call<R, E> call, Body body)
    {
        cfcore::answerAfterWork(m_scheduler, m_injectedFaults, operation, work, std::move(call),
                                [body = std::move(body)](Call<R, E>& c) mutable { answerOrFail(c, body); });
    }

    DataRootLock& dataRootLock() { return m_lock; }

    bool isOpen() const { return m_db != nullptr; }
    // The open account database; throws DatabaseError before init.
    Database& database();
    // Makes `db` the open database (init, a switch of account); nullptr
    // closes it. What the hooks recovered there is checkpointed with the
    // rest.
    void setDatabase(std::unique_ptr<Database> db);
    // Run each time a database has become the open one, in the order added.
    void addAfterDatabaseOpened(std::function<void()> hook) { m_afterDatabaseOpened.push_back(std::move(hook)); }
    // Run just before a switch to another account's database, while the
    // old one is still open: the live meeting ends there instead of going
    // on in the next account.
    void setBeforeAccountSwitch(std::function<void()> hook) { m_beforeAccountSwitch = std::move(hook); }
    void switchAccountDatabase(std::unique_ptr<Database> db)
    {
        if (m_beforeAccountSwitch)
            m_beforeAccountSwitch();
        setDatabase(std::move(db));
    }
    // Called when a unit of the user's work has been stored (a meeting
    // ended, an import finished, a note saved, the account opened): the
    // WAL is written into the database file, so that damage to the WAL can
    // cost at most the work since. A failure costs nothing stored and is
    // only logged; the next unit tries again.
    void checkpointDatabase() noexcept;
    // The data root of the open database; throws DatabaseError before init.
    std::string dataRoot();
    // The folder of the open account database; empty before init.
    std::string accountFolder() const;

    const std::string& gatewayUrl() const { return m_gatewayUrl; }
    void setGatewayUrl(std::string url) { m_gatewayUrl = std::move(url); }

    // The meeting whose audio is being recorded, empty when none; set by the
    // live meeting. Meanwhile a backup import and deleting that recording
    // are refused.
    void setRecordingMeetingId(std::string meetingId) { m_recordingMeetingId = std::move(meetingId); }
    const std::string& recordingMeetingId() const { return m_recordingMeetingId; }
    bool isRecording() const { return !m_recordingMeetingId.empty(); }

    // Notes being generated; meanwhile a login to another account is
    // refused. Set by the note generation.
    void noteGenerationStarted() { ++m_noteGenerations; }
    void noteGenerationFinished() { m_noteGenerations = m_noteGenerations > 0 ? m_noteGenerations - 1 : 0; }
    bool isGeneratingNote() const { return m_noteGenerations > 0; }

    LoginStateBroadcast& loginState() { return m_loginState; }

private:
    Scheduler& m_scheduler;
    InjectedFaults m_injectedFaults;
    DataRootLock m_lock;
    std::unique_ptr<Database> m_db;
    std::string m_gatewayUrl;
    std::string m_recordingMeetingId;
    std::function<void()> m_beforeAccountSwitch;
    std::vector<std::function<void()>> m_afterDatabaseOpened;
    int m_noteGenerations = 0;
    LoginStateBroadcast m_loginState;
};

} // namespace cfcore
