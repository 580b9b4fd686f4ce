// Facts about the computer the program runs on: the operating system, the memory, the hardware
// serial number and the user. Code that reports them takes a SystemInformationSource, so that
// tests can give fixed facts.
#pragma once

#include <QString>

namespace SystemInformation {

// The operating system's name, as people know it ("Debian GNU/Linux 12 (bookworm)").
QString OSName();

}  // namespace SystemInformation

class SystemInformationSource {
public:
    virtual ~SystemInformationSource() = default;

    // The operating system's version text.
    virtual QString OSVersionString() const = 0;
    // Installed memory, in bytes.
    virtual double LogicalRAM() const = 0;
    // Memory available to programs without swapping, in bytes.
    virtual double AvailableRAM() const = 0;
    // The computer's hardware serial number, or the empty text when an ordinary user may not
    // read it.
    virtual QString SerialNumber() const = 0;
    // The name of the user who runs the program.
    virtual QString Username() const = 0;
};

// The facts of this computer, read at each call.
const SystemInformationSource& ThisComputer();
