// A temporary folder for one test, removed with everything in it when the test ends, with
// helpers that build small trees of files inside it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TempFolder {
public:
    // In the tests' temporary folder, or in `parent`.
    TempFolder();
    explicit TempFolder(const QString& parent);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's absolute path, or the path of an item inside it.
    QString Path(const QString& relative = {}) const;

    // Creates a file (and the folders above it) holding these bytes; returns its path.
    QString File(const QString& relative, const QByteArray& bytes = {}) const;
    // Creates a folder (and the folders above it); returns its path.
    QString Folder(const QString& relative) const;
    // Creates a symbolic link at `relative` pointing to `target` (as given); returns its path.
    QString Link(const QString& target, const QString& relative) const;

private:
    QTemporaryDir dir_;
};

// A temporary folder on another file system than `folder` (in /dev/shm, a memory file system on
// most Linux machines), or none where there is no such file system to be had.
std::unique_ptr<QTemporaryDir> FolderOnAnotherFileSystem(const QString& folder);
