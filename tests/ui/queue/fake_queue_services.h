#pragma once
// A scripted engine and recorded questions, notices, hand-overs and power changes behind the
// queue's services. The engine writes a small output for every job and ends it with the result
// set for its source's file name; a job can be held until the test lets it go (reporting its
// progress all the while, if asked), and a stop cancels it as the real engine does. A job can
// also be held before its run, where the real engine measures and probes the source: a stop
// there ends it with success, as the real engine's does. Any thread.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "convert/conversion_engine.h"
#include "platform/string_helpers.h"
#include "tests/support/test_support.h"
#include "ui/queue/queue_controller.h"
#include "ui/queue/queue_services.h"

namespace test {

class FakeQueueServices {
public:
    static FakeQueueServices &Get() {
        static FakeQueueServices *fake = new FakeQueueServices();
        return *fake;
    }

    // Back to: every job succeeds at once, every question answered OK.
    void Reset() {
        std::lock_guard<std::mutex> hold(mutex_);
        results_.clear();
        holdJobs_ = false;
        holdBeforeRun_ = false;
        keepReporting_ = false;
        reports_ = 0;
        released_ = 0;
        jobs_.clear();
        spawned_.clear();
        questions_.clear();
        notices_.clear();
        noticeTexts_.clear();
        sleepCalls_.clear();
        answer_ = true;
        inJob_ = false;
        beforeRun_ = false;
        cancelled_ = false;
        paused_ = false;
        stops_ = 0;
        pauses_ = 0;
        resumes_ = 0;
    }

    QueueServices Services() const {
        QueueServices s = DefaultQueueServices();
        s.beginJob = [] {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            f.cancelled_ = false;
        };
        s.convert = Convert;
        // Like the real one, it gives up at once while a stop is standing.
        s.makeThumbnail = [](const std::string &, const std::string &picture) {
            if (Get().Locked(Get().cancelled_)) return 1;
            return WriteFile(picture, "thm") ? 1 : 0;
        };
        s.stop = Stop;
        s.pause = [] {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            ++f.pauses_;
            if (!f.inJob_ || f.beforeRun_) return false;
            f.paused_ = true;
            return true;
        };
        s.resume = [] {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            ++f.resumes_;
            f.paused_ = false;
        };
        s.isPaused = [] {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            return f.paused_;
        };
        s.isRunning = [] {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            return f.inJob_ && !f.beforeRun_;
        };
        s.isCancelled = [] {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            return f.cancelled_;
        };
        s.lastError = [] { return std::string("Conversion failed!"); };
        s.confirmCancel = [] { return Get().Ask("Cancel Operation"); };
        s.confirmDelete = [] { return Get().Ask("Delete Operation"); };
        s.confirmQuit = [] { return Get().Ask("Quit"); };
        s.notice = [](const std::string &text, const std::string &caption) {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            f.notices_.push_back(caption);
            f.noticeTexts_.push_back(text);
        };
        s.sendToITunes = [](const std::string &output) {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            f.spawned_.push_back(output);
            return true;
        };
        s.allowSystemSleep = [](bool allow) {
            FakeQueueServices &f = Get();
            std::lock_guard<std::mutex> hold(f.mutex_);
            f.sleepCalls_.push_back(allow);
            return true;
        };
        s.pollMs = 10;
        s.reportDelayMs = 10;
        s.startWaitStepMs = 10;
        return s;
    }

    // The result of the job of a source with this file name (default 1).
    void SetResult(const std::string &fileName, int result) {
        std::lock_guard<std::mutex> hold(mutex_);
        results_[fileName] = result;
    }
    // Jobs wait inside the engine until Release (or a stop).
    void HoldJobs(bool hold) {
        std::lock_guard<std::mutex> guard(mutex_);
        holdJobs_ = hold;
        cv_.notify_all();
    }
    // The next job waits inside the engine before its run, as the real one does while it
    // measures and probes the source: nothing reported and nothing written yet. Only a stop ends
    // the wait, and the job then reports success, as the real engine's run does when it finds
    // the job cancelled before it began (its caller learns of the cancel from isCancelled).
    void HoldNextJobBeforeRun() {
        std::lock_guard<std::mutex> guard(mutex_);
        holdBeforeRun_ = true;
    }
    // A held job keeps calling the progress and status hooks, as a converter reports.
    void KeepReporting(bool keep) {
        std::lock_guard<std::mutex> guard(mutex_);
        keepReporting_ = keep;
    }
    // Lets one held job finish.
    void Release() {
        std::lock_guard<std::mutex> hold(mutex_);
        ++released_;
        cv_.notify_all();
    }
    void AnswerQuestions(bool ok) {
        std::lock_guard<std::mutex> hold(mutex_);
        answer_ = ok;
    }

    // The sources of the jobs the engine ran (or runs), in order.
    std::vector<std::string> Jobs() const { return Copy(jobs_); }
    std::vector<std::string> Spawned() const { return Copy(spawned_); }
    std::vector<std::string> Questions() const { return Copy(questions_); }
    std::vector<std::string> Notices() const { return Copy(notices_); }  // captions
    std::vector<std::string> NoticeTexts() const { return Copy(noticeTexts_); }
    // Rounds of reports a held job made.
    int Reports() const { return Locked(reports_); }
    std::vector<bool> SleepCalls() const { return Copy(sleepCalls_); }
    bool InJob() const { return Locked(inJob_); }
    int Stops() const { return Locked(stops_); }
    int Pauses() const { return Locked(pauses_); }
    int Resumes() const { return Locked(resumes_); }

    // A job of this source is inside the engine now.
    bool WaitForJob(const std::string &fileName) const {
        return WaitFor([&] {
            std::lock_guard<std::mutex> hold(mutex_);
            return inJob_ && !jobs_.empty() && GetFileName(jobs_.back()) == fileName;
        });
    }

private:
    template <typename T>
    T Copy(const T &value) const {
        std::lock_guard<std::mutex> hold(mutex_);
        return value;
    }
    template <typename T>
    T Locked(const T &value) const {
        std::lock_guard<std::mutex> hold(mutex_);
        return value;
    }

    bool Ask(const std::string &caption) {
        std::lock_guard<std::mutex> hold(mutex_);
        questions_.push_back(caption);
        return answer_;
    }

    static void Stop() {
        FakeQueueServices &f = Get();
        std::lock_guard<std::mutex> hold(f.mutex_);
        ++f.stops_;
        f.cancelled_ = true;
        f.paused_ = false;
        f.cv_.notify_all();
    }

    static int Convert(SourceMediaInfo *, const char *source, const char *output, bool, bool,
                       MediaStreamTable *table, TrackChoice *) {
        FakeQueueServices &f = Get();
        int result;
        {
            std::unique_lock<std::mutex> hold(f.mutex_);
            f.cancelled_ = false;
            f.inJob_ = true;
            f.jobs_.push_back(source);
            auto found = f.results_.find(GetFileName(source));
            result = found == f.results_.end() ? kConvertSuccess : found->second;
            if (f.holdBeforeRun_) {
                f.holdBeforeRun_ = false;
                f.beforeRun_ = true;  // no converter runs yet: nothing to pause
                f.cv_.wait(hold, [&] { return f.cancelled_; });
                f.beforeRun_ = false;
                f.inJob_ = false;
                return kConvertSuccess;
            }
        }
        if (table) table->containerName = "avi";
        OnConversionStatus(kStatusConverting, nullptr);
        OnConversionProgress(0.5f, nullptr);
        WriteFile(output, "converted");
        {
            std::unique_lock<std::mutex> hold(f.mutex_);
            auto goOn = [&] { return !f.holdJobs_ || f.released_ > 0 || f.cancelled_; };
            while (f.keepReporting_ && !goOn()) {
                hold.unlock();
                OnConversionStatus(kStatusConverting, nullptr);
                OnConversionProgress(0.5f, nullptr);
                hold.lock();
                ++f.reports_;
                f.cv_.wait_for(hold, std::chrono::milliseconds(1), goOn);
            }
            f.cv_.wait(hold, goOn);
            if (f.holdJobs_ && f.released_ > 0 && !f.cancelled_) --f.released_;
        }
        const bool cancelled = Get().Locked(f.cancelled_);
        if (!cancelled && result > 0) {
            OnConversionProgress(1.0f, nullptr);
            OnConversionStatus(kStatusDone, nullptr);
        }
        std::lock_guard<std::mutex> hold(f.mutex_);
        f.inJob_ = false;
        f.paused_ = false;
        return f.cancelled_ ? kConvertFailed : result;
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, int> results_;
    bool holdJobs_ = false;
    bool holdBeforeRun_ = false;
    bool keepReporting_ = false;
    int reports_ = 0;
    int released_ = 0;
    std::vector<std::string> jobs_, spawned_, questions_, notices_, noticeTexts_;
    std::vector<bool> sleepCalls_;
    bool answer_ = true;
    bool inJob_ = false;
    bool beforeRun_ = false;
    bool cancelled_ = false;
    bool paused_ = false;
    int stops_ = 0, pauses_ = 0, resumes_ = 0;
};

}  // namespace test
