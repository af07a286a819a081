/*
 * Wraps one IPv4 TCP descriptor. Each public call first records its operation kind and clears the
 * error through Begin, then makes the system call, and on failure copies errno through Fail;
 * GetErrorText and PrintError report from that pair. The all-bytes and some-bytes send and receive
 * forms share two templates, which take the single system call as a lambda keyed by the offset
 * done so far. Close is the only place a descriptor is released, and Bind and Connect call it
 * first, so one wrapper can be reused. A process-wide atomic counts the live wrappers.
 */
#include "platform/socket_wrapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Raised by both constructors and lowered by the destructor, so GetLiveCount includes wrappers
// made by Accept; it is atomic because wrappers may live on different threads.
std::atomic<int> g_liveWrappers{0};

// Indexed by operation minus one, so kSocketOpCreate (1) maps to the first entry and
// kSocketOpClose (10) to the last; the entries must stay in enum order.
const char *const kOperationNames[] = {"socket", "bind", "listen", "accept", "connect",
                                       "recive", "send", "option", "select", "close"};

// strerror_r comes in a GNU and a POSIX form; both end up as text here.
[[maybe_unused]] const char *ErrorTextOf(int result, const char *buffer) {
    // Chosen by overload resolution when strerror_r returns int: 0 means the buffer was filled,
    // and anything else gives a fixed text.
    return result == 0 ? buffer : "Unknown error";
}
// Chosen when strerror_r returns a pointer, which may be a static string rather than the buffer,
// so it is used as returned.
[[maybe_unused]] const char *ErrorTextOf(const char *text, const char *) {
    return text;
}

// Returns a std::string copy, so the text outlives the local buffer.
std::string SystemMessage(int error) {
    char buffer[256] = {};
    return ErrorTextOf(strerror_r(error, buffer, sizeof buffer), buffer);
}

// Milliseconds(1500, 2) is 2000 + (1500 + 999) / 1000 = 2002, and a single microsecond becomes 1
// rather than 0.
long long Milliseconds(long microseconds, long seconds) {
    // A partial millisecond still waits: poll counts whole ones.
    return static_cast<long long>(seconds) * 1000 +
           (static_cast<long long>(microseconds) + 999) / 1000;
}

}  // namespace

const char *SocketOperationName(int operation) {
    // Operation 0 (none) and any value outside the enum give null, which PrintError and
    // GetErrorText treat as no error.
    return operation >= kSocketOpCreate && operation <= kSocketOpClose
               ? kOperationNames[operation - 1]
               : nullptr;
}

// The wrapper is counted before the socket is made, so one whose CreateSocket failed is still
// counted and is uncounted by the destructor.
SocketWrapper::SocketWrapper(bool createSocket) {
    ++g_liveWrappers;
    if (createSocket) CreateSocket();
}

// Used only by Accept, for a descriptor it already owns. The wrapper starts connected with the
// peer's address, takes over closing the descriptor, and leaves port_ at 0.
SocketWrapper::SocketWrapper(int fd, const sockaddr_in &peer)
    : connected_(true), fd_(fd), address_(peer) {
    ++g_liveWrappers;
}

SocketWrapper::~SocketWrapper() {
    Close();
    --g_liveWrappers;
}

int SocketWrapper::GetLiveCount() {
    return g_liveWrappers.load();
}

// Every operation starts here; clearing the error means GetErrorNumber only ever describes the
// latest operation.
void SocketWrapper::Begin(int operation) {
    lastOperation_ = operation;
    errorNumber_ = 0;
}

bool SocketWrapper::CreateSocket() {
    Begin(kSocketOpCreate);
    // Children started by the program must not inherit connections.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        Fail();
        fd_ = kNoSocket;
        return false;
    }
    return true;
}

bool SocketWrapper::Close() {
    // Without a descriptor nothing is recorded, so an earlier error stays readable.
    if (fd_ < 0) return true;
    Begin(kSocketOpClose);
    // Only a connected socket is shut down for writing first, so the peer sees the end of the
    // data; listening and unconnected sockets are just closed.
    if (connected_) shutdown(fd_, SHUT_WR);
    const bool closed = close(fd_) == 0;
    if (!closed) Fail();
    // The descriptor number is dropped whatever close returned, which leaves the wrapper empty and
    // reusable.
    fd_ = kNoSocket;
    connected_ = false;
    return closed;
}

bool SocketWrapper::Bind(uint16_t port, const char *address) {
    Close();
    // Port 0 is refused after Close and before a new socket is made, so that case leaves the
    // wrapper empty.
    if (port == 0) return false;
    if (!CreateSocket()) return false;
    port_ = port;
    address_ = sockaddr_in{};
    address_.sin_family = AF_INET;
    address_.sin_port = htons(port);
    address_.sin_addr.s_addr = htonl(INADDR_ANY);
    Begin(kSocketOpBind);
    // Text that is not a dotted IPv4 address is reported as EINVAL under the bind operation; the
    // freshly made socket stays open but unbound.
    if (address && inet_pton(AF_INET, address, &address_.sin_addr) != 1) {
        errorNumber_ = EINVAL;
        return false;
    }
    if (bind(fd_, reinterpret_cast<const sockaddr *>(&address_), sizeof address_) != 0) {
        Fail();
        return false;
    }
    return true;
}

bool SocketWrapper::Listen(int backlog) {
    if (fd_ < 0) return false;
    Begin(kSocketOpListen);
    if (listen(fd_, backlog) == 0) return true;
    Fail();
    return false;
}

std::unique_ptr<SocketWrapper> SocketWrapper::Accept() {
    // The descriptor is the only thing checked here; accepting on a socket that does not listen
    // fails in accept4 and is recorded through Fail.
    if (fd_ < 0) return nullptr;
    Begin(kSocketOpAccept);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(fd_, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        Fail();
        return nullptr;
    }
    // The returned wrapper owns the accepted descriptor and closes it when destroyed.
    return std::unique_ptr<SocketWrapper>(new SocketWrapper(fd, peer));
}

bool SocketWrapper::Connect(const char *host, uint16_t port) {
    Close();
    // These checks run after Close, so a refused call also leaves the wrapper empty.
    if (!host || !*host || port == 0) return false;
    if (!CreateSocket()) return false;
    port_ = port;
    Begin(kSocketOpConnect);
    address_ = sockaddr_in{};
    address_.sin_family = AF_INET;
    address_.sin_port = htons(port);
    // A dotted address is used as it stands. Any other text goes to the resolver, restricted to
    // IPv4 stream results, and the first result is used.
    if (inet_pton(AF_INET, host, &address_.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
            if (found) freeaddrinfo(found);
            // A name that does not resolve undoes the whole call: the socket is closed, port and
            // address are cleared, and the failure is filed under the create operation.
            Close();
            port_ = 0;
            address_ = sockaddr_in{};
            lastOperation_ = kSocketOpCreate;
            // The resolver reports through its own codes; this is the nearest system error.
            errorNumber_ = EHOSTUNREACH;
            return false;
        }
        // The result is read as sockaddr_in because the hints ask only for AF_INET results.
        address_.sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    connected_ = connect(fd_, reinterpret_cast<const sockaddr *>(&address_), sizeof address_) == 0;
    if (!connected_) Fail();
    return connected_;
}

// Repeats call(done), which moves bytes starting at offset done, until size bytes have moved. A
// return of 0 ends the transfer with no error number, because Begin cleared it.
template <typename Call>
bool SocketWrapper::TransferAll(int operation, size_t size, bool retry, int retries, Call call) {
    if (fd_ < 0) return false;
    Begin(operation);
    size_t done = 0;
    bool flowed = false;
    int errors = 0;
    while (done < size) {
        const ssize_t n = call(done);
        if (n == 0) return false;  // the connection has ended
        if (n < 0) {
            Fail();
            // Retries happen only with retry set and only after some bytes have moved; progress
            // resets errors. With retries 3, three failures in a row end the transfer. With 0 or
            // 1, the first failure ends it, since ++errors is already 1.
            if (!retry || !flowed || ++errors >= retries) return false;
            continue;
        }
        flowed = true;
        errors = 0;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Only a failure on the first call gives -1. A failure or end of connection after that stops the
// loop, and the count so far is returned with the error still recorded. With size 100, a first
// call of 60 followed by 0 returns 60.
template <typename Call>
ssize_t SocketWrapper::TransferSome(int operation, size_t size, Call call) {
    if (fd_ < 0) return 0;
    Begin(operation);
    // A zero-byte request returns 0 without a system call, the same result a closed connection
    // gives.
    if (size == 0) return 0;
    ssize_t n = call(0);
    if (n < 0) {
        Fail();
        return -1;
    }
    size_t done = static_cast<size_t>(n);
    while (n > 0 && done < size) {
        n = call(done);
        if (n < 0) Fail();
        if (n > 0) done += static_cast<size_t>(n);
    }
    // When the connection ends part-way the bytes that did arrive are still reported, so the
    // caller knows how much of its buffer is valid.
    return static_cast<ssize_t>(done);
}

bool SocketWrapper::ReceiveAll(void *buffer, size_t size) {
    char *out = static_cast<char *>(buffer);
    // The lambda captures by reference, and each call resumes at out + done with size - done bytes
    // left.
    return TransferAll(kSocketOpReceive, size, false, 0,
                       [&](size_t done) { return recv(fd_, out + done, size - done, 0); });
}

bool SocketWrapper::ReceiveAll(void *buffer, size_t size, int retries) {
    char *out = static_cast<char *>(buffer);
    return TransferAll(kSocketOpReceive, size, true, retries,
                       [&](size_t done) { return recv(fd_, out + done, size - done, 0); });
}

ssize_t SocketWrapper::ReceiveSome(void *buffer, size_t size) {
    char *out = static_cast<char *>(buffer);
    return TransferSome(kSocketOpReceive, size,
                        [&](size_t done) { return recv(fd_, out + done, size - done, 0); });
}

ssize_t SocketWrapper::Receive(void *buffer, size_t size, bool remove) {
    if (fd_ < 0) return 0;
    Begin(kSocketOpReceive);
    // MSG_PEEK leaves the bytes queued, so the next receive gets the same data again.
    const ssize_t n = recv(fd_, buffer, size, remove ? 0 : MSG_PEEK);
    if (n < 0) Fail();
    return n;
}

bool SocketWrapper::SendAll(const void *data, size_t size) {
    const char *in = static_cast<const char *>(data);
    return TransferAll(kSocketOpSend, size, false, 0, [&](size_t done) {
        return send(fd_, in + done, size - done, MSG_NOSIGNAL);
    });
}

bool SocketWrapper::SendAll(const void *data, size_t size, int retries) {
    const char *in = static_cast<const char *>(data);
    return TransferAll(kSocketOpSend, size, true, retries, [&](size_t done) {
        return send(fd_, in + done, size - done, MSG_NOSIGNAL);
    });
}

ssize_t SocketWrapper::SendSome(const void *data, size_t size) {
    const char *in = static_cast<const char *>(data);
    return TransferSome(kSocketOpSend, size, [&](size_t done) {
        return send(fd_, in + done, size - done, MSG_NOSIGNAL);
    });
}

// One send call, which may move fewer bytes than asked; -1 on failure, with the error recorded.
ssize_t SocketWrapper::Send(const void *data, size_t size) {
    if (fd_ < 0) return 0;
    Begin(kSocketOpSend);
    const ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
    if (n < 0) Fail();
    return n;
}

bool SocketWrapper::SetTimeout(int option, uint32_t milliseconds) {
    // 0 is refused because a zero timeval would switch the time-out off.
    if (fd_ < 0 || milliseconds == 0) return false;
    Begin(kSocketOpOption);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
    // 1500 ms becomes tv_sec 1 and tv_usec 500000.
    tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    if (setsockopt(fd_, SOL_SOCKET, option, &tv, sizeof tv) == 0) return true;
    Fail();
    return false;
}

uint32_t SocketWrapper::GetTimeout(int option) const {
    if (fd_ < 0) return 0;
    timeval tv{};
    socklen_t length = sizeof tv;
    if (getsockopt(fd_, SOL_SOCKET, option, &tv, &length) != 0) return 0;
    // Whole milliseconds: 1 s plus 500000 µs gives 1500, and any sub-millisecond rest is dropped.
    return static_cast<uint32_t>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

bool SocketWrapper::SetReceiveTimeout(uint32_t milliseconds) {
    return SetTimeout(SO_RCVTIMEO, milliseconds);
}

bool SocketWrapper::SetSendTimeout(uint32_t milliseconds) {
    return SetTimeout(SO_SNDTIMEO, milliseconds);
}

uint32_t SocketWrapper::GetReceiveTimeout() const {
    return GetTimeout(SO_RCVTIMEO);
}

uint32_t SocketWrapper::GetSendTimeout() const {
    return GetTimeout(SO_SNDTIMEO);
}

// poll, not select: select's descriptor sets end at 1024, and a higher descriptor would be
// written outside them.
bool SocketWrapper::Wait(short events, long long milliseconds) {
    if (fd_ < 0) return false;
    Begin(kSocketOpWait);
    pollfd entry{fd_, events, 0};
    // Negative times become 0, an immediate check, because poll would read -1 as waiting forever;
    // anything above INT_MAX is capped.
    const int timeout = static_cast<int>(milliseconds < 0         ? 0
                                         : milliseconds > INT_MAX ? INT_MAX
                                                                  : milliseconds);
    const int ready = poll(&entry, 1, timeout);
    // A failed poll, including one interrupted by a signal, records the error and gives false.
    if (ready < 0) Fail();
    // As select does, an error or a hang-up counts as ready: the next call reports it.
    return ready > 0 && (entry.revents & (events | POLLERR | POLLHUP));
}

bool SocketWrapper::WaitReadable(long microseconds, long seconds) {
    // The microseconds come first in this form: WaitReadable(500000, 1) waits up to 1500 ms.
    return Wait(POLLIN, Milliseconds(microseconds, seconds));
}

bool SocketWrapper::WaitReadable(int milliseconds) {
    return Wait(POLLIN, milliseconds);
}

bool SocketWrapper::WaitWritable(long microseconds, long seconds) {
    return Wait(POLLOUT, Milliseconds(microseconds, seconds));
}

bool SocketWrapper::WaitWritable(int milliseconds) {
    return Wait(POLLOUT, milliseconds);
}

int SocketWrapper::SetNonBlocking(bool on) {
    if (fd_ < 0) return 0;
    Begin(kSocketOpOption);
    // Only O_NONBLOCK is changed; the other status flags read by F_GETFL are written back
    // unchanged.
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0 || fcntl(fd_, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) {
        Fail();
        return errorNumber_;
    }
    return 0;
}

int SocketWrapper::SetKeepAlive(bool on) {
    if (fd_ < 0) return -1;
    Begin(kSocketOpOption);
    const int value = on ? 1 : 0;
    const int result = setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
    if (result != 0) Fail();
    return result;
}

bool SocketWrapper::GetKeepAlive() const {
    if (fd_ < 0) return false;
    int value = 0;
    socklen_t length = sizeof value;
    // Any nonzero option value counts as on, and a failed read counts as off.
    return getsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &value, &length) == 0 && value != 0;
}

const char *SocketWrapper::GetAddressText() {
    if (fd_ < 0) return nullptr;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address_.sin_addr, text, sizeof text);
    // The text is kept in addressText_, so the pointer stays valid until the next call or the
    // wrapper's end.
    addressText_ = text;
    return addressText_.c_str();
}

void SocketWrapper::PrintError() const {
    // Before any operation lastOperation_ is kSocketOpNone, which has no name.
    const char *name = SocketOperationName(lastOperation_);
    if (!name) {
        std::fputs("no error\n", stdout);
        return;
    }
    std::printf("error number: %i\n", errorNumber_);
    // stdout is flushed before stderr is written, so the two lines come out in order when both go
    // to one terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, SystemMessage(errorNumber_).c_str());
}

const char *SocketWrapper::GetErrorText() {
    if (!SocketOperationName(lastOperation_)) {
        errorText_ = "no error\n";
    } else {
        // Kept in errorText_ so the returned pointer lives until the next call; unlike PrintError,
        // it leaves out the operation name.
        errorText_ = "error number: " + std::to_string(errorNumber_) + "\n" +
                     SystemMessage(errorNumber_) + "\n";
    }
    return errorText_.c_str();
}
