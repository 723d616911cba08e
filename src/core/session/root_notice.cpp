/*
 * Keeps the shell's presenter in one static slot that the provided notice reads at every call, so
 * a presenter installed after the provider was read still takes effect.
 */
#include "core/session/root_notice.h"

#include <utility>

#include "core/errors/user_text.h"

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
        // An empty function answers false.
        return presenter ? presenter(message) : false;
    };
});

bool isUnreadChangesNotice(const QString& message)
{
    return declaredUserText(message) == user_texts::Name::databaseChangesUnread;
}

} // namespace cf
