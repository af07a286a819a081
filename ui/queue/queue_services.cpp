/*
 * Builds the default services table from the real engine, boxes, power state and file functions,
 * and keeps one installed copy. The first use fills it from DefaultQueueServices. SetQueueServices
 * overwrites it, and GetQueueServices returns that same object.
 */
#include "ui/queue/queue_services.h"

#include "convert/convert_for_device.h"
#include "convert/thumbnail.h"
#include "platform/app_launch.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/notice_boxes.h"
#include "platform/power_state.h"

namespace {

void ShowNotice(const std::string &text, const std::string &caption) {
    ShowMessage(text, caption);
}

QueueServices &Installed() {
    // Never destroyed: a worker that outlives main still reads it.
    static QueueServices *services = new QueueServices(DefaultQueueServices());
    return *services;
}

}  // namespace

QueueServices DefaultQueueServices() {
    QueueServices s;
    s.beginJob = BeginConversionJob;
    s.convert = ConvertForDevice;
    s.makeThumbnail = MakeThumbnail;
    s.stop = StopConversion;
    s.pause = PauseConversion;
    s.resume = ResumeConversion;
    s.isPaused = IsConversionPaused;
    s.isRunning = IsConverterRunning;
    s.isCancelled = IsConversionCancelled;
    s.lastError = GetLastErrorText;
    s.confirmCancel = ConfirmCancelOperation;
    s.confirmDelete = ConfirmDeleteOperation;
    s.confirmQuit = ConfirmQuit;
    s.notice = ShowNotice;
    s.sendToITunes = SendToITunes;
    s.allowSystemSleep = AllowSystemSleep;
    // A value copied with the table, unlike the function pointers around it; the pace fields keep
    // their defaults.
    s.files = SystemOutputFiles();
    s.pspNumber = RandomPspNumber;
    return s;
}

void SetQueueServices(const QueueServices &services) {
    // Assignment replaces every field, pace values included, in the same object, so references
    // already handed out by GetQueueServices see the new values.
    Installed() = services;
}

const QueueServices &GetQueueServices() {
    return Installed();
}
