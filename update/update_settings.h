#pragma once
// Settings of the update check: where the update server is and which files of the data folder
// prove who we are and whom we trust. They belong to the installation; the defaults are the
// product's own, and a test or a later settings file may replace them. Any thread.
//
// The repository ships neither the client certificate nor the CA file: an installation brings
// its own. The client certificate and its key are readable by everybody who has the program, so
// the server must grant nothing on them alone.

#include <string>

// The installer is downloaded to this name in the per-user folder.
constexpr const char *kUpdateInstallerName = "update.msi";
// The page that answers the check, under the server's address.
constexpr const char *kUpdateCheckPage = "checkupdate.php";

struct UpdateSettings {
    // The update server, "https://host[:port]" without a trailing slash.
    std::string server = "https://www.zelmora.com";
    // In the data folder: the client certificate with its key, sent to the server.
    std::string clientCertificate = "cert.pem";
    // In the data folder: the one CA we trust, for the server and for the installer's signer.
    std::string caFile = "zelmora_ca.crt";
    // The installer's signing certificate, as "sha256:<hex>" of its DER form; empty accepts any
    // code-signing certificate issued by the CA.
    std::string signerCertificateHash;
    // The signature checker.
    std::string signatureTool = "/usr/bin/osslsigncode";
    // curl gives up when a transfer stays below the limit for this long.
    int lowSpeedSeconds = 60;
    int lowSpeedBytesPerSecond = 1024;
};

UpdateSettings GetUpdateSettings();
void SetUpdateSettings(const UpdateSettings &settings);
