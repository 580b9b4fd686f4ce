// What a run of the program killed during an update's download leaves in the temporary folder.
#pragma once

#include <QByteArray>
#include <QString>

// Makes a download folder in `parent` as the program makes one, writes `bytes` into it as the
// file `name`, and ends the run that made it without its clean-up, as a kill would. Returns the
// folder's path, or nothing when no folder was left.
QString LeftByAKilledDownload(const QString& parent, const QString& name, const QByteArray& bytes);
