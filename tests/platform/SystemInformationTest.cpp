/*
 * Checks what ThisComputer reports against this machine: logical RAM above 16 × 1024 × 1024,
 * available RAM above zero and no more than the logical figure, a non-empty OS version, the
 * effective user's name from the password database, and the DMI product serial when that file is
 * readable.
 */
#include "SystemInformation.h"

#include <QFile>
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

TEST(ThisComputer, ReportsMemoryUserAndSerial)
{
    const SystemInformationSource& computer = ThisComputer();
    EXPECT_GT(computer.LogicalRAM(), 16.0 * 1024 * 1024);
    EXPECT_GT(computer.AvailableRAM(), 0.0);
    EXPECT_LE(computer.AvailableRAM(), computer.LogicalRAM());
    EXPECT_FALSE(computer.OSVersionString().isEmpty());

    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(computer.Username(), QString::fromLocal8Bit(user->pw_name));

    // Readable or not, depending on the system; when it is not, the number is empty.
    QFile serial(QStringLiteral("/sys/class/dmi/id/product_serial"));
    if (serial.open(QIODevice::ReadOnly))
        EXPECT_EQ(computer.SerialNumber(), QString::fromUtf8(serial.readAll()).trimmed());
    else
        EXPECT_EQ(computer.SerialNumber(), QString());
}
