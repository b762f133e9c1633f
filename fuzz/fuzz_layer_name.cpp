// cleanLayerName on any bytes: the nine forbidden characters become '_', nothing else changes,
// nothing is read or written past the terminating NUL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = quorvane::model::checkLayerName({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
