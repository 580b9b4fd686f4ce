// The Export window: the user picks an export kind and a separator and presses "Save"; the
// results list is written to the chosen file, the file's folder opens in the file manager and the
// window closes. It only reads the list.
#pragma once

#include "ExporterLayout.h"

#include <QDialog>
#include <functional>
#include <memory>

class QIODevice;

class Exporter : public QDialog, public ExporterControls {
    Q_OBJECT
public:
    Exporter();

    void onSave();
    void onOpen();
    bool onKeyDown(const QString& key);

    // Creates the chosen file for writing, or gives nullptr when it cannot be created. Tests put
    // a device here that fails part-way.
    std::function<std::unique_ptr<QIODevice>(const QString& path)> createFile;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool opened_ = false;
};
