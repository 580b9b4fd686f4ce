// Files and folders as items: what an item is without following a link, moving an item without
// ever replacing another (across file systems too), and removing one entry. Nothing here follows
// a link that it is given: a link is an item of its own.
#pragma once

#include <QString>

namespace FileItems {

enum class ItemKind { Missing, File, Folder, Link, Other };

// What the item itself is; a link counts as a link, whatever it points to.
ItemKind KindOf(const QString& item);

// True when the item itself (not what a link points to) belongs to the user running the program.
bool IsOwnedByUser(const QString& item);

// Moves or renames an item to `to`, which must not exist. When the two places lie on different
// file systems the item is copied and the original removed. The move is whole or not at all: on
// failure the item is where it was and nothing is left at `to`.
bool MoveItem(const QString& from, const QString& to);

// What MoveItem does when a rename cannot cross file systems: the item is first taken off its
// name inside its own folder, copied (files with their permission bits, folders with their whole
// content, links as links), and then removed.
bool MoveAcrossFileSystems(const QString& from, const QString& to);

// Removes a file, a link or an empty folder.
bool RemoveEntry(const QString& item);

}  // namespace FileItems
