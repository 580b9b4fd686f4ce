// Looks at files the way the tests need them: bytes, permission bits, existence and a folder's
// entries, none of them following a link; and gives a file to another user.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// The file's bytes, or "<unreadable>".
QByteArray FileBytes(const QString& path);
// The item's permission bits (07777), or 0 when it does not exist.
mode_t ModeOf(const QString& path);
// Whether the item exists and neither its group nor others have any permission on it.
bool IsOwnerOnly(const QString& path);
// Whether anything stands at the path, a broken link included.
bool ItemExists(const QString& path);
// Every entry of a folder, hidden ones included, in name order.
QStringList Entries(const QString& folder);

// Gives the item (a link itself, not what it names) to a user other than the one the tests run
// as; false when this user may not, which takes an administrator.
bool GiveToAnotherUser(const QString& path);
