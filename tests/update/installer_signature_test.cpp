// The signature gate in front of the downloaded installer: only a file signed through the pinned
// CA by a code-signing certificate that is not the installation's own (and by the pinned signer,
// when one is set) passes; everything else fails closed, with one line on standard error.

#include "update/installer_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "platform/files.h"
#include "tests/update/update_test_support.h"
#include "update/update_settings.h"

namespace {

class InstallerSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(install_.Create(&error)) << error;
        install_.server.Stop();  // not needed here
    }
    std::string Installer(const std::string &name) { return install_.temp.File("www/" + name); }

    test::UpdateInstallation install_;
};

TEST_F(InstallerSignatureTest, OnlyACodeSigningCertificateOfThePinnedCaSigns) {
    const struct {
        const char *file;
        const char *refusal;  // null: valid
    } cases[] = {
        {"setup.msi", nullptr},
        {"unsigned.msi", "does not verify"},
        {"tampered.msi", "does not verify"},
        {"foreign.msi", "does not verify"},  // a signer of the same name from another CA
        {"missing.msi", "missing"},
        // Issued by the pinned CA, and the checker takes them: only the signer rule refuses.
        {"no-usage.msi", "names no extended key usage"},
        {"client.msi", "own client certificate"},
        {"nested.msi", "nested signature: the signer's certificate names no extended key usage"},
    };
    for (const auto &c : cases) {
        std::string why;
        testing::internal::CaptureStderr();
        EXPECT_EQ(VerifyInstallerSignature(Installer(c.file), &why), c.refusal == nullptr)
            << c.file;
        const std::vector<std::string> lines =
            test::UpdateLines(testing::internal::GetCapturedStderr());
        if (!c.refusal) {
            EXPECT_EQ(why, "") << c.file;
            EXPECT_TRUE(lines.empty()) << c.file;
            continue;
        }
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.file << ": " << why;
        ASSERT_EQ(lines.size(), 1u) << c.file;
        EXPECT_NE(lines[0].find(c.file), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.refusal), std::string::npos) << lines[0];
    }
}

TEST_F(InstallerSignatureTest, APinnedSignerNarrowsItAndAnyMissingPieceFailsClosed) {
    const UpdateSettings base = GetUpdateSettings();
    const std::string signer = install_.pki.CertificateHash(install_.pki.signerCert);
    const std::string other = install_.pki.CertificateHash(install_.pki.foreignSignerCert);
    const std::string ca = DataFolder() + base.caFile;
    struct Case {
        const char *name;
        std::string hash;
        std::string tool;
        bool removeCa;
        bool valid;
    } cases[] = {
        {"the pinned signer", signer, base.signatureTool, false, true},
        {"another signer pinned", other, base.signatureTool, false, false},
        {"a malformed pin", "sha256:zz", base.signatureTool, false, false},
        {"no checker", "", install_.temp.File("no-osslsigncode"), false, false},
        {"no CA file", "", base.signatureTool, true, false},
    };
    for (const Case &c : cases) {
        UpdateSettings settings = base;
        settings.signerCertificateHash = c.hash;
        settings.signatureTool = c.tool;
        SetUpdateSettings(settings);
        if (c.removeCa) {
            ASSERT_TRUE(RemoveFile(ca));
        }
        EXPECT_EQ(VerifyInstallerSignature(Installer("setup.msi")), c.valid) << c.name;
    }
}

}  // namespace
