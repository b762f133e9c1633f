// The signals that ask a program to stop: SIGINT (Ctrl-C), SIGTERM and SIGHUP, and Ctrl-C or
// Ctrl-Break on Windows. While a StopSignals lives, the first such signal is only recorded, so
// that the program can stop at a safe point and clean up; a second one ends it at once.
#pragma once

namespace quorvane::cli {

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal caught, or 0.
    int caught() const;
    // The exit status shells expect of a program ended by that signal: 128 + its number.
    int exitStatus() const { return 128 + caught(); }
    // Its name, such as "SIGINT".
    const char* name() const;
};

}  // namespace quorvane::cli
