/*
 * Lists the exception classes the program accepts, each name paired with a test on an exception's
 * dynamic type, and turns any thrown exception into a message. The out-of-memory entry accepts
 * both OutOfMemoryException and std::bad_alloc.
 */
#include "FailurePolicy.h"

#include "Exceptions.h"

#include <new>

namespace FailurePolicy {

namespace {
// Subclasses of Class match too, since dynamic_cast succeeds for any derived type.
template <typename Class>
bool Is(const std::exception& error)
{
    return dynamic_cast<const Class*>(&error) != nullptr;
}

bool IsOutOfMemory(const std::exception& error)
{
    return Is<OutOfMemoryException>(error) || Is<std::bad_alloc>(error);
}
}  // namespace

const std::vector<AcceptedClass>& AcceptedClasses()
{
    // Built once, on the first call, as a function-local static; every caller gets the same list,
    // kept in name order.
    static const std::vector<AcceptedClass> classes = {
        {"FunctionNotFoundException", Is<FunctionNotFoundException>},
        {"IllegalCastException", Is<IllegalCastException>},
        {"InvalidParentException", Is<InvalidParentException>},
        {"KeyChainException", Is<KeyChainException>},
        {"KeyNotFoundException", Is<KeyNotFoundException>},
        {"NilObjectException", Is<NilObjectException>},
        {"NoOpenTransportException", Is<NoOpenTransportException>},
        {"OLEException", Is<OLEException>},
        {"OutOfBoundsException", Is<OutOfBoundsException>},
        {"OutOfMemoryException", IsOutOfMemory},
        {"RegExException", Is<RegExException>},
        {"RegExSearchPatternException", Is<RegExSearchPatternException>},
        {"RegistryAccessErrorException", Is<RegistryAccessErrorException>},
    };
    return classes;
}

bool Accepts(const std::exception& error)
{
    // Stops at the first matcher that answers true; an exception that matches none is not
    // accepted.
    for (const AcceptedClass& accepted : AcceptedClasses()) {
        if (accepted.matches(error))
            return true;
    }
    return false;
}

QString Describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RuntimeException& e) {
        const QString message = QString::fromUtf8(e.what());
        // Class name alone when what() is empty, otherwise the class name, a colon and the
        // message.
        return QString::fromLatin1(e.ClassName()) + (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an unknown error");
    }
}

}  // namespace FailurePolicy
