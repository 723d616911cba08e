#pragma once

#include "account/account_area.h"
#include "backup/backup_area.h"
#include "cfcore/generated/core_ops.h"
#include "chat/chat_area.h"
#include "common/core_context.h"
#include "hotwords/hotwords_area.h"
#include "import/import_area.h"
#include "lifecycle/lifecycle_area.h"
#include "materials/materials_area.h"
#include "meetings/meeting_engine.h"
#include "meetings/meetings_area.h"
#include "notes/notes_area.h"
#include "recordings/recordings_area.h"
#include "runtime/scheduler.h"
#include "settings/settings_area.h"
#include "telemetry/telemetry_area.h"
#include "transcript/transcript_area.h"

namespace cfcore {

// This process's core: what the areas share, each area, and the table the
// requests are dispatched through. An area not built yet is left out of the
// table and answers that its operations are not available.
struct Core final {
    // Built on first use; kept until the process ends, since threads of
    // the backup and the proxy test may still be running then.
    static Core& instance();

    CoreContext context{Scheduler::instance()};
    LifecycleArea lifecycle{context};
    AccountArea account{context};
    SettingsArea settings{context};
    TelemetryArea telemetry{context};
    BackupArea backup{context};
    RecordingsArea recordings{context};
    MeetingEngine engine{context};
    MeetingsArea meetings{context, engine};
    HotwordsArea hotwords{context};
    MaterialsArea materials{context};
    TranscriptArea transcript{context, engine};
    NotesArea notes{context, engine};
    ChatArea chat{context};
    ImportArea importing{context, engine};

    CoreAreas areas{.account = &account,
                    .settings = &settings,
                    .backup = &backup,
                    .recordings = &recordings,
                    .meetings = &meetings,
                    .hotwords = &hotwords,
                    .materials = &materials,
                    .transcript = &transcript,
                    .notes = &notes,
                    .chat = &chat,
                    .import = &importing,
                    .telemetry = &telemetry,
                    .lifecycle = &lifecycle};
};

} // namespace cfcore
