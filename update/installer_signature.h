#pragma once
// The gate in front of downloaded code: an installer is opened only when its Authenticode
// signature verifies, with osslsigncode, against the CA file of the data folder (never the
// system's store) and, when the settings name one, against the signer's certificate hash.
// Everything else fails closed: a missing tool, a missing CA file, an unsigned, tampered or
// foreign file, a checker that hangs. Any thread (it blocks while the checker runs).

#include <string>

// True only when the file's signature verifies as above. `failure`, when given, receives why not.
bool VerifyInstallerSignature(const std::string &path, std::string *failure = nullptr);
