// Which exceptions end the interrupted handler silently while the application runs on.
#pragma once

#include <QString>
#include <exception>
#include <vector>

namespace FailurePolicy {

struct AcceptedClass {
    const char* name;
    bool (*matches)(const std::exception& error);  // an instance of the class or of one derived from it
};

// The accepted classes, in the order in which they are tested.
const std::vector<AcceptedClass>& AcceptedClasses();

// True when the exception belongs to an accepted class. Running out of memory (std::bad_alloc)
// counts as OutOfMemoryException.
bool Accepts(const std::exception& error);

// A line that names an exception for the user: its class and its message.
QString Describe(std::exception_ptr error);

}  // namespace FailurePolicy
