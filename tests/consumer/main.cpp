// Plans a split with the installed C++ API, as a pipeline would: one line for each tile file.
// Usage: consumer_cpp SOURCE OUTPUT_PREFIX
#include <cstdio>

#include <quorvane/split.h>
#include <quorvane/version.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    quorvane::SplitOptions options;
    options.names = quorvane::TileNames::fromTemplate("<name>.<UDIM>.obj");
    const quorvane::Result<quorvane::Plan> plan = quorvane::plan(argv[1], argv[2], options);
    if (!plan.ok()) return 1;
    std::printf("version %s\n", QUORVANE_VERSION_STRING);
    for (const quorvane::TileFile& file : plan.value.files) std::printf("%s\n", file.path.c_str());
    return 0;
}
