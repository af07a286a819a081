#include "update/installer_signature.h"

#include <chrono>
#include <vector>

#include "platform/app_folders.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/small_helpers.h"
#include "update/update_settings.h"

namespace {

// A local check takes milliseconds; this only bounds a checker that hangs.
constexpr std::chrono::seconds kVerifyTimeout{20};
constexpr int kPollMs = 5;
constexpr int kReadBufferBytes = 4096;
// Enough of the checker's last words to say why it refused.
constexpr size_t kKeptOutputBytes = 512;

void SetFailure(std::string *failure, const std::string &why) {
    if (failure) *failure = why;
}

}  // namespace

bool VerifyInstallerSignature(const std::string &path, std::string *failure) {
    const UpdateSettings settings = GetUpdateSettings();
    const std::string caFile = DataFolder() + settings.caFile;
    if (path.empty() || !FileExists(path)) {
        SetFailure(failure, "the installer is missing");
        return false;
    }
    if (!FileExists(caFile)) {
        SetFailure(failure, "the CA file is missing: " + caFile);
        return false;
    }
    std::vector<std::string> args = {"verify", "-CAfile", caFile};
    if (!settings.signerCertificateHash.empty()) {
        args.insert(args.end(), {"-require-leaf-hash", settings.signerCertificateHash});
    }
    args.insert(args.end(), {"-in", path});

    ZChildProcess checker;
    if (checker.Start(args, ZChildProcess::kMergedOutputPipe, settings.signatureTool) <= 0) {
        SetFailure(failure, "the signature checker cannot be started: " + settings.signatureTool);
        return false;
    }
    std::string output;
    char buffer[kReadBufferBytes];
    auto drain = [&] {
        while (const int count = checker.ReadOutput(buffer, sizeof(buffer))) {
            output.append(buffer, static_cast<size_t>(count));
            if (output.size() > kKeptOutputBytes) output.erase(0, output.size() - kKeptOutputBytes);
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + kVerifyTimeout;
    while (checker.WaitExit(kPollMs) == 0) {
        drain();
        if (std::chrono::steady_clock::now() > deadline) {
            checker.Terminate();
            checker.WaitExit(-1);
            SetFailure(failure, "the signature checker did not finish");
            return false;
        }
    }
    drain();
    const int code = checker.GetExitCode();
    if (code != 0) {
        SetFailure(failure, "the signature does not verify (exit code " + IntToString(code) +
                                "): " + output);
        return false;
    }
    return true;
}
