// A second, deliberately simple statement of the split's rules, for differential tests: whole
// lines in memory, strtof in the "C" locale, decimals from the exact value. Slow and plain on
// purpose; it shares no code with the library.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::model {

// The exact decimal value of a float rounded to six decimals, halfway cases away from zero.
std::string fixed6(float value);
// The exact decimal value of value - by (by a tile index), rounded as fixed6 rounds.
std::string movedFixed6(float value, int by);

// The tile files a split of `source` writes with UDIM names and line ends as in the source:
// file name to content. Lines end at LF, CR LF or a lone CR; a "vt" line may be indented with
// spaces and tabs (dropped when at most `heldBytes` long) and, first in the file, follow a
// byte-order mark. Numbers are read from the first `heldBytes` bytes from a line's "vt".
std::map<std::string, std::string> splitSource(std::string_view source, std::size_t heldBytes = 64 * 1024);

// The source's lines as splitSource reads them: each line's text from its first word (after the
// byte-order mark and any spaces and tabs), whether a line end follows it, and whether it is a
// texture coordinate ("vt" and a number, read as splitSource reads it), with its numbers.
struct ModelLine {
    std::string text;
    bool ended = false;
    bool coordinate = false;
    float u = 0;
    float v = 0;
};
std::vector<ModelLine> linesOfSource(std::string_view source, std::size_t heldBytes = 64 * 1024);

}  // namespace quorvane::model
