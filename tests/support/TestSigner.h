// A key pair made for one test, signing update packages as the maker does, so that tests never
// need the real key.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

class TestSigner {
public:
    TestSigner();

    // The public key, base64, as the build setting holds it.
    QString PublicKey() const;
    // The base64 Ed25519 signature of the whole content.
    QString Sign(const QByteArray& content) const;

private:
    std::array<unsigned char, 32> public_{};
    std::array<unsigned char, 64> secret_{};
};
