// A second, deliberately simple statement of the split's rules, for differential tests: whole
// lines in memory, strtof in the "C" locale, decimals from the exact value. Slow and plain on
// purpose; it shares no code with the library.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quorvane::model {

// The exact decimal value of a float rounded to six decimals, halfway cases away from zero.
std::string fixed6(float value);

// The tile files a split of `source` writes with UDIM names and line ends as in the source:
// file name to content. Numbers are read from the first `heldBytes` bytes of a "vt" line.
std::map<std::string, std::string> splitSource(std::string_view source, std::size_t heldBytes = 64 * 1024);

}  // namespace quorvane::model
