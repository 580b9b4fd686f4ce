// The Export window: the user picks an export kind and a separator and presses "Save"; the
// results list is written to the chosen file, the file's folder opens in the file manager and the
// window closes. It only reads the list.
#pragma once

#include "ExportTarget.h"
#include "ExporterLayout.h"

#include <QDialog>
#include <functional>

class Exporter : public QDialog, public ExporterControls {
    Q_OBJECT
public:
    Exporter();

    void onSave();
    void onOpen();
    bool onKeyDown(const QString& key);

    // Opens the chosen file for writing, or says why it cannot. Tests put a device here that
    // fails part-way.
    std::function<ExportFile(const QString& path)> createFile;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Writes the list in the chosen kind into the file at the path and finishes the file.
    ExportResult WriteFile(const QString& path, int kind);

    bool opened_ = false;
};
