// A page of the shared widgets for looking at them under a real window
// system: `cf_widget_gallery [--screenshot out.png]` shows it, opens a
// snack bar and a confirmation dialog, and with --screenshot saves the
// screen after a moment and quits.

#include <initializer_list>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QPainter>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_brand_logo.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_empty_state.h"
#include "ui/widgets/app_error_view.h"
#include "ui/widgets/app_hoverable.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_slider.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/app_switch.h"
#include "ui/widgets/app_text_editing_shortcuts.h"
#include "ui/widgets/elapsed_timer_text.h"
#include "ui/widgets/meeting_status_widgets.h"
#include "ui/widgets/runes_length_formatter.h"

namespace {

using namespace cf;

// Builds a plain-text label in the given font style and colour. PlainText stops the sample strings
// from being read as rich text, and the colour is set through the WindowText palette role.
QLabel* text(const QString& value, AppTextStyle style, const QColor& color)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(value);
    label->setFont(appFont(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Each card shares the 16-pixel radius and the scheme's outline border; only the shadow varies,
// large for the brand card and small for the rest.
ElevatedSurface* card(const AppShadowSet& shadow)
{
    auto* surface = new ElevatedSurface;
    surface->setShadow(shadow);
    surface->setCornerRadius(16);
    surface->setBorder(AppColorScheme::of().outline);
    return surface;
}

QWidget* brandCard()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    ElevatedSurface* surface = card(tokens.shadowLg);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addWidget(new AppBrandLogo(56), 0, Qt::AlignHCenter);
    column->addWidget(text(QStringLiteral("Confera"), AppTextStyle::pageTitle, tokens.textPrimary), 0, Qt::AlignHCenter);
    column->addWidget(text(QStringLiteral("隐私优先的智能会议助手"), AppTextStyle::secondary, tokens.textSecondary), 0,
                      Qt::AlignHCenter);
    auto* field = new QLineEdit;
    setFormControlStyle(field);
    field->setPlaceholderText(QStringLiteral("会议标题（最多 50 字）"));
    // The formatter is parented to the field, so it lives as long as the field and applies its
    // limit of 50 to it.
    new RunesLengthFormatter(50, field);
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    auto* filled = new QPushButton(QStringLiteral("开始会议"));
    setButtonVariant(filled, AppButtonVariant::filled);
    auto* outlined = new QPushButton(QStringLiteral("导入音频"));
    setButtonVariant(outlined, AppButtonVariant::outlined);
    auto* plain = new QPushButton(QStringLiteral("取消"));
    setButtonVariant(plain, AppButtonVariant::text);
    // Buttons are added left to right as text, outlined, filled, so the filled button ends up
    // rightmost.
    buttons->addWidget(plain);
    buttons->addWidget(outlined);
    buttons->addWidget(filled);
    column->addLayout(buttons);
    // The trailing stretch keeps the contents at the top when the grid row is taller than the
    // card.
    column->addStretch(1);
    return surface;
}

QWidget* statusCard()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    ElevatedSurface* surface = card(tokens.shadowSm);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(16, 0, 16, 16);
    column->addWidget(new MeetingDayHeader(QStringLiteral("今天")));
    // Each row feeds one status combination to both the icon and the badge: current and
    // non-current recording, ended with a note and imported, ended live without a note, and
    // paused. The source reaches only the icon, because MeetingStatusBadge is given no source.
    const struct {
        MeetingStatus status;
        bool current;
        bool hasNote;
        const char* source;
        const char16_t* title;
    } rows[] = {
        {MeetingStatus::recording, true, false, "live", u"产品周会"},
        {MeetingStatus::recording, false, false, "live", u"客户访谈（中断）"},
        {MeetingStatus::ended, false, true, "imported", u"季度复盘 录音导入"},
        {MeetingStatus::ended, false, false, "live", u"招聘讨论"},
        {MeetingStatus::paused, false, false, "live", u"技术评审"},
    };
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(new MeetingStatusIcon(row.status, row.current, QString::fromLatin1(row.source)));
        line->addWidget(text(QString::fromUtf16(row.title), AppTextStyle::body, tokens.textPrimary));
        // The AI badge is added only to rows marked as having a note, just before the stretch that
        // pushes the status badge to the right edge.
        if (row.hasNote)
            line->addWidget(new MeetingAiBadge);
        line->addStretch(1);
        line->addWidget(new MeetingStatusBadge(row.status, row.current, row.hasNote));
        auto* holder = new QWidget;
        holder->setLayout(line);
        // Each row is wrapped in AppHoverable with a callback that does nothing, so it shows the
        // hover treatment without acting on a click.
        column->addWidget(new AppHoverable(holder, [] {}, 10));
    }
    auto* timer = new QHBoxLayout;
    timer->addWidget(text(QStringLiteral("录制时长"), AppTextStyle::label, tokens.warningText));
    // The start time lies 3,725,000 ms in the past, which is 3725 s or 1 h 2 min 5 s, so the timer
    // opens partway through a long recording.
    timer->addWidget(new ElapsedTimerText(QDateTime::currentMSecsSinceEpoch() - 3'725'000));
    timer->addStretch(1);
    column->addLayout(timer);
    auto* speakers = new QHBoxLayout;
    // speaker runs from -1 to 4: -1 takes the separate first label and 0 to 4 are numbered 1 to 5.
    // Each label is coloured by speakerColor with the raw index, so the unidentified colour is
    // shown too.
    for (int speaker = -1; speaker < 5; ++speaker) {
        auto* label = text(speaker < 0 ? QStringLiteral("未识别") : QStringLiteral("发言人%1").arg(speaker + 1),
                           AppTextStyle::label, tokens.speakerColor(speaker));
        speakers->addWidget(label);
    }
    speakers->addStretch(1);
    column->addLayout(speakers);
    return surface;
}

QWidget* markdownCard()
{
    ElevatedSurface* surface = card(AppDesignTokens::of().shadowSm);
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(20, 16, 20, 16);
    // The sample covers a heading, bold text, a link, inline code, raw HTML, a quote, a table, an
    // image with a file URL and one with a relative path, so the card shows how the body renders
    // each of them.
    column->addWidget(new AppMarkdownBody(QStringLiteral(
        "## 会议纪要\n\n"
        "本次会议确认了**第三季度**的发布计划，详见 [项目主页](https://example.com)。\n\n"
        "- 张三：整理 `release-notes.md`\n- 李四：联系客户 <b>不是粗体</b>\n\n"
        "> 下次会议前完成评审。\n\n"
        "| 事项 | 负责人 |\n|---|---|\n| 发布 | 王五 |\n\n"
        "![白板照片](file:///etc/hostname) ![](secret.png)\n")));
    return surface;
}

QWidget* statesRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first empty state fills every field: icon, title, description, action label and
    // callback.
    layout->addWidget(new AppEmptyState({AppIcon::eventNote, QStringLiteral("暂无会议"),
                                         QStringLiteral("开始第一场会议后会显示在这里"), QStringLiteral("开始会议"),
                                         [] {}}));
    // The error view gets a retry callback that does nothing, only so its action is present.
    layout->addWidget(new AppErrorView(QStringLiteral("加载失败：网络连接超时，请稍后重试"), [] {}));
    // The second empty state passes std::nullopt for everything but the title and an empty
    // callback, showing the bare form.
    layout->addWidget(new AppEmptyState({std::nullopt, QStringLiteral("没有匹配的结果"), std::nullopt, std::nullopt, {}}));
    return row;
}

// The form controls and line icons, each in its states.
QWidget* controlsCard()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    ElevatedSurface* surface = card(tokens.shadowSm);
    auto* grid = new QGridLayout(surface);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);

    auto* switches = new QHBoxLayout;
    // The three switches are off and enabled, on and enabled, and on and disabled.
    for (const auto& [checked, enabled] : {std::pair{false, true}, std::pair{true, true}, std::pair{true, false}}) {
        auto* toggle = new AppSwitch;
        toggle->setChecked(checked);
        toggle->setEnabled(enabled);
        switches->addWidget(toggle);
    }
    switches->addStretch(1);
    grid->addWidget(text(QStringLiteral("开关"), AppTextStyle::label, tokens.textSecondary), 0, 0);
    grid->addLayout(switches, 0, 1);

    auto* choices = new QHBoxLayout;
    auto* concise = new QRadioButton(QStringLiteral("简洁"));
    auto* detailed = new QRadioButton(QStringLiteral("详细"));
    auto* consent = new QCheckBox(QStringLiteral("已阅读并同意"));
    // The braced list mixes QRadioButton* and QCheckBox*, so it cannot be deduced by itself;
    // naming initializer_list<QWidget*> makes the range-for compile.
    for (QWidget* control : std::initializer_list<QWidget*>{concise, detailed, consent}) {
        setFormControlStyle(control);
        choices->addWidget(control);
    }
    concise->setChecked(true);
    consent->setChecked(true);
    choices->addStretch(1);
    grid->addWidget(text(QStringLiteral("选项"), AppTextStyle::label, tokens.textSecondary), 1, 0);
    grid->addLayout(choices, 1, 1);

    auto* slider = new AppSlider(Qt::Horizontal);
    slider->setRange(1, 24);
    slider->setValue(6);
    grid->addWidget(text(QStringLiteral("滑块"), AppTextStyle::label, tokens.textSecondary), 2, 0);
    grid->addWidget(slider, 2, 1);

    auto* fields = new QHBoxLayout;
    auto* host = new QLineEdit;
    host->setPlaceholderText(QStringLiteral("127.0.0.1"));
    auto* port = new QLineEdit(QStringLiteral("8888"));
    // The port field is disabled so the row shows a disabled field beside an empty one that shows
    // its placeholder.
    port->setEnabled(false);
    // Here both entries are QLineEdit*, so the plain braced list deduces without help.
    for (QLineEdit* edit : {host, port}) {
        setFormControlStyle(edit);
        fields->addWidget(edit);
    }
    grid->addWidget(text(QStringLiteral("输入框"), AppTextStyle::label, tokens.textSecondary), 3, 0);
    grid->addLayout(fields, 3, 1);

    auto* icons = new QHBoxLayout;
    for (AppSvgIcon icon : {AppSvgIcon::chevronLeft, AppSvgIcon::chevronRight, AppSvgIcon::close, AppSvgIcon::swap,
                            AppSvgIcon::globe, AppSvgIcon::refresh, AppSvgIcon::logout, AppSvgIcon::personRemove,
                            AppSvgIcon::shield}) {
        auto* label = new QLabel;
        // Rendering at the application's device pixel ratio keeps the 20-pixel icons sharp on
        // high-DPI screens.
        label->setPixmap(appSvgIconPixmap(icon, 20, tokens.textSecondary, qApp->devicePixelRatio()));
        icons->addWidget(label);
    }
    icons->addStretch(1);
    grid->addWidget(text(QStringLiteral("图标"), AppTextStyle::label, tokens.textSecondary), 4, 0);
    grid->addLayout(icons, 4, 1);
    // Only column 1 stretches, so the label column stays as narrow as its widest label.
    grid->setColumnStretch(1, 1);
    return surface;
}

QWidget* buildPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("widget-gallery"));
    // Without autoFillBackground the Window palette colour set below would not be painted behind
    // the cards.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, AppDesignTokens::of().surfaceSubtle);
    page->setPalette(palette);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 16, 24, 16);
    grid->addWidget(brandCard(), 0, 0);
    grid->addWidget(statusCard(), 0, 1);
    grid->addWidget(markdownCard(), 1, 0);
    grid->addWidget(statesRow(), 1, 1);
    // The controls card spans both columns of the third row, while the two columns share the width
    // equally.
    grid->addWidget(controlsCard(), 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

void openDialog(QWidget* window)
{
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("结束会议？");
    options.message = QStringLiteral("结束后将停止录音并开始生成会议纪要。未保存的转写修改会丢失。");
    options.confirmLabel = QStringLiteral("结束会议");
    options.secondaryLabel = QStringLiteral("暂停录音");
    options.isDestructive = true;
    // The checkbox goes in as options.extra, so it appears in the dialog beside the two actions.
    options.extra = new QCheckBox(QStringLiteral("同时保留本地录音"));
    AppConfirmDialog::open(window, options);
}

// The screen as the window system shows it. Platforms without a screen to
// read (offscreen) get the window with the dialog laid over it, the way a
// compositing window system would blend them.
QImage grabScreen(QWidget& window)
{
    // On platforms with a real screen the whole screen is read, which already shows the dialog and
    // snack bar composited over the window.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return window.screen()->grabWindow(0).toImage();
    QImage image = window.grab().toImage();
    QPainter painter(&image);
    // Each other visible top-level is drawn at its offset from the main window: a dialog at
    // (400,250) over a window at (0,0) lands at (400,250) in the image.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible())
            painter.drawImage(top->geometry().topLeft() - window.geometry().topLeft(), top->grab().toImage());
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppTheme::apply(app, AppTheme::buildTheme());
    // The shortcuts object is parented to the application, so it lasts for the whole run.
    new AppTextEditingShortcuts(&app);

    QString screenshot;
    const QStringList arguments = QApplication::arguments();
    // --screenshot counts only with a value after it; a trailing flag without a path is ignored
    // and the gallery stays open.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--screenshot")); at >= 0 && at + 1 < arguments.size())
        screenshot = arguments.at(at + 1);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Confera 组件"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(buildPage());
    // The snack bar host lives on main's stack, next to the window, for as long as the event loop
    // runs.
    AppSnackBarHost host(&window, &rootMessengerKey());
    // Placing the window at the origin makes its window and frame offsets small, which the
    // offscreen overlay arithmetic in grabScreen relies on.
    window.setGeometry(0, 0, 1240, 780);
    window.show();

    // Opening the snack bar and dialog 200 ms after start, from the event loop, puts them over a
    // window that is already shown.
    QTimer::singleShot(200, &window, [&window] {
        AppSnackBar::success(&window, QStringLiteral("会议纪要已保存到本地"),
                             AppSnackBarAction{QStringLiteral("查看"), [] {}},
                             AppSnackBarAction{QStringLiteral("复制链接"), [] {}});
        openDialog(&window);
    });
    if (!screenshot.isEmpty()) {
        // The capture comes 1200 ms after start, about a second after the overlays opened. The
        // exit code is 1 if saving the image fails, and the path is captured by value.
        QTimer::singleShot(1200, &window, [&window, screenshot] {
            const bool saved = grabScreen(window).save(screenshot);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
