/*
 * Serialises preference writes per key. enqueue puts the newest write in the key's single pending
 * slot and starts one drain coroutine when none is running for that key. drain then takes pending
 * writes one at a time until the slot is empty, and clears inFlight.
 */
#include "features/settings/logic/settings_writer.h"

#include <utility>

#include <qcoro/qcorotask.h>

#include "core/providers/core_providers.h"
#include "platform/async/spawn.h"

namespace cf {

SettingsWriter::SettingsWriter(std::shared_ptr<PreferencesService> preferences)
    : m_preferences(std::move(preferences))
{
}

void SettingsWriter::enqueue(const QString& key, Store store, FailureHandler onFail)
{
    KeySlot& slot = m_slots[key];
    slot.pending = PendingWrite{std::move(store), std::move(onFail)};
    if (slot.inFlight)
        return;
    slot.inFlight = true;
    // The drain holds a shared pointer to the writer, so it runs to the end even after every other
    // owner has let go.
    spawn(drain(shared_from_this(), key));
}

bool SettingsWriter::isIdle() const
{
    for (const auto& [key, slot] : m_slots) {
        if (slot.inFlight || slot.pending)
            return false;
    }
    return true;
}

QCoro::Task<void> SettingsWriter::drain(std::shared_ptr<SettingsWriter> self, QString key)
{
    for (;;) {
        KeySlot& slot = self->m_slots[key];
        if (!slot.pending) {
            slot.inFlight = false;
            co_return;
        }
        PendingWrite next = std::move(*slot.pending);
        slot.pending.reset();
        QCoro::Task<Result<void>> storing = next.store(*self->m_preferences);
        const Result<void> outcome = co_await storing;
        // A failure with no handler is dropped, and the loop goes on to the next pending value.
        if (const Fail* failure = outcome.failure(); failure && next.onFail)
            next.onFail(key, failure->error());
    }
}

const Provider<std::shared_ptr<SettingsWriter>> settingsWriterProvider(
    "settingsWriterProvider",
    [](Ref ref) { return std::make_shared<SettingsWriter>(ref.watch(preferencesServiceProvider)); });

} // namespace cf
