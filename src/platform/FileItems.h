// Files and folders as items: what an item is without following a link, moving an item without
// ever replacing another (across file systems too), and removing one entry. Nothing here follows
// a link that it is given: a link is an item of its own.
#pragma once

#include "UniqueFd.h"

#include <QString>

namespace FileItems {

enum class ItemKind { Missing, File, Folder, Link, Other };

// What the item itself is; a link counts as a link, whatever it points to.
ItemKind KindOf(const QString& item);

// True when the item itself (not what a link points to) belongs to the user running the program.
bool IsOwnedByUser(const QString& item);

// True when the folder (links to it followed) can take new items from this user: it is the
// user's own, its owner may write in it, and the system lets the user write there (no read-only
// file system). An administrator, who may write anywhere, writes only in a folder of their own
// that is not read-only.
bool TakesNewItems(const QString& folder);

// The folder (links to it followed), opened, when its path is absolute, it is the user's own and
// no one else may write in it; closed otherwise.
UniqueFd OpenPrivateFolder(const QString& folder);

// Moves or renames an item to `to`, which must not exist. When the two places lie on different
// file systems the item is copied and the original removed. The move is whole or not at all: on
// failure the item is where it was and nothing is left at `to`.
bool MoveItem(const QString& from, const QString& to);

// What MoveItem does when a rename cannot cross file systems: the item is first taken off its
// name inside its own folder, copied as CopyItem copies, and then removed.
bool MoveAcrossFileSystems(const QString& from, const QString& to);

// Copies an item to `to`, which must not exist: a file with its permission bits (no set-user or
// set-group bit) and written to the disk, a folder with its whole content, a link as a link. The
// copy is whole or not at all: on failure nothing is left at `to`.
bool CopyItem(const QString& from, const QString& to);

// The name MoveAcrossFileSystems gives the item it moves while the copy is being made is an entry
// of the item's folder made of "." + the item's name + ".moving-" + a random tag. The name of the
// item whose move left `entry` so; empty when `entry` is no such name.
QString MovedItemName(const QString& entry);

// A random tag of 16 lower-case hexadecimal digits, for names that no one gives an item by chance.
QString RandomTag();
bool IsRandomTag(QStringView text);

// Removes a file, a link or an empty folder.
bool RemoveEntry(const QString& item);

enum class ExchangeResult { Exchanged, Unsupported, Failed };

// Swaps the names of two existing items of one file system in one atomic step: at no moment does
// either name stand empty. Unsupported when the file system cannot do it (some network file
// systems); nothing has changed then, nor when it fails.
ExchangeResult Exchange(const QString& a, const QString& b);

// Gives the file `from` the name `to` in one atomic step, replacing the file there. False, with
// nothing changed, when `to` is no file or the rename fails.
bool ReplaceFile(const QString& from, const QString& to);

// Gives an existing file the second name `second` (a hard link). False where the file system
// refuses links, or when `second` is taken.
bool Link(const QString& file, const QString& second);

// Writes the item, and everything in it when it is a folder (links are not followed), to the
// disk, so that it survives a power cut.
bool SyncItem(const QString& item);
// Writes the folder's own entries, the names of what it holds, to the disk.
bool SyncFolder(const QString& folder);

}  // namespace FileItems
