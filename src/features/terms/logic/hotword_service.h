#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "native/generated/core_types.h"
#include "native/generated/hotwords_port.h"
#include "native/generated/import_port.h"
#include "platform/state/providers.h"

namespace cf {

class ConfigService;

// Where the hotwords are for: a live meeting asks the core's extraction in
// its live mode and, with too little text, does without it; an import asks
// it offline and, with too little text, takes the words the core keeps for
// imports instead.
enum class HotwordUse { liveMeeting, import };

// What the words are drawn from; the work terms come from the settings.
struct HotwordSources {
    std::optional<QString> title;
    std::optional<QString> agenda;
    QList<QString> participantNames;
    std::optional<QString> materialsMd;
};

struct PreparedHotwords {
    QList<Hotword> hotwords;
    // The core's phrase table for the hotwords, when it made one.
    std::optional<QString> phraseId;
    // The core's extraction (or the import's words) failed: only the
    // participants' names and the work terms are in.
    bool extractionFailed = false;
};

// What the preparation is doing, for a screen that says so, and its steps
// for a start-up log that times them.
struct HotwordProgress {
    std::function<void()> extracting;
    std::function<void()> creatingPhrases;
    std::function<void(const QString& step)> step;
};

// The hotwords a recognition starts with, and a word the user corrected in a
// transcript, kept by the core for later meetings and imports.
class HotwordService final {
public:
    HotwordService(std::shared_ptr<const HotwordsPort> hotwords, std::shared_ptr<const ImportPort> importing,
                   std::shared_ptr<const ConfigService> config)
        : m_hotwords(std::move(hotwords)), m_importing(std::move(importing)), m_config(std::move(config))
    {
    }

    // Participants and work terms → the text the core's extraction reads →
    // its words, or none → the names and terms added with their weights →
    // the core's phrase table. Every core failure degrades to fewer words
    // and is logged; the preparation itself never fails.
    QCoro::Task<PreparedHotwords> prepare(QString meetingId, HotwordSources sources, HotwordUse use,
                                          HotwordProgress progress = {}) const;

    // Tells the core an import's phrase table is settled.
    QCoro::Task<Result<void>> markPhrasesDone(QString meetingId, QString phraseId, QList<Hotword> hotwords) const;

    QCoro::Task<Result<void>> addUserCorrection(QString meetingId, QString word) const;

private:
    std::shared_ptr<const HotwordsPort> m_hotwords;
    std::shared_ptr<const ImportPort> m_importing;
    std::shared_ptr<const ConfigService> m_config;
};

extern const Provider<std::shared_ptr<const HotwordService>> hotwordServiceProvider;

} // namespace cf
