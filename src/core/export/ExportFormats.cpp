#include "ExportFormats.h"

#include "ResultsModel.h"

#include <QIODevice>
#include <QStringEncoder>
#include <vector>

namespace {

// Collects UTF-8 bytes and hands them to the device in large chunks; after the first failed
// write it takes nothing more.
class BufferedOutput {
public:
    explicit BufferedOutput(QIODevice& device) : device_(device), buffer_(kChunk) {}

    bool Failed() const { return !reason_.isEmpty(); }

    void Append(QStringView text)
    {
        const qsizetype need = encoder_.requiredSpace(text.size());
        if (used_ + need > kChunk)
            Flush();
        if (need > kChunk) {  // a cell larger than the whole buffer goes out on its own
            const QByteArray bytes = text.toUtf8();
            Write(bytes.constData(), bytes.size());
            return;
        }
        used_ = encoder_.appendToBuffer(buffer_.data() + used_, text) - buffer_.data();
    }

    void Append(char byte)
    {
        if (used_ == kChunk)
            Flush();
        buffer_[static_cast<size_t>(used_++)] = byte;
    }

    // Writes out what is left and gives the outcome of the whole export.
    ExportResult Finish()
    {
        Flush();
        return Failed() ? ExportResult::Failed(reason_) : ExportResult();
    }

private:
    static constexpr qsizetype kChunk = 64 * 1024;

    void Flush()
    {
        Write(buffer_.data(), used_);
        used_ = 0;
    }

    void Write(const char* data, qsizetype size)
    {
        // A file takes what fits and reports nothing; the reason comes with the write after it.
        while (!Failed() && size > 0) {
            const qint64 written = device_.write(data, size);
            if (written <= 0) {
                reason_ = device_.errorString();
                if (reason_.isEmpty())
                    reason_ = QStringLiteral("the file could not be written");
                return;
            }
            data += written;
            size -= written;
        }
    }

    QIODevice& device_;
    std::vector<char> buffer_;
    qsizetype used_ = 0;
    // Stateless: each cell is encoded on its own, as the list holds it.
    QStringEncoder encoder_{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    QString reason_;
};

}  // namespace

namespace ExcelExport {

ExportResult Write(const ResultsModel& list, QIODevice& device)
{
    BufferedOutput out(device);
    const int columns = list.columnCount();
    for (int row = 0; row < list.ListCount() && !out.Failed(); ++row) {
        for (int column = 0; column < columns; ++column) {
            out.Append(list.Cell(row, column));
            out.Append('\t');
        }
        out.Append('\r');
    }
    return out.Finish();
}

}  // namespace ExcelExport

namespace TextExport {

ExportResult Write(const ResultsModel& list, QIODevice& device, const QString& separator)
{
    BufferedOutput out(device);
    for (int row = 0; row < list.ListCount() && !out.Failed(); ++row) {
        if (list.CellCheck(row)) {
            out.Append(list.Cell(row, ResultsModel::NameColumn));
            out.Append(separator);
            out.Append(list.Cell(row, ResultsModel::CountColumn));
            out.Append(separator);
            out.Append(list.Cell(row, ResultsModel::PathColumn));
            out.Append(separator);
            out.Append(list.Cell(row, ResultsModel::TypeColumn));
            out.Append('\n');
        }
    }
    return out.Finish();
}

}  // namespace TextExport
