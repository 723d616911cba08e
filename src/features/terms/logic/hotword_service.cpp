/*
 * Prepares a meeting's hotwords in a fixed sequence. prepare reads the work background terms,
 * builds the extraction text, and draws hotwords either from the core's extraction or, for
 * imports, from the import port. It then appends the deterministic list and registers the whole
 * set as phrases. Each failure degrades to an empty part, never to an error, and optional progress
 * callbacks report the steps. The other two methods forward single calls through guardServiceCall,
 * and the provider builds the service with the API port serving as both ports.
 */
#include "features/terms/logic/hotword_service.h"

#include "core/config/config_service.h"
#include "core/errors/cf_error_code.h"
#include "core/errors/guard_service_call.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "features/terms/logic/hotword_assembly.h"
#include "native/generated/confera_api_port.h"

namespace cf {

namespace {

const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// Each use logs under the tag of the page it prepares for.
QString tagOf(HotwordUse use)
{
    // Every use other than liveMeeting logs as an import.
    return use == HotwordUse::liveMeeting ? QStringLiteral("meeting") : QStringLiteral("importing");
}

} // namespace

QCoro::Task<PreparedHotwords> HotwordService::prepare(QString meetingId, HotwordSources sources, HotwordUse use,
                                                      HotwordProgress progress) const
{
    // The preparation may outlive whoever asked: it holds its own references.
    const std::shared_ptr<const HotwordsPort> hotwords = m_hotwords;
    const std::shared_ptr<const ImportPort> importing = m_importing;
    const std::shared_ptr<const ConfigService> config = m_config;
    const QString tag = tagOf(use);
    const auto step = [&](const QString& text) {
        if (progress.step)
            progress.step(text);
    };

    QList<QString> workTerms;
    const Result<std::optional<QList<QString>>> background = co_await config->getWorkBackground();
    // A failed read, or a background with no value, leaves the terms empty without an error.
    if (background.isSuccess() && background.success()->value())
        workTerms = *background.success()->value();

    const bool live = use == HotwordUse::liveMeeting;
    const QString text =
        buildHotwordText({sources.title, sources.agenda, workTerms, sources.participantNames, sources.materialsMd});
    const int extractable = hotwordExtractableRunes(sources.title, sources.agenda, sources.materialsMd);
    // With 19 code points nothing is extracted; with 20 or more the core is called.
    const bool callExtraction = extractable >= kHotwordExtractMinRunes;
    step(QStringLiteral("hotwordText_built (chars=%1, extractable=%2, callLlm=%3)")
             .arg(text.size())
             .arg(extractable)
             .arg(callExtraction ? kTrue : kFalse));

    PreparedHotwords prepared;
    // A live meeting with nothing to draw from starts without hotwords; an
    // import still has the words the core keeps for imports.
    if (live && text.isEmpty())
        co_return prepared;

    // Stays empty when a live meeting skips extraction, and then neither the success branch nor
    // the failure branch below runs.
    std::optional<Result<QList<Hotword>>> drawn;
    if (callExtraction) {
        if (progress.extracting)
            progress.extracting();
        step(QStringLiteral("before_hotwordExtract"));
        drawn = co_await guardServiceCall(tag, QStringLiteral("hotwordExtract"),
                                          [&] { return hotwords->hotwordExtract(text, live); });
    } else if (!live) {
        drawn = co_await guardServiceCall(tag, QStringLiteral("buildImportHotwords"),
                                          [&] { return importing->buildImportHotwords(); });
    } else {
        step(QStringLiteral("hotwordExtract_skipped (extractable<20)"));
    }
    if (drawn && drawn->isSuccess()) {
        prepared.hotwords = drawn->success()->value();
        if (callExtraction)
            step(QStringLiteral("hotwordExtract_done (hotwords=%1)").arg(prepared.hotwords.size()));
    } else if (drawn) {
        // The drawn list stays empty, but the deterministic words are still added below.
        prepared.extractionFailed = true;
        // Cloud features switched off are the user's choice, not a fault.
        if (drawn->failure()->error().code() == CfErrorCode::cloudDisabled)
            cfInfo(tag, QStringLiteral("云端功能已停用，跳过热词提取（#192）"));
        else
            cfWarn(tag, (callExtraction ? QStringLiteral("hotwordExtract") : QStringLiteral("buildImportHotwords")) +
                            QStringLiteral(" failed, degrade to empty"));
        step(QStringLiteral("hotwordExtract_failed"));
    }

    // Appended after the drawn words with no deduplication against them, so a word can appear
    // twice with different weights.
    prepared.hotwords.append(assembleDeterministicHotwords(sources.participantNames, workTerms, tag));
    step(QStringLiteral("hotwords_merged (total=%1)").arg(prepared.hotwords.size()));

    // With no words at all, no phrases are created and phraseId stays unset.
    if (!prepared.hotwords.isEmpty()) {
        if (progress.creatingPhrases)
            progress.creatingPhrases();
        step(QStringLiteral("before_createPhrases"));
        const QList<Hotword> words = prepared.hotwords;
        const Result<PhrasesResponse> phrases = co_await guardServiceCall(
            tag, QStringLiteral("createPhrases"), [&] { return hotwords->createPhrases(words, meetingId); });
        if (phrases.isSuccess()) {
            // A failed call leaves phraseId unset; the hotwords themselves are still returned.
            prepared.phraseId = phrases.success()->value().phraseId;
            step(QStringLiteral("createPhrases_done (phraseId set)"));
        } else {
            cfWarn(tag, QStringLiteral("createPhrases failed, degrade to null"));
            step(QStringLiteral("createPhrases_failed"));
        }
    }
    co_return prepared;
}

QCoro::Task<Result<void>> HotwordService::markPhrasesDone(QString meetingId, QString phraseId,
                                                          QList<Hotword> hotwords) const
{
    const std::shared_ptr<const HotwordsPort> port = m_hotwords;
    // Always logged under the import tag, whatever use prepared the phrases.
    co_return co_await guardServiceCall(tagOf(HotwordUse::import), QStringLiteral("markPhrasesDone"),
                                        [&] { return port->markPhrasesDone(meetingId, phraseId, hotwords); });
}

QCoro::Task<Result<void>> HotwordService::addUserCorrection(QString meetingId, QString word) const
{
    const std::shared_ptr<const HotwordsPort> hotwords = m_hotwords;
    co_return co_await guardServiceCall(QStringLiteral("transcript_drawer"), QStringLiteral("addUserCorrection"),
                                        [&] { return hotwords->hotwordUserCorrect(meetingId, word); });
}

const Provider<std::shared_ptr<const HotwordService>> hotwordServiceProvider(
    "hotwordServiceProvider", [](Ref ref) -> std::shared_ptr<const HotwordService> {
        const std::shared_ptr<const ConferaApiPort> port = ref.watch(apiPortProvider);
        // The same port object is passed for both the hotwords port and the import port.
        return std::make_shared<HotwordService>(port, port, ref.watch(configServiceProvider));
    });

} // namespace cf
