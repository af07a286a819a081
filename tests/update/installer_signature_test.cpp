// The signature gate in front of the downloaded installer: only a file signed through the pinned
// CA (and by the pinned signer, when one is set) passes; everything else fails closed.

#include "update/installer_signature.h"

#include <gtest/gtest.h>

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

TEST_F(InstallerSignatureTest, OnlyAFileSignedThroughThePinnedCaPasses) {
    const struct {
        const char *file;
        bool valid;
    } cases[] = {
        {"setup.msi", true},    {"unsigned.msi", false}, {"tampered.msi", false},
        {"foreign.msi", false},  // a signer of the same name from another CA
        {"missing.msi", false},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(VerifyInstallerSignature(Installer(c.file), &why), c.valid) << c.file;
        EXPECT_EQ(why.empty(), c.valid) << c.file << ": " << why;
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
