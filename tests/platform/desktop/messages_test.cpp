// Message delivery without a display: filters in front of the window procedure, posting from
// workers, the quit code, the drop list and the key map.

#include <gdk/gdkkeysyms.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/display_text.h"
#include "platform/desktop/drop_files.h"
#include "platform/desktop/key_map.h"
#include "platform/desktop/message_loop.h"

namespace {

// One record per call of the window procedure: the message, its wParam and the thread it ran on,
// so tests can check order, payload and the delivering thread.
struct Seen {
    UINT message;
    WPARAM wParam;
    std::thread::id thread;
};
// SetUp empties it and only RecordingProc appends to it; the tests read it only after dispatch or
// the loop has returned.
std::vector<Seen> g_seen;

// Returns 7 for every message, so a test can tell a procedure result from the filter's 42. WM_USER
// + 99 ends the running loop with its wParam as the quit code, which is how the tests stop
// RunMessageLoop.
LRESULT RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    g_seen.push_back({message, wParam, std::this_thread::get_id()});
    if (message == WM_USER + 99) PostQuitMessage(static_cast<int>(wParam));
    return 7;
}

// Counts each call through the int behind user, then consumes only WM_MOUSEMOVE by writing 42 and
// returning true; returning false passes any other message on to the procedure.
bool ConsumeMouse(void *user, HWND, UINT message, WPARAM, LPARAM, LRESULT *result) {
    ++*static_cast<int *>(user);
    if (message != WM_MOUSEMOVE) return false;
    *result = 42;
    return true;
}

// Installs RecordingProc before each test and unsets it afterwards, so one test's messages never
// reach a procedure left over from another.
class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.clear();
        SetWindowProc(RecordingProc);
    }
    void TearDown() override { SetWindowProc(nullptr); }
};

TEST_F(MessagesTest, FilterSeesEveryMessageConsumesSomeAndCanBeSwitchedOff) {
    int filterCalls = 0;
    // With true as the third argument the filter is live at once: the very first dispatch already
    // reaches it.
    const int id = AddMessageFilter(ConsumeMouse, &filterCalls, true);
    EXPECT_EQ(DispatchWindowMessage(nullptr, WM_MOUSEMOVE, 0, 0), 42);
    EXPECT_EQ(DispatchWindowMessage(nullptr, WM_CLOSE, 0, 0), 7);
    // Two calls: one for the move it consumed and one for WM_CLOSE, which it let through.
    EXPECT_EQ(filterCalls, 2);
    ASSERT_EQ(g_seen.size(), 1u);  // the consumed move never reached the procedure
    EXPECT_EQ(g_seen[0].message, WM_CLOSE);

    // Switched off from another thread, as the render thread detaches the input router.
    std::thread([id] { SetMessageFilterEnabled(id, false); }).join();
    // With the filter off, the move reaches the procedure (7) and the counter stays at 2, so a
    // disabled filter is not called at all.
    EXPECT_EQ(DispatchWindowMessage(nullptr, WM_MOUSEMOVE, 0, 0), 7);
    EXPECT_EQ(filterCalls, 2);
    RemoveMessageFilter(id);
}

TEST_F(MessagesTest, PostedFromWorkersArriveOnTheLoopThreadInOrderAndQuitCarriesItsCode) {
    std::thread worker([] {
        // Each progress post carries its index as wParam so the delivery order can be checked; the
        // final WM_USER + 99 makes RecordingProc quit with code 5.
        for (WPARAM i = 0; i < 50; ++i) PostAppMessage(WM_UPDATE_PROGRESS, i);
        PostAppMessage(WM_USER + 99, 5);
    });
    // RunMessageLoop blocks on this thread until the quit and returns its code.
    EXPECT_EQ(RunMessageLoop(), 5);
    worker.join();
    // 50 progress messages plus the one that quit.
    ASSERT_EQ(g_seen.size(), 51u);
    for (WPARAM i = 0; i < 50; ++i) {
        EXPECT_EQ(g_seen[i].message, WM_UPDATE_PROGRESS);
        EXPECT_EQ(g_seen[i].wParam, i);
        // Although they were posted on the worker, all are delivered on the thread running the
        // loop.
        EXPECT_EQ(g_seen[i].thread, std::this_thread::get_id());
    }
}

TEST_F(MessagesTest, PostNeverRunsInsideTheCallAndAnEarlyQuitEndsTheNextLoop) {
    PostAppMessage(WM_USER + 1);
    // Posting only queues: nothing has been delivered when PostAppMessage returns.
    EXPECT_TRUE(g_seen.empty());
    PostQuitMessage(3);
    EXPECT_EQ(RunMessageLoop(), 3);
    // The quit was pending before the loop ran; the loop still returned. The posted message is
    // delivered by the next loop.
    PostAppMessage(WM_USER + 99, 0);
    EXPECT_EQ(RunMessageLoop(), 0);
    ASSERT_GE(g_seen.size(), 1u);
    // Queue order holds across loops: the leftover WM_USER + 1 precedes the message that quit the
    // second loop.
    EXPECT_EQ(g_seen.front().message, WM_USER + 1);
}

TEST(DropFilesTest, OnlyLocalFilesComeThroughWithTheirExactBytes) {
    const std::vector<std::string> uris = {
        "file:///tmp/folder",
        "file:///tmp/a.mp4",
        "http://x/b.mp4",
        "file:///tmp/with%20blank.avi",
        "file:///tmp/caf%E9.mkv",
        "file://localhost/tmp/c.mov",
        "file://elsewhere.example/d.mov",
        "not a uri",
    };
    // Folders pass like files; http, a foreign host and text that is no URI are dropped; a
    // localhost host counts as local; %20 and %E9 are unescaped into single raw bytes, so the 0xE9
    // byte is kept as it is and not re-encoded.
    const std::vector<std::string> expected = {"/tmp/folder", "/tmp/a.mp4", "/tmp/with blank.avi",
                                               "/tmp/caf\xE9.mkv", "/tmp/c.mov"};
    EXPECT_EQ(LocalPathsFromUris(uris), expected);

    // DropFiles is built straight from a path list. Index 3 is the fourth path; index 5, one past
    // the end, yields an empty string, and a null drop counts zero files.
    DropFiles drop{expected};
    EXPECT_EQ(DragQueryFileCount(&drop), 5u);
    EXPECT_EQ(DragQueryFile(&drop, 3), "/tmp/caf\xE9.mkv");
    EXPECT_EQ(DragQueryFile(&drop, 5), "");
    EXPECT_EQ(DragQueryFileCount(nullptr), 0u);
}

TEST(DropFilesTest, LongPathsAreNotCut) {
    std::string path = "/tmp";
    while (path.size() < 1000) path += "/abcdefghij";
    path += "/movie.mp4";
    // The loop stops at 1005 bytes (4 + 91 × 11), so with the file name the path is 1015 bytes;
    // g_filename_to_uri escapes it into a file URI that must come back whole.
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    EXPECT_EQ(LocalPathsFromUris({uri}), std::vector<std::string>{path});
    g_free(uri);
}

TEST(KeyMapTest, KeysTakeTheVirtualKeyOfTheirValueElseOfTheirPlace) {
    constexpr unsigned kX = 8;  // X keycodes are the kernel's plus 8
    struct Case {
        const char *what;
        unsigned keyval, keycode;
        UINT vk;
    };
    // The keyval decides when it names a Latin letter or digit (the AZERTY a on the Q key still
    // gives 'A'); otherwise the physical key does, as the e acute on the 2 key, the umlaut and the
    // Cyrillic letter show. A zero keycode or an unmapped key gives 0.
    const Case cases[] = {
        {"letter on a US keyboard", GDK_KEY_a, KEY_A + kX, 'A'},
        {"letter where the layout puts it (AZERTY a)", GDK_KEY_a, KEY_Q + kX, 'A'},
        {"French e acute on the 2 key", GDK_KEY_eacute, KEY_2 + kX, '2'},
        {"shifted digit", GDK_KEY_2, KEY_2 + kX, '2'},
        {"German u umlaut", GDK_KEY_udiaeresis, KEY_LEFTBRACE + kX, VK_OEM_4},
        {"Cyrillic letter", GDK_KEY_Cyrillic_ef, KEY_A + kX, 'A'},
        {"comma", GDK_KEY_comma, KEY_COMMA + kX, VK_OEM_COMMA},
        {"ISO key beside left Shift", GDK_KEY_less, KEY_102ND + kX, VK_OEM_102},
        {"editing key", GDK_KEY_Return, KEY_ENTER + kX, VK_RETURN},
        {"function key", GDK_KEY_F5, KEY_F5 + kX, VK_F1 + 4},
        {"no key behind it (synthetic)", GDK_KEY_eacute, 0, 0},
        {"a key we have no code for", GDK_KEY_Menu, KEY_COMPOSE + kX, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KeyEventToVirtualKey(c.keyval, c.keycode), c.vk) << c.what;
    }
}

TEST(DisplayTextTest, InvalidUtf8IsReadAsLatin1AndLineEndsBecomeLf) {
    // Valid UTF-8 passes unchanged; the lone byte 0xE9 is taken as Latin-1 and re-encoded as the
    // two bytes C3 A9.
    EXPECT_EQ(ToDisplayUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ToDisplayUtf8("caf\xE9"), "caf\xC3\xA9");
    // CRLF and a lone CR both become LF; an existing LF stays as it is.
    EXPECT_EQ(ToUnixLineEnds("a\r\nb\rc\nd\r\n"), "a\nb\nc\nd\n");
}

}  // namespace
