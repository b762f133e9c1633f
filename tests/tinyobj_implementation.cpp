// tinyobjloader's code, compiled once for the tests that read OBJ files back (obj_reader.h).
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
