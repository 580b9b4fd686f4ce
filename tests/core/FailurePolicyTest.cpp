/*
 * Checks the unhandled-exception policy in three ways: the ordered class list that
 * FailurePolicy::AcceptedClasses gives, the accept or refuse answer of App::onUnhandledException,
 * and the text FailurePolicy::Describe builds from an exception pointer. The decision test throws
 * each case through a std::function and catches it as const std::exception&. The policy therefore
 * only ever sees a base reference and has to tell the classes apart by their dynamic type.
 */
#include "App.h"
#include "Exceptions.h"
#include "FailurePolicy.h"

#include <gtest/gtest.h>
#include <functional>
#include <new>

TEST(FailurePolicy, AcceptsTheThirteenClassesInOrder)
{
    // The whole vector is compared, so both the thirteen names and their alphabetical order are
    // pinned. A class added to or removed from the policy must be changed here too.
    const std::vector<std::string> expected = {
        "FunctionNotFoundException", "IllegalCastException",     "InvalidParentException",
        "KeyChainException",         "KeyNotFoundException",     "NilObjectException",
        "NoOpenTransportException",  "OLEException",             "OutOfBoundsException",
        "OutOfMemoryException",      "RegExException",           "RegExSearchPatternException",
        "RegistryAccessErrorException",
    };
    std::vector<std::string> names;
    // Only the name of each accepted entry is read.
    for (const auto& accepted : FailurePolicy::AcceptedClasses())
        names.emplace_back(accepted.name);
    EXPECT_EQ(names, expected);
}

TEST(FailurePolicy, DecidesByClassIncludingDerivedOnes)
{
    // One row per thrown class: a label for the failure message, a lambda that throws, and whether
    // the policy should accept it.
    struct Case {
        const char* what;
        std::function<void()> raise;
        bool accepted;
    };
    // Acceptance follows inheritance, not only the exact class. std::bad_alloc is accepted like
    // OutOfMemoryException, and RegExSearchPatternException (labelled as derived from RegEx) is
    // accepted too. A plain RuntimeException and a std::logic_error are refused.
    const Case cases[] = {
        {"FunctionNotFound", [] { throw FunctionNotFoundException(); }, true},
        {"IllegalCast", [] { throw IllegalCastException(); }, true},
        {"InvalidParent", [] { throw InvalidParentException(); }, true},
        {"KeyChain", [] { throw KeyChainException(); }, true},
        {"KeyNotFound", [] { throw KeyNotFoundException(); }, true},
        {"NilObject", [] { throw NilObjectException(); }, true},
        {"NoOpenTransport", [] { throw NoOpenTransportException(); }, true},
        {"OLE", [] { throw OLEException(); }, true},
        {"OutOfBounds", [] { throw OutOfBoundsException(); }, true},
        {"OutOfMemory", [] { throw OutOfMemoryException(); }, true},
        {"bad_alloc counts as OutOfMemory", [] { throw std::bad_alloc(); }, true},
        {"RegEx", [] { throw RegExException(); }, true},
        {"RegExSearchPattern, derived from RegEx", [] { throw RegExSearchPatternException(); }, true},
        {"RegistryAccessError", [] { throw RegistryAccessErrorException(); }, true},
        {"End", [] { throw EndException(); }, false},
        {"ThreadEnd", [] { throw ThreadEndException(); }, false},
        {"ThreadAlreadyRunning", [] { throw ThreadAlreadyRunningException(); }, false},
        {"TypeMismatch", [] { throw TypeMismatchException(); }, false},
        {"StackOverflow", [] { throw StackOverflowException(); }, false},
        {"UnsupportedFormat", [] { throw UnsupportedFormatException(); }, false},
        {"ServiceNotAvailable", [] { throw ServiceNotAvailableException(); }, false},
        {"ShellNotRunning", [] { throw ShellNotRunningException(); }, false},
        {"ShellNotAvailable", [] { throw ShellNotAvailableException(); }, false},
        {"plain RuntimeException", [] { throw RuntimeException(); }, false},
        {"a standard library error", [] { throw std::logic_error("x"); }, false},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // Reached only when the lambda returns normally, so a thrower that stops throwing
            // fails loudly instead of passing.
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const std::exception& e) {
            EXPECT_EQ(App::onUnhandledException(e), c.accepted) << c.what;
        }
    }
}

TEST(FailurePolicy, DescribesTheClassAndMessage)
{
    // Class name and message are joined by ": ". A default-built EndException yields the class
    // name alone. A pointer to a non-class value such as int 42 gives the fixed text "an unknown
    // error".
    EXPECT_EQ(FailurePolicy::Describe(std::make_exception_ptr(StackOverflowException("too deep"))),
              QStringLiteral("StackOverflowException: too deep"));
    EXPECT_EQ(FailurePolicy::Describe(std::make_exception_ptr(EndException())), QStringLiteral("EndException"));
    EXPECT_EQ(FailurePolicy::Describe(std::make_exception_ptr(42)), QStringLiteral("an unknown error"));
}
