#pragma once
// Fixtures of the update tests, made at test time: a certificate authority with server, client
// and code-signing certificates (and a foreign one), a small signed installer, and a local web
// server on 127.0.0.1 that the test starts and always stops. Nothing secret is committed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/app_folders.h"
#include "platform/child_process.h"
#include "tests/support/test_support.h"
#include "update/curl_client.h"
#include "update/update_settings.h"

namespace test {

constexpr const char *kOpenSsl = "/usr/bin/openssl";
constexpr const char *kOsslSignCode = "/usr/bin/osslsigncode";
constexpr const char *kPython = "/usr/bin/python3";
constexpr const char *kRealCurl = "/usr/bin/curl";

// Runs a tool to its end; its exit code, or -1 when it cannot start. Output and errors are
// collected into `output` when given.
inline int RunTool(const std::string &program, const std::vector<std::string> &args,
                   std::string *output = nullptr) {
    ZChildProcess tool;
    if (tool.Start(args, ZChildProcess::kMergedOutputPipe, program) <= 0) return -1;
    char buffer[4096];
    auto drain = [&] {
        while (const int count = tool.ReadOutput(buffer, sizeof(buffer))) {
            if (output) output->append(buffer, static_cast<size_t>(count));
        }
    };
    while (tool.WaitExit(5) == 0) drain();
    drain();
    return tool.GetExitCode();
}

// The lines the update client wrote on standard error, out of all that was captured there.
inline std::vector<std::string> UpdateLines(const std::string &captured) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = captured.find('\n'); end != std::string::npos;
         start = end + 1, end = captured.find('\n', start)) {
        const std::string line = captured.substr(start, end - start);
        if (line.rfind("morvane: update: ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// A minimal 32-bit Windows executable (one section, no imports): the smallest file the
// signature tool signs and checks like a real installer.
inline std::string MinimalPeFile(const std::string &payload) {
    constexpr size_t kHeaderSize = 0x200;
    constexpr size_t kSectionSize = 0x200;
    std::string file(kHeaderSize + kSectionSize, '\0');
    auto put16 = [&](size_t at, uint16_t v) {
        file[at] = static_cast<char>(v & 0xFF);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, static_cast<uint16_t>(v & 0xFFFF));
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    file[0] = 'M';
    file[1] = 'Z';
    put32(0x3C, 0x40);  // where the PE header starts
    file.replace(0x40, 4, std::string("PE\0\0", 4));
    const size_t coff = 0x44;
    put16(coff, 0x14C);        // i386
    put16(coff + 2, 1);        // one section
    put16(coff + 16, 224);     // size of the optional header
    put16(coff + 18, 0x0102);  // executable, 32-bit
    const size_t opt = coff + 20;
    put16(opt, 0x10B);  // PE32
    put32(opt + 4, kSectionSize);
    put32(opt + 16, 0x1000);    // entry point
    put32(opt + 20, 0x1000);    // base of code
    put32(opt + 24, 0x1000);    // base of data
    put32(opt + 28, 0x400000);  // image base
    put32(opt + 32, 0x1000);    // section alignment
    put32(opt + 36, 0x200);     // file alignment
    put16(opt + 40, 4);         // operating system version
    put16(opt + 48, 4);         // subsystem version
    put32(opt + 56, 0x2000);    // size of image
    put32(opt + 60, kHeaderSize);
    put16(opt + 68, 2);         // a windowed program
    put32(opt + 72, 0x100000);  // stack reserve
    put32(opt + 76, 0x1000);    // stack commit
    put32(opt + 80, 0x100000);  // heap reserve
    put32(opt + 84, 0x1000);    // heap commit
    put32(opt + 92, 16);        // data directories
    const size_t section = opt + 224;
    file.replace(section, 5, ".text");
    put32(section + 8, kSectionSize);
    put32(section + 12, 0x1000);
    put32(section + 16, kSectionSize);
    put32(section + 20, kHeaderSize);
    put32(section + 36, 0x60000020);  // code, readable, executable
    file[kHeaderSize] = '\xC3';       // ret
    file.replace(kHeaderSize + 1, std::min(payload.size(), kSectionSize - 1),
                 payload.substr(0, kSectionSize - 1));
    return file;
}

// A test CA with its certificates, in one folder.
struct TestPki {
    std::string folder;
    std::string caCert, caKey;
    std::string serverCert, serverKey;
    // The installation's client certificate. It carries the code-signing usage as well: the worst
    // an installation may bring, and still no signer of installers.
    std::string clientCert, clientKey;
    std::string clientPem;  // the client certificate followed by its key, as curl takes it
    std::string signerCert, signerKey;
    std::string noUsageCert, noUsageKey;  // issued by the CA with no extended key usage
    std::string foreignCaCert;            // another CA, and a signer and a server it issued
    std::string foreignSignerCert, foreignSignerKey;
    std::string foreignServerCert, foreignServerKey;

    // Makes everything; false (with the tool's words in `error`) when a tool fails.
    bool Create(const std::string &where, std::string *error) {
        folder = where;
        auto file = [&](const std::string &name) { return folder + "/" + name; };
        caCert = file("ca.crt");
        caKey = file("ca.key");
        serverCert = file("server.crt");
        serverKey = file("server.key");
        clientPem = file("client.pem");
        signerCert = file("signer.crt");
        signerKey = file("signer.key");
        foreignCaCert = file("foreign-ca.crt");
        foreignSignerCert = file("foreign-signer.crt");
        foreignSignerKey = file("foreign-signer.key");
        foreignServerCert = file("foreign-server.crt");
        foreignServerKey = file("foreign-server.key");
        clientCert = file("client.crt");
        clientKey = file("client.key");
        noUsageCert = file("no-usage.crt");
        noUsageKey = file("no-usage.key");
        const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt",
                                                "ec_paramgen_curve:prime256v1", "-nodes"};
        auto ok = [&](std::vector<std::string> args) {
            std::string output;
            if (RunTool(kOpenSsl, args, &output) == 0) return true;
            *error = output;
            return false;
        };
        auto makeCa = [&](const std::string &cert, const std::string &key, const char *name) {
            std::vector<std::string> args = {"req", "-x509"};
            args.insert(args.end(), ecKey.begin(), ecKey.end());
            args.insert(args.end(), {"-keyout", key, "-out", cert, "-days", "3650", "-subj", name,
                                     "-addext", "basicConstraints=critical,CA:true", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"});
            return ok(args);
        };
        int serial = 1;
        auto issue = [&](const std::string &cert, const std::string &key, const char *name,
                         const std::string &extensions, const std::string &ca,
                         const std::string &signingKey) {
            const std::string request = cert + ".csr";
            const std::string extFile = cert + ".ext";
            if (!WriteFile(extFile, extensions)) return false;
            std::vector<std::string> args = {"req", "-new"};
            args.insert(args.end(), ecKey.begin(), ecKey.end());
            args.insert(args.end(), {"-keyout", key, "-out", request, "-subj", name});
            return ok(args) && ok({"x509", "-req", "-in", request, "-CA", ca, "-CAkey", signingKey,
                                   "-set_serial", std::to_string(serial++), "-days", "3650", "-out",
                                   cert, "-extfile", extFile});
        };
        const std::string foreignCaKey = file("foreign-ca.key");
        const std::string server = "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
        const std::string codeSigning =
            "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\n"
            "extendedKeyUsage=codeSigning\n";
        if (!makeCa(caCert, caKey, "/CN=Morvane Test CA") ||
            !makeCa(foreignCaCert, foreignCaKey, "/CN=Morvane Test CA") ||
            !issue(serverCert, serverKey, "/CN=127.0.0.1", server, caCert, caKey) ||
            !issue(clientCert, clientKey, "/CN=Morvane client",
                   "extendedKeyUsage=clientAuth,codeSigning\n", caCert, caKey) ||
            !issue(signerCert, signerKey, "/CN=Morvane signer", codeSigning, caCert, caKey) ||
            !issue(noUsageCert, noUsageKey, "/CN=Morvane signer", "basicConstraints=CA:false\n",
                   caCert, caKey) ||
            !issue(foreignSignerCert, foreignSignerKey, "/CN=Morvane signer", codeSigning,
                   foreignCaCert, foreignCaKey) ||
            !issue(foreignServerCert, foreignServerKey, "/CN=127.0.0.1", server, foreignCaCert,
                   foreignCaKey)) {
            return false;
        }
        return WriteFile(clientPem, ReadFile(clientCert) + ReadFile(clientKey));
    }

    // "sha256:<hex>" of a certificate's DER form, as the signature check takes it.
    std::string CertificateHash(const std::string &cert) const {
        std::string output;
        RunTool(kOpenSsl, {"x509", "-in", cert, "-noout", "-fingerprint", "-sha256"}, &output);
        const size_t equals = output.find('=');
        std::string hex;
        for (size_t i = equals == std::string::npos ? output.size() : equals + 1; i < output.size();
             ++i) {
            if (std::isxdigit(static_cast<unsigned char>(output[i]))) hex += output[i];
        }
        return "sha256:" + hex;
    }
};

// Signs `input` into `output` with a certificate and key; true on success. `nest` adds the
// signature to those the file has.
inline bool SignFile(const std::string &input, const std::string &output, const std::string &cert,
                     const std::string &key, bool nest = false) {
    std::vector<std::string> args = {"sign", "-certs", cert, "-key", key};
    if (nest) args.push_back("-nest");
    args.insert(args.end(), {"-in", input, "-out", output});
    return RunTool(kOsslSignCode, args) == 0;
}

// The installers a test server offers, in `folder`: "setup.msi" signed by the test CA's signer,
// "unsigned.msi", "tampered.msi" (signed, then one byte changed), "foreign.msi" (signed by
// another CA's signer of the same name), and, each with a signer the CA issued: "no-usage.msi"
// (no extended key usage), "client.msi" (the installation's client certificate) and
// "nested.msi" (the maker's signature with a nested one of "no-usage.msi"'s signer).
inline bool MakeInstallers(const TestPki &pki, const std::string &folder) {
    const std::string plain = folder + "/unsigned.msi";
    if (!WriteFile(plain, MinimalPeFile("Morvane installer"))) return false;
    if (!SignFile(plain, folder + "/setup.msi", pki.signerCert, pki.signerKey)) return false;
    if (!SignFile(plain, folder + "/foreign.msi", pki.foreignSignerCert, pki.foreignSignerKey) ||
        !SignFile(plain, folder + "/no-usage.msi", pki.noUsageCert, pki.noUsageKey) ||
        !SignFile(plain, folder + "/client.msi", pki.clientCert, pki.clientKey) ||
        !SignFile(folder + "/setup.msi", folder + "/nested.msi", pki.noUsageCert, pki.noUsageKey,
                  true)) {
        return false;
    }
    std::string tampered = ReadFile(folder + "/setup.msi");
    tampered[0x201] ^= 0x01;  // inside the signed section
    return WriteFile(folder + "/tampered.msi", tampered);
}

// The local web server; stopped (killed) when the object goes.
class LocalWebServer {
public:
    LocalWebServer() = default;
    ~LocalWebServer() { Stop(); }
    LocalWebServer(const LocalWebServer &) = delete;
    LocalWebServer &operator=(const LocalWebServer &) = delete;

    // HTTPS with a client certificate required (`pki` given), or a plain HTTP proxy (null).
    // `foreign`: the server's certificate is the foreign CA's.
    bool Start(const std::string &root, const TestPki *pki, bool foreign = false) {
        std::vector<std::string> args = {
            std::string(MORVANE_TEST_SOURCE_DIR) + "/tests/update/local_https_server.py", "--root",
            root};
        if (pki) {
            args.insert(args.end(),
                        {"--cert", foreign ? pki->foreignServerCert : pki->serverCert, "--key",
                         foreign ? pki->foreignServerKey : pki->serverKey, "--ca", pki->caCert});
        } else {
            args.push_back("--proxy");
        }
        if (process_.Start(args, ZChildProcess::kOutputPipe, kPython) <= 0) return false;
        started_ = true;
        std::string line;
        char buffer[256];
        WaitFor([&] {
            while (const int count = process_.ReadOutput(buffer, sizeof(buffer))) {
                line.append(buffer, static_cast<size_t>(count));
            }
            return line.find('\n') != std::string::npos || process_.WaitExit(0) != 0;
        });
        port_ = std::atoi(line.c_str());
        return port_ > 0;
    }
    void Stop() {
        if (!started_) return;
        started_ = false;
        process_.Terminate();
        process_.WaitExit(-1);
        process_.Reset();
    }

    int Port() const { return port_; }
    std::string Origin(const char *scheme = "https") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }
    std::string Url(const std::string &path) const { return Origin() + "/" + path; }

private:
    ZChildProcess process_;
    bool started_ = false;
    int port_ = 0;
};

// A whole installation for the update tests: the program's folders (the data folder's path holds
// a blank and a ':'), its certificate and CA file, the real curl, and an update server that
// offers the installers. The settings go back to their defaults afterwards.
class UpdateInstallation {
public:
    ~UpdateInstallation() {
        server.Stop();
        SetUpdateSettings(UpdateSettings{});
        SetCurlPath("");
    }

    // False with the reason in `error`.
    bool Create(std::string *error) {
        AppFolderOptions options;
        options.programPath = temp.File("My Apps:1/morvane");
        options.configHome = temp.File("config");
        options.homeFolder = temp.File("home");
        for (const char *folder : {"My Apps:1", "My Apps:1/data", "pki", "www"}) {
            if (mkdir(temp.File(folder).c_str(), 0700) != 0) {
                *error = std::string("cannot make ") + folder;
                return false;
            }
        }
        InitApplicationFolders(options);
        if (!pki.Create(temp.File("pki"), error)) return false;
        if (!MakeInstallers(pki, temp.File("www"))) {
            *error = "cannot sign the installers";
            return false;
        }
        const UpdateSettings defaults;
        WriteFile(DataFolder() + defaults.clientCertificate, ReadFile(pki.clientPem));
        WriteFile(DataFolder() + defaults.caFile, ReadFile(pki.caCert));
        if (!server.Start(temp.File("www"), &pki)) {
            *error = "the local server does not start";
            return false;
        }
        UpdateSettings settings;
        settings.server = server.Origin();
        settings.signatureTool = kOsslSignCode;
        SetUpdateSettings(settings);
        SetCurlPath(kRealCurl);
        return true;
    }

    // The update server's answer to the next check.
    bool SetCheckReply(const std::string &reply) {
        return WriteFile(temp.File("www/checkupdate.php.reply"), reply);
    }
    std::string PostedCheck() const { return ReadFile(temp.File("www/checkupdate.php.posted")); }
    // A reply that offers the installer `name` of the server.
    std::string Offer(const std::string &name, const std::string &version) const {
        return "<url>" + server.Url(name) + "</url><ver>" + version + "</ver>";
    }
    std::string Target() const { return UserFolder() + "update.msi"; }

    TempFolder temp;
    TestPki pki;
    LocalWebServer server;
};

}  // namespace test
