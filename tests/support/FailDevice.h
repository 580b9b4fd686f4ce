// A write-only device that takes the first `limit` bytes written to it and then fails, as a disk
// that fills up does. It opens itself; what it took is kept for the test to read.
#pragma once

#include <QByteArray>
#include <QIODevice>

class FailDevice final : public QIODevice {
public:
    explicit FailDevice(qint64 limit, QObject* parent = nullptr);

    const QByteArray& Written() const { return written_; }
    // How many writes reached the device, the failed ones included.
    int Attempts() const { return attempts_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    qint64 limit_;
    QByteArray written_;
    int attempts_ = 0;
};
