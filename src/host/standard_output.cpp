/*
 * Writes the bytes unformatted to stdout, then flushes them straight away.
 */
#include "standard_output.h"

#include <cstdio>

namespace quorvane {

void writeToStandardOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace quorvane
