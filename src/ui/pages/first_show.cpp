/*
 * Defers work until a widget has been shown for the first time, using an event filter object that
 * the widget owns.
 */
#include "ui/pages/first_show.h"

#include <utility>

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace cf {

namespace {

class FirstShowWatcher final : public QObject {
public:
    // Parenting the watcher to the page means the watcher and its work are destroyed with the page
    // if it is never shown.
    FirstShowWatcher(QWidget* page, std::function<void()> work)
        : QObject(page)
        , m_page(page)
        , m_work(std::move(work))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter removes itself and is deleted after the first Show, so the work is queued at
        // most once.
        if (watched == m_page && event->type() == QEvent::Show) {
            m_page->removeEventFilter(this);
            // A zero timer with the page as context runs the work after the pending events, and
            // drops it if the page is destroyed first.
            QTimer::singleShot(0, m_page, std::move(m_work));
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_page;
    std::function<void()> m_work;
};

} // namespace

void runAfterFirstShow(QWidget* page, std::function<void()> work)
{
    new FirstShowWatcher(page, std::move(work));
}

void focusAfterFirstShow(QWidget* field)
{
    runAfterFirstShow(field, [field] {
        if (field->isVisible() && field->isEnabled())
            field->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace cf
