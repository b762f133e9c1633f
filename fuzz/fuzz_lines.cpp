// Line splitting and number reading and printing: the same result in blocks of any size, and
// every coordinate printed as its exact decimal value gives.
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = quorvane::model::checkLineSplitting({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
