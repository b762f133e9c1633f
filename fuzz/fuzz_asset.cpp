// The one-file formats: refused cleanly or written sound, whatever the text.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkAssets({reinterpret_cast<const char*>(data), size}));
}
