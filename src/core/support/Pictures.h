// The program's named pictures and their transparency masks. Each is read from the application's
// resource file on first use, given its mask, and kept until shut-down, so that every later window
// reuses it without reading anything. Only the user-interface thread comes here.
#pragma once

#include "ResourceFork.h"

#include <QBitmap>
#include <QPixmap>
#include <cstdint>
#include <memory>

namespace Pictures {

inline constexpr std::int32_t kNumbersId = 173;
inline constexpr std::int32_t kNumbersMaskId = 169;
inline constexpr std::int32_t kToooId = 168;
inline constexpr std::int32_t kToooMaskId = 172;
inline constexpr std::int32_t kFile128Id = 171;
inline constexpr std::int32_t kFile128MaskId = 170;

// Where each resource id's picture lies among the compiled resources.
const ResourceFork::Table& ResourceTable();

// The application's resource file, or nullptr when it has none.
ResourceFork* ApplicationResourceFork();
// Puts another resource file in place of the compiled one, or none at all (nullptr).
void SetApplicationResourceFork(std::unique_ptr<ResourceFork> fork);
// Goes back to the compiled resources.
void UseCompiledResources();

// A picture with its mask applied, or a null pixmap when neither it nor its mask exists. Throws
// NilObjectException when the application has no resource file, or when the picture is missing
// while its mask exists.
QPixmap numbers();
QPixmap tooo();
QPixmap file128();

// A mask: black where its picture shows, white where it is transparent. A null bitmap when the
// mask is missing; NilObjectException when the application has no resource file.
QBitmap numbers_Mask();
QBitmap tooo_Mask();
QBitmap file128_Mask();

// Empties every cache. Called at shut-down, after the event loop has ended and before the
// application object goes, since pixmaps cannot outlive it.
void Release();

}  // namespace Pictures
