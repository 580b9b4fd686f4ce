#include "FailDevice.h"

FailDevice::FailDevice(qint64 limit, QObject* parent) : QIODevice(parent), limit_(limit)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 FailDevice::readData(char*, qint64)
{
    return -1;
}

qint64 FailDevice::writeData(const char* data, qint64 size)
{
    ++attempts_;
    const qint64 room = limit_ - written_.size();
    if (size <= room) {
        written_.append(data, size);
        return size;
    }
    // Like a full disk: what fits is on the device, and the write fails.
    written_.append(data, qMax<qint64>(room, 0));
    setErrorString(QStringLiteral("No space left on device"));
    return -1;
}
