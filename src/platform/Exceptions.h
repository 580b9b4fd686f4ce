// The runtime exception classes of the application. Code raises them where an operation cannot go
// on (a missing object, an index out of range ...); App's failure policy decides which of them end
// the interrupted handler silently and which end the application.
#pragma once

#include <stdexcept>
#include <string>

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string& message = {}) : std::runtime_error(message) {}
    // The class name, for the report shown when an exception is not accepted.
    virtual const char* ClassName() const noexcept { return "RuntimeException"; }
};

#define VARENTA_EXCEPTION(Name, Base)                                                   \
    class Name : public Base {                                                          \
    public:                                                                             \
        explicit Name(const std::string& message = {}) : Base(message) {}               \
        const char* ClassName() const noexcept override { return #Name; }               \
    };

VARENTA_EXCEPTION(FunctionNotFoundException, RuntimeException)
VARENTA_EXCEPTION(IllegalCastException, RuntimeException)
VARENTA_EXCEPTION(InvalidParentException, RuntimeException)
VARENTA_EXCEPTION(KeyChainException, RuntimeException)
VARENTA_EXCEPTION(KeyNotFoundException, RuntimeException)
VARENTA_EXCEPTION(NilObjectException, RuntimeException)
VARENTA_EXCEPTION(NoOpenTransportException, RuntimeException)
VARENTA_EXCEPTION(OLEException, RuntimeException)
VARENTA_EXCEPTION(OutOfBoundsException, RuntimeException)
VARENTA_EXCEPTION(OutOfMemoryException, RuntimeException)
VARENTA_EXCEPTION(RegExException, RuntimeException)
VARENTA_EXCEPTION(RegExSearchPatternException, RegExException)
VARENTA_EXCEPTION(RegistryAccessErrorException, RuntimeException)

VARENTA_EXCEPTION(EndException, RuntimeException)
VARENTA_EXCEPTION(ThreadEndException, RuntimeException)
VARENTA_EXCEPTION(ThreadAlreadyRunningException, RuntimeException)
VARENTA_EXCEPTION(TypeMismatchException, RuntimeException)
VARENTA_EXCEPTION(StackOverflowException, RuntimeException)
VARENTA_EXCEPTION(UnsupportedFormatException, RuntimeException)
VARENTA_EXCEPTION(ServiceNotAvailableException, RuntimeException)
VARENTA_EXCEPTION(ShellNotRunningException, RuntimeException)
VARENTA_EXCEPTION(ShellNotAvailableException, RuntimeException)

#undef VARENTA_EXCEPTION
