// The host's side of a split: what its mode argument and its environment ask for, and the
// texts it reads on standard output for the split's events and failures. Hosts and the people
// at their consoles know these words byte for byte; they are worded here and nowhere else.
#pragma once

#include <string>

#include "quorvane/run_options.h"
#include "quorvane/split_options.h"

namespace quorvane {

// The file the host leaves in its folder for processUvTiles.
inline constexpr const char* hostSourceFileName = "output.obj";

// processUvTiles's mode: UDIM names exactly for 1.0, u/v names for anything else, NaN included.
TileNaming namingForMode(double mode);

// The threads a host asks for with the environment variable QUORVANE_THREADS: a whole number
// from 1 to 256, where 1 keeps all the work on the calling thread; anything else, or nothing,
// leaves the library's default.
Threads threadsFromEnvironment();

// The text for an event, or an empty text for an event the host is not told of.
std::string hostMessage(const Event& event);
// The text for a failure; no line feed follows it.
std::string hostMessage(const Error& error);

}  // namespace quorvane
