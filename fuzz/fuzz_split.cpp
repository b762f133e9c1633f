// A whole split of the input as output.obj in a temporary folder, compared byte for byte with a
// second, simple model of the rules, with line ends as in the source and Windows line ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string problem = quorvane::model::checkSplitAgainstModel({reinterpret_cast<const char*>(data), size});
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
