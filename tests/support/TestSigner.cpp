/*
 * Makes an Ed25519 key pair with libsodium when constructed, and gives the public key and detached
 * signatures as base64 text.
 */
#include "TestSigner.h"

#include <sodium.h>
#include <stdexcept>

TestSigner::TestSigner()
{
    // sodium_init must come before any other libsodium call. It returns 1 when libsodium is
    // already initialised, which passes the < 0 check.
    if (sodium_init() < 0 || crypto_sign_keypair(public_.data(), secret_.data()) != 0)
        throw std::runtime_error("cannot make a key pair");
}

QString TestSigner::PublicKey() const
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(public_.data()), public_.size()).toBase64());
}

QString TestSigner::Sign(const QByteArray& content) const
{
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // A detached signature writes only the 64 signature bytes, not the message. Its length output
    // may be null because the size is fixed.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(content.constData()),
                         static_cast<unsigned long long>(content.size()), secret_.data());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature.data()), signature.size()).toBase64());
}
