// The named pictures: read once, masked once, and what each missing resource leads to.
#include "Exceptions.h"
#include "Pictures.h"
#include "TempFolder.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace {

class PicturesTest : public testing::Test {
protected:
    void SetUp() override { Pictures::Release(); }
    void TearDown() override
    {
        Pictures::Release();
        Pictures::UseCompiledResources();
    }

    // Puts a resource file over this table in place; returns it, to count its reads.
    static ResourceFork* Install(ResourceFork::Table table)
    {
        auto fork = std::make_unique<ResourceFork>(std::move(table));
        ResourceFork* installed = fork.get();
        Pictures::SetApplicationResourceFork(std::move(fork));
        return installed;
    }

    // A picture of one colour, saved as PNG in the test's folder.
    QString Solid(const QString& name, QSize size, QColor colour) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder_.Path(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // A 1-bit mask, saved as PNG: white (transparent) left of column `clearUpTo`, black elsewhere.
    QString Mask(const QString& name, QSize size, int clearUpTo) const
    {
        QImage image(size, QImage::Format_Mono);
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        image.fill(0);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < std::min(clearUpTo, size.width()); ++x)
                image.setPixel(x, y, 1);
        const QString path = folder_.Path(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    TempFolder folder_;
};

int Alpha(const QPixmap& picture, int x, int y)
{
    return picture.toImage().pixelColor(x, y).alpha();
}

TEST_F(PicturesTest, CompiledPicturesComeWithTheirMasks)
{
    struct Case {
        const char* name;
        QPixmap (*picture)();
        QSize size;
    };
    const Case cases[] = {
        {"numbers", Pictures::numbers, {100, 95}},
        {"tooo", Pictures::tooo, {25, 27}},
        {"file128", Pictures::file128, {94, 93}},
    };
    for (const auto& [id, path] : Pictures::ResourceTable())
        EXPECT_TRUE(QFile::exists(path)) << id << " " << path.toStdString();
    for (const Case& c : cases) {
        const QPixmap picture = c.picture();
        ASSERT_FALSE(picture.isNull()) << c.name;
        EXPECT_EQ(picture.size(), c.size) << c.name;
        // Each drawing leaves its top-left corner clear and fills its middle.
        EXPECT_EQ(Alpha(picture, 0, 0), 0) << c.name;
        EXPECT_EQ(Alpha(picture, c.size.width() / 2, c.size.height() / 2), 255) << c.name;
    }
}

TEST_F(PicturesTest, EachResourceIsReadOnceAndTheMaskAppliedOnce)
{
    ResourceFork* fork = Install(Pictures::ResourceTable());
    const QPixmap first = Pictures::numbers();
    Pictures::tooo();
    Pictures::file128();
    EXPECT_EQ(fork->Reads(), 6);

    const QPixmap again = Pictures::numbers();
    Pictures::tooo();
    Pictures::file128();
    Pictures::numbers_Mask();
    Pictures::tooo_Mask();
    Pictures::file128_Mask();
    EXPECT_EQ(fork->Reads(), 6);
    // The very same picture, not a newly masked copy.
    EXPECT_EQ(again.cacheKey(), first.cacheKey());

    Pictures::Release();
    Pictures::numbers();
    EXPECT_EQ(fork->Reads(), 8);
}

TEST_F(PicturesTest, MaskIsCopiedOntoThePictureFromItsTopLeftCorner)
{
    struct Case {
        const char* name;
        QSize maskSize;
        int clearUpTo;  // mask columns left of this are transparent
        QList<int> alphas;  // of columns 0 to 3 of the 4 x 4 picture
    };
    const Case cases[] = {
        {"same size, left half clear", {4, 4}, 2, {0, 0, 255, 255}},
        {"mask all black", {4, 4}, 0, {255, 255, 255, 255}},
        {"smaller mask: the rest stays opaque", {1, 4}, 1, {0, 255, 255, 255}},
        {"larger mask: only the overlap counts", {8, 8}, 3, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        Pictures::Release();
        Install({{Pictures::kToooId, Solid(QStringLiteral("tooo.png"), {4, 4}, Qt::red)},
                 {Pictures::kToooMaskId, Mask(QStringLiteral("mask.png"), c.maskSize, c.clearUpTo)}});
        const QPixmap picture = Pictures::tooo();
        ASSERT_EQ(picture.size(), QSize(4, 4)) << c.name;
        for (int x = 0; x < 4; ++x) {
            for (int y = 0; y < 4; ++y)
                EXPECT_EQ(Alpha(picture, x, y), c.alphas[x]) << c.name << " at " << x << "," << y;
        }
        EXPECT_EQ(picture.toImage().pixelColor(3, 3).rgb(), QColor(Qt::red).rgb()) << c.name;
        EXPECT_EQ(Pictures::tooo_Mask().size(), c.maskSize) << c.name;
    }
}

TEST_F(PicturesTest, MissingResources)
{
    struct Case {
        const char* name;
        bool hasResourceFile;
        bool hasPicture;
        bool hasMask;
        bool throws;
        bool gives;        // a picture comes back
        bool opaque;       // ... with no transparent pixel
        int secondReads;   // reads of a second request
        bool maskCached;   // the mask is kept, whatever became of its picture
    };
    const Case cases[] = {
        {"no resource file", false, true, true, true, false, false, 2, false},
        {"picture missing, mask there", true, false, true, true, false, false, 1, true},
        {"mask missing", true, true, false, false, true, true, 0, false},
        {"both missing", true, false, false, false, false, false, 2, false},
    };
    for (const Case& c : cases) {
        Pictures::Release();
        ResourceFork::Table table;
        if (c.hasPicture)
            table[Pictures::kFile128Id] = Solid(QStringLiteral("file128.png"), {6, 6}, Qt::blue);
        if (c.hasMask)
            table[Pictures::kFile128MaskId] = Mask(QStringLiteral("mask.png"), {6, 6}, 3);
        ResourceFork* fork = Install(table);
        if (!c.hasResourceFile)
            Pictures::SetApplicationResourceFork(nullptr);

        QPixmap picture;
        if (c.throws)
            EXPECT_THROW(Pictures::file128(), NilObjectException) << c.name;
        else
            picture = Pictures::file128();
        EXPECT_EQ(!picture.isNull(), c.gives) << c.name;
        if (c.gives) {
            EXPECT_EQ(Alpha(picture, 0, 0) == 255, c.opaque) << c.name;
        }

        // What the first request left in the caches shows in what a second one reads.
        if (!c.hasResourceFile)
            fork = Install(table);
        const int before = fork->Reads();
        try {
            Pictures::file128();
        } catch (const NilObjectException&) {
        }
        EXPECT_EQ(fork->Reads() - before, c.secondReads) << c.name;
        const int beforeMask = fork->Reads();
        EXPECT_EQ(!Pictures::file128_Mask().isNull(), c.hasMask) << c.name;
        if (c.maskCached) {
            EXPECT_EQ(fork->Reads(), beforeMask) << c.name;
        }
    }
}

}  // namespace
