// How lines end in the text files this platform's programs expect.
#pragma once

namespace quorvane {

enum class LineEnds {
    AsInSource,  // each line ends as in the source; rewritten coordinates as their source line
    Crlf,        // every line feed is preceded by a carriage return, as Windows text files are
};

// Windows writes text files with CR LF line ends; everywhere else lines end as they came.
#if defined(_WIN32)
inline constexpr LineEnds platformLineEnds = LineEnds::Crlf;
#else
inline constexpr LineEnds platformLineEnds = LineEnds::AsInSource;
#endif

}  // namespace quorvane
