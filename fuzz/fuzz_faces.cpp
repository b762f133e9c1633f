// The face scan: the report of the tests' own model of its rules (tests/model/face_model.h), and
// the same report, listed faces and coordinate owners in blocks of any size and in parts on
// threads, so that whole lines and lines handed over in pieces are read alike.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkFaceScanInBlocks({reinterpret_cast<const char*>(data), size}));
}
