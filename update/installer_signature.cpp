#include "update/installer_signature.h"

#include <glib.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/app_folders.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/small_helpers.h"
#include "update/update_log.h"
#include "update/update_settings.h"

namespace {

// A local check takes milliseconds; this only bounds a checker that hangs.
constexpr std::chrono::seconds kVerifyTimeout{20};
constexpr int kPollMs = 5;
constexpr int kReadBufferBytes = 4096;
// Enough of the checker's last words to say why it refused.
constexpr size_t kKeptOutputBytes = 512;
// A signature is signed once, perhaps with a few nested ones; deeper nesting is no installer of
// ours.
constexpr int kMaxNestedDepth = 4;
// Authenticode keeps further signatures of the same file in this unsigned attribute.
constexpr const char *kNestedSignatureOid = "1.3.6.1.4.1.311.2.4.1";

struct Pkcs7Free {
    void operator()(PKCS7 *p7) const { PKCS7_free(p7); }
};
struct X509StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct Asn1ObjectFree {
    void operator()(ASN1_OBJECT *object) const { ASN1_OBJECT_free(object); }
};
struct X509Free {
    void operator()(X509 *cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Pkcs7Free>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

bool Fail(std::string *failure, const std::string &why) {
    if (failure) *failure = why;
    return false;
}

// Runs the checker to its end; its exit code, or -1 (with the reason) when it cannot start or
// hangs. `output` keeps its last words.
int RunChecker(const std::string &tool, const std::vector<std::string> &args, std::string *output,
               std::string *failure) {
    ZChildProcess checker;
    if (checker.Start(args, ZChildProcess::kMergedOutputPipe, tool) <= 0) {
        Fail(failure, "the signature checker cannot be started: " + tool);
        return -1;
    }
    char buffer[kReadBufferBytes];
    bool cut = false;
    auto drain = [&] {
        while (const int count = checker.ReadOutput(buffer, sizeof(buffer))) {
            output->append(buffer, static_cast<size_t>(count));
            if (output->size() > kKeptOutputBytes) {
                output->erase(0, output->size() - kKeptOutputBytes);
                cut = true;
            }
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + kVerifyTimeout;
    while (checker.WaitExit(kPollMs) == 0) {
        drain();
        if (std::chrono::steady_clock::now() > deadline) {
            checker.Terminate();
            checker.WaitExit(-1);
            Fail(failure, "the signature checker did not finish");
            return -1;
        }
    }
    drain();
    // Whole lines only: a line cut at its start reads as nonsense.
    if (cut) output->erase(0, std::min(output->find('\n'), output->size()));
    return checker.GetExitCode();
}

// The signature block of the file, as the checker extracts it (DER), or "" with the reason.
std::string ExtractSignature(const std::string &tool, const std::string &path,
                             std::string *failure) {
    gchar *folder = g_dir_make_tmp("morvane-signature-XXXXXX", nullptr);
    if (!folder) {
        Fail(failure, "no temporary folder for the signature");
        return std::string();
    }
    const std::string folderPath = folder;
    g_free(folder);
    const std::string block = folderPath + "/signature.p7";
    std::string output;
    const int code =
        RunChecker(tool, {"extract-signature", "-in", path, "-out", block}, &output, failure);
    std::string bytes;
    if (code == 0) {
        std::unique_ptr<FILE, int (*)(FILE *)> file(OpenFileUtf8(block.c_str(), "rb"), fclose);
        char buffer[kReadBufferBytes];
        while (file) {
            const size_t count = fread(buffer, 1, sizeof(buffer), file.get());
            if (count == 0) break;
            bytes.append(buffer, count);
        }
    }
    DeleteFolder(folderPath);
    if (code > 0) Fail(failure, "the signature cannot be extracted: " + output);
    if (code == 0 && bytes.empty()) Fail(failure, "the signature cannot be extracted");
    return bytes;
}

// The public keys of the certificates in the installation's client certificate file. Its key
// ships with every installation, so a signature made with it proves nothing.
std::vector<X509Ptr> ClientCertificates(const std::string &path) {
    std::vector<X509Ptr> certificates;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "r"));
    if (!bio) return certificates;
    // The file holds the certificate and its key; the reader skips what is not a certificate.
    while (X509 *cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        certificates.emplace_back(cert);
    }
    return certificates;
}

// Why this signer may not sign installers; "" when it may.
std::string SignerProblem(X509 *signer, const std::vector<X509Ptr> &clientCertificates) {
    const uint32_t flags = X509_get_extension_flags(signer);
    if (flags & EXFLAG_INVALID) return "the signer's certificate has broken extensions";
    // Without the extension every usage would be allowed, also signing our installers with a
    // certificate that was issued for something else.
    if (!(flags & EXFLAG_XKUSAGE)) return "the signer's certificate names no extended key usage";
    if (!(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN)) {
        return "the signer's certificate is not for code signing";
    }
    const EVP_PKEY *key = X509_get0_pubkey(signer);
    for (const X509Ptr &client : clientCertificates) {
        const EVP_PKEY *clientKey = X509_get0_pubkey(client.get());
        if (key && clientKey && EVP_PKEY_eq(key, clientKey) == 1) {
            return "the installer is signed with this installation's own client certificate";
        }
    }
    return std::string();
}

// Checks every signer of the signature and of the signatures nested in it.
std::string SignersProblem(PKCS7 *p7, const std::vector<X509Ptr> &clientCertificates,
                           const ASN1_OBJECT *nestedOid, int depth) {
    if (depth > kMaxNestedDepth) return "the signatures are nested too deeply";
    if (!p7 || !PKCS7_type_is_signed(p7)) return "the signature block is not a signature";
    STACK_OF(PKCS7_SIGNER_INFO) *infos = PKCS7_get_signer_info(p7);
    std::unique_ptr<STACK_OF(X509), X509StackFree> signers(PKCS7_get0_signers(p7, nullptr, 0));
    if (!infos || !signers || sk_X509_num(signers.get()) != sk_PKCS7_SIGNER_INFO_num(infos) ||
        sk_X509_num(signers.get()) == 0) {
        return "the signer's certificate is not in the signature";
    }
    for (int i = 0; i < sk_X509_num(signers.get()); ++i) {
        std::string problem = SignerProblem(sk_X509_value(signers.get(), i), clientCertificates);
        if (!problem.empty()) return problem;
        const PKCS7_SIGNER_INFO *info = sk_PKCS7_SIGNER_INFO_value(infos, i);
        for (int a = 0; a < sk_X509_ATTRIBUTE_num(info->unauth_attr); ++a) {
            X509_ATTRIBUTE *attribute = sk_X509_ATTRIBUTE_value(info->unauth_attr, a);
            if (OBJ_cmp(X509_ATTRIBUTE_get0_object(attribute), nestedOid) != 0) continue;
            for (int v = 0; v < X509_ATTRIBUTE_count(attribute); ++v) {
                const ASN1_TYPE *value = X509_ATTRIBUTE_get0_type(attribute, v);
                if (!value || value->type != V_ASN1_SEQUENCE) {
                    return "a nested signature cannot be read";
                }
                const unsigned char *der = value->value.sequence->data;
                Pkcs7Ptr nested(d2i_PKCS7(nullptr, &der, value->value.sequence->length));
                problem = SignersProblem(nested.get(), clientCertificates, nestedOid, depth + 1);
                if (!problem.empty()) return "nested signature: " + problem;
            }
        }
    }
    return std::string();
}

// The checker has verified the signatures through the CA; this decides whom we take them from.
bool SignersMaySign(const std::string &tool, const std::string &path,
                    const std::string &clientCertificateFile, std::string *failure) {
    const std::string der = ExtractSignature(tool, path, failure);
    if (der.empty()) return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.data());
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &bytes, static_cast<long>(der.size())));
    std::unique_ptr<ASN1_OBJECT, Asn1ObjectFree> nestedOid(OBJ_txt2obj(kNestedSignatureOid, 1));
    const std::string problem =
        nestedOid ? SignersProblem(p7.get(), ClientCertificates(clientCertificateFile),
                                   nestedOid.get(), 0)
                  : std::string("the signature cannot be read");
    // Nothing of a refused parse may linger for the next user of OpenSSL on this thread.
    ERR_clear_error();
    if (!problem.empty()) return Fail(failure, problem);
    return true;
}

bool Verify(const std::string &path, std::string *failure) {
    const UpdateSettings settings = GetUpdateSettings();
    const std::string caFile = DataFolder() + settings.caFile;
    if (path.empty() || !FileExists(path)) return Fail(failure, "the installer is missing");
    if (!FileExists(caFile)) return Fail(failure, "the CA file is missing: " + caFile);
    std::vector<std::string> args = {"verify", "-CAfile", caFile};
    if (!settings.signerCertificateHash.empty()) {
        args.insert(args.end(), {"-require-leaf-hash", settings.signerCertificateHash});
    }
    args.insert(args.end(), {"-in", path});
    std::string output;
    const int code = RunChecker(settings.signatureTool, args, &output, failure);
    if (code < 0) return false;
    if (code != 0) {
        return Fail(failure, "the signature does not verify (exit code " + IntToString(code) +
                                 "): " + output);
    }
    return SignersMaySign(settings.signatureTool, path, DataFolder() + settings.clientCertificate,
                          failure);
}

}  // namespace

bool VerifyInstallerSignature(const std::string &path, std::string *failure) {
    std::string why;
    if (Verify(path, &why)) return true;
    ReportUpdateRefusal("the installer " + path + " is refused: " + why);
    if (failure) *failure = why;
    return false;
}
