#pragma once

#include <utility>
#include <vector>

#include "core/ready_tasks.h"
#include "features/settings/logic/settings_host.h"
#include "features/settings/logic/settings_page_controller.h"

namespace cf::test {

// The settings page's side as a test scripts it: a fixed answer to every
// question, a network page the user comes back from at once, and
// everything the controller handed over.
class ScriptedSettingsHost final : public SettingsHost {
public:
    void notify(const SettingsNotice& notice) override { notices.push_back(notice); }
    void offerTermsSaveRetry(const SettingsNotice& notice, QList<QString> terms) override
    {
        notices.push_back(notice);
        retries.push_back(std::move(terms));
    }
    QCoro::Task<bool> confirm(SettingsQuestion question) override
    {
        questions.push_back(std::move(question));
        return ready(yes);
    }
    QCoro::Task<bool> openNetworkProxy() override
    {
        ++networkPagesOpened;
        return ready(true);
    }

    bool yes = false;
    std::vector<SettingsNotice> notices;
    // The lists offered for a second save, one a failed save.
    std::vector<QList<QString>> retries;
    std::vector<SettingsQuestion> questions;
    int networkPagesOpened = 0;
};

} // namespace cf::test
