#pragma once
// The tests set and clear environment variables the POSIX way; the Windows C
// runtime does both with _putenv_s (an empty value removes the variable).

#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
