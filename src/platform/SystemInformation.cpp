#include "SystemInformation.h"

#include <QFile>
#include <QSysInfo>

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <vector>

namespace SystemInformation {

QString OSName()
{
    return QSysInfo::prettyProductName();
}

}  // namespace SystemInformation

namespace {

// The value of one "Name:   1234 kB" line of /proc/meminfo, in bytes; -1 when it is missing.
double MemInfoBytes(const QByteArray& name)
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = name + ':';
    // /proc files report a size of 0, so read line by line instead of readAll's size guess.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.startsWith(prefix))
            continue;
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        bool ok = false;
        const double value = parts.value(0).toDouble(&ok);
        if (!ok)
            return -1;
        return parts.value(1) == "kB" ? value * 1024 : value;
    }
    return -1;
}

class LocalSystemInformation final : public SystemInformationSource {
public:
    QString OSVersionString() const override { return QSysInfo::prettyProductName(); }

    double LogicalRAM() const override
    {
        struct sysinfo info {};
        if (sysinfo(&info) != 0)
            return 0;
        return static_cast<double>(info.totalram) * info.mem_unit;
    }

    double AvailableRAM() const override
    {
        // MemAvailable counts the caches the kernel gives back on demand; free memory alone
        // understates what a program can use. Kernels before 3.14 lack it.
        const double available = MemInfoBytes("MemAvailable");
        if (available >= 0)
            return available;
        struct sysinfo info {};
        if (sysinfo(&info) != 0)
            return 0;
        return static_cast<double>(info.freeram) * info.mem_unit;
    }

    QString SerialNumber() const override
    {
        // Readable by root only on most systems; then there is nothing to report.
        QFile file(QStringLiteral("/sys/class/dmi/id/product_serial"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).trimmed();
    }

    QString Username() const override
    {
        const uid_t uid = geteuid();
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
        passwd entry {};
        passwd* found = nullptr;
        if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            return QString::fromLocal8Bit(found->pw_name);
        return {};
    }
};

}  // namespace

const SystemInformationSource& ThisComputer()
{
    static const LocalSystemInformation computer;
    return computer;
}
