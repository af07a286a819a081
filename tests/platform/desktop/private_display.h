#pragma once
// A virtual display of one test's own, for what must not touch the display other tests share
// (its keyboard layout, above all). While it lives it is GDK's default display, so windows the
// code under test makes appear on it. UI thread.

#include <gdk/gdk.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace test {

class PrivateDisplay {
public:
    PrivateDisplay() {
        // -noreset: a server left without clients would otherwise start over and forget the
        // layout a tool set on it.
        const char *argv[] = {"Xvfb",      "-displayfd",  "1",          "-screen",
                              "0",         "1024x768x24", "+extension", "GLX",
                              "-nolisten", "tcp",         "-noreset",   nullptr};
        gint out = -1;
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<gchar **>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                nullptr, nullptr, &server_, nullptr, &out, nullptr, nullptr)) {
            return;
        }
        const std::string number = ReadLine(out);
        close(out);
        if (number.empty()) return;
        name_ = ":" + number;
        display_ = gdk_display_open(name_.c_str());
        if (!display_) return;
        GdkDisplayManager *manager = gdk_display_manager_get();
        shared_ = gdk_display_manager_get_default_display(manager);
        gdk_display_manager_set_default_display(manager, display_);
    }

    ~PrivateDisplay() {
        if (display_) {
            gdk_display_manager_set_default_display(gdk_display_manager_get(), shared_);
            gdk_display_close(display_);
        }
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
            g_spawn_close_pid(server_);
        }
    }

    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    bool Ready() const { return display_ != nullptr; }
    const std::string &Name() const { return name_; }

    // Runs an X tool on this display ("-display" and the name are added after the program);
    // true when it exits with 0.
    bool RunTool(std::vector<std::string> argv) const {
        argv.insert(argv.begin() + 1, {"-display", name_});
        std::vector<gchar *> args;
        for (std::string &arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        gint status = -1;
        const bool ran =
            g_spawn_sync(nullptr, args.data(), nullptr,
                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                  G_SPAWN_STDERR_TO_DEV_NULL),
                         nullptr, nullptr, nullptr, nullptr, &status, nullptr);
        return ran && g_spawn_check_wait_status(status, nullptr);
    }

private:
    // The server writes its display number when it is ready to take connections.
    static std::string ReadLine(int fd) {
        constexpr int kStartTimeoutMs = 30000;
        std::string line;
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, kStartTimeoutMs) > 0) {
            char c;
            if (read(fd, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    GPid server_ = 0;
    std::string name_;
    GdkDisplay *display_ = nullptr;
    GdkDisplay *shared_ = nullptr;
};

}  // namespace test
