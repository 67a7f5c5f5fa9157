// An environment variable of the test process on Windows, set for one test and put back after it: where the
// program reads the system's folders from the environment, a test points them at folders of its own.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

class EnvironmentVariable {
public:
    EnvironmentVariable(const wchar_t* name, const std::filesystem::path& value) : name_(name) {
        const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
        if (needed > 0) {
            std::wstring old(needed, L'\0');
            old.resize(::GetEnvironmentVariableW(name, old.data(), needed));
            old_ = old;
        }
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~EnvironmentVariable() { ::SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

}  // namespace testsupport
