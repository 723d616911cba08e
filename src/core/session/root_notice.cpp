#include "core/session/root_notice.h"

#include <utility>

#include "native/generated/user_texts.h"

namespace cf {

namespace {

RootInfoNotice& installedPresenter()
{
    static RootInfoNotice presenter;
    return presenter;
}

} // namespace

void installRootInfoNotice(RootInfoNotice presenter)
{
    installedPresenter() = std::move(presenter);
}

const Provider<RootInfoNotice> rootInfoNoticeProvider("rootInfoNoticeProvider", [](Ref) -> RootInfoNotice {
    return [](const QString& message) {
        const RootInfoNotice& presenter = installedPresenter();
        return presenter ? presenter(message) : false;
    };
});

bool isUnreadChangesNotice(const QString& message)
{
    return message.startsWith(QString::fromUtf8(user_texts::databaseChangesUnread));
}

} // namespace cf
