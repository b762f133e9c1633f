// The face scan: the same report, listed faces and coordinate owners in blocks of any size, so
// that the fast reading of whole lines and the byte-by-byte reading of lines cut by a block's
// end agree.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkFaceScanInBlocks({reinterpret_cast<const char*>(data), size}));
}
