#pragma once

#include <utility>
#include <vector>

#include "core/ready_tasks.h"
#include "features/settings/logic/settings_controller.h"
#include "features/settings/logic/settings_host.h"

namespace cf::test {

// The settings page's side as a test scripts it: shown or not, a fixed
// answer to every question, and everything the controller handed over.
class ScriptedSettingsHost final : public SettingsHost {
public:
    bool isShown() const override { return shown; }
    void notify(const SettingsNotice& notice) override { notices.push_back(notice); }
    QCoro::Task<bool> confirm(SettingsQuestion question) override
    {
        questions.push_back(std::move(question));
        return ready(yes);
    }
    void showProxy(const ProxyConfig& proxy) override { proxies.push_back(proxy); }

    bool shown = true;
    bool yes = false;
    std::vector<SettingsNotice> notices;
    std::vector<SettingsQuestion> questions;
    std::vector<ProxyConfig> proxies;
};

} // namespace cf::test
