// A tile file or source read back with tinyobjloader, faces as they are (not triangulated).
#pragma once

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <string>

namespace quorvane::test {

// A file tinyobjloader cannot read fails the test.
inline tinyobj::ObjReader readObj(const std::string& path) {
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    tinyobj::ObjReader reader;
    EXPECT_TRUE(reader.ParseFromFile(path, config)) << path << ": " << reader.Error();
    return reader;
}

}  // namespace quorvane::test
