/*
 * Table-driven gtest checks of the pure appearance mappings for meeting statuses.
 * meetingStatusIconAppearance turns a status, a current flag and a source string into an icon and
 * a colour. meetingStatusBadgeAppearance turns a status, a current flag, a note flag and a source
 * into badge text, a text colour and a tint. Each table row gives its expected colours as
 * functions that read the light scheme and tokens inside the test body. The PrintTo overloads give
 * each row a readable label in failure output.
 */
#include "ui/widgets/meeting_status_appearance.h"

#include <ostream>

#include <gtest/gtest.h>

#include "ui/theme/app_theme.h"

namespace cf {
namespace {

// Every expected colour is read from the light palette, not from whichever theme is applied.
const AppColorScheme& scheme()
{
    return AppColorScheme::light();
}

const AppDesignTokens& tokens()
{
    return AppDesignTokens::light();
}

// color is a plain function pointer, and the captureless lambdas in the table convert to it, so
// the palette is read only when a test runs, not when the static table is built.
struct IconCase {
    MeetingStatus status;
    bool current;
    const char* source;
    AppIcon icon;
    QColor (*color)();
};

// gtest finds PrintTo through argument-dependent lookup in this namespace. A row prints as the
// status text, then " current" when flagged, then " source=" and the source, which may be empty.
void PrintTo(const IconCase& c, std::ostream* out)
{
    *out << toString(c.status).toStdString() << (c.current ? " current" : "") << " source=" << c.source;
}

class MeetingStatusIconTest : public testing::TestWithParam<IconCase> {};

TEST_P(MeetingStatusIconTest, StatusPicksIconAndColour)
{
    const IconCase& c = GetParam();
    // The Latin-1 source string is the only thing that tells an imported meeting from a live one;
    // "" becomes an empty QString.
    const MeetingStatusIconAppearance appearance =
        meetingStatusIconAppearance(c.status, c.current, QString::fromLatin1(c.source));
    EXPECT_EQ(appearance.icon, c.icon);
    EXPECT_EQ(appearance.color, c.color());
}

// The rows pin down these cases: for recording, current chooses between the record dot and the
// error outline while the colour stays error; for ended, the source chooses the icon, imported
// giving the audio file and live the document outline; paused and aborted use the warning colour.
INSTANTIATE_TEST_SUITE_P(
    Table, MeetingStatusIconTest,
    testing::Values(
        IconCase{MeetingStatus::recording, true, "", AppIcon::recordDot, [] { return scheme().error; }},
        IconCase{MeetingStatus::recording, false, "", AppIcon::errorOutline, [] { return scheme().error; }},
        IconCase{MeetingStatus::planned, false, "", AppIcon::eventNote, [] { return tokens().textSecondary; }},
        IconCase{MeetingStatus::importing, false, "imported", AppIcon::uploadFile, [] { return scheme().primary; }},
        IconCase{MeetingStatus::ended, false, "imported", AppIcon::audioFile, [] { return scheme().primary; }},
        IconCase{MeetingStatus::ended, false, "live", AppIcon::documentOutline, [] { return scheme().primary; }},
        IconCase{MeetingStatus::archived, false, "", AppIcon::folderOpenOutline,
                 [] { return tokens().textSecondary; }},
        IconCase{MeetingStatus::aborted, false, "", AppIcon::warningRounded, [] { return tokens().warning; }},
        IconCase{MeetingStatus::paused, true, "", AppIcon::pauseCircleOutline, [] { return tokens().warning; }}));

// source defaults to "", so only rows that name one, such as the aborted import, pass a source.
struct BadgeCase {
    MeetingStatus status;
    bool current;
    bool hasNote;
    const char16_t* text;
    QColor (*textColor)();
    QColor (*tint)();
    const char* source = "";
};

// *c.source is zero for the empty default, so the " of " part is printed only when a source was
// given.
void PrintTo(const BadgeCase& c, std::ostream* out)
{
    *out << toString(c.status).toStdString() << (c.current ? " current" : "") << (c.hasNote ? " with note" : "")
         << (*c.source ? " of " : "") << c.source;
}

class MeetingStatusBadgeTest : public testing::TestWithParam<BadgeCase> {};

TEST_P(MeetingStatusBadgeTest, StatusPicksTextAndColours)
{
    const BadgeCase& c = GetParam();
    const MeetingStatusBadgeAppearance appearance =
        meetingStatusBadgeAppearance(c.status, c.current, c.hasNote, QString::fromLatin1(c.source));
    // Expected texts are char16_t literals, so fromUtf16 builds them without relying on the source
    // file's byte encoding.
    EXPECT_EQ(appearance.text, QString::fromUtf16(c.text));
    EXPECT_EQ(appearance.textColor, c.textColor());
    EXPECT_EQ(appearance.tint, c.tint());
}

// For ended, the note flag alone switches between the success text and tint and the warning pair.
// For aborted, the imported source switches the warning pair to danger text on an error tint.
INSTANTIATE_TEST_SUITE_P(
    Table, MeetingStatusBadgeTest,
    testing::Values(
        BadgeCase{MeetingStatus::recording, true, false, u"录制中", [] { return tokens().dangerText; },
                  [] { return scheme().error; }},
        BadgeCase{MeetingStatus::recording, false, false, u"录制中(异常)", [] { return tokens().dangerText; },
                  [] { return scheme().error; }},
        BadgeCase{MeetingStatus::planned, false, false, u"未开始", [] { return tokens().textSecondary; },
                  [] { return tokens().textSecondary; }},
        BadgeCase{MeetingStatus::importing, false, false, u"导入中", [] { return scheme().primary; },
                  [] { return scheme().primary; }},
        // An aborted import is a failed one, not an interrupted meeting.
        BadgeCase{MeetingStatus::aborted, false, false, u"导入失败", [] { return tokens().dangerText; },
                  [] { return scheme().error; }, "imported"},
        BadgeCase{MeetingStatus::ended, false, true, u"已结束", [] { return tokens().successText; },
                  [] { return tokens().success; }},
        BadgeCase{MeetingStatus::ended, false, false, u"待生成纪要", [] { return tokens().warningText; },
                  [] { return tokens().warning; }},
        BadgeCase{MeetingStatus::archived, false, true, u"已归档", [] { return tokens().textSecondary; },
                  [] { return tokens().textSecondary; }},
        BadgeCase{MeetingStatus::aborted, false, false, u"中断", [] { return tokens().warningText; },
                  [] { return tokens().warning; }},
        BadgeCase{MeetingStatus::paused, true, false, u"暂停", [] { return tokens().warningText; },
                  [] { return tokens().warning; }}));

} // namespace
} // namespace cf
