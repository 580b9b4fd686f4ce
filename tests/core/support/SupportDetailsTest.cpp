/*
 * Checks BuildSupportDetails, which writes seven label and value lines, each ended by a carriage
 * return, from a system information source and two version numbers. Also checks MegabytesText,
 * which turns a byte count into whole megabytes of 1024 × 1024 bytes.
 */
#include "SupportDetails.h"

#include "FakeSystemInformation.h"

#include <gtest/gtest.h>

TEST(SupportDetails, SevenLinesEachEndedByCR)
{
    FakeSystemInformation system;
    system.osVersion = QStringLiteral("10.6.8");
    system.logicalRam = 512.0 * 1024 * 1024;
    system.availableRam = 200.4 * 1024 * 1024;
    system.serialNumber = QStringLiteral("W8812345");
    system.username = QStringLiteral("Zoë");

    // The RAM values are bytes. 512 × 1024 × 1024 prints as 512, and 200.4 MB rounds down to 200.
    EXPECT_EQ(BuildSupportDetails(system, 2, 1),
              QStringLiteral("App Name:Varenta\r"
                             "Version: 2.1\r"
                             "OS Version: 10.6.8\r"
                             "Total RAM: 512 MB\r"
                             "Available RAM: 200 MB\r"
                             "Computer Number: W8812345\r"
                             "User Name: Zoë\r"));
}

TEST(SupportDetails, KeepsLabelsWhenTheSystemTellsNothing)
{
    // No serial number for an ordinary user, no user name: the lines stay, with empty values.
    const FakeSystemInformation system;
    // A default FakeSystemInformation gives empty texts and zero RAM, and each label still
    // appears.
    EXPECT_EQ(BuildSupportDetails(system, 10, 0),
              QStringLiteral("App Name:Varenta\rVersion: 10.0\rOS Version: \rTotal RAM: 0 MB\r"
                             "Available RAM: 0 MB\rComputer Number: \rUser Name: \r"));
}

TEST(MegabytesText, WholeMegabytesRoundedToNearest)
{
    constexpr double MB = 1024.0 * 1024;
    struct Case {
        double bytes;
        const char* text;
    };
    // The result rounds to the nearest whole number, with a half rounding up: MB - 1 gives 1 and
    // 1.5 MB gives 2. 5.0e15 bytes is about 4768371582.03 MB, past the 32-bit range, and is
    // printed in full.
    const Case cases[] = {
        {512 * MB, "512"},          {0, "0"},       {MB - 1, "1"},          {1.5 * MB, "2"},
        {1.49 * MB, "1"},           {16384 * MB, "16384"},  {5.0e15, "4768371582"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MegabytesText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}
