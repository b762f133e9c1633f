// The OBJ reader: the same lines and text in blocks of any size, with line ends as in the source
// and with Windows ones.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkLineSplitting({reinterpret_cast<const char*>(data), size}));
}
