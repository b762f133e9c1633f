#include "layer_name.h"

namespace quorvane {

namespace {
bool isForbidden(char c) { return forbiddenNameChars.find(c) != std::string_view::npos; }
}  // namespace

void cleanLayerNameInPlace(char* name) {
    for (char* p = name; *p != '\0'; ++p) {
        if (isForbidden(*p)) *p = '_';
    }
}

}  // namespace quorvane
