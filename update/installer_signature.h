#pragma once
// The gate in front of downloaded code: an installer is opened only when its Authenticode
// signature verifies, with osslsigncode, against the CA file of the data folder (never the
// system's store) and, when the settings name one, against the signer's certificate hash; and
// only when every signer, nested signatures included, holds a certificate made for code signing
// that is not the installation's own client certificate (whose key every installation ships).
// Everything else fails closed: a missing tool, a missing CA file, an unsigned, tampered or
// foreign file, a checker that hangs. A refusal is reported on standard error. Any thread (it
// blocks while the checker runs).

#include <string>

// True only when the file's signature verifies as above. `failure`, when given, receives why not.
bool VerifyInstallerSignature(const std::string &path, std::string *failure = nullptr);
