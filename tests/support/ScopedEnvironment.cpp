#include "ScopedEnvironment.h"

#include <QtGlobal>

namespace {

void Put(const QByteArray& name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name.constData(), *value);
    else
        qunsetenv(name.constData());
}

}  // namespace

ScopedEnvironment::~ScopedEnvironment()
{
    // Backwards, so that a variable set twice ends with the value it had first.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        Put(it->first, it->second);
}

void ScopedEnvironment::Set(const char* name, const std::optional<QByteArray>& value)
{
    saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    Put(name, value);
}
