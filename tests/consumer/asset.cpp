// Plans a glTF asset with the installed formats, as a pipeline would: its file, then one line for
// each part. Usage: consumer_asset SOURCE OUTPUT_PREFIX
#include <cstdio>

#include <quorvane/asset.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    quorvane::AssetOptions options;
    options.format = quorvane::AssetFormat::Glb;
    const quorvane::Result<quorvane::AssetReport> plan = quorvane::planAsset(argv[1], argv[2], options);
    if (!plan.ok()) return 1;
    for (const std::string& file : plan.value.files) std::printf("%s\n", file.c_str());
    for (const quorvane::AssetPart& part : plan.value.parts) std::printf("part %s\n", part.name.c_str());
    return 0;
}
