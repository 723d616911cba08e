/*
 * Drives a TermsChipInput through the child widgets it names: the line edit under the key passed
 * in, the add button, the error label, the counter, the chips scroll area, and one chip widget per
 * term named with a prefix plus the term. The fixture records every list the widget reports
 * through its callback. Committed user edits therefore show up in m_reports, while lists set by
 * the owner through setTerms must not. Pasted or typed text is split and committed only once the
 * edit finishes, so tests wait on the event loop. Refused terms stay in the field, the last
 * refusal's message is shown, and the count is capped at 60.
 */
#include "features/terms/ui/terms_chip_input.h"

#include <memory>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "support/run_task.h"

namespace cf {
namespace {

using namespace std::chrono_literals;

// Passed to the widget as its line edit's object name; field() finds the edit by the same name.
const QString kInputKey = QStringLiteral("bg-terms");
// Chip widgets are named this prefix followed by the raw term; chipWidgetTerms strips it to read
// the terms back.
const QString kChipPrefix = QStringLiteral("terms-chip-");

// Distinct placeholder terms "t0" to "t{count-1}" that never match a term a test types.
QList<QString> numberedTerms(int count)
{
    QList<QString> terms;
    for (int i = 0; i < count; ++i)
        terms.append(QStringLiteral("t%1").arg(i));
    return terms;
}

class TermsChipInputTest : public testing::Test {
protected:
    // Builds a fresh widget, replacing any earlier one; the callback appends each reported list,
    // so m_reports keeps one entry per report in order.
    void make(QList<QString> terms)
    {
        m_editor = std::make_unique<TermsChipInput>(
            std::move(terms), [this](const QList<QString>& list) { m_reports.append(list); }, kInputKey);
        m_editor->resize(480, 400);
    }

    QLineEdit* field() const { return m_editor->findChild<QLineEdit*>(kInputKey); }
    QLabel* errorLabel() const { return m_editor->findChild<QLabel*>(QStringLiteral("terms-error")); }
    QLabel* counter() const { return m_editor->findChild<QLabel*>(QStringLiteral("terms-count")); }
    QScrollArea* chipsArea() const { return m_editor->findChild<QScrollArea*>(QStringLiteral("terms-chips")); }

    // The shown error, empty when the label is hidden.
    QString shownError() const { return errorLabel()->isHidden() ? QString() : errorLabel()->text(); }

    // The terms of the chip widgets in the editor, in their order.
    QList<QString> chipWidgetTerms() const
    {
        QList<QString> terms;
        // findChildren searches all descendants, so this also finds chips placed inside the scroll
        // area's content widget.
        for (const QWidget* widget : m_editor->findChildren<QWidget*>()) {
            if (widget->objectName().startsWith(kChipPrefix))
                terms.append(widget->objectName().mid(kChipPrefix.size()));
        }
        return terms;
    }

    // Goes through the application clipboard and QLineEdit::paste, so the whole text arrives as
    // one edit, as a user's paste would.
    void paste(const QString& text)
    {
        QGuiApplication::clipboard()->setText(text);
        field()->paste();
    }

    // insert adds the text without key events; only the Return key click triggers the commit.
    void typeAndEnter(const QString& text)
    {
        field()->insert(text);
        QTest::keyClick(field(), Qt::Key_Return);
    }

    // Owned here, so each test's widget is destroyed with the fixture.
    std::unique_ptr<TermsChipInput> m_editor;
    // Each entry is one list the widget reported after a user change.
    QList<QList<QString>> m_reports;
};

// The counter shows the term count against the limit of 60, and the chips area is visible because
// one term exists.
TEST_F(TermsChipInputTest, ShowsTheFieldButtonNoteAndCounter)
{
    make({QStringLiteral("AI")});
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->placeholderText(), QStringLiteral("输入后按回车添加，如：张总、AI、KPI"));
    auto* add = m_editor->findChild<QPushButton*>(QStringLiteral("terms-add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), QStringLiteral("添加"));
    EXPECT_EQ(counter()->text(), QStringLiteral("1 / 60"));
    EXPECT_TRUE(shownError().isEmpty());
    EXPECT_FALSE(chipsArea()->isHidden());
}

// With no terms the chips area starts hidden; the paste mixes a full-width comma, a full-width
// semicolon and a newline.
TEST_F(TermsChipInputTest, PasteOfFourTermsWithMixedSeparatorsAddsThemAtOnce)
{
    make({});
    EXPECT_TRUE(chipsArea()->isHidden());
    paste(QStringLiteral("AI，KPI；张总\n项目A"));
    // The commit waits for the edit to finish.
    EXPECT_TRUE(m_editor->chips().isEmpty());

    const QList<QString> expected{"AI", "KPI", "张总", "项目A"};
    // waitUntil spins the event loop until the commit lands; all four terms then arrive in a
    // single report, not four.
    ASSERT_TRUE(test::waitUntil([&] { return !m_editor->chips().isEmpty(); }));
    EXPECT_EQ(m_editor->chips(), expected);
    EXPECT_EQ(chipWidgetTerms(), expected);
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_EQ(m_reports, QList<QList<QString>>{expected});
    EXPECT_EQ(counter()->text(), QStringLiteral("4 / 60"));
    EXPECT_FALSE(chipsArea()->isHidden());
}

TEST_F(TermsChipInputTest, TypedCommaCommitsWhatCameBefore)
{
    make({});
    // Typed one key at a time, the comma ends the term: "KPI" is committed and the comma is not
    // left behind in the field.
    QTest::keyClicks(field(), QStringLiteral("KPI,"));
    ASSERT_TRUE(test::waitUntil([&] { return !m_editor->chips().isEmpty(); }));
    EXPECT_EQ(m_editor->chips(), QList<QString>{"KPI"});
    EXPECT_TRUE(field()->text().isEmpty());
}

// A refused duplicate stays in the field for the user to edit, and since the chips are unchanged
// nothing is reported.
TEST_F(TermsChipInputTest, DuplicateOnEnterStaysInTheFieldAndReportsNothing)
{
    make({QStringLiteral("AI")});
    typeAndEnter(QStringLiteral("AI"));
    EXPECT_EQ(field()->text(), QStringLiteral("AI"));
    EXPECT_EQ(shownError(), QStringLiteral("「AI」已添加，已自动去重"));
    EXPECT_EQ(m_editor->chips(), QList<QString>{"AI"});
    EXPECT_TRUE(m_reports.isEmpty());
}

// 59 terms plus two pasted: "甲" takes the sixtieth slot, "乙" is refused because the list is full
// and stays in the field, and the commit yields one report.
TEST_F(TermsChipInputTest, TermsBeyondTheSixtiethStayInTheField)
{
    make(numberedTerms(59));
    paste(QStringLiteral("甲,乙"));
    ASSERT_TRUE(test::waitUntil([&] { return m_editor->chips().size() == 60; }));
    EXPECT_EQ(m_editor->chips().last(), QStringLiteral("甲"));
    EXPECT_EQ(field()->text(), QStringLiteral("乙"));
    EXPECT_EQ(shownError(), QStringLiteral("最多添加 60 个术语"));
    EXPECT_EQ(counter()->text(), QStringLiteral("60 / 60"));
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_EQ(m_reports.first(), m_editor->chips());
}

// The add button commits just as Enter does; ten ideographs score 20, over the limit of 10.
TEST_F(TermsChipInputTest, TooLongTermIsRefusedAndStaysInTheField)
{
    make({});
    field()->insert(QStringLiteral("大型语言模型训练平台"));
    QTest::mouseClick(m_editor->findChild<QPushButton*>(QStringLiteral("terms-add")), Qt::LeftButton);
    EXPECT_EQ(field()->text(), QStringLiteral("大型语言模型训练平台"));
    EXPECT_EQ(shownError(), QStringLiteral("「大型语言模型训练平台」太长：术语限 5 个汉字或 10 个字母以内"));
    EXPECT_TRUE(m_editor->chips().isEmpty());
    EXPECT_TRUE(m_reports.isEmpty());
}

// "AI" is added, the long term is refused as too long, and the second "AI" as a duplicate of the
// chip just added. The refused pieces are joined with "、" in pasted order, and the error comes
// from the last refusal.
TEST_F(TermsChipInputTest, PutAsideTermsAreJoinedAndTheLastErrorShows)
{
    make({});
    paste(QStringLiteral("AI,大型语言模型训练平台;AI"));
    ASSERT_TRUE(test::waitUntil([&] { return !m_editor->chips().isEmpty(); }));
    EXPECT_EQ(field()->text(), QStringLiteral("大型语言模型训练平台、AI"));
    EXPECT_EQ(shownError(), QStringLiteral("「AI」已添加，已自动去重"));
    // Waits past the commit so that any later re-commit of the leftover text would show up as an
    // extra chip or report.
    test::spinFor(50ms);
    EXPECT_EQ(m_editor->chips(), QList<QString>{"AI"});
    EXPECT_EQ(m_reports.size(), 1);
}

// Separators alone split into no terms, so Enter commits nothing: the raw text stays and the
// earlier duplicate error is not cleared.
TEST_F(TermsChipInputTest, OnlySeparatorsCommitNothingAndKeepThePreviousError)
{
    make({QStringLiteral("AI")});
    typeAndEnter(QStringLiteral("AI"));
    const QString error = shownError();
    ASSERT_FALSE(error.isEmpty());

    field()->clear();
    const QString separators = QStringLiteral("，；\n  ,");
    paste(separators);
    test::spinFor(50ms);
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_EQ(field()->text(), separators);
    EXPECT_EQ(shownError(), error);
    EXPECT_EQ(m_editor->chips(), QList<QString>{"AI"});
    EXPECT_TRUE(m_reports.isEmpty());
}

// Repeats in the starting list are dropped, keeping the first. The chip label uses plain text, so
// markup in a term is shown as written.
TEST_F(TermsChipInputTest, OwnerListShowsRepeatsOnceAtStartAndTermsAsPlainText)
{
    make({QStringLiteral("A"), QStringLiteral("<b>B</b>"), QStringLiteral("A")});
    const QList<QString> expected{"A", "<b>B</b>"};
    EXPECT_EQ(m_editor->chips(), expected);
    EXPECT_EQ(chipWidgetTerms(), expected);
    auto* chip = m_editor->findChild<QWidget*>(QStringLiteral("terms-chip-<b>B</b>"));
    ASSERT_NE(chip, nullptr);
    auto* label = chip->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>B</b>"));
}

// setTerms adopts the list exactly, repeats included, and does not report it back through the
// callback.
TEST_F(TermsChipInputTest, OwnerUpdateIsAdoptedWithItsRepeats)
{
    make({QStringLiteral("A")});
    m_editor->setTerms({QStringLiteral("B"), QStringLiteral("B")});
    const QList<QString> expected{"B", "B"};
    EXPECT_EQ(m_editor->chips(), expected);
    EXPECT_EQ(chipWidgetTerms(), expected);
    EXPECT_EQ(counter()->text(), QStringLiteral("2 / 60"));
    EXPECT_TRUE(m_reports.isEmpty());
}

// After a user edit, the owner's lists are ignored until one equals the chips; from then on
// setTerms applies again. This keeps an owner list older than the edit from undoing it.
TEST_F(TermsChipInputTest, OwnerUpdateWaitsUntilTheChipsMatchTheOwnersList)
{
    make({QStringLiteral("A")});
    typeAndEnter(QStringLiteral("B"));
    const QList<QString> edited{"A", "B"};
    ASSERT_EQ(m_editor->chips(), edited);

    // The user's edit is newer than the owner's list.
    m_editor->setTerms({QStringLiteral("C")});
    EXPECT_EQ(m_editor->chips(), edited);
    // The owner catches up; an equal list changes nothing.
    m_editor->setTerms(edited);
    EXPECT_EQ(m_editor->chips(), edited);
    m_editor->setTerms(edited);
    EXPECT_EQ(m_editor->chips(), edited);
    // From then on the owner's changes come through.
    m_editor->setTerms({QStringLiteral("X")});
    EXPECT_EQ(m_editor->chips(), QList<QString>{"X"});
    EXPECT_EQ(chipWidgetTerms(), QList<QString>{"X"});
}

// Removing a chip clears the shown error and reports the shorter list once.
TEST_F(TermsChipInputTest, RemovingAChipClearsTheErrorAndReportsTheShorterList)
{
    make({QStringLiteral("AI"), QStringLiteral("KPI")});
    typeAndEnter(QStringLiteral("AI"));
    ASSERT_FALSE(shownError().isEmpty());

    auto* chip = m_editor->findChild<QWidget*>(QStringLiteral("terms-chip-AI"));
    ASSERT_NE(chip, nullptr);
    auto* remove = chip->findChild<QAbstractButton*>();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("删除"));
    QTest::mouseClick(remove, Qt::LeftButton);

    EXPECT_EQ(m_editor->chips(), QList<QString>{"KPI"});
    EXPECT_EQ(chipWidgetTerms(), QList<QString>{"KPI"});
    EXPECT_TRUE(shownError().isEmpty());
    EXPECT_EQ(m_reports, QList<QList<QString>>{{"KPI"}});
    EXPECT_EQ(counter()->text(), QStringLiteral("1 / 60"));

    // The old chips go once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After deferred deletes run, the content widget has a single direct child widget, matching
    // the one remaining term.
    EXPECT_EQ(chipsArea()->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

// The chips area grows with its rows, stops at 132 pixels, and hides when the list is empty.
TEST_F(TermsChipInputTest, ChipsAreaGrowsToItsContentUpToTheLimitAndHidesWhenEmpty)
{
    make({QStringLiteral("AI")});
    m_editor->resize(300, 600);
    m_editor->show();
    ASSERT_TRUE(test::waitUntil([&] { return chipsArea()->height() > 0; }));
    // Waits a further 250 ms so that later layout passes have run before the height is measured.
    test::spinFor(250ms);
    const int oneRow = chipsArea()->height();
    EXPECT_GT(oneRow, 0);
    EXPECT_LT(oneRow, 132);

    // Sixty chips at width 300 need more than 132 pixels, so the height settles at the cap.
    m_editor->setTerms(numberedTerms(60));
    ASSERT_TRUE(test::waitUntil([&] { return chipsArea()->height() == 132; }));
    test::spinFor(250ms);
    EXPECT_EQ(chipsArea()->height(), 132);

    // Emptying the list hides the area at once, without the event loop running.
    m_editor->setTerms({});
    EXPECT_TRUE(chipsArea()->isHidden());
    EXPECT_EQ(counter()->text(), QStringLiteral("0 / 60"));
}

} // namespace
} // namespace cf
