/*
 * Turns the host's inputs into split settings and the split's events and failures into the texts
 * the host reads. namingForMode and threadsFromEnvironment read the mode argument and the
 * QUORVANE_THREADS variable; the two hostMessage overloads word each event or error, giving an
 * empty text where the host is told nothing.
 */
#include "host_messages.h"

#include <optional>

#include "platform/environment.h"

namespace quorvane {

TileNaming namingForMode(double mode) {
    const bool useUdimNames = mode == 1.0;
    return useUdimNames ? TileNaming::Udim : TileNaming::UvIndex;
}

Threads threadsFromEnvironment() {
    const std::optional<std::string> value = environmentVariable("QUORVANE_THREADS");
    // More than three characters cannot be in range, and the cap keeps the sum below 1000 so it
    // cannot overflow; leading zeros pass, so "007" gives 7.
    if (!value || value->empty() || value->size() > 3) return Threads::automatic();
    unsigned threads = 0;
    for (const char c : *value) {
        // Any other character, a sign or blank included, rejects the whole value instead of
        // reading a prefix: "12a" leaves the default.
        if (c < '0' || c > '9') return Threads::automatic();
        threads = threads * 10 + static_cast<unsigned>(c - '0');
    }
    // "0" and 257 to 999 also leave the default.
    return threads >= 1 && threads <= 256 ? Threads::exactly(threads) : Threads::automatic();
}

std::string hostMessage(const Event& event) {
    switch (event.kind) {
    case Event::Kind::SourceOpened: return "Opening file:" + event.path + "\n";
    case Event::Kind::TileFileStarted: return "writing: " + event.path + "\n";
    case Event::Kind::CoordinatesOutside:
        return "texture coordinates outside tiles 0 to 511, in no tile file: " + std::to_string(event.count) + "\n";
    case Event::Kind::Scanning:
    // Progress kinds fall through to the empty text.
    case Event::Kind::Writing: break;
    }
    return {};
}

std::string hostMessage(const Error& error) {
    switch (error.step) {
    case Error::Step::OpenSource:
    case Error::Step::CreateOutput: return "\nCannot open the file: " + error.path;
    case Error::Step::ReadSource:
        if (error.cause == Errc::stopped) return {};  // only a caller that asked for it; the host never does
        return "\nCannot read the file: " + error.path;
    case Error::Step::WriteOutput: return "\nCannot write the file: " + error.path;
    }
    return {};
}

}  // namespace quorvane
