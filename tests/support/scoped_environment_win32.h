#pragma once
// Sets an environment variable for one test on Windows (where there is no
// setenv) and puts the old value back at its end.

#include <stdlib.h>

#include <optional>
#include <string>

class ScopedEnvironment {
public:
    // An empty value removes the variable.
    ScopedEnvironment(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name)) saved = old;
        _putenv_s(name, value);
    }
    ~ScopedEnvironment() { _putenv_s(name, saved ? saved->c_str() : ""); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> saved;
};
