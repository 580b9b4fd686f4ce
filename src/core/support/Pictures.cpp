/*
 * Loads three named pictures and their masks from a resource fork on demand and keeps each in a
 * file-level NamedPicture slot. The fork is built from the compiled resource table on first use
 * unless a caller replaced it; a replacement, even nullptr, stays until UseCompiledResources. A
 * picture load reads the image, then its mask through LoadMask, and applies the mask to the cached
 * pixmap once. Release empties the caches but keeps the fork.
 */
#include "Pictures.h"

#include "Exceptions.h"

#include <QImage>
#include <QPainter>
#include <optional>
#include <string>
#include <utility>

// Registers the compiled resources: they live in a static library, whose registration the linker
// would otherwise drop.
static void RegisterCompiledPictures()
{
    Q_INIT_RESOURCE(pictures);
}

namespace Pictures {

namespace {

// One slot per picture: the two resource ids and what has been loaded for them so far.
struct NamedPicture {
    std::int32_t id;
    std::int32_t maskId;
    std::optional<QPixmap> cache;  // the picture, its mask applied
    std::optional<QBitmap> maskCache;
};

NamedPicture numbersPicture{kNumbersId, kNumbersMaskId, {}, {}};
NamedPicture toooPicture{kToooId, kToooMaskId, {}, {}};
NamedPicture file128Picture{kFile128Id, kFile128MaskId, {}, {}};

// forkReplaced keeps a nullptr replacement from being rebuilt out of the compiled table, so after
// SetApplicationResourceFork(nullptr) every load throws.
std::unique_ptr<ResourceFork> fork;
bool forkReplaced = false;

ResourceFork& RequireResourceFork()
{
    ResourceFork* resources = ApplicationResourceFork();
    if (!resources)
        throw NilObjectException("the application has no resource file");
    return *resources;
}

QBitmap LoadMask(NamedPicture& picture)
{
    if (!picture.maskCache) {
        // A missing mask is not cached, so each later call reads the resource again.
        const QImage image = RequireResourceFork().GetPicture(picture.maskId);
        if (!image.isNull())
            picture.maskCache = QBitmap::fromImage(image, Qt::ThresholdDither);
    }
    return picture.maskCache.value_or(QBitmap());
}

// The picture's mask starts opaque everywhere; the mask picture is copied onto it unscaled from
// the top-left corner, so a mask of another size decides only where the two overlap.
void ApplyMask(QPixmap& picture, const QBitmap& mask)
{
    QImage merged(picture.size(), QImage::Format_RGB32);
    merged.fill(Qt::black);
    QPainter painter(&merged);
    painter.drawImage(0, 0, mask.toImage());
    painter.end();
    picture.setMask(QBitmap::fromImage(merged, Qt::ThresholdDither));
}

QPixmap LoadPicture(NamedPicture& picture)
{
    // Once cached, the pixmap already carries its mask and is returned without reading anything.
    if (picture.cache)
        return *picture.cache;
    const QImage image = RequireResourceFork().GetPicture(picture.id);
    // When both picture and mask are missing, nothing is cached and a null pixmap comes back; the
    // next call tries again.
    if (!image.isNull())
        picture.cache = QPixmap::fromImage(image);
    const QBitmap mask = LoadMask(picture);
    if (!mask.isNull()) {
        // A mask without its picture is an error, though the mask stays cached.
        if (!picture.cache)
            throw NilObjectException("picture " + std::to_string(picture.id) + " is missing while its mask exists");
        ApplyMask(*picture.cache, mask);
    }
    return picture.cache.value_or(QPixmap());
}

}  // namespace

const ResourceFork::Table& ResourceTable()
{
    static const ResourceFork::Table table = {
        {kNumbersId, QStringLiteral(":/pictures/numbers.png")},
        {kNumbersMaskId, QStringLiteral(":/pictures/numbers_Mask.png")},
        {kToooId, QStringLiteral(":/pictures/tooo.png")},
        {kToooMaskId, QStringLiteral(":/pictures/tooo_Mask.png")},
        {kFile128Id, QStringLiteral(":/pictures/file128.png")},
        {kFile128MaskId, QStringLiteral(":/pictures/file128_Mask.png")},
    };
    return table;
}

ResourceFork* ApplicationResourceFork()
{
    // Built lazily, so the compiled resources are registered only when a picture is first needed.
    if (!fork && !forkReplaced) {
        RegisterCompiledPictures();
        fork = std::make_unique<ResourceFork>(ResourceTable());
    }
    return fork.get();
}

void SetApplicationResourceFork(std::unique_ptr<ResourceFork> replacement)
{
    // The caches are left alone: pictures loaded from the old fork stay in use until Release.
    fork = std::move(replacement);
    forkReplaced = true;
}

void UseCompiledResources()
{
    // The next ApplicationResourceFork call builds a fresh fork from ResourceTable.
    fork.reset();
    forkReplaced = false;
}

QPixmap numbers() { return LoadPicture(numbersPicture); }
QPixmap tooo() { return LoadPicture(toooPicture); }
QPixmap file128() { return LoadPicture(file128Picture); }

QBitmap numbers_Mask() { return LoadMask(numbersPicture); }
QBitmap tooo_Mask() { return LoadMask(toooPicture); }
QBitmap file128_Mask() { return LoadMask(file128Picture); }

// Only the cached pixmaps and masks go; the fork itself and any replacement stay.
void Release()
{
    for (NamedPicture* picture : {&numbersPicture, &toooPicture, &file128Picture}) {
        picture->cache.reset();
        picture->maskCache.reset();
    }
}

}  // namespace Pictures
