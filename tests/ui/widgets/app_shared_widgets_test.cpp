/*
 * Exercises the app's shared widgets through Qt Test, one private slot per behaviour. Each slot
 * builds its widget on the stack and checks what a user would see or trigger: markup-looking
 * strings shown literally, object names used as lookup keys, timers, code-point length limits and
 * geometry. initTestCase must run first, because it applies the app theme and installs the
 * app-wide text editing shortcuts that ctrlYRedoesInTextFields relies on. Slots that type or test
 * focus show their window and wait for it to be exposed or active, since key events and focus go
 * nowhere on a hidden widget.
 */
#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "core/format/rune_text.h"
#include "ui/pages/first_show.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_brand_logo.h"
#include "ui/widgets/app_empty_state.h"
#include "ui/widgets/app_error_view.h"
#include "ui/widgets/app_hoverable.h"
#include "ui/widgets/app_layout_pieces.h"
#include "ui/widgets/app_notice_strip.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_text_editing_shortcuts.h"
#include "ui/widgets/elapsed_timer_text.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/floating_action_bar.h"
#include "ui/widgets/meeting_status_widgets.h"
#include "ui/widgets/plain_text_runes_limit.h"
#include "ui/widgets/runes_length_formatter.h"

namespace cf {

namespace {

// Types text the way an input method delivers it: one key event per code
// point carrying the text (QTest::keyClicks only knows Latin-1).
void typeText(QWidget* widget, const QString& text)
{
    // Steps by UTF-16 units. A high surrogate with a unit after it is sent as a pair, so U+1F600
    // arrives as one two-unit event rather than two broken halves; a lone trailing high surrogate
    // is sent by itself.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
        i += units;
    }
}

} // namespace

class AppSharedWidgetsTest final : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot. The shortcut object is parented to the application, so it
    // lives for the whole run and needs no delete here.
    void initTestCase()
    {
        QApplication* app = qApp;
        AppTheme::apply(*app, AppTheme::buildTheme());
        new AppTextEditingShortcuts(app);
    }

    void emptyStateWithoutIconShowsOnlyItsTitle()
    {
        int actions = 0;
        // With the icon left empty, the test expects only the title, even though a subtitle, an
        // action label and a handler are all supplied.
        AppEmptyState state({std::nullopt, QStringLiteral("暂无会议"), QStringLiteral("开始第一场会议"),
                             QStringLiteral("开始"), [&] { ++actions; }});
        auto* title = state.findChild<QLabel*>(QStringLiteral("app-empty-state-title"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("暂无会议"));
        // Plain text format keeps a title that looks like markup from being interpreted.
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QVERIFY(!state.findChild<QLabel*>(QStringLiteral("app-empty-state-subtitle")));
        QVERIFY(!state.findChild<QPushButton*>());
    }

    void emptyStateWithIconShowsAllParts()
    {
        int actions = 0;
        AppEmptyState state({AppIcon::eventNote, QStringLiteral("暂无待办"), QStringLiteral("会议结束后会出现在这里"),
                             QStringLiteral("去开会"), [&] { ++actions; }});
        QVERIFY(state.findChild<QLabel*>(QStringLiteral("app-empty-state-icon")));
        QVERIFY(state.findChild<QLabel*>(QStringLiteral("app-empty-state-subtitle")));
        auto* action = state.findChild<QPushButton*>(QStringLiteral("app-empty-state-action"));
        QVERIFY(action);
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(actions, 1);

        // With no handler no button is built, even though an action label is given.
        AppEmptyState withoutHandler({AppIcon::eventNote, QStringLiteral("暂无"), std::nullopt,
                                      QStringLiteral("去开会"), {}});
        QVERIFY(!withoutHandler.findChild<QPushButton*>());
    }

    void errorViewAlwaysOffersRetry()
    {
        int retries = 0;
        // The message holds markup on purpose: it must appear as the literal characters, not as
        // bold text.
        AppErrorView view(QStringLiteral("<b>加载失败</b>"), [&] { ++retries; });
        auto* message = view.findChild<QLabel*>(QStringLiteral("app-error-view-message"));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), QStringLiteral("<b>加载失败</b>"));
        auto* retry = view.findChild<QPushButton*>(QStringLiteral("app-error-view-retry"));
        QCOMPARE(retry->text(), QStringLiteral("重试"));
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(retries, 1);
    }

    void noticeStripShowsPlainTextOnlyWhileItHasSomeAndKeysItsActions()
    {
        // The strip starts hidden and shows only once setText gets non-empty text. Both an empty
        // string and nullopt hide it again, and nullopt also leaves text() empty.
        AppNoticeStrip strip(QStringLiteral("strip"), QStringLiteral("strip-text"), {.background = Qt::yellow});
        QPushButton* action = strip.addAction(QStringLiteral("重试"), QStringLiteral("strip-retry"));
        QCOMPARE(strip.findChild<QPushButton*>(QStringLiteral("strip-retry")), action);
        QVERIFY(strip.isHidden());

        strip.setText(QStringLiteral("<b>网络不稳定</b>"));
        QVERIFY(!strip.isHidden());
        auto* text = strip.findChild<QLabel*>(QStringLiteral("strip-text"));
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(text->text(), QStringLiteral("<b>网络不稳定</b>"));
        strip.setText(QString());
        QVERIFY(strip.isHidden());
        strip.setText(QStringLiteral("x"));
        strip.setText(std::nullopt);
        QVERIFY(strip.isHidden());
        QVERIFY(strip.text().isEmpty());
    }

    void hoverableTracksThePointerAndTaps()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        int taps = 0;
        auto* hoverable = new AppHoverable(new QLabel(QStringLiteral("设置")), [&] { ++taps; }, 8);
        layout->addWidget(hoverable);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!hoverable->isHovered());
        QCOMPARE(hoverable->cursor().shape(), Qt::PointingHandCursor);

        // A synthetic enter event with local and global positions drives hover without moving the
        // real pointer; a bare Leave event clears it.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), hoverable->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(hoverable, &enter);
        QVERIFY(hoverable->isHovered());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hoverable, &leave);
        QVERIFY(!hoverable->isHovered());

        // A click on the wrapped child, not on the hoverable itself, still counts as one tap.
        QTest::mouseClick(hoverable->child(), Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void elapsedTimerTextShowsTheRunningTime()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // 3,725,400 ms ago is 3725.4 s, that is 1 h 2 min 5.4 s, shown as 01:02:05 with the
        // fraction dropped.
        ElapsedTimerText running(now - 3'725'400);
        QCOMPARE(running.text(), QStringLiteral("01:02:05"));
        QCOMPARE(running.textFormat(), Qt::PlainText);
        QCOMPARE(running.font().families().value(0), QStringLiteral("JetBrains Mono"));
        // The next refresh is due on a whole second of the running time.
        const auto timers = running.findChildren<QTimer*>();
        const auto active = std::find_if(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
        QVERIFY(active != timers.end());
        QCOMPARE((*active)->timerType(), Qt::PreciseTimer);
        // Now plus the remaining time gives the wall time of the next refresh; subtracting the
        // start gives the running time then, whose remainder within a second should be close to
        // zero. Accepting 0 to 2 or 998 to 999 ms absorbs the clock moving between calls.
        const qint64 dueIntoSecond =
            (QDateTime::currentMSecsSinceEpoch() + (*active)->remainingTime() - (now - 3'725'400)) % 1000;
        QVERIFY2(dueIntoSecond <= 2 || dueIntoSecond >= 998, qPrintable(QString::number(dueIntoSecond)));
        // The label is 0.4 s into its current second, so the next whole second is at most 600 ms
        // away.
        QVERIFY((*active)->remainingTime() <= 600);

        // A start 60 s in the future shows zero rather than a negative time; moving the start to
        // 61.5 s ago re-renders at once as 00:01:01.
        ElapsedTimerText future(now + 60'000);
        QCOMPARE(future.text(), QStringLiteral("00:00:00"));
        future.setStartedAtMs(now - 61'500);
        QCOMPARE(future.text(), QStringLiteral("00:01:01"));
    }

    void elapsedTimerTextRestsWhileHidden()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QWidget window;
        auto* text = new ElapsedTimerText(now - 10'000, std::nullopt, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* timer = text->findChild<QTimer*>();
        QVERIFY(timer && timer->isActive());

        // Hiding stops the timer, so a hidden label causes no wake-ups.
        text->hide();
        QVERIFY(!timer->isActive());
        // A new start shows at once but wakes nothing while hidden.
        text->setStartedAtMs(now - 70'000);
        QCOMPARE(text->text(), QStringLiteral("00:01:10"));
        QVERIFY(!timer->isActive());

        // After an hour-old start and a show the timer runs again; the last digit is left open
        // because a second may pass before the check.
        text->setStartedAtMs(now - 3'600'000);
        text->show();
        QVERIFY(timer->isActive());
        QVERIFY(text->text().startsWith(QStringLiteral("01:00:0")));
    }

    void runesFormatterLimitsCodePoints_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // In each row the field holds before with the cursor at a UTF-16 position, typed is
        // entered there, and after is what the 50 code-point limit keeps.
        const QString fifty(50, QLatin1Char('a'));
        const QString emoji = QString::fromUtf16(u"\U0001F600");
        QTest::newRow("51st character is cut") << fifty << 50 << QStringLiteral("会") << fifty;
        // Typing at the front of 50 characters keeps the new X and drops the last a, so the cut is
        // taken from the end of the text, not at the typed character.
        QTest::newRow("insert in the middle cuts the end")
            << fifty << 0 << QStringLiteral("X") << (QStringLiteral("X") + QString(49, QLatin1Char('a')));
        QTest::newRow("astral character counts once")
            << QString(49, QLatin1Char('a')) << 49 << emoji << (QString(49, QLatin1Char('a')) + emoji);
        // 49 a's plus the emoji are 50 code points but 51 UTF-16 units, so cursor 51 sits after
        // the emoji and the typed b would be the 51st code point, which is dropped.
        QTest::newRow("astral character beyond the limit")
            << (QString(49, QLatin1Char('a')) + emoji) << 51 << QStringLiteral("b")
            << (QString(49, QLatin1Char('a')) + emoji);
    }

    void runesFormatterLimitsCodePoints()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QLineEdit field;
        // The formatter is parented to the field, so it is deleted with it.
        new RunesLengthFormatter(50, &field);
        field.setText(before);
        field.setCursorPosition(cursor);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        field.setFocus();
        typeText(&field, typed);
        QCOMPARE(field.text(), after);
        // In every row the cursor ends at the end of the text, including the insert at position 0.
        QCOMPARE(field.cursorPosition(), static_cast<int>(field.text().size()));
    }

    void runesFormatterCutsAPaste()
    {
        QLineEdit field;
        new RunesLengthFormatter(50, &field);
        QString sixty;
        // Sixty distinct ideographs starting at U+4E00, each one UTF-16 unit, so left(50) is also
        // the first 50 code points.
        for (int i = 0; i < 60; ++i)
            sixty += QChar(0x4E00 + i);
        QApplication::clipboard()->setText(sixty);
        field.paste();
        QCOMPARE(field.text(), sixty.left(50));
        QCOMPARE(field.cursorPosition(), 50);
    }

    void runesFormatterLeavesProgramTextAlone()
    {
        QLineEdit field;
        new RunesLengthFormatter(50, &field);
        // Text set from code is not limited: all 70 characters stay.
        const QString longTitle(70, QChar(0x4F1A));
        field.setText(longTitle);
        QCOMPARE(field.text(), longTitle);
    }

    void plainTextLimitCutsToCodePoints_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        const QString emoji = QString::fromUtf16(u"\U0001F600");
        QTest::newRow("within the limit") << QString(9, QLatin1Char('a')) << QStringLiteral("b")
                                          << (QString(9, QLatin1Char('a')) + QStringLiteral("b"));
        QTest::newRow("one beyond is cut") << QString(10, QLatin1Char('a')) << QStringLiteral("议")
                                           << QString(10, QLatin1Char('a'));
        QTest::newRow("astral character counts once")
            << QString(9, QLatin1Char('a')) << emoji << (QString(9, QLatin1Char('a')) + emoji);
        // 8 a's plus an emoji are 9 code points; typing two more emoji would make 11, so the
        // second typed one is cut, leaving 10 code points in 12 UTF-16 units.
        QTest::newRow("astral characters beyond the limit")
            << (QString(8, QLatin1Char('a')) + emoji) << (emoji + emoji)
            << (QString(8, QLatin1Char('a')) + emoji + emoji);
    }

    // Listeners that skip the change made while cutting see one text only:
    // the final one.
    void plainTextLimitCutsToCodePoints()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QPlainTextEdit editor;
        editor.setPlainText(before);
        editor.moveCursor(QTextCursor::End);
        const auto* limit = new PlainTextRunesLimit(10, &editor);
        QStringList published;
        // Records every textChanged outside the cutting pass. None may exceed 10 code points and
        // the last must equal the final text, so such listeners never see the over-long
        // intermediate text.
        connect(&editor, &QPlainTextEdit::textChanged, &editor, [&] {
            if (!limit->isCutting())
                published.append(editor.toPlainText());
        });
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setFocus();
        typeText(&editor, typed);
        QCOMPARE(editor.toPlainText(), after);
        // Cursor positions count UTF-16 units, so after.size() counts each emoji twice.
        QCOMPARE(editor.textCursor().position(), static_cast<int>(after.size()));
        QVERIFY(!published.isEmpty());
        for (const QString& text : published)
            QVERIFY(runeCount(text) <= 10);
        QCOMPARE(published.last(), after);
    }

    void firstShowWorkRunsOnceAfterTheFirstFrame()
    {
        QWidget page;
        int runs = 0;
        // The work is registered while the page has never been shown.
        runAfterFirstShow(&page, [&runs] { ++runs; });
        // Pending events alone do not run it while the page is hidden.
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
        page.show();
        // show() does not run it synchronously; QTRY_COMPARE keeps processing events until it has
        // run once.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
        // Hiding and showing again runs nothing more: the work runs once per page.
        page.hide();
        page.show();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void ctrlYRedoesInTextFields()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* line = new QLineEdit;
        auto* plain = new QPlainTextEdit;
        layout->addWidget(line);
        layout->addWidget(plain);
        int pageShortcut = 0;
        // A window-level Ctrl+Y shortcut competes with the text fields; it must not fire while one
        // of them has focus.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &window);
        connect(shortcut, &QShortcut::activated, this, [&] { ++pageShortcut; });
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // Runs the same sequence on a single-line and a multi-line field.
        for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(plain)}) {
            field->setFocus();
            QTest::keyClicks(field, QStringLiteral("abc"));
            // Ctrl+Z must undo at least part of abc; undo may group keystrokes, so only a length
            // below 3 is checked.
            QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
            const QString undone = line == field ? line->text() : plain->toPlainText();
            QVERIFY(undone.size() < 3);
            // Taken together, the two presses must bring the text back to abc.
            QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier);
            const QString redone = line == field ? line->text() : plain->toPlainText();
            QCOMPARE(redone, QStringLiteral("abc"));
        }
        // Zero shows the fields took Ctrl+Y before the window shortcut could.
        QCOMPARE(pageShortcut, 0);
    }

    void focusInEditableText()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* editable = new QLineEdit;
        auto* readOnly = new QLineEdit;
        readOnly->setReadOnly(true);
        auto* button = new QPushButton(QStringLiteral("确定"));
        layout->addWidget(editable);
        layout->addWidget(readOnly);
        layout->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        editable->setFocus();
        // Only the writable line edit gives true here; read-only text, a button and having no
        // focus widget all give false.
        QVERIFY(isFocusInEditableText());
        readOnly->setFocus();
        QVERIFY(!isFocusInEditableText());
        button->setFocus();
        QVERIFY(!isFocusInEditableText());
        button->clearFocus();
        // Confirms the last case really has no focus widget.
        QVERIFY(!QApplication::focusWidget());
        QVERIFY(!isFocusInEditableText());
    }

    void elidedLabelTipShowsTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("季度复盘.docx");
        // This row carries tags and a file image reference; the tip must still render back to
        // these exact characters.
        QTest::newRow("markup") << QStringLiteral("<b>预算</b> <img src=\"file:///etc/x.png\">.pdf");
        QTest::newRow("entity") << QStringLiteral("a &amp; b.md");
    }

    void elidedLabelTipShowsTheTextAsTyped()
    {
        QFETCH(QString, text);
        const ElidedLabel label(text);
        // A tool tip is rendered as rich text when it looks like markup.
        QTextDocument shown;
        // Whichever branch is taken, the text read back must equal the input, so tags and an
        // entity like &amp; must come out as typed rather than being interpreted.
        if (Qt::mightBeRichText(label.toolTip()))
            shown.setHtml(label.toolTip());
        else
            shown.setPlainText(label.toolTip());
        QCOMPARE(shown.toPlainText(), text);
    }

    void brandLogoVariantFollowsSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("compact");
        QTest::newRow("title bar") << 20 << true;
        // 32 is the largest compact size and 33 the smallest full one among the rows.
        QTest::newRow("32 is compact") << 32 << true;
        QTest::newRow("33 is full") << 33 << false;
        QTest::newRow("login page") << 56 << false;
    }

    void brandLogoVariantFollowsSize()
    {
        QFETCH(int, size);
        QFETCH(bool, compact);
        AppBrandLogo logo(size);
        QCOMPARE(logo.size(), QSize(size, size));
        QCOMPARE(logo.logoPainter().compact(), compact);
        // The mark is painted: the centre of its stroke is white.
        const QImage image = logo.grab().toImage();
        // Samples one pixel, horizontally centred and two rows above the bottom, and requires its
        // blue channel to exceed 150.
        QVERIFY(QColor(image.pixel(size / 2, size - 2)).blue() > 150);
    }

    void statusWidgetsKeepTheirSizes()
    {
        // An ended meeting from source "imported" uses the audio-file icon at a fixed 40×40.
        MeetingStatusIcon icon(MeetingStatus::ended, false, QStringLiteral("imported"));
        QCOMPARE(icon.size(), QSize(40, 40));
        QCOMPARE(icon.appearance().icon, AppIcon::audioFile);
        MeetingStatusBadge badge(MeetingStatus::ended, false, false);
        QCOMPARE(badge.appearance().text, QStringLiteral("待生成纪要"));
        QVERIFY(badge.sizeHint().width() > 20);
        // Header text with markup shows literally; its margins are left 4, top 20, right 0, bottom
        // 8.
        MeetingDayHeader header(QStringLiteral("<b>今天</b>"));
        QCOMPARE(header.textFormat(), Qt::PlainText);
        QCOMPARE(header.contentsMargins(), QMargins(4, 20, 0, 8));
    }

    // The visible bar, not its shadow, is at most the content's width and
    // the margin away from the page's bottom.
    void floatingActionBarMeasuresItsVisibleBox_data()
    {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<int>("surfaceWidth");
        // On a wide page the bar takes the 800 cap; on a 600 page it gets 568, which is 600 minus
        // 16 on each side.
        QTest::newRow("wide page") << 1200 << 800;
        QTest::newRow("narrow page") << 600 << 568;
    }

    void floatingActionBarMeasuresItsVisibleBox()
    {
        QFETCH(int, pageWidth);
        QFETCH(int, surfaceWidth);
        QWidget page;
        page.resize(pageWidth, 700);
        const FloatingActionBar bar = makeFloatingActionBar(&page, QStringLiteral("bar"));
        auto* button = new QPushButton(QStringLiteral("开始会议"), bar.surface);
        bar.row->addWidget(button);
        placeFloatingActionBar(bar.surface, 800, 16);
        // surfaceRect is in the bar's own coordinates; translating it by pos gives the visible box
        // in page coordinates, without the shadow.
        const QRect surface = bar.surface->surfaceRect().translated(bar.surface->pos());
        QCOMPARE(surface.width(), surfaceWidth);
        QCOMPARE(surface.center().x(), QRect(0, 0, pageWidth, 700).center().x());
        // bottom()+1 is the first row below the box, so the gap to 700 is exactly the 16 px
        // margin.
        QCOMPARE(surface.bottom() + 1, 700 - 16);

        // Snack bars float above it instead of covering its buttons.
        AppSnackBarHost host(&page);
        page.show();
        AppSnackBar::show(&page, QStringLiteral("已添加 1 个材料"));
        const QRect snack = host.currentSnackBar()->surfaceRect().translated(host.currentSnackBar()->pos());
        // The snack box ends 10 px above the action bar's top edge.
        QCOMPARE(snack.bottom() + 1, surface.top() - 10);
    }

    // The column keeps its pieces in order, each centred across, with the
    // layout's own margins unless asked for others.
    void centredColumnHoldsItsContent()
    {
        QWidget parent;
        auto* first = new QLabel(QStringLiteral("一"));
        auto* second = new QLabel(QStringLiteral("二"));
        // Margin 32 and spacing 12 replace the layout's defaults.
        QWidget* column = makeCentredColumn(&parent, {first, second}, {.margin = 32, .spacing = 12});
        QCOMPARE(column->parentWidget(), &parent);
        QCOMPARE(first->parentWidget(), column);
        QCOMPARE(second->parentWidget(), column);
        auto* layout = qobject_cast<QVBoxLayout*>(column->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(32, 32, 32, 32));
        QCOMPARE(layout->spacing(), 12);
        // Four items, with the two labels at positions 1 and 2 and the other two items around
        // them; the first label is centred horizontally.
        QCOMPARE(layout->count(), 4);
        QCOMPARE(layout->itemAt(1)->widget(), first);
        QCOMPARE(layout->itemAt(1)->alignment(), Qt::AlignHCenter);
        QCOMPARE(layout->itemAt(2)->widget(), second);

        QWidget plain;
        // Without options, margins and spacing must match those of a fresh QVBoxLayout under the
        // same style.
        QWidget* defaults = makeCentredColumn(&plain, {new QLabel});
        auto* reference = new QVBoxLayout(new QWidget(&plain));
        QCOMPARE(defaults->layout()->contentsMargins(), reference->contentsMargins());
        QCOMPARE(defaults->layout()->spacing(), reference->spacing());
    }

    void dividerIsAPlainLine()
    {
        QWidget parent;
        // Thickness 1 caps the height of a horizontal line; when it is left out, a vertical line
        // keeps an unbounded width.
        QFrame* across = makeDivider(QFrame::HLine, &parent, 1);
        QCOMPARE(across->frameShape(), QFrame::HLine);
        QCOMPARE(across->frameShadow(), QFrame::Plain);
        QCOMPARE(across->foregroundRole(), QPalette::Mid);
        QCOMPARE(across->maximumHeight(), 1);
        QFrame* upright = makeDivider(QFrame::VLine, &parent);
        QCOMPARE(upright->frameShape(), QFrame::VLine);
        QCOMPARE(upright->maximumWidth(), QWIDGETSIZE_MAX);
    }

    void iconTileIsASquareWithItsGlyph()
    {
        QWidget parent;
        QPixmap glyph(20, 20);
        glyph.fill(Qt::red);
        QLabel* tile = makeIconTile(glyph, 36, 8, QColor(0xFF112233), &parent);
        QCOMPARE(tile->size(), QSize(36, 36));
        // Equal minimum and maximum sizes fix the tile at 36×36.
        QCOMPARE(tile->minimumSize(), tile->maximumSize());
        QCOMPARE(tile->alignment(), Qt::AlignCenter);
        QCOMPARE(tile->pixmap().size(), QSize(20, 20));
        // The colour appears in the stylesheet in lower-case #aarrggbb form, hence #ff112233.
        QVERIFY(tile->styleSheet().contains(QStringLiteral("#ff112233")));
        QVERIFY(tile->styleSheet().contains(QStringLiteral("border-radius: 8px")));
    }

    void plainLabelCanLetClicksThrough()
    {
        QWidget parent;
        // Labels from makePlainLabel render plain text; only the option lets mouse events pass
        // through to what lies under them.
        QLabel* passing = makePlainLabel(QStringLiteral("<b>行</b>"), &parent, {.transparentForMouse = true});
        QVERIFY(passing->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(passing->textFormat(), Qt::PlainText);
        QVERIFY(!makePlainLabel(QString(), &parent)->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

} // namespace cf

// QTEST_MAIN creates the QApplication that initTestCase reaches through qApp.
QTEST_MAIN(cf::AppSharedWidgetsTest)
#include "app_shared_widgets_test.moc"
