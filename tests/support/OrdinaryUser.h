// Runs part of a test as a user who may not write everywhere: the tests' own user, or "nobody",
// in none of the administrator's groups, when the tests run as the administrator, who may write
// in any folder.
#pragma once

#include "TempFolder.h"

#include <QByteArray>
#include <functional>

// Runs `work` in a child process and gives what it returned, or, in "<...>", why the child did
// not get that far.
QByteArray InChildProcess(const std::function<QByteArray()>& work);

// Runs `work` in a child process as that user, as InChildProcess does.
QByteArray AsOrdinaryUser(const std::function<QByteArray()>& work);

// A temporary folder that the ordinary user may enter (mode 0755), removed with everything in it
// when it goes: in the tests' temporary folder, or where that lies out of the user's reach (a
// clone in the administrator's home), in /dev/shm or /tmp.
class OrdinaryUserFolder : public TempFolder {
public:
    OrdinaryUserFolder();
};
