#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/sms_code_book.h"
#include "cfcore/generated/core_ops.h"
#include "common/data_root_lock.h"
#include "common/database.h"

namespace cfcore {

// The stand-in core's behaviour. Every handler runs on the worker thread,
// which owns the database; a handler answers its call before it emits any
// event the call causes.
class CoreService final : public CoreHandlers {
public:
    static CoreService& instance();

    void init(Call<HandleReply> call, InitArgs args) override;
    void exitNow(Call<void, ErrorReply::generic> call, ExitNowArgs args) override;

    // The key-value store, the work terms and the two switches
    // (core_settings.cpp).
    void configGet(Call<std::optional<std::string>> call, ConfigGetArgs args) override;
    void configSet(Call<void> call, ConfigSetArgs args) override;
    void getWorkBackground(Call<std::optional<std::vector<std::string>>> call, GetWorkBackgroundArgs args) override;
    void setWorkBackground(Call<void> call, SetWorkBackgroundArgs args) override;
    void cloudFeaturesEnabled(Call<bool> call, CloudFeaturesEnabledArgs args) override;
    void setCloudFeaturesEnabled(Call<void> call, SetCloudFeaturesEnabledArgs args) override;
    void statsEnabled(Call<bool> call, StatsEnabledArgs args) override;
    void setStatsEnabled(Call<void> call, SetStatsEnabledArgs args) override;

    // Usage statistics, kept in the account database while they are
    // switched on; nothing is sent anywhere (core_telemetry.cpp).
    void telemetryRecord(Call<void> call, TelemetryRecordArgs args) override;
    void telemetryFlush(Call<void> call, TelemetryFlushArgs args) override;
    void telemetryResetAnonId(Call<void> call, TelemetryResetAnonIdArgs args) override;
    void telemetrySetAppVersion(Call<void> call, TelemetrySetAppVersionArgs args) override;

    // The running version, or a local manifest's (core_version.cpp).
    void checkAppVersion(Call<cfcore::AppVersionInfo> call, CheckAppVersionArgs args) override;

    // SMS login, logout and account deletion (auth/auth_handlers.cpp). A
    // login, logout or deletion switches the open database to the account's
    // (or the logged-out profile's) in the same data root.
    void authSendSms(Call<cfcore::SmsResponse> call, AuthSendSmsArgs args) override;
    void authLogin(Call<cfcore::AuthResult> call, AuthLoginArgs args) override;
    void clearAuth(Call<void> call, ClearAuthArgs args) override;
    void deleteAccount(Call<void> call, DeleteAccountArgs args) override;

    // Notes being generated; meanwhile a login to another account is
    // refused. Set by the note generation. Worker thread.
    void noteGenerationStarted() { ++m_noteGenerations; }
    void noteGenerationFinished() { m_noteGenerations = m_noteGenerations > 0 ? m_noteGenerations - 1 : 0; }
    bool isGeneratingNote() const { return m_noteGenerations > 0; }

    // The stored login and the login-state broadcast (core_auth_state.cpp).
    void loadPersistedAuth(Call<std::optional<cfcore::AuthResult>> call, LoadPersistedAuthArgs args) override;
    void observeAuthState(Call<void> call, ObserveAuthStateArgs args) override;

    // For the login and logout handlers: store or forget the login of the
    // open account; subscribers hear of it when that changed the state.
    // Worker thread; throw DatabaseError.
    void storePersistedAuth(const cfcore::AuthResult& auth);
    void clearPersistedAuth();

    // The encrypted backup (backup/): export and preview run on threads of
    // their own; an import is staged and applied at the next init.
    // Network proxy and sensitive-data consent (core_proxy.cpp, core_consent.cpp).
    void proxyConfigGet(Call<cfcore::ProxyConfig> call, ProxyConfigGetArgs args) override;
    void proxyConfigSet(Call<void> call, ProxyConfigSetArgs args) override;
    void proxyTestConnection(Call<cfcore::ProxyProbeResult> call, ProxyTestConnectionArgs args) override;
    void sensitiveConsentVersion(Call<std::optional<std::string>> call, SensitiveConsentVersionArgs args) override;
    void giveSensitiveConsent(Call<void> call, GiveSensitiveConsentArgs args) override;

    void backupExport(Call<void> call, BackupExportArgs args) override;
    void backupImport(Call<cfcore::BackupImportResult> call, BackupImportArgs args) override;
    void backupPreview(Call<cfcore::BackupPreviewInfo> call, BackupPreviewArgs args) override;

    // The account's recording files (recordings/).
    void listRecordings(Call<std::vector<cfcore::RecordingInfo>, ErrorReply::generic> call,
                        ListRecordingsArgs args) override;
    void exportRecording(Call<void> call, ExportRecordingArgs args) override;
    void deleteRecording(Call<void> call, DeleteRecordingArgs args) override;
    void deleteRecordingsBefore(Call<std::uint32_t, ErrorReply::generic> call,
                                DeleteRecordingsBeforeArgs args) override;

    // The meeting whose audio is being recorded, empty when none; set by the
    // live meeting. Meanwhile a backup import and deleting that recording
    // are refused. Worker thread.
    void setRecordingMeetingId(std::string meetingId) { m_recordingMeetingId = std::move(meetingId); }
    bool isRecording() const { return !m_recordingMeetingId.empty(); }
    // The folder of the open account database; empty before init.
    std::string accountFolder() const;
    // Writes a short WAV as the recording of `meetingId` in the open account
    // (for tests, until the live meeting records). Worker thread.
    bool createTestRecording(const std::string& meetingId, std::int64_t durationMs);

    // The folder the core keeps its data in: the parent of the account
    // folders (…/Confera/data), derived from the database path.
    static std::string dataRootOf(const std::string& dbPath);

private:
    CoreService() = default;

    // The open account database; throws DatabaseError before init.
    Database& database();
    std::optional<cfcore::AuthResult> storedAuth();
    void publishAuthStateIfChanged();
    // The stored login of a given database, without telling subscribers.
    static void writeAuth(Database& db, const cfcore::AuthResult& auth);
    static void eraseAuth(Database& db);

    // The data root of the open database; throws DatabaseError before init.
    std::string dataRoot();
    // Tells subscribers after a call has been answered; a failure to read
    // the state back can no longer change that answer.
    void announceAuthStateAfterReply();
    // Opens `dbPath` for a switch, or nothing when it is already open.
    std::unique_ptr<Database> openForSwitch(const std::string& dbPath);
    // The cloud side of an account: what deleteAccount removes.
    void removeCloudRecordsOf(const std::string& userId);
    void removeShareRecordsOf(const std::string& userId);

    DataRootLock m_lock;
    std::unique_ptr<Database> m_db;
    std::string m_gatewayUrl;
    std::string m_telemetryAppVersion;
    // Login-state subscribers and the state they last heard of (or had at
    // subscription), for the database it was read from.
    std::vector<StreamSink<cfcore::AuthState>> m_authSinks;
    std::optional<bool> m_announcedLoggedIn;
    std::string m_announcedForPath;
    std::string m_recordingMeetingId;
    SmsCodeBook m_smsCodes;
    int m_noteGenerations = 0;
};

} // namespace cfcore
