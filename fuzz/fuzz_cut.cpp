// The cut: lines kept, no face left spanning tiles but those it leaves whole (by the tests' own
// model of the face report), and no crack or T-junction where the geometry reads plainly.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkCut({reinterpret_cast<const char*>(data), size}));
}
