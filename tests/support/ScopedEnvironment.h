// Sets or unsets environment variables for as long as it lives, then gives each back the value
// it had, or unsets it again when it had none.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value) { Set(name, value); }
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Sets the variable to the value, or unsets it for nothing.
    void Set(const char* name, const std::optional<QByteArray>& value);

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;  // in the order set
};

// Points the user's configuration folder (XDG_CONFIG_HOME) at this folder while it lives.
class ConfigurationFolder : public ScopedEnvironment {
public:
    explicit ConfigurationFolder(const QString& folder) : ScopedEnvironment("XDG_CONFIG_HOME", QFile::encodeName(folder)) {}
};
