// The legal page: the shipped texts, blank and missing assets, and the back
// action for a pushed and a replaced page.

#include <memory>

#include <gmock/gmock.h>

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/pages/legal/legal_page.h"
#include "core/log_capture.h"
#include "core/routing/route_paths.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "support/app_pages.h"
#include "ui/pages/support_contact.h"
#include "ui/widgets/app_markdown_body.h"

namespace cf {
namespace {

using testing::ElementsAre;
using testing::StartsWith;

// Each route gets a fresh container and router, and the page is built the way the router builds
// it; the shipped text must have its support-email placeholder replaced by supportEmail().
TEST(LegalPage, TheShippedTextsRenderWithTheSupportAddressFilledIn)
{
    for (const char* route : {kTermsRoute, kPrivacyRoute}) {
        ProviderContainer container;
        Router router(appRoutes(), QStringLiteral("/auth"), nullptr);
        const std::unique_ptr<LegalPage> page(
            test::buildRoutedPage<LegalPage>(container, router, QString::fromLatin1(route), nullptr));
        auto* body = page->findChild<AppMarkdownBody*>(QStringLiteral("legal-markdown"));
        ASSERT_NE(body, nullptr) << route;
        EXPECT_FALSE(body->data().contains(QStringLiteral("{{support_email}}")));
        EXPECT_TRUE(body->data().contains(supportEmail()));
    }
}

TEST(LegalPage, BlankOrMissingAssetsShowThePlaceholderAndLogOneError)
{
    // A file holding only spaces and newlines counts as blank, and the second path is never
    // created.
    QTemporaryDir dir;
    const QString blank = dir.filePath(QStringLiteral("blank.md"));
    QFile file(blank);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("  \n\n   \n");
    file.close();
    const QString missing = dir.filePath(QStringLiteral("missing.md"));

    test::LogCapture log;
    Router router(appRoutes(), QStringLiteral("/auth"), nullptr);
    LegalPage blankPage({QStringLiteral("服务条款"), blank}, &router);
    LegalPage missingPage({QStringLiteral("隐私政策"), missing}, &router);
    // Neither page builds a Markdown body; each shows the placeholder instead.
    for (LegalPage* page : {&blankPage, &missingPage}) {
        EXPECT_EQ(page->findChild<AppMarkdownBody*>(), nullptr);
        ASSERT_NE(page->findChild<QWidget*>(QStringLiteral("legal-placeholder")), nullptr);
    }
    // Exactly two lines under "legal_page", in construction order: the blank file first, then the
    // missing one.
    const std::vector<QString> lines = log.lines(QStringLiteral("legal_page"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], QStringLiteral("ERROR asset empty: ") + blank);
    // The missing file's line is matched by prefix because the reason after the path comes from
    // the failed open and is not fixed here.
    EXPECT_THAT(lines[1].toStdString(), StartsWith(("ERROR asset load failed: " + missing + ": ").toStdString()));
    EXPECT_EQ(LegalPage::loadFailureMessage(), QStringLiteral("内容加载失败，请重试；如有疑问请联系 ") + supportEmail());
}

TEST(LegalPage, BackPopsAPushedPageAndOtherwiseGoesToLogin)
{
    // The router starts at /settings so that pushing /privacy leaves a page to pop back to.
    Router router(appRoutes(), QStringLiteral("/settings"), nullptr);
    router.start();
    auto pushed = router.push(QStringLiteral("/privacy"));
    {
        // The page lives in its own scope, so it is destroyed before the location is checked.
        LegalPage page(LegalPage::privacy(), &router);
        page.findChild<QToolButton*>(QStringLiteral("legal-back"))->click();
    }
    EXPECT_EQ(router.current().location, QStringLiteral("/settings"));

    // go replaces the location rather than pushing, so there is nothing to pop and back falls to
    // /auth.
    router.go(QStringLiteral("/privacy"));
    // The asset path does not exist, so the page shows the placeholder with its own back button.
    LegalPage page({QStringLiteral("隐私政策"), QStringLiteral("/nonexistent/x.md")}, &router);
    page.findChild<QPushButton*>(QStringLiteral("legal-placeholder-back"))->click();
    EXPECT_EQ(router.current().location, QStringLiteral("/auth"));
}

} // namespace
} // namespace cf
