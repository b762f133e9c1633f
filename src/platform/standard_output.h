// The process's standard output, where a host reads the library's messages: each written and
// flushed at once, so that the host sees it as it happens.
#pragma once

#include <string_view>

namespace quorvane {

// Writes and flushes text; a closed or broken standard output loses it without harm (on POSIX,
// a pipe without a reader raises no SIGPIPE that would end the host's process).
void writeToStandardOutput(std::string_view text);

}  // namespace quorvane
