// The block of facts about the computer that every support request carries: seven lines, each
// ended by CR, built once when a support window opens.
#pragma once

#include <QString>

class SystemInformationSource;

// Bytes as whole megabytes (bytes / 1024 / 1024, rounded to the nearest whole number).
QString MegabytesText(double bytes);

// "App Name:Varenta", "Version: <major>.<minor>", "OS Version: ", "Total RAM: <n> MB",
// "Available RAM: <n> MB", "Computer Number: ", "User Name: ", each line ended by CR.
QString BuildSupportDetails(const SystemInformationSource& system, int majorVersion, int minorVersion);
