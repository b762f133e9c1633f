/*
 * Finds how wide the terminal on standard error is, so the progress line can fit it, and writes
 * standard output at once. Each answer comes from the console window on Windows and from the
 * terminal size query elsewhere.
 */
#include "terminal.h"

#include <cstdio>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#  include <io.h>
#else
#  include <csignal>
#  include <sys/ioctl.h>
#  include <unistd.h>
#endif

namespace quorvane::cli {

int standardErrorColumns() {
#if defined(_WIN32)
    if (::_isatty(::_fileno(stderr)) == 0) return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    // The visible window's width, not the buffer's, which may be wider than what shows.
    return info.srWindow.Right - info.srWindow.Left + 1;
#else
    // A pipe or a file gives 0, which stops the progress line from drawing.
    if (::isatty(STDERR_FILENO) == 0) return 0;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
#endif
}

void printOut(const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void ignoreBrokenPipes() {
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace quorvane::cli
