/*
 * Checks that ImportService classifies a failure from the core the same way on each of three
 * roads: a newMeetingId whose call throws, an upload whose start throws, and an upload whose
 * progress stream ends with an error. For each road one parameter row fixes the expected
 * unexpected flag, error code, raw code and cloud-disabled answer, and expectClassified compares
 * all four.
 */
#include "features/importing/logic/import_service.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/ready_tasks.h"
#include "native/api_error.h"
#include "native/generated/mock_import_port.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_settings_port.h"
#include "support/run_task.h"

namespace cf::test {
namespace {

using testing::_;
using testing::NiceMock;

// Throws when run. Because it is a coroutine, the error is kept in the task and comes out where
// the task is awaited. The `if (true)` leaves `co_return` in place so the function stays a
// coroutine yielding a QString.
QCoro::Task<QString> rethrowing(std::exception_ptr error)
{
    if (true)
        std::rethrow_exception(error);
    co_return QString();
}

// One error and how it must be classified. `raw` is the received code kept only when the code is
// unknown.
struct FailureCase {
    const char* name;
    std::exception_ptr error;
    bool unexpected;
    CfErrorCode code;
    std::optional<QString> raw;
    bool cloudDisabled;
};

class ImportServiceTest : public testing::TestWithParam<FailureCase> {
public:
    std::shared_ptr<NiceMock<MockImportPort>> importing = std::make_shared<NiceMock<MockImportPort>>();
    std::shared_ptr<NiceMock<MockMeetingsPort>> meetings = std::make_shared<NiceMock<MockMeetingsPort>>();
    std::shared_ptr<NiceMock<MockSettingsPort>> settings = std::make_shared<NiceMock<MockSettingsPort>>();
    ImportService service{importing, meetings};

    static void expectClassified(const Fail& failure, const FailureCase& c)
    {
        EXPECT_EQ(failure.isUnexpected(), c.unexpected);
        EXPECT_EQ(failure.error().code(), c.code);
        EXPECT_EQ(failure.error().raw(), c.raw);
        EXPECT_EQ(ImportService::isCloudDisabled(failure), c.cloudDisabled);
    }
};

// The core's refusal reaches the import in three ways: as the answer to a
// call, thrown by the start of the upload and as the end of its progress.
// Each is told apart alike, so the failed section offers the settings for
// a switched-off cloud whichever way it came.
TEST_P(ImportServiceTest, FailuresAreToldApartAlikeOnEveryRoad)
{
    const FailureCase& c = GetParam();

    // Capturing the row by reference holds because GetParam() stays valid for the whole test.
    ON_CALL(*meetings, generateMeetingId()).WillByDefault([&c] { return rethrowing(c.error); });
    const Result<QString> generated = runTask(service.newMeetingId());
    ASSERT_TRUE(generated.failure());
    expectClassified(*generated.failure(), c);

    ON_CALL(*importing, importAudioUpload(_, _, _, _, _, _))
        .WillByDefault([&c](const auto&, const auto&, const auto&, const auto&, const auto&,
                            const auto&) -> Stream<ImportProgress> { std::rethrow_exception(c.error); });
    const Result<StreamSubscription> refused = runTask(service.upload(
        ImportUpload{}, [](const ImportProgress&) {}, [](const Fail&) {}));
    ASSERT_TRUE(refused.failure());
    expectClassified(*refused.failure(), c);

    StreamController<ImportProgress> progress;
    ON_CALL(*importing, importAudioUpload(_, _, _, _, _, _))
        .WillByDefault([&progress](const auto&, const auto&, const auto&, const auto&, const auto&, const auto&) {
            return progress.stream();
        });
    std::vector<Fail> ended;
    int items = 0;
    const Result<StreamSubscription> started = runTask(service.upload(
        ImportUpload{}, [&items](const ImportProgress&) { ++items; },
        [&ended](const Fail& failure) { ended.push_back(failure); }));
    ASSERT_TRUE(started.isSuccess());
    // One item before the error shows that progress already sent still reaches its handler.
    progress.add({ImportProgress::Uploading{1, 2}});
    progress.addError(c.error);
    // The stream's error is delivered later, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE(waitUntil([&] { return !ended.empty(); }));
    EXPECT_EQ(items, 1);
    ASSERT_EQ(ended.size(), 1u);
    expectClassified(ended.front(), c);
}

// "CLOUD_DISABLED_SOON" starts like the known code, yet it maps to internalError, keeps its raw
// text and is not cloud-disabled, so the match is exact. A plain runtime_error is no ApiError, so
// it is unexpected.
INSTANTIATE_TEST_SUITE_P(
    Errors, ImportServiceTest,
    testing::Values(
        FailureCase{
            "cloudDisabled",
            std::make_exception_ptr(ApiError(QStringLiteral("CLOUD_DISABLED"), QStringLiteral("云端功能已停用"))),
            false, CfErrorCode::cloudDisabled, std::nullopt, true},
        FailureCase{"network",
                    std::make_exception_ptr(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))),
                    false, CfErrorCode::networkError, std::nullopt, false},
        // A code the application does not know keeps what was received.
        FailureCase{"unknownCode",
                    std::make_exception_ptr(ApiError(QStringLiteral("CLOUD_DISABLED_SOON"), QStringLiteral("x"))),
                    false, CfErrorCode::internalError, QStringLiteral("CLOUD_DISABLED_SOON"), false},
        FailureCase{"notTheCore", std::make_exception_ptr(std::runtime_error("pipe")), true, CfErrorCode::internalError,
                    std::nullopt, false}),
    [](const testing::TestParamInfo<FailureCase>& row) { return std::string(row.param.name); });

} // namespace
} // namespace cf::test
