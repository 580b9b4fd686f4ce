// Update packages arrive over plain HTTP, so a package is installed only when it carries an
// Ed25519 signature of the whole file made with the maker's key. The matching public key is a
// build setting; while it is empty no package verifies and no update can be installed.
#pragma once

#include <QString>
#include <optional>

namespace PackageSignature {

// The public key in use (base64): the build setting, unless replaced.
QString PublicKey();
// Replaces the public key for this run (tests sign with their own key pair); nothing restores
// the build setting.
void SetPublicKey(std::optional<QString> base64);

// True when signature (base64) is a valid Ed25519 signature of the file's whole content under
// publicKey (base64). Malformed input, an empty key and an unreadable file all give false.
bool Verify(const QString& file, const QString& signature, const QString& publicKey);
// The same with the public key in use.
bool Verify(const QString& file, const QString& signature);

}  // namespace PackageSignature
