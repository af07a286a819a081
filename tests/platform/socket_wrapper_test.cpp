#include "platform/socket_wrapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char> RandomBytes(size_t n) {
    std::mt19937 rng(17);
    std::vector<char> v(n);
    for (char &c : v) c = static_cast<char>(rng() & 0xFF);
    return v;
}

// A loopback port nobody listens on at this moment.
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// A listener on 127.0.0.1 and a client connected to it, with the accepted peer.
struct Loopback {
    SocketWrapper server, client;
    std::unique_ptr<SocketWrapper> peer;
    uint16_t port = 0;

    bool Open() {
        // Another program may take the free port between the look-up and the bind.
        for (int attempt = 0; attempt < 20 && !port; ++attempt) {
            const uint16_t candidate = FreePort();
            if (candidate && server.Bind(candidate, "127.0.0.1") && server.Listen(4))
                port = candidate;
        }
        if (!port || !client.Connect("127.0.0.1", port)) return false;
        peer = server.Accept();
        return peer != nullptr;
    }
};

long long ElapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

TEST(SocketWrapper, LoopbackCarriesWholeBuffersAndReportsAnEarlyEnd) {
    const int liveBefore = SocketWrapper::GetLiveCount();
    const std::vector<char> data = RandomBytes(1 << 20);
    const size_t half = data.size() / 2;
    {
        Loopback loop;
        ASSERT_TRUE(loop.Open());
        EXPECT_EQ(SocketWrapper::GetLiveCount(), liveBefore + 3);
        EXPECT_TRUE(loop.client.IsConnected());
        EXPECT_EQ(loop.client.GetPort(), loop.port);
        EXPECT_STREQ(loop.client.GetAddressText(), "127.0.0.1");
        EXPECT_EQ(ntohs(loop.client.GetAddress().sin_port), loop.port);
        EXPECT_TRUE(loop.peer->IsConnected());
        EXPECT_EQ(loop.peer->GetPort(), 0);
        EXPECT_STREQ(loop.peer->GetAddressText(), "127.0.0.1");

        // 1 MiB both ways needs a reader while the writer runs.
        bool sent = false;
        std::thread sender([&] { sent = loop.client.SendAll(data.data(), data.size()); });
        std::vector<char> got(data.size());
        EXPECT_TRUE(loop.peer->ReceiveAll(got.data(), got.size()));
        sender.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(got, data);

        // Peeking leaves the bytes for the next receive.
        ASSERT_EQ(loop.peer->Send("hello", 5), 5);
        char word[5] = {};
        ASSERT_TRUE(loop.client.WaitReadable(0, 30));
        EXPECT_EQ(loop.client.Receive(word, 5, false), 5);
        EXPECT_EQ(std::string(word, 5), "hello");
        std::memset(word, 0, 5);
        EXPECT_EQ(loop.client.Receive(word, 5, true), 5);
        EXPECT_EQ(std::string(word, 5), "hello");

        // The sender ends after half: the whole buffer never arrives.
        sender = std::thread([&] {
            sent = loop.client.SendAll(data.data(), half);
            loop.client.Close();
        });
        std::fill(got.begin(), got.end(), 0);
        EXPECT_FALSE(loop.peer->ReceiveAll(got.data(), got.size()));
        sender.join();
        EXPECT_TRUE(sent);
    }
    {
        Loopback loop;
        ASSERT_TRUE(loop.Open());
        std::thread sender([&] {
            loop.client.SendAll(data.data(), half);
            loop.client.Close();
        });
        // The bytes that did arrive are counted, so the caller knows what it holds.
        std::vector<char> got(data.size());
        EXPECT_EQ(loop.peer->ReceiveSome(got.data(), got.size()), static_cast<ssize_t>(half));
        sender.join();
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + half, got.begin()));
        EXPECT_EQ(loop.peer->ReceiveSome(got.data(), got.size()), 0);
        EXPECT_FALSE(loop.peer->ReceiveAll(got.data(), 1));
    }
    // Accepted wrappers are counted like any other.
    EXPECT_EQ(SocketWrapper::GetLiveCount(), liveBefore);
}

// The send forms as the receive forms: the retrying and the counting form carry a whole buffer
// to a reader; a socket without room is not writable, and a send that times out before its
// first byte went gives up at once, whatever its retries.
TEST(SocketWrapper, SendFormsCarryWholeBuffersAndStopWhenNothingGoes) {
    const std::vector<char> data = RandomBytes(1 << 20);
    Loopback loop;
    ASSERT_TRUE(loop.Open());
    EXPECT_TRUE(loop.client.WaitWritable(30));

    struct Case {
        const char *name;
        std::function<ssize_t()> send;
    };
    const Case cases[] = {
        {"all, with retries",
         [&] {
             return loop.client.SendAll(data.data(), data.size(), 3)
                        ? static_cast<ssize_t>(data.size())
                        : -1;
         }},
        {"some", [&] { return loop.client.SendSome(data.data(), data.size()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> got(data.size());
        bool received = false;
        std::thread reader([&] { received = loop.peer->ReceiveAll(got.data(), got.size()); });
        const ssize_t sent = c.send();
        reader.join();
        EXPECT_EQ(sent, static_cast<ssize_t>(data.size()));
        EXPECT_TRUE(received);
        EXPECT_EQ(got, data);
        EXPECT_EQ(loop.client.GetLastOperation(), kSocketOpSend);
    }

    // Nobody reads: send until not one more byte fits, also once what was already on its way
    // has been taken in (a delayed acknowledgement may free room up to 200 ms later).
    ASSERT_EQ(loop.client.SetNonBlocking(true), 0);
    do {
        while (loop.client.Send(data.data(), data.size()) > 0) {
        }
    } while (loop.client.WaitWritable(250) || loop.client.Send(data.data(), 1) > 0);
    ASSERT_TRUE(loop.client.GetErrorNumber() == EAGAIN ||
                loop.client.GetErrorNumber() == EWOULDBLOCK);
    EXPECT_FALSE(loop.client.WaitWritable(20));
    EXPECT_EQ(loop.client.GetLastOperation(), kSocketOpWait);
    ASSERT_EQ(loop.client.SetNonBlocking(false), 0);
    ASSERT_TRUE(loop.client.SetSendTimeout(50));
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(loop.client.SendAll(data.data(), 16, 1000));
    EXPECT_LT(ElapsedMs(start), 20000);  // a thousand time-outs would take 50 seconds
    EXPECT_TRUE(loop.client.GetErrorNumber() == EAGAIN ||
                loop.client.GetErrorNumber() == EWOULDBLOCK);
    EXPECT_EQ(loop.client.SendSome(data.data(), 16), -1);
}

TEST(SocketWrapper, FailedConnectsLeaveNoSocketAndSayWhy) {
    SocketWrapper fresh;
    EXPECT_STREQ(fresh.GetErrorText(), "no error\n");
    testing::internal::CaptureStdout();
    fresh.PrintError();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "no error\n");

    struct Case {
        const char *host;
        uint16_t port;
    };
    const Case cases[] = {{"127.0.0.1", 0}, {"name.invalid", 80}, {"", 80}, {nullptr, 80}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        SocketWrapper s;
        EXPECT_FALSE(s.Connect(c.host, c.port));
        EXPECT_EQ(s.GetSocket(), SocketWrapper::kNoSocket);
        EXPECT_EQ(s.GetPort(), 0);
        EXPECT_EQ(s.GetAddress().sin_addr.s_addr, 0u);
        EXPECT_EQ(s.GetAddressText(), nullptr);
        EXPECT_FALSE(s.IsConnected());
    }

    // Nobody listens: refused, reported under "connect" with the system's error.
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    SocketWrapper s(true);
    EXPECT_GE(s.GetSocket(), 0);
    EXPECT_FALSE(s.Connect("127.0.0.1", port));
    EXPECT_EQ(s.GetLastOperation(), kSocketOpConnect);
    EXPECT_EQ(s.GetErrorNumber(), ECONNREFUSED);
    const std::string text = s.GetErrorText();
    EXPECT_EQ(text.rfind("error number: " + std::to_string(ECONNREFUSED) + "\n", 0), 0u) << text;
    EXPECT_NE(text.find(std::strerror(ECONNREFUSED)), std::string::npos) << text;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    s.PrintError();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "error number: " + std::to_string(ECONNREFUSED) + "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("connect: ") + std::strerror(ECONNREFUSED) + "\n");

    // The report names, as the reports have always spelt them.
    const char *names[] = {"socket", "bind", "listen", "accept", "connect",
                           "recive", "send", "option", "select", "close"};
    for (int op = 1; op <= 10; ++op) EXPECT_STREQ(SocketOperationName(op), names[op - 1]);
    EXPECT_EQ(SocketOperationName(0), nullptr);
    EXPECT_EQ(SocketOperationName(11), nullptr);

    // Port 0 and an address that is no dotted text cannot be bound.
    SocketWrapper server;
    EXPECT_FALSE(server.Bind(0));
    EXPECT_EQ(server.GetSocket(), SocketWrapper::kNoSocket);
    EXPECT_FALSE(server.Bind(port, "300.1.1.1"));
}

TEST(SocketWrapper, WithoutASocketEveryCallFailsAtOnce) {
    SocketWrapper s;
    char buffer[4] = {};
    EXPECT_FALSE(s.Listen(1));
    EXPECT_EQ(s.Accept(), nullptr);
    EXPECT_FALSE(s.ReceiveAll(buffer, 4));
    EXPECT_FALSE(s.ReceiveAll(buffer, 4, 3));
    EXPECT_EQ(s.ReceiveSome(buffer, 4), 0);
    EXPECT_EQ(s.Receive(buffer, 4, true), 0);
    EXPECT_FALSE(s.SendAll(buffer, 4));
    EXPECT_EQ(s.SendSome(buffer, 4), 0);
    EXPECT_EQ(s.Send(buffer, 4), 0);
    EXPECT_FALSE(s.SetReceiveTimeout(100));
    EXPECT_FALSE(s.SetSendTimeout(100));
    EXPECT_EQ(s.GetReceiveTimeout(), 0u);
    EXPECT_FALSE(s.WaitReadable(10));
    EXPECT_FALSE(s.WaitWritable(0, 1));
    EXPECT_EQ(s.SetNonBlocking(true), 0);
    EXPECT_EQ(s.SetKeepAlive(true), -1);
    EXPECT_FALSE(s.GetKeepAlive());
    EXPECT_TRUE(s.Close());
    // Nothing reached the system, so there is nothing to report.
    EXPECT_EQ(s.GetLastOperation(), kSocketOpNone);
    EXPECT_STREQ(s.GetErrorText(), "no error\n");
}

TEST(SocketWrapper, SendingToAPeerThatHasGoneFailsWithoutSignal) {
    // The default action of SIGPIPE ends the process: only the send flag keeps this test alive.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    Loopback loop;
    ASSERT_TRUE(loop.Open());
    loop.peer.reset();
    const std::vector<char> chunk = RandomBytes(64 * 1024);
    // The first sends may still land in the socket buffer before the reset arrives.
    EXPECT_TRUE(test::WaitFor([&] { return !loop.client.SendAll(chunk.data(), chunk.size()); }));
    const int error = loop.client.GetErrorNumber();
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
    EXPECT_EQ(loop.client.GetLastOperation(), kSocketOpSend);
    std::signal(SIGPIPE, previous);
}

TEST(SocketWrapper, WaitsTimeOutsAndRetriesOnHighDescriptors) {
    // select's sets end at descriptor 1024; the waits must work above it.
    constexpr int kHighDescriptor = 1100;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kHighDescriptor + 100)
        GTEST_SKIP() << "the descriptor limit " << limit.rlim_max << " is too low";
    const rlimit old = limit;
    if (limit.rlim_cur < kHighDescriptor + 100) limit.rlim_cur = kHighDescriptor + 100;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> filler;
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    // Every descriptor below the mark taken, so the sockets get numbers above it.
    filler.push_back(devNull);
    for (int fd = devNull; fd >= 0 && fd < kHighDescriptor - 1;) {
        fd = dup(devNull);
        if (fd >= 0) filler.push_back(fd);
    }
    {
        Loopback loop;
        ASSERT_TRUE(loop.Open());
        ASSERT_GE(loop.peer->GetSocket(), kHighDescriptor);
        ASSERT_GE(loop.client.GetSocket(), kHighDescriptor);

        EXPECT_FALSE(loop.peer->WaitReadable(20));
        EXPECT_EQ(loop.peer->GetLastOperation(), kSocketOpWait);
        EXPECT_TRUE(loop.client.WaitWritable(0, 30));
        ASSERT_TRUE(loop.client.SendAll("x", 1));
        EXPECT_TRUE(loop.peer->WaitReadable(0, 30));
        char byte = 0;
        ASSERT_TRUE(loop.peer->ReceiveAll(&byte, 1));

        SocketWrapper &peer = *loop.peer;
        EXPECT_FALSE(peer.SetReceiveTimeout(0));
        EXPECT_EQ(peer.GetReceiveTimeout(), 0u);
        ASSERT_TRUE(peer.SetReceiveTimeout(100));
        EXPECT_NEAR(peer.GetReceiveTimeout(), 100, 10);
        ASSERT_TRUE(peer.SetSendTimeout(2500));
        EXPECT_NEAR(peer.GetSendTimeout(), 2500, 10);

        // Nothing comes: the receive gives up after the time-out.
        char buffer[10] = {};
        Clock::time_point start = Clock::now();
        EXPECT_FALSE(peer.ReceiveAll(buffer, sizeof buffer));
        EXPECT_GE(ElapsedMs(start), 90);
        EXPECT_TRUE(peer.GetErrorNumber() == EAGAIN || peer.GetErrorNumber() == EWOULDBLOCK);
        // Retries only start once data has flowed: a first call that times out ends it
        // (a thousand retries would take 100 seconds).
        start = Clock::now();
        EXPECT_FALSE(peer.ReceiveAll(buffer, sizeof buffer, 1000));
        EXPECT_LT(ElapsedMs(start), 20000);

        // Half now, half after a pause of several time-outs: only the retrying form waits.
        ASSERT_TRUE(loop.client.SendAll("01234", 5));
        EXPECT_FALSE(peer.ReceiveAll(buffer, sizeof buffer));
        ASSERT_TRUE(loop.client.SendAll("56789", 5));
        EXPECT_EQ(peer.ReceiveSome(buffer, 5), 5);
        std::thread late([&] {
            loop.client.SendAll("abcde", 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            loop.client.SendAll("fghij", 5);
        });
        EXPECT_TRUE(peer.ReceiveAll(buffer, sizeof buffer, 200));
        late.join();
        EXPECT_EQ(std::string(buffer, sizeof buffer), "abcdefghij");

        EXPECT_EQ(peer.SetKeepAlive(true), 0);
        EXPECT_TRUE(peer.GetKeepAlive());
        EXPECT_EQ(peer.SetKeepAlive(false), 0);
        EXPECT_FALSE(peer.GetKeepAlive());

        // Non-blocking: an empty socket answers at once.
        EXPECT_EQ(peer.SetNonBlocking(true), 0);
        EXPECT_EQ(peer.Receive(buffer, 1, true), -1);
        EXPECT_TRUE(peer.GetErrorNumber() == EAGAIN || peer.GetErrorNumber() == EWOULDBLOCK);
        EXPECT_EQ(loop.server.SetNonBlocking(true), 0);
        EXPECT_EQ(loop.server.Accept(), nullptr);
        EXPECT_EQ(peer.SetNonBlocking(false), 0);
    }
    for (int fd : filler) close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
}

}  // namespace
