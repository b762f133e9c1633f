// Per-tile meshes: the same files whatever the block sizes the text arrives in, each element line
// of the source in exactly one file, and no index in a file naming a line the file does not have.
#include <cstdint>

#include "fuzz_check.h"
#include "model/checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return stopOnProblem(quorvane::model::checkTileMeshesInBlocks({reinterpret_cast<const char*>(data), size}));
}
