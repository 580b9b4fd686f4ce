// Fixed facts about a computer, in place of the real one's.
#pragma once

#include "SystemInformation.h"

// Each override returns its public field as it is, so a test sets the fields first; unset ones
// give empty strings and zero.
class FakeSystemInformation final : public SystemInformationSource {
public:
    QString osVersion;
    double logicalRam = 0;
    double availableRam = 0;
    QString serialNumber;
    QString username;

    QString OSVersionString() const override { return osVersion; }
    double LogicalRAM() const override { return logicalRam; }
    double AvailableRAM() const override { return availableRam; }
    QString SerialNumber() const override { return serialNumber; }
    QString Username() const override { return username; }
};
