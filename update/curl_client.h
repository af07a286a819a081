#pragma once
// The command-line HTTP client. The program does no HTTP itself: every transfer runs the curl tool
// as a child process with an argument vector (no shell), reads what it prints without blocking,
// reports the percentage of curl's progress bar and lets the caller cancel.
//
// A transfer succeeds only when curl says so with its exit code: every transfer passes "-f", so
// an HTTP error page is a failure, not a saved file. The download forms also need the progress
// bar to have passed 97 percent, so a server must send a Content-Length for them.
//
// curl reads no configuration but ours ("-q" first: a ~/.curlrc could turn the peer check off or
// send the transfer elsewhere), takes every address literally ("-g": no "{a,b}" or "[1-9]"
// expansion into several requests), and gives up on a connection, TLS handshake included, after
// the low-speed time, as it does on a stalled transfer.
//
// Threads: a CurlRequest belongs to the thread that runs its transfer, which blocks until curl
// has ended. The curl path and the user agent may be set and read from any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Longest texts the settings accept (a longer one leaves the old value).
constexpr size_t kCurlPathCapacity = 1024;
constexpr size_t kCurlUserAgentCapacity = 256;
// A reply kept in memory is never larger than this; a bigger one fails the transfer.
constexpr size_t kCurlDefaultMaxReply = 1024 * 1024;
// A download counts only when curl's bar went past this percentage.
constexpr float kCurlCompletePercent = 97.0f;

// The curl program; "" until set. Any thread.
void SetCurlPath(const std::string &path);
std::string GetCurlPath();
// Sent with "-A" when set. Any thread.
void SetCurlUserAgent(const std::string &text);
std::string GetCurlUserAgent();

struct CurlRequest;
// Non-zero to go on, 0 to cancel. Polled about once a millisecond.
using CurlCancelCallback = int (*)(CurlRequest *request, void *user);
// Every chunk curl printed (zero-terminated; `length` bytes).
using CurlOutputCallback = void (*)(CurlRequest *request, const char *text, int length, void *user);
// The progress percentage, only ever rising; a successful download ends with 100.
using CurlProgressCallback = void (*)(CurlRequest *request, float percent, void *user);

// How the proxy is spoken to.
enum CurlProxyType : uint32_t {
    kCurlProxyHttp = 0,    // "-x"
    kCurlProxyHttp10 = 1,  // "--proxy1.0"
    kCurlProxySocks4 = 2,  // "--socks4"
    kCurlProxySocks5 = 3,  // "--socks5"
};

// The options of one transfer. A value on the stack of the thread that runs the transfer.
// An empty text means the option is not passed.
struct CurlRequest {
    std::string proxyHost;
    std::string proxyPort;  // decimal text, appended to the host as ":port"
    std::string user;
    std::string password;
    uint32_t proxyType = kCurlProxyHttp;  // any unknown value is spoken as "-x"
    uint32_t proxyAuth = 0;        // non-zero: the credentials are the proxy's, else the server's
    int32_t lowSpeedTime = 60;     // seconds ("-y")
    int32_t lowSpeedLimit = 1024;  // bytes per second ("-Y")
    std::string certFile;          // client certificate with its key ("-E")
    std::string certType;          // "--cert-type" / "--key-type"
    std::string keyFile;           // "--key"
    std::string caFile;            // "--cacert"
    bool verifyPeer = true;        // false adds "-k"
    // Protocols curl may use, also after a redirect ("--proto", "--proto-redir"), such as
    // "=https"; empty leaves curl's own choice.
    std::string protocols;
    size_t maxReplyBytes = kCurlDefaultMaxReply;

    CurlCancelCallback onCancel = nullptr;
    void *cancelUser = nullptr;
    CurlOutputCallback onOutput = nullptr;
    void *outputUser = nullptr;
    CurlProgressCallback onProgress = nullptr;
    void *progressUser = nullptr;

    // Why the last transfer failed, for a message or a report; "" after a success.
    std::string failure;
    // curl's exit code of the last transfer; -1 when curl did not run to its own end.
    int exitCode = -1;

    // Back to the defaults above.
    void Init();
    // Client certificate and CA file (each cleared when empty); clears certType and keyFile.
    void SetCertificates(const std::string &clientCertificate, const std::string &caFileName);
    void SetVerifyPeer(bool verify) { verifyPeer = verify; }
    // Only when both are above 0.
    void SetLowSpeed(int32_t seconds, int32_t bytesPerSecond);
    void GetLowSpeed(int32_t *seconds, int32_t *bytesPerSecond) const;
    // The port is left out when it is not in 1..65534.
    void SetProxy(const std::string &host, int port, const std::string &userName,
                  const std::string &userPassword, uint32_t type, uint32_t proxyAuthFlag);
    void SetCancelCallback(CurlCancelCallback fn, void *userValue);
    void SetOutputCallback(CurlOutputCallback fn, void *userValue);
    void SetProgressCallback(CurlProgressCallback fn, void *userValue);
};

// Transfers. Each blocks until curl has ended; a cancelled transfer has killed curl before it
// returns. False or no reply at once when no curl path is set or a needed text is empty.

// Downloads `url` into `outputPath`. True when curl exited with 0 and its bar passed 97 percent.
bool CurlDownloadToFile(const std::string &outputPath, CurlRequest &request,
                        const std::string &url);
// Downloads each (url, file) pair; true only when every one succeeded.
bool CurlDownloadFiles(CurlRequest &request,
                       const std::vector<std::pair<std::string, std::string>> &urlsAndFiles);
// Posts the fields ("name=value", the value taken literally: never a file to upload) as a
// multipart form and saves the reply into `outputPath`, with the download's success rule.
bool CurlPostFormToFile(CurlRequest &request, const std::string &outputPath, const std::string &url,
                        const std::vector<std::string> &fields);

// Posts the fields as a multipart form and returns what curl wrote to its standard output. No
// reply (std::nullopt) when curl could not start, exited with an error (an HTTP error included),
// was cancelled, or the reply was larger than the request's maxReplyBytes.
std::optional<std::string> CurlPostForm(CurlRequest &request, const std::string &url,
                                        const std::vector<std::string> &fields);
// The same for a plain GET.
std::optional<std::string> CurlGetToMemory(CurlRequest &request, const std::string &url);

// The highest percentage in curl's progress output: a number between a blank and a "%"
// ("###### 45.6%" gives 45.6; of several bars rewritten with "\r" the highest counts, so a "%" in
// an error message after the bar does not hide it). Only plain decimals from 0 to 100 count
// ("45", "45.6"); a sign, an exponent, hex, "inf" or "nan" is no percentage. 0 when there is
// none. Never depends on the locale.
float CurlParsePercent(std::string_view text);

// Whether curl's exit code says that TLS failed: the server's certificate, our own certificate or
// the CA file, or the handshake itself.
bool IsCurlTlsFailure(int exitCode);

// The argument vector of a transfer, curl's path first. `progressBar` adds "-#"; `configFile`
// names the private file that carries the credentials (see CurlWriteCredentialsConfig);
// `operationArgs` are the transfer's own arguments, which end with the address.
std::vector<std::string> BuildCurlArguments(const CurlRequest &request, bool progressBar,
                                            const std::string &configFile,
                                            const std::vector<std::string> &operationArgs);
// Whether the request has credentials to pass (only together with a proxy).
bool CurlNeedsCredentials(const CurlRequest &request);
// The text of the credentials file: one "user" or "proxy-user" line with the value quoted.
std::string CurlCredentialsConfig(const CurlRequest &request);
