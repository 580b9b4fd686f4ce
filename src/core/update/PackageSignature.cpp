/*
 * Checks a detached Ed25519 signature of a whole package file with libsodium. The key in use is
 * the build setting unless SetPublicKey has replaced it for this run. Verify decodes key and
 * signature strictly, maps the file, and hands its bytes to libsodium; every failure along the way
 * gives false.
 */
#include "PackageSignature.h"

#include "varenta_config.h"

#include <QByteArray>
#include <QFile>
#include <sodium.h>

namespace PackageSignature {

namespace {

std::optional<QString>& KeyOverride()
{
    // nullopt means no replacement, so PublicKey falls back to the build setting.
    static std::optional<QString> key;
    return key;
}

// Strict base64 of exactly `size` bytes; anything else is empty.
QByteArray Decode(const QString& base64, size_t size)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // A base64 text of the wrong length is refused here, e.g. a 31-byte key where 32 are needed.
    if (!decoded || static_cast<size_t>(decoded.decoded.size()) != size)
        return {};
    return decoded.decoded;
}

}  // namespace

QString PublicKey()
{
    return KeyOverride().value_or(QStringLiteral(VARENTA_UPDATE_PUBLIC_KEY));
}

void SetPublicKey(std::optional<QString> base64)
{
    KeyOverride() = std::move(base64);
}

bool Verify(const QString& file, const QString& signature, const QString& publicKey)
{
    // sodium_init may be called again on each check; only a negative result means libsodium cannot
    // be used.
    if (sodium_init() < 0)
        return false;
    const QByteArray key = Decode(publicKey, crypto_sign_PUBLICKEYBYTES);
    const QByteArray sig = Decode(signature, crypto_sign_BYTES);
    if (key.isEmpty() || sig.isEmpty())
        return false;

    QFile package(file);
    if (!package.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = package.size();
    // Mapped, not read: a package of any size is checked without a copy in memory.
    const uchar* content = size > 0 ? package.map(0, size) : nullptr;
    if (size > 0 && !content)
        return false;
    // An empty file maps nothing: this byte gives libsodium a pointer with length 0, so an empty
    // file is still checked.
    static const unsigned char empty = 0;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       content ? content : &empty, static_cast<unsigned long long>(size),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

bool Verify(const QString& file, const QString& signature)
{
    return Verify(file, signature, PublicKey());
}

}  // namespace PackageSignature
