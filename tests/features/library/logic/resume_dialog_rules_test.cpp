/*
 * Checks the pure rules behind the resume dialog. resumeDialogVariant picks, for each caller, the
 * keys, a route name, a log text and a final flag that is true only for the home banner.
 * resumeDialogForm builds the dialog from an orphan and a variant: a resumeCount of zero gives the
 * first-time form with resume and archive, and any higher count gives an archive-only warning
 * naming that count. resumeChoiceOf maps the dialog's answer to a choice on that form, and
 * resumeMustEndCurrentFirst decides whether another recording has to end before resuming.
 */
#include "features/library/logic/resume_dialog_rules.h"

#include <gtest/gtest.h>

namespace cf {
namespace {

// Always id m9 and still recording; resumeCount alone decides between the first-time and the
// repeated form.
Meeting orphan(std::int64_t resumeCount, const char* title = "周会")
{
    Meeting m{};
    m.id = QStringLiteral("m9");
    m.title = QString::fromUtf8(title);
    m.status = MeetingStatus::recording;
    m.resumeCount = resumeCount;
    return m;
}

TEST(ResumeDialogRules, VariantsOfTheTwoCallers)
{
    const ResumeDialogVariant page = resumeDialogVariant(ResumeDialogCaller::meetingsPage);
    // All five fields are compared at once, so a change to any of them shows here.
    EXPECT_EQ(page, (ResumeDialogVariant{QStringLiteral("meetings-resume-confirm"), QStringLiteral("meetings-resume-abort"),
                                         QStringLiteral("meetings"), QStringLiteral("resume cleanupOtherOrphans failed"),
                                         false}));
    const ResumeDialogVariant home = resumeDialogVariant(ResumeDialogCaller::homeBanner);
    EXPECT_EQ(home, (ResumeDialogVariant{QStringLiteral("home-recovery-resume"), QStringLiteral("home-recovery-abort"),
                                         QStringLiteral("home"), QStringLiteral("recovery cleanupOtherOrphans failed"),
                                         true}));
}

TEST(ResumeDialogRules, FirstTimeOffersResumeAndArchive)
{
    const ResumeDialogForm form = resumeDialogForm(orphan(0), resumeDialogVariant(ResumeDialogCaller::meetingsPage));
    EXPECT_TRUE(form.firstTime);
    EXPECT_EQ(form.title, QStringLiteral("检测到未结束的会议"));
    EXPECT_EQ(form.message, QStringLiteral("会议「周会」上次异常退出，是否恢复续采？"));
    EXPECT_EQ(form.confirmLabel, QStringLiteral("恢复"));
    EXPECT_EQ(form.confirmKey, QStringLiteral("meetings-resume-confirm"));
    EXPECT_EQ(form.secondaryLabel, QStringLiteral("归档"));
    EXPECT_EQ(form.secondaryKey, QStringLiteral("meetings-resume-abort"));
}

TEST(ResumeDialogRules, RepeatedFormOffersArchiveOnly)
{
    // A count of 3 and an empty title: the message names the untitled placeholder and the count,
    // and the confirm button archives with the abort key.
    const ResumeDialogForm form = resumeDialogForm(orphan(3, ""), resumeDialogVariant(ResumeDialogCaller::homeBanner));
    EXPECT_FALSE(form.firstTime);
    EXPECT_EQ(form.message, QStringLiteral("会议「无标题会议」已恢复过 3 次仍异常，建议归档。再次恢复可能仍会异常。"));
    EXPECT_EQ(form.confirmLabel, QStringLiteral("归档"));
    EXPECT_EQ(form.confirmKey, QStringLiteral("home-recovery-abort"));
    // The repeated form has no second button, so the optional label is empty.
    EXPECT_FALSE(form.secondaryLabel);
}

TEST(ResumeDialogRules, ATitleHoldingPlaceMarkersComesOutAsTyped)
{
    const ResumeDialogVariant variant = resumeDialogVariant(ResumeDialogCaller::homeBanner);
    // The message must show the title exactly as typed, so markers like %1 or a trailing % must
    // not be filled in by a later substitution.
    for (const char* title : {"周会%1复盘", "周会%2复盘", "%1%2%3", "100%"}) {
        SCOPED_TRACE(title);
        const QString typed = QString::fromUtf8(title);
        EXPECT_EQ(resumeDialogForm(orphan(2, title), variant).message,
                  QStringLiteral("会议「") + typed + QStringLiteral("」已恢复过 2 次仍异常，建议归档。再次恢复可能仍会异常。"));
        EXPECT_EQ(resumeDialogForm(orphan(0, title), variant).message,
                  QStringLiteral("会议「") + typed + QStringLiteral("」上次异常退出，是否恢复续采？"));
    }
}

TEST(ResumeDialogRules, ChoicesOfEachForm)
{
    const ResumeDialogVariant variant = resumeDialogVariant(ResumeDialogCaller::meetingsPage);
    const ResumeDialogForm first = resumeDialogForm(orphan(0), variant);
    const ResumeDialogForm repeated = resumeDialogForm(orphan(1), variant);
    const struct {
        const ResumeDialogForm* form;
        std::optional<bool> outcome;
        ResumeChoice choice;
    } cases[] = {
        {&first, true, ResumeChoice::resume},
        {&first, false, ResumeChoice::archive},
        {&first, std::nullopt, ResumeChoice::none},
        {&repeated, true, ResumeChoice::archive},
        {&repeated, false, ResumeChoice::none},
        {&repeated, std::nullopt, ResumeChoice::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.form->firstTime << " " << (c.outcome ? int(*c.outcome) : -1));
        EXPECT_EQ(resumeChoiceOf(*c.form, c.outcome), c.choice);
    }
}

TEST(ResumeDialogRules, ResumingAsksFirstOnlyWithAnotherCurrentMeeting)
{
    // No current recording, or the orphan itself being current (m9), needs nothing ended; a
    // different one (m1) does.
    EXPECT_FALSE(resumeMustEndCurrentFirst(orphan(0), std::nullopt));
    EXPECT_FALSE(resumeMustEndCurrentFirst(orphan(0), QStringLiteral("m9")));
    EXPECT_TRUE(resumeMustEndCurrentFirst(orphan(0), QStringLiteral("m1")));
}

} // namespace
} // namespace cf
