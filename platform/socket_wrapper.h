#pragma once
// SocketWrapper: one IPv4 TCP socket, blocking unless switched, with time-outs, readiness
// waits and keep-alive. A client connects by dotted address or host name; a server binds,
// listens and accepts. A wrapper is used by one thread at a time; the count of live wrappers
// is atomic (any thread).
//
// It carries bytes in the clear to whoever answers: there is no peer authentication and no
// encryption. Never send anything through it that needs either (passwords, personal data,
// anything that is run or installed).
//
// Failures are reported by results; the wrapper remembers the kind of call it made last and
// the system error of its last failed call, for GetErrorText and PrintError. Sends never raise
// SIGPIPE: a peer that has gone is an ordinary failure.

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The kind of call a wrapper made last; errors are reported under its name.
enum SocketOperation : int {
    kSocketOpNone = 0,
    kSocketOpCreate = 1,   // "socket"
    kSocketOpBind = 2,     // "bind"
    kSocketOpListen = 3,   // "listen"
    kSocketOpAccept = 4,   // "accept"
    kSocketOpConnect = 5,  // "connect"
    kSocketOpReceive = 6,  // "recive" (sic: the report text has always been spelt so)
    kSocketOpSend = 7,     // "send"
    kSocketOpOption = 8,   // "option"
    kSocketOpWait = 9,     // "select"
    kSocketOpClose = 10,   // "close"
};

// The report name of an operation; null outside 1 to 10.
const char *SocketOperationName(int operation);

class SocketWrapper {
public:
    static constexpr int kNoSocket = -1;

    // With `createSocket`, a new TCP socket at once. Never throws.
    explicit SocketWrapper(bool createSocket = false);
    ~SocketWrapper();
    SocketWrapper(const SocketWrapper &) = delete;
    SocketWrapper &operator=(const SocketWrapper &) = delete;

    // Binds a fresh socket to `port` (0 is refused) on the dotted local address, or on every
    // address when it is null.
    bool Bind(uint16_t port, const char *address = nullptr);
    bool Listen(int backlog);
    // Waits for a client (unless non-blocking); null on failure.
    std::unique_ptr<SocketWrapper> Accept();
    // Connects a fresh socket to a dotted address or a host name (its first IPv4 address).
    // Port 0, or a name that does not resolve, leaves no socket and port 0.
    bool Connect(const char *host, uint16_t port);
    // Shuts down the sending side of a connected socket, then closes it; the wrapper can be
    // used again. True without a socket.
    bool Close();

    // True when exactly `size` bytes arrived; an error or a closed connection ends it.
    bool ReceiveAll(void *buffer, size_t size);
    // The same, but once data has flowed an error is retried, up to `retries` errors in a row
    // (at once, without a pause); a closed connection still ends it.
    bool ReceiveAll(void *buffer, size_t size, int retries);
    // Receives until `size` bytes arrived, an error or the end of the connection. -1 when the
    // first call fails, 0 when the connection was already closed, otherwise the number of
    // bytes received (fewer than `size` when it ended early).
    ssize_t ReceiveSome(void *buffer, size_t size);
    // One receive call, taking the data (remove) or only looking at it; its result.
    ssize_t Receive(void *buffer, size_t size, bool remove);
    bool SendAll(const void *data, size_t size);
    bool SendAll(const void *data, size_t size, int retries);
    ssize_t SendSome(const void *data, size_t size);
    ssize_t Send(const void *data, size_t size);

    // 0 milliseconds is refused and changes nothing.
    bool SetReceiveTimeout(uint32_t milliseconds);
    bool SetSendTimeout(uint32_t milliseconds);
    // 0 when unset, without a socket, or when the option cannot be read.
    uint32_t GetReceiveTimeout() const;
    uint32_t GetSendTimeout() const;

    // True when the socket became readable (data, a client to accept, or the end of the
    // connection) or writable within the time. Works for any descriptor number.
    bool WaitReadable(long microseconds, long seconds);
    bool WaitReadable(int milliseconds);
    bool WaitWritable(long microseconds, long seconds);
    bool WaitWritable(int milliseconds);

    // 0 on success (and without a socket), else the system error.
    int SetNonBlocking(bool on);
    // 0 on success, -1 on failure or without a socket.
    int SetKeepAlive(bool on);
    bool GetKeepAlive() const;

    int GetSocket() const { return fd_; }
    // The peer's address for connected and accepted sockets, the local one after Bind.
    const sockaddr_in &GetAddress() const { return address_; }
    // The port given to Bind or Connect; 0 for an accepted socket.
    uint16_t GetPort() const { return port_; }
    bool IsConnected() const { return connected_; }
    int GetLastOperation() const { return lastOperation_; }
    // The address as dotted text; null without a socket.
    const char *GetAddressText();
    // The system error (errno) of the last failed call of the last operation; 0 when it did
    // not fail.
    int GetErrorNumber() const { return errorNumber_; }
    // "error number: N\n" on the output, then "<operation>: <message>\n" on the error stream;
    // "no error\n" before any operation.
    void PrintError() const;
    // "error number: N\n<message>\n", or "no error\n" before any operation.
    const char *GetErrorText();

    static int GetLiveCount();

private:
    SocketWrapper(int fd, const sockaddr_in &peer);
    bool CreateSocket();
    void Begin(int operation);
    void Fail() { errorNumber_ = errno; }
    bool Wait(short events, long long milliseconds);
    bool SetTimeout(int option, uint32_t milliseconds);
    uint32_t GetTimeout(int option) const;
    template <typename Call>
    bool TransferAll(int operation, size_t size, bool retry, int retries, Call call);
    template <typename Call>
    ssize_t TransferSome(int operation, size_t size, Call call);

    std::string errorText_;
    std::string addressText_;
    bool connected_ = false;
    int lastOperation_ = kSocketOpNone;
    int errorNumber_ = 0;
    int fd_ = kNoSocket;
    sockaddr_in address_{};
    uint16_t port_ = 0;
};
