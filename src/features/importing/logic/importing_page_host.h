#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/consent/sensitive_consent.h"
#include "core/consent/start_gate.h"

namespace cf {

// A file chosen in the open-file dialog; the path may be missing.
struct PickedMediaFile {
    QString name;
    std::optional<QString> path;
    std::int64_t size = 0;
};

// What the open-file dialog gave: a file, nothing when cancelled, or why
// the dialog could not be opened.
struct MediaFilePick {
    std::optional<PickedMediaFile> file;
    std::optional<QString> failure;
};

// What the import page's logic needs of the screen that shows it. The view
// implements it; tests use a fake. Every call runs on the UI thread, and
// none throws: the screen answers its own failures. Its gate's question,
// "云端功能已关闭", offers only "去设置": an import cannot run without the
// cloud; the gate then asks the sensitive-data consent with its notice.
class ImportingPageHost : public StartGateHost, public SensitiveConsentHost {
public:
    ~ImportingPageHost() override = default;

    // Both hosts ask whether the one screen is shown.
    bool isShown() const override = 0;

    virtual void showInfo(const QString& message) = 0;
    virtual void showSuccess(const QString& message) = 0;
    void showError(const QString& message) override = 0;

    // The open-file dialog for one media file.
    virtual QCoro::Task<MediaFilePick> pickMediaFile() = 0;

    // "放弃本次导入？"; true only when the user confirmed.
    virtual QCoro::Task<bool> confirmDiscardForm() = 0;
    // "文件将上传到云端转写"; true only when the user chose "继续上传".
    virtual QCoro::Task<bool> confirmUpload() = 0;

    // Replaces the page with `location`.
    virtual void go(const QString& location) = 0;

protected:
    ImportingPageHost() = default;
    ImportingPageHost(const ImportingPageHost&) = default;
    ImportingPageHost& operator=(const ImportingPageHost&) = default;
};

} // namespace cf
