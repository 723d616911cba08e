#include "core/config/preferences_service.h"

#include <algorithm>
#include <utility>

#include "core/config/config_service.h"

namespace cf {

PreferencesService::PreferencesService(std::shared_ptr<const ConfigService> config)
    : m_config([config = std::move(config)] { return config; })
{
}

PreferencesService::PreferencesService(ConfigSource source)
    : m_config(std::move(source))
{
}

PreferencesService::~PreferencesService() = default;

QCoro::Task<Result<std::optional<QString>>> PreferencesService::stored(const QString& key) const
{
    return m_config()->get(key);
}

QCoro::Task<Result<void>> PreferencesService::store(const QString& key, const QString& text)
{
    // Told before the write starts, so a listener never sees an older value
    // after a newer one, and the config service's task owns what it needs
    // when this service is gone before the write ends.
    ++m_writes[key];
    tell(key, text);
    return m_config()->set(key, text);
}

void PreferencesService::tell(const QString& key, const QString& text)
{
    std::erase_if(m_listeners, [](const Listener& listener) { return listener.context.isNull(); });
    // A copy: a listener may add listeners while it is told.
    const std::vector<Listener> listeners = m_listeners;
    for (const Listener& listener : listeners) {
        if (listener.key == key && listener.context)
            listener.heard(text);
    }
}

void PreferencesService::addListener(Listener listener) const
{
    m_listeners.push_back(std::move(listener));
}

} // namespace cf
