#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace cf {

class Router;

// One legal text: the page title and the Markdown asset that holds it.
struct LegalText {
    QString title;
    QString assetPath;  // "assets/legal/terms_of_service_v1.md"; a file path in tests
};

// The loaded text of an asset, or why there is none.
struct LegalAssetLoad {
    bool ok = false;
    QString text;
    QString failure;
};

// Reads an asset shipped with the application (a relative path names a
// compiled-in resource); the text of an asset read once is kept.
LegalAssetLoad loadLegalAsset(const QString& assetPath);

// The terms of service or the privacy policy, under the window's title bar
// and a top bar with a back button. An asset that is missing, unreadable or
// blank shows a placeholder with the title and where to ask, and logs one
// error line.
class LegalPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LegalPage)

public:
    LegalPage(LegalText text, Router* router, QWidget* parent = nullptr);

    static LegalText terms();
    static LegalText privacy();

    // "内容加载失败，请重试；如有疑问请联系 " and the support address.
    static QString loadFailureMessage();

    const LegalText& legalText() const { return m_text; }

    // Back where the page came from when it was pushed, else to "/auth",
    // where the redirect decides what the user may see.
    void goBack();

private:
    QWidget* buildTopBar();
    QWidget* buildBody();
    QWidget* buildPlaceholder();

    LegalText m_text;
    QPointer<Router> m_router;
};

} // namespace cf
