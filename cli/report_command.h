// quorvane tiles and quorvane check: the face scan's report, and the layout picture.
#pragma once

#include "arguments.h"

namespace quorvane::cli {

int runReport(const Command& command);

}  // namespace quorvane::cli
