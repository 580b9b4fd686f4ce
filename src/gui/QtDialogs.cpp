#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

std::optional<QString> QtDialogs::SelectFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow());
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtDialogs::SaveFile(const QString& fileTypeName, const QString& extension,
                                           const QString& defaultName)
{
    const QString filter = QStringLiteral("%1 (*%2)").arg(fileTypeName, extension);
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(extension.mid(1));
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::unique_ptr<QMessageBox> QtDialogs::BuildMessageBox(const QString& text)
{
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

void QtDialogs::MessageBox(const QString& text)
{
    BuildMessageBox(text)->exec();
}

void QtDialogs::Beep()
{
    QApplication::beep();
}
