#include "features/todos/ui/todo_cards.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include "features/todos/logic/todo_deadline.h"
#include "features/todos/ui/priority_pill.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_hoverable.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

constexpr int kCircleSize = 18;
constexpr int kChevronSize = 18;

// Plain text over at most maxLines lines, the last cut with an ellipsis
// when the text does not fit.
class ElidedText final : public QWidget {
public:
    // The Ignored horizontal policy lets the text shrink below its full width. Height-for-width
    // applies only when more than one line is allowed.
    ElidedText(QString text, int maxLines, const QFont& font, const QColor& color, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_maxLines(maxLines)
        , m_color(color)
    {
        setFont(font);
        // Mouse events pass through to the hoverable underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(maxLines > 1);
        setSizePolicy(policy);
        // The tooltip keeps the full text readable when the drawn text is cut.
        setToolTip(m_text);
    }

    QString text() const { return m_text; }

    bool hasHeightForWidth() const override { return m_maxLines > 1; }
    // The height is the number of laid-out lines times the font height. For example, 2 lines at a
    // 17 px font height give 34.
    int heightForWidth(int width) const override { return static_cast<int>(lines(width).size()) * lineHeight(); }
    QSize sizeHint() const override
    {
        // The preferred width is the whole text on one line; the height follows the current width.
        return {fontMetrics().horizontalAdvance(m_text), m_maxLines > 1 ? heightForWidth(width()) : lineHeight()};
    }
    // The widget may shrink to zero width but never below one line's height.
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        int y = 0;
        for (const QString& line : lines(width())) {
            painter.drawText(QRect(0, y, width(), lineHeight()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight();
        }
    }

private:
    int lineHeight() const { return fontMetrics().height(); }

    QStringList lines(int width) const
    {
        const QFontMetrics metrics = fontMetrics();
        // A single-line text, or a zero or negative width, gives one elided line. A negative width
        // is clamped to 0.
        if (width <= 0 || m_maxLines <= 1)
            return {metrics.elidedText(m_text, Qt::ElideRight, std::max(width, 0))};
        QStringList result;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // Once maxLines - 1 lines are taken, all remaining text from this line's start is
            // elided into the last line. With 2 lines, the first line is kept whole and the rest
            // is cut to fit the second.
            if (static_cast<int>(result.size()) == m_maxLines - 1) {
                result.append(metrics.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, width));
                break;
            }
            result.append(m_text.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // Empty text yields no lines from the layout, so one empty line is kept to preserve one
        // line's height.
        if (result.isEmpty())
            result.append(QString());
        return result;
    }

    QString m_text;
    int m_maxLines;
    QColor m_color;
};

// The empty circle before a to-do's text.
class EmptyCircle final : public QWidget {
public:
    explicit EmptyCircle(QWidget* parent)
        : QWidget(parent)
    {
        // Fixed 18 × 18 and passes mouse events through like the other inner pieces.
        setFixedSize(kCircleSize, kCircleSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppDesignTokens::of().textSecondary, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The 2 px inset on every side keeps the 1.5 px pen inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

QLabel* inertLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = makePlainLabel(text, parent, {.font = font, .color = color});
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

TodoGroupHeader::TodoGroupHeader(const TodoGroup& group, std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent)
{
    // Matches the key of the model's heading row for this meeting.
    setObjectName(QStringLiteral("todo-group-") + group.meetingId);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto* title = new ElidedText(group.title, 1, appFont(AppTextStyle::title), AppDesignTokens::of().textPrimary,
                                 content);
    title->setObjectName(QStringLiteral("todo-group-title"));
    column->addWidget(title);
    // The same summary text the model builds for a heading row.
    const QString summary = formatTodoGroupDate(group.dateMs) + QStringLiteral(" · ")
                            + QString::number(group.items.size()) + QStringLiteral(" 项待办");
    QLabel* meta = inertLabel(summary, appFont(AppTextStyle::caption), AppDesignTokens::of().textSecondary, content);
    meta->setObjectName(QStringLiteral("todo-group-summary"));
    column->addWidget(meta);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content goes inside an AppHoverable that runs onOpen.
    layout->addWidget(new AppHoverable(content, std::move(onOpen), 8, std::nullopt, this));
}

TodoCard::TodoCard(const ActionItemRow& item, qsizetype index, std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent)
{
    // The same key the model gives this item's row.
    const QString key = QStringLiteral("todo-item-%1-%2").arg(item.meetingId).arg(index);
    setObjectName(key);
    const AppDesignTokens& tokens = AppDesignTokens::of();

    auto* card = new ElevatedSurface;
    card->setCornerRadius(12);
    card->setShadow(tokens.shadowSm);
    card->setSurfaceColor(AppColorScheme::of().surface);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new EmptyCircle(card), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* text = new ElidedText(item.text, 2, appFont(AppTextStyle::body), tokens.textPrimary, card);
    text->setObjectName(key + QStringLiteral("-text"));
    column->addWidget(text);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(0);
    const QFont caption = appFont(AppTextStyle::caption);
    auto* owner = new ElidedText(item.owner, 1, caption, tokens.textSecondary, card);
    owner->setObjectName(key + QStringLiteral("-owner"));
    // Preferred rather than ElidedText's default Ignored, so the owner keeps its text width ahead
    // of the " · 截止 " label.
    owner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    meta->addWidget(owner, 0);
    meta->addWidget(inertLabel(QStringLiteral(" · 截止 "), caption, tokens.textSecondary, card));
    // Overdue is judged against the current time through the one-argument overload.
    const bool overdue = isTodoOverdue(item.deadline);
    QFont deadlineFont = caption;
    if (overdue)
        deadlineFont.setWeight(QFont::DemiBold);
    QLabel* deadline =
        inertLabel(item.deadline, deadlineFont, overdue ? AppColorScheme::of().error : tokens.textSecondary, card);
    deadline->setObjectName(key + QStringLiteral("-deadline"));
    meta->addWidget(deadline);
    // The stretch keeps the owner, label and deadline packed to the left.
    meta->addStretch(1);
    column->addLayout(meta);
    row->addLayout(column, 1);

    row->addWidget(new PriorityPill(item.priority, card), 0, Qt::AlignVCenter);
    auto* chevron = new QLabel(card);
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The icon is rendered at the widget's device pixel ratio so it stays sharp.
    chevron->setPixmap(appSvgIconPixmap(AppSvgIcon::chevronRight, kChevronSize, tokens.textSecondary,
                                        devicePixelRatioF()));
    row->addWidget(chevron, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The whole card sits inside the hoverable, so a click anywhere on it runs onOpen.
    layout->addWidget(new AppHoverable(card, std::move(onOpen), 12, std::nullopt, this));
}

} // namespace cf
