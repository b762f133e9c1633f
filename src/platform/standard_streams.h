// The process's standard streams: messages on standard output, flushed at once so that a host
// sees each one as it happens, and whether a stream is a terminal.
#pragma once

#include <string_view>

namespace quorvane {

// Writes and flushes text; a closed or broken standard output loses it without harm.
void writeToStandardOutput(std::string_view text);

enum class StandardStream { Output, Error };
bool isTerminal(StandardStream stream);
// The width of the terminal a stream goes to, in columns; 0 when it is no terminal or unknown.
int terminalColumns(StandardStream stream);

}  // namespace quorvane
