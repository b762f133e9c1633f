// The process's standard output, where a host reads the library's messages: each written and
// flushed at once, so that the host sees it as it happens.
#pragma once

#include <string_view>

namespace quorvane {

// Writes and flushes text; a closed or broken standard output loses it without harm (on POSIX,
// a pipe without a reader raises no SIGPIPE that would end the host's process).
void writeToStandardOutput(std::string_view text);

// For a call that prints several messages: while it lives, the messages this thread writes share
// one guard against SIGPIPE instead of each taking its own, which costs system calls. The
// thread's signal mask is as before once it ends, and a SIGPIPE the messages raised is taken back.
class StandardOutputSession {
public:
    StandardOutputSession();
    ~StandardOutputSession();
    StandardOutputSession(const StandardOutputSession&) = delete;
    StandardOutputSession& operator=(const StandardOutputSession&) = delete;

private:
    [[maybe_unused]] bool opened_ = false;  // false inside another session of the thread, which stays in charge
};

}  // namespace quorvane
