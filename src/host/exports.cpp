// Version and createDatFile. Like every export they return a constant: the host learns only
// that the call ran.
#include <cstdio>

#include "quorvane.h"

extern "C" {

QUORVANE_API float QUORVANE_CALL Version(void) { return 1.0f; }

QUORVANE_API float QUORVANE_CALL createDatFile(const char* path) {
    if (path == nullptr) return 0.0f;
    if (std::FILE* file = std::fopen(path, "w+")) std::fclose(file);
    return 0.0f;
}

}
