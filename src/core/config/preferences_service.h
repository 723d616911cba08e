#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/config/settings.h"
#include "core/errors/result.h"

namespace cf {

class ConfigService;

// The one door to the stored preferences: every read and write names its
// Setting, so a key and its stored form are decided in settings.h alone.
// Listeners hear each value as its write starts, whether or not it lands:
// the one asking keeps the value for this session and gets the write's
// result to report. Reads tell nobody, so an old read can never overwrite
// a newer choice. No cache: every read asks the store. UI thread only.
class PreferencesService final {
    Q_DISABLE_COPY_MOVE(PreferencesService)

public:
    using ConfigSource = std::function<std::shared_ptr<const ConfigService>()>;

    // Over one config service.
    explicit PreferencesService(std::shared_ptr<const ConfigService> config);
    // Over the config service `source` gives at each call, so that the
    // service and its listeners outlast a reopened core.
    explicit PreferencesService(ConfigSource source);
    ~PreferencesService();

    // The setting's value, its default when nothing readable is stored.
    template <typename T>
    QCoro::Task<Result<T>> read(Setting<T> setting) const;
    // The stored text, none when never written, for a reader whose rule
    // tells an unset setting from an unreadable one.
    template <typename T>
    QCoro::Task<Result<std::optional<QString>>> readStored(const Setting<T>& setting) const;
    template <typename T>
    QCoro::Task<Result<void>> write(const Setting<T>& setting, const T& value);
    // Reads the setting and tells the listeners of a stored value as a
    // write would, so that what this session holds matches the store.
    // Nothing is told when none is stored, the read failed, or a write of
    // the setting started meanwhile: that newer choice stands.
    template <typename T>
    QCoro::Task<Result<T>> readAndShare(Setting<T> setting);

    // Calls `listener` with every value of `setting` written from now on,
    // for as long as `context` lives.
    template <typename T>
    void listen(const Setting<T>& setting, QObject* context, std::function<void(const T&)> listener) const;

private:
    struct Listener {
        QString key;
        QPointer<QObject> context;
        std::function<void(const QString& text)> heard;
    };

    QCoro::Task<Result<std::optional<QString>>> stored(const QString& key) const;
    QCoro::Task<Result<void>> store(const QString& key, const QString& text);
    void tell(const QString& key, const QString& text);
    quint64 writesOf(const QString& key) const { return m_writes.value(key); }
    void addListener(Listener listener) const;

    ConfigSource m_config;
    // Listening changes no preference, so a reader holding the service as
    // const may listen.
    mutable std::vector<Listener> m_listeners;
    // Writes started per key, so that a read knows whether one overtook it.
    QHash<QString, quint64> m_writes;
};

template <typename T>
QCoro::Task<Result<T>> PreferencesService::read(Setting<T> setting) const
{
    const Result<std::optional<QString>> text = co_await stored(setting.keyText());
    if (const Fail* failure = text.failure())
        co_return *failure;
    co_return Success<T>(setting.valueOf(text.success()->value()));
}

template <typename T>
QCoro::Task<Result<std::optional<QString>>> PreferencesService::readStored(const Setting<T>& setting) const
{
    return stored(setting.keyText());
}

template <typename T>
QCoro::Task<Result<void>> PreferencesService::write(const Setting<T>& setting, const T& value)
{
    return store(setting.keyText(), setting.format(value));
}

template <typename T>
QCoro::Task<Result<T>> PreferencesService::readAndShare(Setting<T> setting)
{
    const QString key = setting.keyText();
    const quint64 writesBefore = writesOf(key);
    const Result<std::optional<QString>> text = co_await stored(key);
    if (const Fail* failure = text.failure())
        co_return *failure;
    const std::optional<QString>& found = text.success()->value();
    const T value = setting.valueOf(found);
    if (found && writesOf(key) == writesBefore)
        tell(key, setting.format(value));
    co_return Success<T>(value);
}

template <typename T>
void PreferencesService::listen(const Setting<T>& setting, QObject* context,
                                std::function<void(const T&)> listener) const
{
    addListener(Listener{setting.keyText(), context, [setting, listener = std::move(listener)](const QString& text) {
                             if (const std::optional<T> value = setting.parse(text))
                                 listener(*value);
                         }});
}

} // namespace cf
