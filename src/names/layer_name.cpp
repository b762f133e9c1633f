#include "layer_name.h"

#include "quorvane.h"

namespace quorvane {

namespace {
bool isForbidden(char c) { return forbiddenNameChars.find(c) != std::string_view::npos; }
}  // namespace

void cleanLayerNameInPlace(char* name) {
    for (char* p = name; *p != '\0'; ++p) {
        if (isForbidden(*p)) *p = '_';
    }
}

std::string cleanedLayerName(std::string_view name) {
    std::string cleaned(name);
    for (char& c : cleaned) {
        if (isForbidden(c)) c = '_';
    }
    return cleaned;
}

}  // namespace quorvane

// Works in the host's buffer directly: the result is the same as replacing through a working
// copy, and no memory is needed however long the name is.
extern "C" QUORVANE_API float QUORVANE_CALL cleanLayerName(char* name) {
    if (name != nullptr) quorvane::cleanLayerNameInPlace(name);
    return 4.0f;
}
