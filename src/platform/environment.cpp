/*
 * Environment variables, core counts and the open-file limit, each read from the system directly,
 * with a Windows and a POSIX body for every call but machineCores, which both share.
 */
#include "environment.h"

#include <algorithm>
#include <thread>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <sys/resource.h>

#  include <cstdlib>
#endif

namespace quorvane {

#if defined(_WIN32)

std::optional<std::string> environmentVariable(const char* name) {
    std::string value(64, '\0');
    for (;;) {
        // A zero length means either no variable or an empty one; clearing the error first lets
        // GetLastError tell them apart.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // A value that fits gives its length without the ending zero, so it is strictly less than
        // the buffer.
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);  // the size it needs, its ending zero included
    }
}

std::size_t raiseOpenFileLimitOfProcess() { return 0; }

unsigned idleCores() { return machineCores(); }

#else

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::size_t raiseOpenFileLimitOfProcess() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // An unlimited hard limit is not taken as it is: the kernel caps it lower (nr_open).
    const rlim_t most = limit.rlim_max == RLIM_INFINITY ? rlim_t{1} << 20 : limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < most) {
        rlimit raised = limit;
        raised.rlim_cur = most;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 0 : static_cast<std::size_t>(limit.rlim_cur);
}

unsigned idleCores() {
    double load = 0;
    // A failed read, or a NaN load, which fails the comparison, gives every core.
    if (::getloadavg(&load, 1) != 1 || !(load >= 0)) return machineCores();
    const double idle = static_cast<double>(machineCores()) - load;
    // With 8 cores and a load of 2.3, idle is 5.7 and rounds to 6; under 1.5 gives 1.
    return idle < 1.5 ? 1u : static_cast<unsigned>(idle + 0.5);
}

#endif

unsigned machineCores() {
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return cores;
}

}  // namespace quorvane
