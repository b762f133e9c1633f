// cleanLayerName on any bytes: the nine forbidden characters become '_', nothing else changes,
// nothing is read or written past the terminating NUL.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkLayerName({reinterpret_cast<const char*>(data), size}));
}
