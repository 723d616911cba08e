#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/ready_tasks.h"
#include "features/postmeeting/logic/postmeeting_page_host.h"
#include "features/postmeeting/logic/postmeeting_page_state.h"

namespace cf::test {

// The screen as the post-meeting logic sees it: what it was asked to show
// and scripted answers for the dialogs and menus.
class FakePostMeetingPageHost final : public PostMeetingPageHost {
public:
    struct SaveDialog {
        QString title;
        QString suggestedName;
        QString extension;
    };
    struct Share {
        QString url;
        QString password;
    };

    bool isShown() const override { return shown; }
    int windowWidth() const override { return width; }
    void showSuccess(const QString& message) override { successes.push_back(message); }
    void showError(const QString& message) override { errors.push_back(message); }
    void showInfo(const QString& message) override { infos.push_back(message); }

    QCoro::Task<std::optional<bool>> confirm(PostMeetingConfirmRequest request) override
    {
        confirmations.push_back(request);
        if (confirmGate)
            co_await GateAwaiter{*confirmGate};
        co_return confirmAnswer;
    }

    QCoro::Task<std::optional<NoteFormat>> chooseFormat() override
    {
        ++formatMenus;
        co_return format;
    }

    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                       QString extension) override
    {
        saveDialogs.push_back({title, suggestedName, extension});
        // A copy: GCC 12 moves a member named in co_return.
        const std::optional<QString> answer = savePath;
        co_return answer;
    }

    void showShareDialog(const QString& url, const QString& password) override { shares.push_back({url, password}); }

    bool setClipboardText(const QString& text) override
    {
        if (!clipboardWorks)
            return false;
        clipboard = text;
        return true;
    }

    void go(const QString& location) override { locations.push_back(location); }

    bool shown = true;
    int width = 1440;
    std::optional<bool> confirmAnswer;
    std::shared_ptr<Gate> confirmGate;
    std::optional<NoteFormat> format = NoteFormat::markdown;
    std::optional<QString> savePath;
    bool clipboardWorks = true;
    QString clipboard;
    int formatMenus = 0;
    std::vector<QString> successes;
    std::vector<QString> errors;
    std::vector<QString> infos;
    std::vector<PostMeetingConfirmRequest> confirmations;
    std::vector<SaveDialog> saveDialogs;
    std::vector<Share> shares;
    std::vector<QString> locations;
};

// A clock the test moves; due jobs run in the order they fall due.
class FakePostMeetingTimers final : public PostMeetingTimers {
public:
    explicit FakePostMeetingTimers(QDateTime start) : m_now(std::move(start)) {}

    QDateTime now() const override { return m_now; }

    std::uint64_t start(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        const std::uint64_t id = ++m_lastId;
        m_jobs.emplace(id, Job{m_now.addMSecs(delay.count()), delay, std::move(job)});
        return id;
    }

    void cancel(std::uint64_t id) override { m_jobs.erase(id); }

    void advance(std::chrono::milliseconds step)
    {
        const QDateTime end = m_now.addMSecs(step.count());
        for (;;) {
            auto next = m_jobs.end();
            for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
                if (it->second.due <= end && (next == m_jobs.end() || it->second.due < next->second.due))
                    next = it;
            }
            if (next == m_jobs.end())
                break;
            m_now = next->second.due;
            std::function<void()> job = std::move(next->second.job);
            m_jobs.erase(next);
            job();
        }
        m_now = end;
    }

    // The delays of the jobs still pending.
    std::vector<std::chrono::milliseconds> pendingDelays() const
    {
        std::vector<std::chrono::milliseconds> out;
        for (const auto& entry : m_jobs)
            out.push_back(entry.second.delay);
        return out;
    }

private:
    struct Job {
        QDateTime due;
        std::chrono::milliseconds delay;
        std::function<void()> job;
    };

    QDateTime m_now;
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, Job> m_jobs;
};

} // namespace cf::test
