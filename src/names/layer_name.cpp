/*
 * Replaces each character of forbiddenNameChars by '_', either in place in a NUL-terminated buffer
 * or in a copy.
 */
#include "layer_name.h"

#include "quorvane/names.h"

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
