// Line splitting and number reading and printing: the same result in blocks of any size, and
// every coordinate printed as its exact decimal value gives.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkLineSplitting({reinterpret_cast<const char*>(data), size}));
}
