#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cfcore/generated/core_ops.h"
#include "common/core_context.h"
#include "meetings/meeting_engine.h"

namespace cfcore {

// Audio and video files imported as meetings. There is no upload or
// recognition service here: the user's file is read at an upload's pace
// (hashed, never copied, so the media never lies on disk beside the
// account), then decoded, cut into one segment per voiced stretch (its text
// from a transcript beside the file when there is one). The reading and the
// decoding run on a thread of the import's own and go on after the
// application stops listening; the meeting's state stream tells how the
// import ended.
class ImportArea final : public ImportHandlers {
public:
    ImportArea(CoreContext& context, MeetingEngine& engine);

    void importAudioUpload(Call<std::string> call, ImportAudioUploadArgs args) override;
    void buildImportHotwords(Call<std::vector<cfcore::Hotword>> call, BuildImportHotwordsArgs args) override;

    // Marks aborted each import of the open account that no job of this
    // process is carrying: one the last run left behind when it ended. The
    // copies such imports left in the account's folder are removed. Then
    // tells each failed import's stored reason again, for whoever listens
    // first.
    void abortInterruptedImports();

private:
    struct Job;

    void start(Call<std::string>& call, ImportAudioUploadArgs& args);
    void run(const std::shared_ptr<Job>& job);
    void finish(const std::shared_ptr<Job>& job);
    void fail(Job& job, const std::string& message);
    void removeLeftCopies() noexcept;

    CoreContext& m_context;
    // Its latencies and injected faults are the meetings'.
    MeetingEngine& m_engine;
    std::set<std::string> m_running;
    // The folders of the accounts with a running job: their copies are in use.
    std::multiset<std::string> m_busyFolders;
};

} // namespace cfcore
