// A pre-meeting form whose text is past what the core stores, saved as the
// page saves it on the stand-in core: the page shows the core's reason in
// Chinese, and no draft is stored.

#include <memory>
#include <optional>

#include <gmock/gmock.h>

#include "core/providers/core_providers.h"
#include "features/meeting/logic/pre_meeting_page_controller.h"
#include "features/preparation/logic/pre_meeting_form_controller.h"
#include "native/generated/confera_api_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/stand_in_core.h"
#include "support/stand_in_meeting.h"

namespace cf {
namespace {

using test::runTask;

// Saves pre-meeting drafts through a page controller composed over the shared core, with a host
// that records error notices apart from the saved notice. The parameterized test fills the form so
// that one field is over a limit. It then checks that exactly the expected reason is reported,
// nothing is reported as saved, and the core's meeting count is unchanged. The second test puts
// thirty short names in one row and expects no error and one saved notice, so the name limit
// applies to each name, not to the row.
const QString kUser = QStringLiteral("6a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");

// Keeps only error notices from notify(), puts retry errors in the same list, and treats
// notifyAboveAll as the saved confirmation. The consent and cloud prompts answer dismissed and
// cancel.
class NoticeHost final : public PreMeetingPageHost {
public:
    PreMeetingFieldTexts fields;
    QList<QString> errors;
    QList<QString> saved;

    bool isShown() const override { return true; }
    PreMeetingFieldTexts fieldTexts() const override { return fields; }
    void showFields(const QString&, const QString&, const QList<Participant>&) override {}
    void notify(const QString& message, PreMeetingNotice kind) override
    {
        if (kind == PreMeetingNotice::error)
            errors.append(message);
    }
    void notifyErrorWithRetry(const QString& message) override { errors.append(message); }
    void notifyAboveAll(const QString& message) override { saved.append(message); }
    QCoro::Task<RecordingConsentAnswer> askRecordingConsent() override { co_return RecordingConsentAnswer::dismissed; }
    QCoro::Task<CloudOffChoice> offerCloudSettings() override { co_return CloudOffChoice::cancel; }
    void openCloudSettings() override {}
    void go(const QString&, RouteArgument) override {}
};

// The page adds a row to the form for every participant row it shows.
void addRows(ProviderContainer& container, qsizetype rows)
{
    // reset() first, so the form ends with exactly as many rows as there are name fields.
    const std::shared_ptr<PreMeetingFormController> form = container.controller(preMeetingFormProvider);
    form->reset();
    for (qsizetype i = 0; i < rows; ++i)
        form->addParticipant();
}

struct FormCase {
    const char* name;
    PreMeetingFieldTexts fields;
    QString message;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const FormCase& c, std::ostream* out)
{
    *out << c.name;
}

class PreMeetingLimitsCoreTest : public testing::TestWithParam<FormCase> {};

TEST_P(PreMeetingLimitsCoreTest, AFormPastALimitShowsTheCoresReasonAndStoresNoDraft)
{
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    const std::shared_ptr<const ConferaApiPort> port = container.read(apiPortProvider);
    // Counted before saving, so a stored draft would show as a changed count below.
    const qsizetype before = runTask(port->listMeetings()).size();

    NoticeHost host;
    host.fields = GetParam().fields;
    addRows(container, host.fields.names.size());
    const std::unique_ptr<PreMeetingPageController> page(
        composePreMeetingPageController(container, host, std::nullopt));
    runTask(page->saveDraft());

    // The list must hold exactly the case's message; any second error, from any path, fails this.
    EXPECT_EQ(host.errors, QList<QString>{GetParam().message});
    EXPECT_TRUE(host.saved.isEmpty());
    EXPECT_EQ(runTask(port->listMeetings()).size(), before);
}

// Fifty-one copies of one character, one past the 50 the name case reports. It is joined after
// another name, so only a check of each name on its own can catch it.
const QString kName = QString(51, QChar(0x738B));

// The page's own fields stop the title and agenda; a name field may hold
// several people, so the core measures each name after the row is split.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreMeetingLimitsCoreTest,
    testing::Values(
        FormCase{"Title", {QString(101, QChar(0x9898)), {}, {}, {}}, QStringLiteral("会议标题不能超过 100 字")},
        FormCase{"OneOfSeveralNames",
                 {QStringLiteral("周会"), {}, {QStringLiteral("张三、") + kName}, {QString()}},
                 QStringLiteral("参会人姓名不能超过 50 字")},
        FormCase{"Role",
                 {QStringLiteral("周会"), {}, {QStringLiteral("张三")}, {QString(51, QChar(0x804C))}},
                 QStringLiteral("参会人角色不能超过 50 字")}),
    [](const testing::TestParamInfo<FormCase>& row) { return std::string(row.param.name); });

TEST(PreMeetingLimitsCoreTest, ARowOfManyShortNamesIsStored)
{
    ProviderContainer container;
    ASSERT_TRUE(test::useSharedStandInCore(container, kUser));
    NoticeHost host;
    QString names;
    // Each name is short, but thirty of them make a row far longer than 50 characters.
    for (int i = 0; i < 30; ++i)
        names += QStringLiteral("参会人%1、").arg(i);
    host.fields = {QStringLiteral("全员会"), {}, {names}, {QString()}};
    addRows(container, 1);
    const std::unique_ptr<PreMeetingPageController> page(
        composePreMeetingPageController(container, host, std::nullopt));
    runTask(page->saveDraft());
    // value(0) prints the first error if there is one, and an empty string if there is none.
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.value(0).toStdString();
    EXPECT_EQ(host.saved, QList<QString>{QStringLiteral("已暂存，可在会议记录中找到")});
}

} // namespace
} // namespace cf
