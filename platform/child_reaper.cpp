#include "platform/child_reaper.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Children without a pidfd are checked this often.
constexpr int kFallbackPollMs = 100;

class Reaper {
public:
    void Adopt(std::shared_ptr<ChildHandle> child) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!started_) Begin();
            children_.push_back(std::move(child));
        }
        Wake();
    }

private:
    // Called with mutex_ held.
    void Begin() {
        started_ = true;
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) std::perror("morvane: reaper eventfd");
        // Detached on purpose: the reaper lives as long as the process; so does this object.
        std::thread([this] { Run(); }).detach();
    }

    void Wake() {
        if (wake_ < 0) return;
        uint64_t one = 1;
        ssize_t written = write(wake_, &one, sizeof(one));
        (void)written;  // a full counter already means "wake up"
    }

    void Run() {
        for (;;) {
            std::vector<pollfd> fds;
            bool needsPolling = wake_ < 0;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                std::erase_if(children_, [](const auto &child) { return child->TryReap(); });
                if (wake_ >= 0) fds.push_back({wake_, POLLIN, 0});
                for (const auto &child : children_) {
                    if (child->Pidfd() >= 0)
                        fds.push_back({child->Pidfd(), POLLIN, 0});
                    else
                        needsPolling = true;
                }
            }
            // The pidfds stay open while we poll: only this thread removes children.
            poll(fds.data(), fds.size(), needsPolling ? kFallbackPollMs : -1);
            if (wake_ >= 0 && (fds[0].revents & POLLIN)) {
                uint64_t count;
                ssize_t got = read(wake_, &count, sizeof(count));
                (void)got;
            }
        }
    }

    std::mutex mutex_;
    bool started_ = false;
    int wake_ = -1;
    std::vector<std::shared_ptr<ChildHandle>> children_;
};

Reaper &TheReaper() {
    // Never destroyed: its thread runs until the process ends.
    static Reaper *reaper = new Reaper;
    return *reaper;
}

}  // namespace

namespace ChildReaper {

void Adopt(std::shared_ptr<ChildHandle> child) {
    if (!child || child->TryReap()) return;
    TheReaper().Adopt(std::move(child));
}

}  // namespace ChildReaper
