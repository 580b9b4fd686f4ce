// The rules of a package download: its file name, its private folder and what becomes of folders
// left behind, the progress value, and which finished downloads may go to the installer.
#include "FileProbes.h"
#include "KilledDownload.h"
#include "PackageDownload.h"
#include "PackageSignature.h"
#include "TempFolder.h"
#include "TestSigner.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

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

namespace {

// An item inside a download folder, as a path relative to the folder's parent.
QString Inside(const PackageDownload::Folder& folder, const QString& name)
{
    return QFileInfo(folder.Path()).fileName() + QLatin1Char('/') + name;
}

}  // namespace

TEST(PackageDownload, FolderIsPrivateAndGoesWithEverythingInIt)
{
    TempFolder temporary;
    QString path;
    {
        const PackageDownload::Folder folder(temporary.Path());
        ASSERT_TRUE(folder.IsValid());
        path = folder.Path();
        EXPECT_EQ(QFileInfo(path).absolutePath(), temporary.Path());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^varenta-update-[A-Za-z0-9]{6}$"))
                        .match(QFileInfo(path).fileName())
                        .hasMatch());
        EXPECT_TRUE(IsOwnerOnly(path));
        EXPECT_EQ(folder.FilePath(QStringLiteral("package")), path + QStringLiteral("/package"));
        temporary.File(Inside(folder, QStringLiteral("package")), "bytes");
        temporary.File(Inside(folder, QStringLiteral("unpacked/program")), "program");
        // Besides what the download put there, the mark of a download folder.
        EXPECT_EQ(Entries(path), QStringList({".varenta-download", "package", "unpacked"}));
    }
    EXPECT_FALSE(ItemExists(path));
    // A folder that cannot be made leaves nothing to use.
    EXPECT_FALSE(PackageDownload::Folder(temporary.Path(QStringLiteral("missing"))).IsValid());
}

TEST(PackageDownload, OnlyTheUsersOwnLeftoverFoldersAreRemoved)
{
    TempFolder temporary;
    // Left by runs that ended without their clean-up (killed, or cut off by a power loss).
    for (const char* name : {"varenta-9.0.0", "Varenta.tar.gz"})
        ASSERT_FALSE(LeftByAKilledDownload(temporary.Path(), QString::fromLatin1(name), "part of a package").isEmpty());
    // What is not such a folder, or not the user's to remove: the user's own folders with
    // names like those of download folders among them.
    temporary.File(QStringLiteral("varenta-update-MyOwn1/notes.txt"), "the user's notes");
    temporary.Folder(QStringLiteral("varenta-update-000000"));
    temporary.Folder(QStringLiteral("varenta-update-abc"));
    temporary.Folder(QStringLiteral("varenta-update-Ab12Cd.old"));
    temporary.Folder(QStringLiteral("other-update-Ab12Cd"));
    temporary.File(QStringLiteral("varenta-update-File01"), "a file");
    temporary.File(QStringLiteral("elsewhere/kept"), "kept");
    temporary.Link(temporary.Path(QStringLiteral("elsewhere")), QStringLiteral("varenta-update-Link01"));
    QStringList kept = {"elsewhere",          "other-update-Ab12Cd",   "varenta-update-000000", "varenta-update-Ab12Cd.old",
                        "varenta-update-File01", "varenta-update-Link01", "varenta-update-MyOwn1", "varenta-update-abc"};
    if (::geteuid() == 0) {
        // A download folder of another user's run.
        const QString others = LeftByAKilledDownload(temporary.Path(), QStringLiteral("file"), "another user's");
        ASSERT_FALSE(others.isEmpty());
        for (const QString& entry : Entries(others))
            ASSERT_TRUE(GiveToAnotherUser(others + QLatin1Char('/') + entry));
        ASSERT_TRUE(GiveToAnotherUser(others));
        kept.append(QFileInfo(others).fileName());
    }
    // A download under way in another copy of the program.
    const PackageDownload::Folder running(temporary.Path());
    ASSERT_TRUE(running.IsValid());
    const QString package = temporary.File(Inside(running, QStringLiteral("package")), "bytes");
    kept.append(QFileInfo(running.Path()).fileName());
    kept.sort();

    PackageDownload::RemoveLeftoverFolders(temporary.Path());
    EXPECT_EQ(Entries(temporary.Path()), kept) << Entries(temporary.Path()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(FileBytes(package), "bytes");
    EXPECT_EQ(FileBytes(temporary.Path(QStringLiteral("elsewhere/kept"))), "kept");
    EXPECT_EQ(FileBytes(temporary.Path(QStringLiteral("varenta-update-MyOwn1/notes.txt"))), "the user's notes");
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

// The package's request ends once its announced length has come, and at the size limit when the
// server announces none; the default limit is the one the README names.
TEST(PackageDownload, RequestEndsAtTheAnnouncedLengthOrTheSizeLimit)
{
    const HttpRequest request = PackageDownload::Request(QStringLiteral("http://h.example/files/Varenta.tar.gz"));
    EXPECT_EQ(request.host, QStringLiteral("h.example"));
    EXPECT_EQ(request.target, QByteArray("/files/Varenta.tar.gz"));
    EXPECT_TRUE(request.endAtAnnouncedLength);
    EXPECT_EQ(request.bodyLimit, qint64(512) * 1024 * 1024);
    EXPECT_EQ(PackageDownload::Request(QStringLiteral("h/p"), 1000).bodyLimit, 1000);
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
        {"cut at the size limit", [&] {
             HttpResponse cut = Answer(200, size + 1, -1);
             cut.outcome = HttpResponse::Outcome::TooLong;
             return cut;
         }(), good, false},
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
