// A whole split of the input as output.obj in a temporary folder, compared byte for byte with a
// second, simple model of the rules, with line ends as in the source and Windows line ends.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkSplitAgainstModel({reinterpret_cast<const char*>(data), size}));
}
