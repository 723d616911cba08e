/*
 * Turns a legal Markdown asset into a full page. loadLegalAsset reads the asset from the
 * compiled-in resources or from a file, replaces its {{support_email}} marker with the support
 * address, and keeps the result in a process-wide cache keyed by the path as given. The
 * constructor stacks the slim title bar, a top bar with a back button, and the body. The body is
 * the Markdown in a scroll area, or a placeholder when the load failed or the text is blank. Both
 * back buttons call goBack, which pops the router or falls back to the auth route.
 */
#include "app/pages/legal/legal_page.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/logging/cf_log.h"
#include "core/routing/route_paths.h"
#include "platform/router/router.h"
#include "ui/pages/page_navigation.h"
#include "ui/pages/slim_title_bar_slot.h"
#include "ui/pages/support_contact.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_markdown_body.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"

namespace cf {

namespace {

const QString kLegalTag = QStringLiteral("legal_page");
constexpr int kMargin = 32;
constexpr int kPlaceholderWidth = 640;
constexpr int kIconSize = 48;

// One cache for the whole process, made on first use. Only successful reads go in, so a path that
// failed is read again on the next call.
QHash<QString, QString>& loadedAssets()
{
    static QHash<QString, QString> cache;
    return cache;
}

// A path starting with ':' already names a resource and one starting with '/' names an absolute
// file, so both pass through unchanged. Anything else becomes a resource path:
// "assets/legal/terms_of_service_v1.md" gives ":/assets/legal/terms_of_service_v1.md".
QString resourcePath(const QString& assetPath)
{
    if (assetPath.startsWith(QLatin1Char(':')) || assetPath.startsWith(QLatin1Char('/')))
        return assetPath;
    return QStringLiteral(":/") + assetPath;
}

} // namespace

LegalAssetLoad loadLegalAsset(const QString& assetPath)
{
    // The lookup uses the unresolved path, so "assets/x.md" and ":/assets/x.md" are cached as two
    // separate entries.
    const auto cached = loadedAssets().constFind(assetPath);
    if (cached != loadedAssets().constEnd())
        return {true, *cached, {}};
    QFile file(resourcePath(assetPath));
    if (!file.open(QIODevice::ReadOnly))
        return {false, {}, file.errorString()};
    // readAll can return part of the file and still fail, so the device error is checked
    // afterwards instead of trusting the bytes.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {false, {}, file.errorString()};
    QString text = QString::fromUtf8(bytes);
    // The address is put in before caching, so the cached text keeps the support address as it was
    // at the first successful read of that path.
    text.replace(QStringLiteral("{{support_email}}"), supportEmail());
    // An empty or whitespace-only file is still cached as a success; buildBody is what turns it
    // into the placeholder.
    loadedAssets().insert(assetPath, text);
    return {true, text, {}};
}

LegalText LegalPage::terms()
{
    return {QStringLiteral("服务条款"), QStringLiteral("assets/legal/terms_of_service_v1.md")};
}

LegalText LegalPage::privacy()
{
    return {QStringLiteral("隐私政策"), QStringLiteral("assets/privacy/privacy_policy_v1.md")};
}

QString LegalPage::loadFailureMessage()
{
    return QStringLiteral("内容加载失败，请重试；如有疑问请联系 ") + supportEmail();
}

LegalPage::LegalPage(LegalText text, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_router(router)
{
    setObjectName(QStringLiteral("legal-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSlimTitleBar(this));
    layout->addWidget(buildTopBar());
    // Stretch 1 gives the body all the height the two bars leave.
    layout->addWidget(buildBody(), 1);
}

void LegalPage::goBack()
{
    // m_router is a QPointer, so a router that has already been destroyed arrives as null and
    // popOrGo then does nothing.
    popOrGo(m_router, QString::fromLatin1(kAuthRoute));
}

QWidget* LegalPage::buildTopBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    QToolButton* back = makeBackButton(QStringLiteral("legal-back"), bar);
    connect(back, &QToolButton::clicked, this, &LegalPage::goBack);
    auto* title = makePlainLabel(m_text.title, bar, {.semiBold = true});
    title->setObjectName(QStringLiteral("legal-title"));
    row->addWidget(back);
    row->addWidget(title, 1);
    return bar;
}

QWidget* LegalPage::buildBody()
{
    const LegalAssetLoad load = loadLegalAsset(m_text.assetPath);
    if (!load.ok) {
        cfError(kLegalTag, QStringLiteral("asset load failed: ") + m_text.assetPath + QStringLiteral(": ") + load.failure);
        return buildPlaceholder();
    }
    if (load.text.trimmed().isEmpty()) {
        cfError(kLegalTag, QStringLiteral("asset empty: ") + m_text.assetPath);
        return buildPlaceholder();
    }
    QScrollArea* scroll = makeVerticalScrollArea(this);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* markdown = new AppMarkdownBody(load.text, std::nullopt, std::nullopt, content);
    markdown->setObjectName(QStringLiteral("legal-markdown"));
    column->addWidget(markdown);
    // The trailing stretch keeps short text at the top of the scrolled content.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* LegalPage::buildPlaceholder()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    auto* outer = new QWidget(this);
    outer->setObjectName(QStringLiteral("legal-placeholder"));
    auto* centring = new QVBoxLayout(outer);
    centring->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* box = new QWidget(outer);
    // The box is capped at 640 pixels wide and centred horizontally, and the stretches before and
    // after it centre it vertically.
    box->setMaximumWidth(kPlaceholderWidth);
    auto* column = new QVBoxLayout(box);

    auto* icon = new QLabel(box);
    icon->setPixmap(appIconPixmap(AppIcon::documentOutline, kIconSize, tokens.textSecondary, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);

    auto* title = makePlainLabel(m_text.title, box,
                                 {.pixelSize = 20,
                                  .semiBold = true,
                                  .color = AppColorScheme::of().onSurface,
                                  .alignment = Qt::AlignCenter});

    auto* message = makePlainLabel(
        loadFailureMessage(), box,
        {.pixelSize = 13, .color = tokens.textSecondary, .alignment = Qt::AlignCenter, .wordWrap = true});
    message->setObjectName(QStringLiteral("legal-placeholder-message"));

    auto* back = new QPushButton(QStringLiteral("返回"), box);
    back->setObjectName(QStringLiteral("legal-placeholder-back"));
    setButtonVariant(back, AppButtonVariant::text);
    connect(back, &QPushButton::clicked, this, &LegalPage::goBack);

    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(message);
    column->addWidget(back, 0, Qt::AlignCenter);
    centring->addStretch(1);
    centring->addWidget(box, 0, Qt::AlignHCenter);
    centring->addStretch(1);
    return outer;
}

} // namespace cf
