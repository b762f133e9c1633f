// The host's side of a split: what its mode argument asks for, and the texts it reads on
// standard output for the core's events and failures. Hosts and the people at their consoles
// know these words byte for byte; they are worded here and nowhere else.
#pragma once

#include <functional>
#include <string>

#include "uvtiles/split.h"

namespace quorvane {

// processUvTiles's mode: UDIM names exactly for 1.0, u/v names for anything else, NaN included.
TileNaming namingForMode(double mode);

// The writer threads a host asks for with the environment variable QUORVANE_THREADS: a whole
// number from 1 to 256, where 1 writes every tile file on the calling thread; anything else, or
// nothing, leaves the library's default (0).
unsigned writerThreadsFromEnvironment();

// The text for an event, or an empty text for an event the host is not told of.
std::string hostMessage(const SplitEvent& event);
// The text for a failure; no line feed follows it.
std::string hostMessage(const SplitFailure& failure);

// Splits as splitUvTiles does and hands print each host text in the host's order: an event's
// as it happens, then each failure's. alsoTell, if set, is told every event as well.
SplitResult splitWithHostMessages(const std::string& sourcePath, const std::string& outputPrefix, const SplitOptions& options,
                                  const std::function<void(const std::string&)>& print,
                                  const SplitObserver& alsoTell = {});

}  // namespace quorvane
