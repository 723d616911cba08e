/*
 * A MeetingPageHost double for the meeting page logic. It records what the logic asks of the
 * screen (infos, errors, confirmations, navigations and back requests) in public fields that tests
 * read afterwards. The answers come from fields a test sets beforehand: shown and canGoBack are
 * returned as they stand, and confirmAnswers is consumed front first. locations() flattens the
 * navigations so their order can be matched.
 */
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/ready_tasks.h"
#include "features/meeting/logic/meeting_page_host.h"

namespace cf::test {

// The screen as the logic sees it: what it was asked to show, where it was
// sent, and scripted answers for the dialogs.
class FakeMeetingPageHost final : public MeetingPageHost {
public:
    struct Navigation {
        QString location;
        RouteArgument argument;
    };
    struct Confirmation {
        QString title;
        QString message;
        QString confirmLabel;
        bool destructive;
    };

    bool isShown() const override { return shown; }
    void showInfo(const QString& message) override { infos.push_back(message); }
    void showError(const QString& message) override { errors.push_back(message); }

    ~FakeMeetingPageHost() override;

    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel, bool destructive) override;
    // The sensitive-data notice; counts the times it was shown.
    QCoro::Task<bool> askSensitiveConsent() override;

    void go(const QString& location, RouteArgument argument) override
    {
        navigations.push_back({location, std::move(argument)});
    }

    bool back() override
    {
        ++backs;
        return canGoBack;
    }

    std::vector<QString> locations() const
    {
        std::vector<QString> out;
        for (const Navigation& n : navigations)
            out.push_back(n.location);
        return out;
    }

    bool shown = true;
    bool agreeToConsent = true;
    int consentAsked = 0;
    // Consumed one per confirm call; when empty, every further confirm answers false.
    std::deque<bool> confirmAnswers;
    // Null means confirm answers at once; when set, confirm waits on it before taking an answer.
    std::shared_ptr<Gate> confirmGate;
    bool canGoBack = false;
    int backs = 0;
    std::vector<QString> infos;
    std::vector<QString> errors;
    std::vector<Confirmation> confirmations;
    std::vector<Navigation> navigations;
};

} // namespace cf::test
