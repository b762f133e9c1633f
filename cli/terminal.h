// The terminal the tool's standard error may go to, for its progress line.
#pragma once

#include <string>

namespace quorvane::cli {

// The width of the terminal standard error goes to, in columns; 0 when it is no terminal.
int standardErrorColumns();

// Writes to a pipe whose reader is gone fail, rather than end the tool: a pipeline that stops
// reading its standard output must not kill a split half-way.
void ignoreBrokenPipes();

// Writes to standard output and flushes at once: pipelines read the lines as they come.
void printOut(const std::string& text);

}  // namespace quorvane::cli
