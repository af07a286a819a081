// The real program on a display of its own, driven from outside as a user would: real pointer
// presses (the X test extension) choose a category, a device and the Desktop as destination; two
// generated clips are dragged onto the window through the X drag-and-drop protocol; once both
// are converted the window is closed as a window manager closes it. The outputs are checked
// with ffprobe, and the settings and counters the program wrote at exit with its own readers;
// a second start must show the category chosen in the first. And ended as a session ends it,
// while it converts: a signal ends it at once, also with the "Quit" question open, with no
// converter and no partial file left and its settings written; a kill takes the converter
// along. A named pipe dropped with a clip is passed over, and the program still ends.

#include <gtest/gtest.h>

#include <dirent.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/string_helpers.h"
#include "tests/app/app_clips.h"
#include "tests/convert/media_fixtures.h"
#include "tests/gl/gl_harness.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/platform/desktop/private_display.h"
#include "tests/support/test_support.h"
#include "ui/user_files/settings.h"
#include "ui/user_files/usage_counters.h"

// Last: Xlib's macros clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;

// Where things are on the 800 x 485 window.
constexpr int kTabWidth = 80, kTabsLeft = 40, kTabY = 10;
constexpr int kTabletTab = 1;
// The Tablet page holds three icons of 96 x 206 from y 31, centred: the second is device 17.
constexpr int kTabletFirstIconX = (800 - 3 * 96) / 2 + 48;
constexpr int kTabletSecondIconX = kTabletFirstIconX + 96, kIconY = 31 + 103;
// A row of the icons' frames: bright for the chosen device, dim for the others.
constexpr int kIconFrameY = 75;
constexpr int kTabletSecondDevice = 17;
constexpr int kComboX = 108 + 70, kComboY = 244 + 11;
// The list opens below the chooser, rows of the skin font's size + 7 pixels.
constexpr int kListTop = 266, kListRow = 20;
// Inside the list once it is open, the window's background while it is closed.
constexpr int kListProbeY = kListTop + 30;
constexpr std::chrono::seconds kStepLimit{30};
constexpr int kDropX = 400, kDropY = 360;

// The program as a child, on the private display, with a home of the test's own.
class Program {
public:
    Program(const std::string &display, const std::string &home) {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("HOME=", 0) == 0 ||
                entry.rfind("XDG_", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("HOME=" + home);
        env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
        std::vector<gchar *> envp;
        for (std::string &entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = std::string(MORVANE_TEST_BIN_DIR) + "/morvane";
        gchar *argv[] = {program.data(), nullptr};
        g_spawn_async(nullptr, argv, envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                      &pid_, nullptr);
    }
    ~Program() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

    GPid Pid() const { return pid_; }
    // Waits for the program to end; its exit status, or -1 when it did not end in time.
    int WaitExit(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    // A converter (or any other child) runs now.
    bool HasChildren() const { return ChildPid() != 0; }
    // The pid of a child that runs now (a converter), or 0.
    int ChildPid() const {
        DIR *proc = opendir("/proc");
        if (!proc) return 0;
        int found = 0;
        while (dirent *entry = readdir(proc)) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            const std::string stat =
                test::ReadFile(std::string("/proc/") + entry->d_name + "/stat");
            // pid (comm) state ppid ...: the parent follows the last ")".
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int ppid = 0;
            char state = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
                ppid == pid_ && state != 'Z')
                found = std::atoi(entry->d_name);
        }
        closedir(proc);
        return found;
    }

private:
    GPid pid_ = 0;
};

// What the test does on the display: finds the program's window, presses the pointer, drags
// files, reads pixels and closes the window.
class Desk {
public:
    explicit Desk(const std::string &name) : display_(XOpenDisplay(name.c_str())) {
        if (!display_) return;
        root_ = DefaultRootWindow(display_);
        for (const char *atom :
             {"XdndAware", "XdndSelection", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop",
              "XdndFinished", "XdndActionCopy", "text/uri-list", "_NET_WM_PID", "WM_PROTOCOLS",
              "WM_DELETE_WINDOW"})
            atoms_.push_back(XInternAtom(display_, atom, False));
        source_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
    }
    ~Desk() {
        if (!display_) return;
        XDestroyWindow(display_, source_);
        XCloseDisplay(display_);
    }
    bool Ok() const { return display_ != nullptr; }

    // The viewable top-level windows of a program: its main window and its open dialogs.
    int CountWindows(GPid pid) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root_, &root, &parent, &children, &count)) return 0;
        int found = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display_, children[i], &attributes) &&
                attributes.map_state == IsViewable && WindowPid(children[i]) == pid)
                ++found;
        }
        if (children) XFree(children);
        return found;
    }

    // The program's top-level window once it is viewable.
    bool FindWindow(GPid pid) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root_, &root, &parent, &children, &count)) return false;
        for (unsigned i = 0; i < count && !window_; ++i) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display_, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            if (WindowPid(children[i]) == pid) window_ = children[i];
        }
        if (children) XFree(children);
        if (!window_) return false;
        Window child;
        XTranslateCoordinates(display_, window_, root_, 0, 0, &x_, &y_, &child);
        return true;
    }
    void Forget() { window_ = 0; }

    // The pixel at (x, y) of the window as R, G, B.
    test::Rgba Pixel(int x, int y) {
        XImage *image = XGetImage(display_, root_, x_ + x, y_ + y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                static_cast<uint8_t>(p), 255};
    }

    void Click(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x_ + x, y_ + y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    // Drags files onto the window at (x, y), as a file manager does; true once the window
    // accepted them and said it was finished.
    bool Drop(const std::vector<std::string> &paths, int x, int y) {
        std::string uris;
        for (const std::string &path : paths) {
            gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
            uris += std::string(uri ? uri : "") + "\r\n";
            g_free(uri);
        }
        XSetSelectionOwner(display_, AtomOf(kSelection), source_, CurrentTime);
        const long version = 5;
        Send(kEnter, {static_cast<long>(source_), version << 24,
                      static_cast<long>(AtomOf(kUriList)), 0, 0});
        Send(kPosition, {static_cast<long>(source_), 0, ((x_ + x) << 16) | (y_ + y), CurrentTime,
                         static_cast<long>(AtomOf(kActionCopy))});
        bool accepted = false;
        if (!Await([&](const XEvent &e) {
                if (e.type != ClientMessage || e.xclient.message_type != AtomOf(kStatus))
                    return false;
                accepted = (e.xclient.data.l[1] & 1) != 0;
                return true;
            }) ||
            !accepted)
            return false;
        Send(kDrop, {static_cast<long>(source_), 0, CurrentTime, 0, 0});
        return Await([&](const XEvent &e) {
            if (e.type == SelectionRequest) {
                Serve(e.xselectionrequest, uris);
                return false;
            }
            return e.type == ClientMessage && e.xclient.message_type == AtomOf(kFinished);
        });
    }

    // What a window manager sends when the user closes a window.
    void Close() {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = AtomOf(kProtocols);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(AtomOf(kDeleteWindow));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window_, False, NoEventMask, &e);
        XFlush(display_);
    }

private:
    enum AtomName {
        kAware,
        kSelection,
        kEnter,
        kPosition,
        kStatus,
        kDrop,
        kFinished,
        kActionCopy,
        kUriList,
        kPid,
        kProtocols,
        kDeleteWindow
    };
    ::Atom AtomOf(AtomName name) const { return atoms_[name]; }

    long WindowPid(Window window) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(display_, window, AtomOf(kPid), 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data && items == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long *>(data));
        if (data) XFree(data);
        return pid;
    }

    void Send(AtomName message, const std::vector<long> &values) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = AtomOf(message);
        e.xclient.format = 32;
        for (size_t i = 0; i < values.size() && i < 5; ++i) e.xclient.data.l[i] = values[i];
        XSendEvent(display_, window_, False, NoEventMask, &e);
        XFlush(display_);
    }

    void Serve(const XSelectionRequestEvent &request, const std::string &uris) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.target == AtomOf(kUriList)) {
            XChangeProperty(display_, request.requestor, request.property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char *>(uris.data()),
                            static_cast<int>(uris.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    // Handles events for the source window until `done` says so; false after 20 s.
    template <typename Done>
    bool Await(Done done) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (done(e)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    Display *display_ = nullptr;
    Window root_ = 0;
    Window source_ = 0;
    Window window_ = 0;
    int x_ = 0, y_ = 0;
    std::vector<Atom> atoms_;
};

bool WaitUntil(const std::function<bool()> &condition, std::chrono::seconds limit) {
    return test::WaitFor(condition, limit);
}

// The window has drawn its background: the middle of the queue panel is light, where the
// empty window is dark.
bool Drawn(Desk &desk) {
    const test::Rgba p = desk.Pixel(kDropX, 300);
    return p.r > 200 && p.g > 200 && p.b > 200;
}

// The program's window is on the desk and has drawn itself: ready for clicks and drops.
bool WaitUntilShown(Desk &desk, const Program &program) {
    const auto limit = std::chrono::seconds(60);
    return WaitUntil([&] { return desk.FindWindow(program.Pid()); }, limit) &&
           WaitUntil([&] { return Drawn(desk); }, limit);
}

// The icon whose middle is at x shows lit: the chosen one.
bool Lit(Desk &desk, int x) {
    const test::Rgba p = desk.Pixel(x, kIconFrameY);
    return p.r > 200 && p.g > 200 && p.b > 200;
}

std::string Clip(const std::string &name) {
    return test::Clip(name, "testsrc=size=160x120:rate=10", 1);
}

// Gone, or a zombie its new parent has not collected yet.
bool Ended(int pid) {
    const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// An iPod of the Player tab, converting to the Desktop.
constexpr int kIpodDevice = 10;
constexpr int kPlayerTab = 3;

// The settings file of the program's user folder in `home`.
std::string PresetIn(const test::TempFolder &home) {
    return home.File(".config/zelmora/morvane/") + kPresetFileName;
}

// Settings as an earlier run left them: an iPod, the Desktop as destination.
bool WriteIpodToDesktopSettings(const test::TempFolder &home) {
    std::string folder = home.Path();
    for (const char *level : {"/.config", "/zelmora", "/morvane"}) {
        folder += level;
        CreateFolder(folder);
    }
    AppSettings stored;
    LoadSettings(stored, "");
    stored.dest = kDestDesktop;
    stored.selected = kIpodDevice;
    stored.last_page = kPlayerTab;
    return SaveSettings(stored, PresetIn(home));
}

// The program as an earlier run left it (an iPod, the Desktop as destination), with a long clip
// dropped on it and being converted.
class ProgramAtWork : public ::testing::Test {
protected:
    static constexpr int kDevice = kIpodDevice;
    static constexpr int kDeviceTab = kPlayerTab;

    void SetUp() override {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(screen_.Ready());
        clip_ = test::LongStillClip();
        ASSERT_FALSE(clip_.empty());
        output_ = home_.File("Desktop/" + StripExtension(GetFileName(clip_)) + "_ipod.m4v");
        ASSERT_TRUE(WriteIpodToDesktopSettings(home_));

        desk_ = std::make_unique<Desk>(screen_.Name());
        ASSERT_TRUE(desk_->Ok());
        program_ = std::make_unique<Program>(screen_.Name(), home_.Path());
        ASSERT_GT(program_->Pid(), 0);
        ASSERT_TRUE(WaitUntilShown(*desk_, *program_));
        // Read at start-up; from here on only the program's end writes it.
        ASSERT_TRUE(RemoveFile(Preset()));
        ASSERT_TRUE(desk_->Drop({clip_}, kDropX, kDropY));
        // The converter runs and has begun its file (more than the placeholder).
        ASSERT_TRUE(WaitUntil([&] { return program_->HasChildren() && GetFileLength(output_) > 1; },
                              kStepLimit));
        converter_ = program_->ChildPid();
        ASSERT_GT(converter_, 0);
        // Held, so that a converter left behind can still be ended below, and never another
        // process that got its number.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, converter_, 0));
    }
    void TearDown() override {
        if (pidfd_ >= 0) {
            syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
            close(pidfd_);
        }
    }

    std::string Preset() const { return PresetIn(home_); }
    // What a clean end leaves: no converter, no partial file, the settings written whole.
    void ExpectCleanEnd() {
        EXPECT_TRUE(Ended(converter_));
        EXPECT_FALSE(PathExists(output_));
        AppSettings stored;
        ASSERT_TRUE(PathExists(Preset()));
        LoadSettings(stored, Preset());
        EXPECT_EQ(stored.selected, kDevice);
        EXPECT_EQ(stored.last_page, kDeviceTab);
        EXPECT_EQ(stored.dest, kDestDesktop);
    }

    test::PrivateDisplay screen_;
    test::TempFolder home_;
    std::string clip_, output_;
    std::unique_ptr<Desk> desk_;
    std::unique_ptr<Program> program_;
    int converter_ = 0;
    int pidfd_ = -1;
};

// Generous: the job is stopped first, and the converter finishes its file before it ends.
constexpr std::chrono::seconds kEndLimit{30};

TEST_F(ProgramAtWork, ATerminationSignalEndsItWithoutAQuestion) {
    ASSERT_EQ(kill(program_->Pid(), SIGTERM), 0);
    EXPECT_EQ(program_->WaitExit(kEndLimit), 0);
    ExpectCleanEnd();
}

TEST_F(ProgramAtWork, AHangUpEndsItAlsoWhileTheQuitQuestionIsOpen) {
    // The close button still asks while a file converts.
    desk_->Close();
    ASSERT_TRUE(WaitUntil([&] { return desk_->CountWindows(program_->Pid()) >= 2; }, kStepLimit));
    ASSERT_EQ(kill(program_->Pid(), SIGHUP), 0);
    EXPECT_EQ(program_->WaitExit(kEndLimit), 0);
    ExpectCleanEnd();
}

TEST_F(ProgramAtWork, AKilledProgramTakesItsConverterAlong) {
    // Frozen, as Pause leaves it: nothing would ever thaw or stop it again.
    ASSERT_EQ(kill(converter_, SIGSTOP), 0);
    ASSERT_EQ(kill(program_->Pid(), SIGKILL), 0);
    EXPECT_EQ(program_->WaitExit(kEndLimit), 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return Ended(converter_); }, kEndLimit));
}

// A named pipe dropped before a clip: the pipe is no file to convert (the first open of one
// waits for a writer, and the program's end would wait with it). The clip converts, nothing is
// left for the pipe, and a termination signal still ends the program.
TEST(EndToEndOnScreen, APipeDroppedWithAClipIsPassedOverAndTheProgramStillEnds) {
    REQUIRE_DISPLAY();
    test::PrivateDisplay screen;
    ASSERT_TRUE(screen.Ready());
    const std::string clip = Clip("e2e-first.mp4");
    ASSERT_FALSE(clip.empty());
    test::TempFolder home, files;
    const std::string pipe = files.File("pipe.mp4");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_TRUE(WriteIpodToDesktopSettings(home));
    const std::string desktop = home.File("Desktop");

    Desk desk(screen.Name());
    ASSERT_TRUE(desk.Ok());
    Program program(screen.Name(), home.Path());
    ASSERT_GT(program.Pid(), 0);
    ASSERT_TRUE(WaitUntilShown(desk, program));
    ASSERT_TRUE(desk.Drop({pipe, clip}, kDropX, kDropY));

    const std::string output = desktop + "/e2e-first_ipod.m4v";
    ASSERT_TRUE(WaitUntil([&] { return GetFileLength(output) > 1000 && !program.HasChildren(); },
                          std::chrono::seconds(120)));
    std::vector<std::string> left;
    for (const std::string &name : ListFolderNames(desktop))
        if (name != "." && name != "..") left.push_back(name);
    EXPECT_EQ(left, std::vector<std::string>{"e2e-first_ipod.m4v"});

    ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.WaitExit(kEndLimit), 0);
}

TEST(EndToEndOnScreen, ChooseTheDesktopDropTwoClipsAndCloseWhenDone) {
    REQUIRE_DISPLAY();
    test::PrivateDisplay screen;
    ASSERT_TRUE(screen.Ready());
    const std::string a = Clip("e2e-first.mp4"), b = Clip("e2e-second.mp4");
    ASSERT_FALSE(a.empty() || b.empty());
    test::TempFolder home;
    const std::string desktop = home.File("Desktop") + "/";
    const std::string user = home.File(".config/zelmora/morvane/");

    Desk desk(screen.Name());
    ASSERT_TRUE(desk.Ok());
    {
        Program program(screen.Name(), home.Path());
        ASSERT_GT(program.Pid(), 0);
        ASSERT_TRUE(WaitUntilShown(desk, program));

        // A category: its page slides in with the device it remembers lit.
        desk.Click(kTabsLeft + kTabletTab * kTabWidth + kTabWidth / 2, kTabY);
        ASSERT_TRUE(WaitUntil([&] { return Lit(desk, kTabletFirstIconX); }, kStepLimit));
        // One of its devices.
        desk.Click(kTabletSecondIconX, kIconY);
        ASSERT_TRUE(WaitUntil(
            [&] { return Lit(desk, kTabletSecondIconX) && !Lit(desk, kTabletFirstIconX); },
            kStepLimit));
        // The Desktop from the chooser's list, once the list has opened below it.
        const test::Rgba underList = desk.Pixel(kComboX, kListProbeY);
        desk.Click(kComboX, kComboY);
        ASSERT_TRUE(
            WaitUntil([&] { return !test::Near(desk.Pixel(kComboX, kListProbeY), underList, 10); },
                      kStepLimit));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // fully open
        desk.Click(kComboX, kListTop + 2 + kDestDesktop * kListRow + kListRow / 2);
        ASSERT_TRUE(
            WaitUntil([&] { return test::Near(desk.Pixel(kComboX, kListProbeY), underList, 10); },
                      kStepLimit));

        ASSERT_TRUE(desk.Drop({a, b}, kDropX, kDropY));
        const std::string first = desktop + "e2e-first_ipad.m4v";
        const std::string second = desktop + "e2e-second_ipad.m4v";
        // Both converted: the files are there and no converter runs any more.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return GetFileLength(first) > 1000 && GetFileLength(second) > 1000 &&
                       !program.HasChildren();
            },
            std::chrono::seconds(120)));
        for (const std::string &output : {first, second}) {
            std::map<std::string, std::string> probe = fixtures::Probe(output);
            EXPECT_EQ(probe["video.codec_name"], "h264") << output;
            EXPECT_EQ(probe["audio.codec_name"], "aac") << output;
        }
        desk.Close();
        EXPECT_EQ(program.WaitExit(std::chrono::seconds(60)), 0);
    }

    // What it wrote at exit, read as the next start reads it.
    AppSettings stored;
    LoadSettings(stored, user + kPresetFileName);
    EXPECT_EQ(stored.last_page, kTabletTab);
    EXPECT_EQ(stored.selected, kTabletSecondDevice);
    EXPECT_EQ(stored.dest, kDestDesktop);
    UsageCounters counters;
    ASSERT_TRUE(LoadVoteFile(counters, user + kVoteFileName));
    EXPECT_EQ(counters.ConversionCount, 2);

    // The next start shows the chosen category: the selected tab stands lower than the others
    // and carries the blue bar along its top edge.
    desk.Forget();
    Program again(screen.Name(), home.Path());
    ASSERT_TRUE(WaitUntil([&] { return desk.FindWindow(again.Pid()); }, std::chrono::seconds(60)));
    auto blueTop = [&](int tab) {
        const test::Rgba p = desk.Pixel(kTabsLeft + tab * kTabWidth + kTabWidth / 2, 2);
        return p.b > p.r + 100;
    };
    EXPECT_TRUE(
        WaitUntil([&] { return blueTop(kTabletTab) && !blueTop(0); }, std::chrono::seconds(60)));
    desk.Close();
    EXPECT_EQ(again.WaitExit(std::chrono::seconds(60)), 0);
}

}  // namespace
