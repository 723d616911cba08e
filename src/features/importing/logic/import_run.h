#pragma once

#include <memory>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/errors/result.h"
#include "features/importing/logic/import_service.h"
#include "features/terms/logic/hotword_service.h"
#include "native/generated/core_types.h"
#include "platform/async/stream.h"

namespace cf {

// What an import run tells the page that shows it while it runs. The run
// outlives the page (its terms lane goes on with the core after the page is
// left): an implementation answers for itself once its page is gone.
class ImportRunWatcher {
public:
    virtual ~ImportRunWatcher() = default;

    // Whether the page still lives.
    virtual bool present() const = 0;
    // Whether it is still shown.
    virtual bool shown() const = 0;
    // The import has its meeting id; its upload starts next.
    virtual void identified(const QString& meetingId) = 0;
    // A step before the upload ran failed: `step` names it in the log.
    virtual void startFailed(const Fail& failure, const QString& step) = 0;
    // Each item of the upload's progress, and the failure it ended with.
    virtual void uploadItem(const QString& meetingId, const ImportProgress& item) = 0;
    virtual void uploadFailed(const Fail& failure) = 0;
    // The hotwords could not be drawn from the form: the terms lane goes on
    // with the standing terms only.
    virtual void termsSkipped() = 0;
    // The terms lane of `meetingId` ended.
    virtual void termsDone(const QString& meetingId) = 0;

protected:
    ImportRunWatcher() = default;
    ImportRunWatcher(const ImportRunWatcher&) = default;
    ImportRunWatcher& operator=(const ImportRunWatcher&) = default;
};

// An import from its meeting id on: the upload, followed through the
// watcher, and beside it the terms lane, which marks the meeting's phrase
// table done so that its transcription can begin.
class ImportRun final {
public:
    ImportRun(std::shared_ptr<const ImportService> importing, std::shared_ptr<const HotwordService> hotwords);

    // The upload's subscription once it runs; none when a step failed or
    // its page went before. `upload.meetingId` is left to the run; the
    // terms lane draws the hotwords from `sources`.
    QCoro::Task<std::optional<StreamSubscription>> start(ImportUpload upload, HotwordSources sources,
                                                         std::shared_ptr<ImportRunWatcher> watcher) const;

private:
    std::shared_ptr<const ImportService> m_importing;
    std::shared_ptr<const HotwordService> m_hotwords;
};

} // namespace cf
