#include "update/curl_client.h"

#include <glib.h>
#include <unistd.h>

#include <mutex>

#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/small_helpers.h"

namespace {

// curl prints its bar in chunks; reads take at most this much less one byte.
constexpr int kReadBufferBytes = 32768;
// The first reply buffer; most replies fit.
constexpr size_t kReplyReserveBytes = 65536;
// Pace of the transfer loops: a wait for curl's end between reads.
constexpr int kPassMilliseconds = 1;
// A text shorter than this cannot hold a percentage worth reading.
constexpr size_t kMinPercentChunk = 4;
// More than one bar's width; the rest of an endless line is not kept.
constexpr size_t kMaxBarBytes = 1024;
constexpr float kFullPercent = 100.0f;
constexpr int kHighestProxyPort = 65534;
// How long a killed curl is given to be collected.
constexpr int kReapMilliseconds = 1000;
// More digits than a percentage of curl's bar ever has ("100.0"); a longer number is no bar.
constexpr size_t kMaxPercentDigits = 8;

struct CurlSettings {
    std::mutex mutex;
    std::string path;
    std::string userAgent;
};

// Never destroyed: a worker abandoned at exit may still read it.
CurlSettings &Settings() {
    static CurlSettings *settings = new CurlSettings;
    return *settings;
}

const char *ProxyOption(uint32_t type) {
    switch (type) {
        case kCurlProxyHttp10:
            return "--proxy1.0";
        case kCurlProxySocks4:
            return "--socks4";
        case kCurlProxySocks5:
            return "--socks5";
        default:
            return "-x";
    }
}

// curl reads "file:password" after "-E"; a ':' or '\' of the path itself must be escaped.
std::string EscapeCertificatePath(const std::string &path) {
    std::string escaped;
    for (char c : path) {
        if (c == ':' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// A double-quoted value of curl's config file syntax.
std::string QuoteConfigValue(const std::string &value) {
    std::string quoted = "\"";
    for (char c : value) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

// The credentials travel in a file only we can read, never on the command line, which every
// user of the machine can see. Removed when the transfer ends.
class CredentialsFile {
public:
    explicit CredentialsFile(const CurlRequest &request) {
        if (!CurlNeedsCredentials(request)) return;
        gchar *name = nullptr;
        const int fd = g_file_open_tmp("morvane-curl-XXXXXX", &name, nullptr);
        if (fd < 0) {
            failed_ = true;
            return;
        }
        path_ = name;
        g_free(name);
        const std::string text = CurlCredentialsConfig(request);
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t count = write(fd, text.data() + done, text.size() - done);
            if (count <= 0) break;
            done += static_cast<size_t>(count);
        }
        failed_ = close(fd) != 0 || done != text.size();
    }
    ~CredentialsFile() {
        if (!path_.empty()) RemoveFile(path_);
    }
    CredentialsFile(const CredentialsFile &) = delete;
    CredentialsFile &operator=(const CredentialsFile &) = delete;

    bool Failed() const { return failed_; }
    const std::string &Path() const { return path_; }

private:
    std::string path_;
    bool failed_ = false;
};

// What a TLS exit code of curl means; null for the other codes.
const char *TlsFailureText(int exitCode) {
    switch (exitCode) {
        case 35:
            return "the TLS handshake failed";
        case 53:
        case 54:
        case 66:
            return "the TLS engine cannot be used";
        case 58:
            return "our client certificate cannot be used";
        case 59:
            return "no TLS cipher could be agreed";
        case 60:
            return "the server's certificate is not issued by our CA";
        case 77:
            return "the CA file cannot be read";
        case 80:
            return "the TLS connection did not close cleanly";
        case 82:
        case 83:
        case 91:
            return "the server's certificate failed a check";
        case 90:
            return "the server's key is not the pinned one";
        case 98:
            return "the server wants a client certificate";
        default:
            return nullptr;
    }
}

// A plain decimal from 0 to 100 ("7", "45.6", "100.0"); anything else gives nothing.
std::optional<float> PlainPercent(std::string_view number) {
    if (number.empty() || number.size() > kMaxPercentDigits) return std::nullopt;
    bool point = false;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c >= '0' && c <= '9') continue;
        // One point, with digits on both sides.
        if (c != '.' || point || i == 0 || i + 1 == number.size()) return std::nullopt;
        point = true;
    }
    const float value = StringToFloat(std::string(number));
    if (value > kFullPercent) return std::nullopt;
    return value;
}

std::vector<std::string> FormArguments(const std::vector<std::string> &fields) {
    std::vector<std::string> args;
    for (const std::string &field : fields) {
        // "--form-string" takes the value literally: a value that starts with "@" or "<" would
        // make "-F" upload a local file.
        args.push_back("--form-string");
        args.push_back(field);
    }
    return args;
}

bool FieldsAreUsable(const std::vector<std::string> &fields) {
    if (fields.empty()) return false;
    for (const std::string &field : fields) {
        const size_t equals = field.find('=');
        if (equals == std::string::npos || equals == 0) return false;
    }
    return true;
}

// One run of curl with its request; the parts both transfer loops share.
class CurlRun {
public:
    CurlRun(CurlRequest &request, bool progressBar, std::vector<std::string> operationArgs,
            int pipeMode)
        : request_(request), credentials_(request) {
        request_.failure.clear();
        request_.exitCode = -1;
        if (credentials_.Failed()) {
            request_.failure = "the credentials file could not be written";
            return;
        }
        const std::vector<std::string> args =
            BuildCurlArguments(request, progressBar, credentials_.Path(), operationArgs);
        // A transfer nobody waits for any more would go on writing the installer file.
        process_.SetEndsWithProgram(true);
        if (process_.Start(args, pipeMode, args.front()) <= 0) {
            request_.failure = "curl could not be started: " + args.front();
            return;
        }
        started_ = true;
    }
    ~CurlRun() {
        if (started_ && process_.WaitExit(0) == 0) {
            process_.Terminate();
            process_.WaitExit(kReapMilliseconds);
        }
    }
    CurlRun(const CurlRun &) = delete;
    CurlRun &operator=(const CurlRun &) = delete;

    bool Started() const { return started_; }

    // Reads one chunk; 0 when nothing is waiting.
    int Read(char *buffer) {
        const int count = process_.ReadOutput(buffer, kReadBufferBytes);
        if (count > 0 && request_.onOutput) {
            request_.onOutput(&request_, buffer, count, request_.outputUser);
        }
        return count;
    }

    // False (curl killed) when the caller asked to cancel.
    bool PollCancel() {
        if (!request_.onCancel || request_.onCancel(&request_, request_.cancelUser) != 0) {
            return true;
        }
        Kill("cancelled");
        return false;
    }

    // True once curl has ended (a pass of the loop's pace otherwise).
    bool WaitPass() { return process_.WaitExit(kPassMilliseconds) != 0; }

    void Kill(const char *why) {
        process_.Terminate();
        process_.WaitExit(kReapMilliseconds);
        request_.failure = why;
    }

    // After the end: true for exit code 0, otherwise the reason is recorded.
    bool ExitedCleanly() {
        if (!request_.failure.empty()) return false;
        const int code = process_.GetExitCode();
        request_.exitCode = code;
        if (code == 0) return true;
        request_.failure = "curl failed with exit code " + IntToString(code);
        if (const char *tls = TlsFailureText(code)) request_.failure += ": " + std::string(tls);
        return false;
    }

private:
    CurlRequest &request_;
    CredentialsFile credentials_;
    ZChildProcess process_;
    bool started_ = false;
};

bool RunDownload(CurlRequest &request, std::vector<std::string> operationArgs) {
    CurlRun run(request, true, std::move(operationArgs), ZChildProcess::kInputMergedOutput);
    if (!run.Started()) return false;
    char buffer[kReadBufferBytes];
    float best = 0.0f;
    // curl draws a bar in more than one write, so a read can end inside it ("#### " and then
    // "100.0%"): the bar still being drawn is carried over to the next read.
    std::string bar;
    auto take = [&](int count) {
        bar.append(buffer, static_cast<size_t>(count));
        const float percent = bar.size() >= kMinPercentChunk ? CurlParsePercent(bar) : 0.0f;
        const size_t lineEnd = bar.find_last_of("\r\n");
        if (lineEnd != std::string::npos) bar.erase(0, lineEnd + 1);
        if (bar.size() > kMaxBarBytes) bar.erase(0, bar.size() - kMaxBarBytes);
        if (!(percent > best)) return;
        best = percent;
        if (request.onProgress) request.onProgress(&request, best, request.progressUser);
    };
    for (;;) {
        if (const int count = run.Read(buffer); count > 0) take(count);
        if (!run.PollCancel()) return false;
        if (run.WaitPass()) break;
    }
    // The pipe can still hold the last bars (and the error) after curl has ended.
    while (const int count = run.Read(buffer)) take(count);
    if (!run.ExitedCleanly()) return false;
    // Written so that no value that is not a number could ever pass.
    if (!(best > kCurlCompletePercent)) {
        request.failure = "the transfer did not complete";
        return false;
    }
    if (best < kFullPercent && request.onProgress) {
        request.onProgress(&request, kFullPercent, request.progressUser);
    }
    return true;
}

std::optional<std::string> RunReply(CurlRequest &request, std::vector<std::string> operationArgs) {
    // Only curl's standard output: its messages would spoil the reply.
    CurlRun run(request, false, std::move(operationArgs), ZChildProcess::kInputOutputPipes);
    if (!run.Started()) return std::nullopt;
    std::string reply;
    reply.reserve(kReplyReserveBytes);
    char buffer[kReadBufferBytes];
    auto take = [&](int count) {
        reply.append(buffer, static_cast<size_t>(count));
        if (reply.size() <= request.maxReplyBytes) return true;
        run.Kill("the reply is too large");
        return false;
    };
    for (;;) {
        if (const int count = run.Read(buffer); count > 0 && !take(count)) return std::nullopt;
        if (!run.PollCancel()) return std::nullopt;
        if (run.WaitPass()) break;
    }
    while (const int count = run.Read(buffer)) {
        if (!take(count)) return std::nullopt;
    }
    if (!run.ExitedCleanly()) return std::nullopt;
    return reply;
}

bool Usable(CurlRequest &request, std::initializer_list<const std::string *> texts) {
    request.failure.clear();
    if (GetCurlPath().empty()) {
        request.failure = "no curl program is set";
        return false;
    }
    for (const std::string *text : texts) {
        if (text->empty()) {
            request.failure = "an address or a file name is missing";
            return false;
        }
    }
    return true;
}

}  // namespace

void SetCurlPath(const std::string &path) {
    if (path.size() >= kCurlPathCapacity) return;
    std::lock_guard<std::mutex> guard(Settings().mutex);
    Settings().path = path;
}

std::string GetCurlPath() {
    std::lock_guard<std::mutex> guard(Settings().mutex);
    return Settings().path;
}

void SetCurlUserAgent(const std::string &text) {
    if (text.size() >= kCurlUserAgentCapacity) return;
    std::lock_guard<std::mutex> guard(Settings().mutex);
    Settings().userAgent = text;
}

std::string GetCurlUserAgent() {
    std::lock_guard<std::mutex> guard(Settings().mutex);
    return Settings().userAgent;
}

void CurlRequest::Init() {
    *this = CurlRequest{};
}

void CurlRequest::SetCertificates(const std::string &clientCertificate,
                                  const std::string &caFileName) {
    certFile = clientCertificate;
    caFile = caFileName;
    certType.clear();
    keyFile.clear();
}

void CurlRequest::SetLowSpeed(int32_t seconds, int32_t bytesPerSecond) {
    if (seconds <= 0 || bytesPerSecond <= 0) return;
    lowSpeedTime = seconds;
    lowSpeedLimit = bytesPerSecond;
}

void CurlRequest::GetLowSpeed(int32_t *seconds, int32_t *bytesPerSecond) const {
    if (seconds) *seconds = lowSpeedTime;
    if (bytesPerSecond) *bytesPerSecond = lowSpeedLimit;
}

void CurlRequest::SetProxy(const std::string &host, int port, const std::string &userName,
                           const std::string &userPassword, uint32_t type, uint32_t proxyAuthFlag) {
    proxyHost = host;
    proxyPort = port > 0 && port <= kHighestProxyPort ? IntToString(port) : std::string();
    user = userName;
    password = userPassword;
    proxyType = type;
    proxyAuth = proxyAuthFlag;
}

void CurlRequest::SetCancelCallback(CurlCancelCallback fn, void *userValue) {
    onCancel = fn;
    cancelUser = userValue;
}

void CurlRequest::SetOutputCallback(CurlOutputCallback fn, void *userValue) {
    onOutput = fn;
    outputUser = userValue;
}

void CurlRequest::SetProgressCallback(CurlProgressCallback fn, void *userValue) {
    onProgress = fn;
    progressUser = userValue;
}

bool CurlNeedsCredentials(const CurlRequest &request) {
    return !request.proxyHost.empty() && !request.user.empty();
}

std::string CurlCredentialsConfig(const CurlRequest &request) {
    // Without a password the user name alone is sent, as it always was.
    const std::string credentials =
        request.password.empty() ? request.user : request.user + ":" + request.password;
    return std::string(request.proxyAuth ? "proxy-user" : "user") + " = " +
           QuoteConfigValue(credentials) + "\n";
}

std::vector<std::string> BuildCurlArguments(const CurlRequest &request, bool progressBar,
                                            const std::string &configFile,
                                            const std::vector<std::string> &operationArgs) {
    // "-q" is only honoured as the very first argument.
    std::vector<std::string> args = {GetCurlPath(), "-q"};
    if (progressBar) args.push_back("-#");
    // The low-speed limit does not cover the connection: a server that accepts it and never
    // answers the TLS handshake would hold the transfer for minutes.
    const std::string lowSpeedTime = IntToString(request.lowSpeedTime);
    args.insert(args.end(), {"-Y", IntToString(request.lowSpeedLimit), "-y", lowSpeedTime,
                             "--connect-timeout", lowSpeedTime});
    if (!request.certFile.empty())
        args.insert(args.end(), {"-E", EscapeCertificatePath(request.certFile)});
    if (!request.keyFile.empty()) args.insert(args.end(), {"--key", request.keyFile});
    if (!request.caFile.empty()) args.insert(args.end(), {"--cacert", request.caFile});
    if (!request.certType.empty()) {
        if (!request.certFile.empty()) args.insert(args.end(), {"--cert-type", request.certType});
        if (!request.keyFile.empty()) args.insert(args.end(), {"--key-type", request.certType});
    }
    if (!request.verifyPeer) args.push_back("-k");
    const std::string userAgent = GetCurlUserAgent();
    if (!userAgent.empty()) args.insert(args.end(), {"-A", userAgent});
    if (!request.proxyHost.empty()) {
        if (CurlNeedsCredentials(request)) args.insert(args.end(), {"-K", configFile});
        std::string proxy = request.proxyHost;
        if (!request.proxyPort.empty()) proxy += ":" + request.proxyPort;
        args.insert(args.end(), {ProxyOption(request.proxyType), proxy});
    }
    // An HTTP error is a failure, not a file; an address is one address.
    args.insert(args.end(), {"-f", "-g"});
    if (!request.protocols.empty()) {
        args.insert(args.end(), {"--proto", request.protocols, "--proto-redir", request.protocols});
    }
    args.insert(args.end(), operationArgs.begin(), operationArgs.end());
    return args;
}

float CurlParsePercent(std::string_view text) {
    float highest = 0.0f;
    for (size_t percent = text.find('%'); percent != std::string_view::npos;
         percent = text.find('%', percent + 1)) {
        // Only the few characters a number can have are looked at, so a long run of "%" costs
        // no more than a bar.
        const size_t from = percent > kMaxPercentDigits ? percent - kMaxPercentDigits - 1 : 0;
        const size_t blank = text.substr(from, percent - from).rfind(' ');
        if (blank == std::string_view::npos) continue;
        const size_t start = from + blank + 1;
        const std::optional<float> value = PlainPercent(text.substr(start, percent - start));
        if (value && *value > highest) highest = *value;
    }
    return highest;
}

bool IsCurlTlsFailure(int exitCode) {
    return TlsFailureText(exitCode) != nullptr;
}

bool CurlDownloadToFile(const std::string &outputPath, CurlRequest &request,
                        const std::string &url) {
    if (!Usable(request, {&outputPath, &url})) return false;
    // "--url" keeps an address that starts with "-" from being read as an option.
    return RunDownload(request, {"-o", outputPath, "--url", url});
}

bool CurlDownloadFiles(CurlRequest &request,
                       const std::vector<std::pair<std::string, std::string>> &urlsAndFiles) {
    if (!Usable(request, {})) return false;
    if (urlsAndFiles.empty()) {
        request.failure = "nothing to download";
        return false;
    }
    // One failed file fails the whole run at once.
    std::vector<std::string> args = {"--fail-early"};
    for (const auto &[url, file] : urlsAndFiles) {
        if (url.empty() || file.empty()) {
            request.failure = "an address or a file name is missing";
            return false;
        }
        args.insert(args.end(), {"-o", file, "--url", url});
    }
    return RunDownload(request, std::move(args));
}

bool CurlPostFormToFile(CurlRequest &request, const std::string &outputPath, const std::string &url,
                        const std::vector<std::string> &fields) {
    if (!Usable(request, {&outputPath, &url})) return false;
    if (!FieldsAreUsable(fields)) {
        request.failure = "a form field is not of the form name=value";
        return false;
    }
    std::vector<std::string> args = FormArguments(fields);
    args.insert(args.end(), {"-o", outputPath, "--url", url});
    return RunDownload(request, std::move(args));
}

std::optional<std::string> CurlPostForm(CurlRequest &request, const std::string &url,
                                        const std::vector<std::string> &fields) {
    if (!Usable(request, {&url})) return std::nullopt;
    if (!FieldsAreUsable(fields)) {
        request.failure = "a form field is not of the form name=value";
        return std::nullopt;
    }
    std::vector<std::string> args = FormArguments(fields);
    args.insert(args.end(), {"--url", url});
    return RunReply(request, std::move(args));
}

std::optional<std::string> CurlGetToMemory(CurlRequest &request, const std::string &url) {
    if (!Usable(request, {&url})) return std::nullopt;
    return RunReply(request, {"--url", url});
}
