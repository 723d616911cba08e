// The chat's message rows: what a published state announces against the
// shown rows (a growing answer changes its own row once per turn, a new
// conversation resets), and what each row shows.

#include "features/qa/logic/qa_message_list_model.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>

#include "support/model_signal_log.h"

namespace cf {
namespace {

using test::SignalLog;

using testing::ElementsAre;
using testing::IsEmpty;

// An assistant message with the given text; streaming is false unless asked.
RagQaMessage answer(const QString& content, bool streaming = false)
{
    RagQaMessage message;
    message.role = RagQaRole::assistant;
    message.content = content;
    message.streaming = streaming;
    return message;
}

class QaMessageListModelTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tester checks the model's consistency on every change and aborts the test at the
        // first violation.
        m_tester =
            std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Row announcements wait for the event loop; processing events lets them reach the log.
    static void endTurn() { QCoreApplication::processEvents(); }

    QaMessageListModel model;
    // Records the model's signals as text such as "reset" or "insert 2-3".
    SignalLog log{model};
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(QaMessageListModelTest, AStreamingAnswerChangesOnlyItsOwnRowOncePerTurn)
{
    QList<RagQaMessage> messages{RagQaMessage::question(QStringLiteral("上线时间？")), answer(QStringLiteral("定了"))};
    // resetMessages announces a reset; appending a question and a placeholder then inserts rows 2
    // and 3.
    model.resetMessages(messages, RagThinkingStage::none);
    messages << RagQaMessage::question(QStringLiteral("谁负责？")) << RagQaMessage::placeholder();
    model.setMessages(messages, RagThinkingStage::reviewing);
    endTurn();
    EXPECT_THAT(log.take(), ElementsAre(QStringLiteral("reset"), QStringLiteral("insert 2-3")));
    // A placeholder while a stage is running shows as a hint.
    EXPECT_EQ(model.index(3).data(QaMessageListModel::ModeRole).toInt(), int(QaMessageMode::hint));

    // The stage moves on, then text arrives chunk by chunk in one turn.
    model.setMessages(messages, RagThinkingStage::searching);
    // The stage change and fifty two-character chunks fold into one change of row 3 in this turn;
    // the content reaches 100 characters (50 × 2) and the mode becomes answer once text is
    // present.
    for (int i = 0; i < 50; ++i) {
        messages.last().content += QStringLiteral("王芳");
        model.setMessages(messages, RagThinkingStage::composing);
    }
    endTurn();
    EXPECT_THAT(log.take(), ElementsAre(QStringLiteral("change 3-3")));
    EXPECT_EQ(model.index(3).data(QaMessageListModel::ContentRole).toString().size(), 100);
    EXPECT_EQ(model.index(3).data(QaMessageListModel::ModeRole).toInt(), int(QaMessageMode::answer));

    // The same state again announces nothing.
    model.setMessages(messages, RagThinkingStage::none);
    endTurn();
    EXPECT_THAT(log.take(), IsEmpty());

    // A retry drops the last answer and its question at once.
    messages.resize(2);
    model.setMessages(messages, RagThinkingStage::none);
    endTurn();
    EXPECT_THAT(log.take(), ElementsAre(QStringLiteral("remove 3-3"), QStringLiteral("remove 2-2")));
    // Keys seen here are rag-msg followed by the row number; after the removal the key of row 1
    // remains and that of row 2 is gone.
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("rag-msg-1")), 1);
    EXPECT_EQ(model.rowIndexOfKey(QStringLiteral("rag-msg-2")), -1);
}

// One row's input message and stage, with the expected mode, whether it offers the proxy settings,
// and the stage it shows.
struct RowCase {
    const char* name;
    RagQaMessage message;
    RagThinkingStage stage;
    QaMessageMode mode;
    bool offersProxy;
    RagThinkingStage shownStage;
};

// Lets gtest name a failing case by its name instead of printing the whole struct.
void PrintTo(const RowCase& row, std::ostream* out)
{
    *out << row.name;
}

// A failed answer: empty content, an error text and an optional error code.
RagQaMessage failed(std::optional<CfErrorCode> code)
{
    RagQaMessage message = answer(QString());
    message.error = QStringLiteral("回答失败，请重试");
    message.errorCode = code;
    return message;
}

class QaMessageRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(QaMessageRowTest, ShowsWhatItsMessageIs)
{
    const RowCase& row = GetParam();
    QaMessageListModel model;
    // Each case is a one-row model, so its key is always rag-msg-0.
    model.resetMessages({row.message}, row.stage);
    const QModelIndex index = model.index(0);
    EXPECT_EQ(index.data(QaMessageListModel::ModeRole).toInt(), int(row.mode));
    EXPECT_EQ(index.data(QaMessageListModel::IsQuestionRole).toBool(), row.mode == QaMessageMode::question);
    EXPECT_EQ(index.data(QaMessageListModel::OffersProxyRole).toBool(), row.offersProxy);
    EXPECT_EQ(index.data(QaMessageListModel::ThinkingStageRole).toInt(), int(row.shownStage));
    EXPECT_EQ(index.data(QaMessageListModel::ErrorTextRole).isNull(), !row.message.error.has_value());
    EXPECT_EQ(index.data(RowKeyRole).toString(), QStringLiteral("rag-msg-0"));
}

// A question shows no stage even while one runs; a placeholder is a hint while a stage is set and
// a plain answer otherwise; a failure with networkError offers the proxy settings, one without a
// code does not.
INSTANTIATE_TEST_SUITE_P(
    Rows, QaMessageRowTest,
    testing::Values(RowCase{"question", RagQaMessage::question(QStringLiteral("<b>问题</b>")),
                            RagThinkingStage::reviewing, QaMessageMode::question, false, RagThinkingStage::none},
                    RowCase{"waiting with a stage", RagQaMessage::placeholder(), RagThinkingStage::searching,
                            QaMessageMode::hint, false, RagThinkingStage::searching},
                    RowCase{"waiting without a stage", RagQaMessage::placeholder(), RagThinkingStage::none,
                            QaMessageMode::answer, false, RagThinkingStage::none},
                    RowCase{"streaming text", answer(QStringLiteral("定了"), true), RagThinkingStage::composing,
                            QaMessageMode::answer, false, RagThinkingStage::none},
                    RowCase{"network failure", failed(CfErrorCode::networkError), RagThinkingStage::none,
                            QaMessageMode::error, true, RagThinkingStage::none},
                    RowCase{"other failure", failed(std::nullopt), RagThinkingStage::none, QaMessageMode::error, false,
                            RagThinkingStage::none}),
    [](const testing::TestParamInfo<RowCase>& param) {
        std::string name = param.param.name;
        // Spaces are replaced because gtest test names may not contain them.
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

} // namespace
} // namespace cf
