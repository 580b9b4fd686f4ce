// The rules of a package download: its file name, the progress value, and which finished
// downloads may go to the installer.
#include "PackageDownload.h"
#include "PackageSignature.h"
#include "TempFolder.h"
#include "TestSigner.h"

#include <gtest/gtest.h>

TEST(PackageDownload, FileNameIsTheLastFieldOfTheAddress)
{
    const struct {
        const char* address;
        const char* name;
    } cases[] = {
        {"http://h/a/b/Varenta.tar.gz", "Varenta.tar.gz"},
        {"http://h/get?f=Varenta.tar", "get?f=Varenta.tar"},
        {"http://h/files/Varenta.tar.gz#part", "Varenta.tar.gz#part"},
        {"Varenta.tar.gz", "Varenta.tar.gz"},
        {"http://h/files/", ""},
        {"", ""},
        {"http://h/files/..", ""},  // names no file: never the folder above
        {"http://h/files/.", ""},
        {"http://h/files/...", "..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageDownload::FileName(QString::fromUtf8(c.address)), QString::fromUtf8(c.name)) << c.address;
}

TEST(PackageDownload, Progress)
{
    const struct {
        qint64 received, announced;
        std::int32_t value;
    } cases[] = {
        {1024, 4096, 25},
        {4096, 4096, 100},
        {0, 4096, 0},
        {1, 3, 33},
        {2, 3, 67},  // rounded, not cut
        {8192, 4096, 100},  // more than announced
        {500, -1, 0},       // no length announced
        {500, 0, 0},
        {3'000'000'000LL, 6'000'000'000LL, 50},  // beyond 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageDownload::Progress(c.received, c.announced), c.value) << c.received << " of " << c.announced;
}

class PackageCheck : public testing::Test {
protected:
    void SetUp() override { PackageSignature::SetPublicKey(signer_.PublicKey()); }
    void TearDown() override { PackageSignature::SetPublicKey(std::nullopt); }

    HttpResponse Answer(int status, qint64 received, qint64 announced) const
    {
        HttpResponse response;
        response.outcome = HttpResponse::Outcome::Completed;
        response.status = status;
        response.received = received;
        response.announced = announced;
        return response;
    }

    TestSigner signer_;
    TempFolder folder_;
    const QByteArray content_ = QByteArray("the new program, packed").repeated(100);
};

TEST_F(PackageCheck, AcceptsOnlyWholeSignedPackagesAnswered200)
{
    const QString file = folder_.File(QStringLiteral("Varenta.tar.gz"), content_);
    const QString good = signer_.Sign(content_);
    const qint64 size = content_.size();
    const struct {
        const char* what;
        HttpResponse response;
        QString signature;
        bool accepted;
    } cases[] = {
        {"whole, signed, 200", Answer(200, size, size), good, true},
        {"no length announced", Answer(200, size, -1), good, true},
        {"status 500", Answer(500, size, size), good, false},
        {"status 404", Answer(404, size, size), good, false},
        {"status 206", Answer(206, size, size), good, false},
        {"shorter than announced", Answer(200, size, size + 10), good, false},
        {"longer than announced", Answer(200, size, size - 10), good, false},
        {"no signature", Answer(200, size, size), QString(), false},
        {"the signature of other content", Answer(200, size, size), signer_.Sign(content_ + "x"), false},
        {"a signature by another key", Answer(200, size, size), TestSigner().Sign(content_), false},
        {"a signature that is no base64", Answer(200, size, size), QStringLiteral("not*base64!"), false},
        {"a signature cut short", Answer(200, size, size), good.left(40), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageDownload::Accepts(c.response, file, c.signature), c.accepted) << c.what;
}

TEST_F(PackageCheck, SignatureCoversTheWholeFile)
{
    const QString signature = signer_.Sign(content_);
    EXPECT_TRUE(PackageSignature::Verify(folder_.File(QStringLiteral("whole"), content_), signature));
    EXPECT_FALSE(PackageSignature::Verify(folder_.File(QStringLiteral("cut"), content_.chopped(1)), signature));
    QByteArray changed = content_;
    changed[changed.size() / 2] = '!';
    EXPECT_FALSE(PackageSignature::Verify(folder_.File(QStringLiteral("changed"), changed), signature));
    EXPECT_FALSE(PackageSignature::Verify(folder_.Path(QStringLiteral("missing")), signature));
    EXPECT_FALSE(PackageSignature::Verify(folder_.Folder(QStringLiteral("a folder")), signature));
    // An empty file verifies only with a signature of nothing.
    const QString empty = folder_.File(QStringLiteral("empty"));
    EXPECT_TRUE(PackageSignature::Verify(empty, signer_.Sign({})));
    EXPECT_FALSE(PackageSignature::Verify(empty, signature));
}

TEST_F(PackageCheck, NoKeyNoInstall)
{
    const QString file = folder_.File(QStringLiteral("Varenta.tar.gz"), content_);
    const QString signature = signer_.Sign(content_);
    for (const QString& key : {QString(), QStringLiteral("   "), QStringLiteral("AAAA"),
                               QString(signer_.PublicKey()).replace(0, 4, QStringLiteral("****"))}) {
        PackageSignature::SetPublicKey(key);
        EXPECT_FALSE(PackageSignature::Verify(file, signature)) << key.toStdString();
    }
}
