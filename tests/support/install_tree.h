// An install tree in a test's folder, and environment variables set for one scope: what the tests of where
// the settings file lives share, below the window and through it.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <filesystem>
#include <optional>

#include "files_on_disk.h"

namespace testsupport {

// Sets or unsets an environment variable for one scope.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, std::optional<QByteArray> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) old_ = qgetenv(name);
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    ~EnvironmentValue() {
        if (old_) qputenv(name_, *old_);
        else qunsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<QByteArray> old_;
};

// What `cmake --install --prefix <prefix>` leaves: the executable in bin/, the marker among the data.
inline std::filesystem::path installInto(const std::filesystem::path& prefix) {
    touch(prefix / "bin" / "mizutamaguruma");
    touch(prefix / "share" / "mizutamaguruma" / "installed");
    return prefix / "bin" / "mizutamaguruma";
}

}  // namespace testsupport
