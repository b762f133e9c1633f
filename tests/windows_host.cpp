// A stand-in for the Windows host: loads Quorvane.dll with LoadLibraryA, finds each export with
// GetProcAddress by name and calls it through a pointer of the host's full form.
// Usage: windows_host QUORVANE_DLL EXAMPLE_MESH
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The host passes a text, a double, two memory blocks with their sizes and a pointer to a
// pointer to every export, whatever the export reads.
using HostForm = float(__cdecl*)(const char*, double, const void*, int, const void*, int, void**);

int passed = 0;
int failed = 0;

void check(bool condition, const char* what) {
    if (condition) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: windows_host QUORVANE_DLL EXAMPLE_MESH\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    check(library != nullptr, "LoadLibraryA");
    if (library == nullptr) return 1;
    const auto find = [&](const char* name) { return reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(GetProcAddress(library, name))); };
    const HostForm version = find("Version");
    const HostForm clean = find("cleanLayerName");
    const HostForm create = find("createDatFile");
    const HostForm process = find("processUvTiles");
    check(version && clean && create && process, "GetProcAddress of the four exports");
    if (!(version && clean && create && process)) return 1;

    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quorvane-host-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(argv[2], folder / "output.obj");
    std::ofstream(folder / "old.dat") << "data";

    char block[16] = {};
    void* slot = nullptr;
    char name[] = "Head:Detail?2";
    // The folder as the host gives it: a drive letter, backslashes, a trailing separator.
    const std::string prefix = folder.string() + "\\";
    const std::string dat = prefix + "old.dat";

    check(version("ignored", 5.0, block, 16, block, 16, &slot) == 1.0f, "Version returns 1.0");
    check(clean(name, 0.0, block, 16, block, 16, &slot) == 4.0f, "cleanLayerName returns 4.0");
    check(std::string(name) == "Head_Detail_2", "cleanLayerName cleans the name");
    check(create(dat.c_str(), 0.0, block, 16, block, 16, &slot) == 0.0f, "createDatFile returns 0.0");
    check(fs::file_size(dat) == 0, "createDatFile empties the file");
    check(process(prefix.c_str(), 1.0, block, 16, block, 16, &slot) == 1.0f, "processUvTiles returns 1.0");
    for (const char* tile : {"tile_1001.obj", "tile_1002.obj", "tile_1003.obj", "tile_1011.obj", "tile_1012.obj",
                             "tile_1013.obj"}) {
        check(fs::exists(folder / tile), tile);
    }
    check(process((prefix + "missing\\").c_str(), 1.0, block, 16, block, 16, &slot) == 1.0f,
          "processUvTiles returns 1.0 on a failure");

    FreeLibrary(library);
    fs::remove_all(folder);
    std::printf("\n%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
