#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>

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

namespace {

// `text` with its middle, all but `kept` characters at either end, replaced by an ellipsis.
QString ElideMiddle(const QString& text, qsizetype kept)
{
    // A character of two UTF-16 units is kept whole or not at all.
    qsizetype tail = text.size() - kept;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    if (tail < text.size() && text.at(tail).isLowSurrogate())
        ++tail;
    return text.left(kept) + QChar(0x2026) + text.mid(tail);
}

// The text as a message box shows it on `screen`: whole when, wrapped at the width the box
// prefers, each of its words fits on a line and the lines fill at most half the screen's height;
// otherwise with as much of its start and end as does. (A long word, such as a pasted e-mail
// address, would make the box as wide as the screen and, wrapped anywhere, far taller.)
QString ShownText(const QString& text, const QFont& font, const QSize& screen)
{
    const QFontMetrics metrics(font);
    const QRect lines(0, 0, std::min(screen.width() / 2, 500), 0);
    const auto fits = [&](const QString& shown) {
        const QRect used = metrics.boundingRect(lines, Qt::TextWordWrap, shown);
        return used.width() <= lines.width() && used.height() <= screen.height() / 2;
    };
    if (fits(text))
        return text;
    qsizetype kept = 0;
    for (qsizetype step = text.size() / 2; step > 0; step /= 2)
        while (kept + step < text.size() / 2 && fits(ElideMiddle(text, kept + step)))
            kept += step;
    return ElideMiddle(text, kept);
}

}  // namespace

std::unique_ptr<QMessageBox> QtDialogs::BuildMessageBox(const QString& text)
{
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);
    box->setText(ShownText(text, box->font(), box->screen()->availableGeometry().size()));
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
