// The exports as a host meets them: loaded at run time, found by name, called with the host's
// full argument list, and unaffected by the host's locale.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <set>

#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// The host passes a text, a double, two memory blocks with their sizes and a pointer to a
// pointer to every export, whatever the export reads.
using HostForm = float (*)(const char*, double, const void*, int, const void*, int, void**);

class LoadedLibrary {
public:
    LoadedLibrary() : handle_(::dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    HostForm find(const char* name) const { return reinterpret_cast<HostForm>(::dlsym(handle_, name)); }

private:
    void* handle_;
};

TEST(Exports, AnswerAHostThatLoadsThemByName) {
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded()) << ::dlerror();
    const HostForm version = library.find("Version");
    const HostForm clean = library.find("cleanLayerName");
    const HostForm create = library.find("createDatFile");
    const HostForm process = library.find("processUvTiles");
    ASSERT_TRUE(version && clean && create && process);

    char block[16] = {};
    void* slot = nullptr;
    TempDir folder;
    fs::copy_file(fs::path(QUORVANE_EXAMPLES) / "cube" / "output.obj", folder.file("output.obj"));
    writeFile(folder.file("old.dat"), "data");
    char name[] = "Head:Detail?2";

    EXPECT_EQ(version("ignored", 5.0, block, 16, block, 16, &slot), 1.0f);
    EXPECT_EQ(clean(name, 0.0, block, 16, block, 16, &slot), 4.0f);
    EXPECT_STREQ(name, "Head_Detail_2");
    EXPECT_EQ(create(folder.file("old.dat").c_str(), 0.0, block, 16, block, 16, &slot), 0.0f);
    EXPECT_EQ(readFile(folder.file("old.dat")), "");
    EXPECT_EQ(process(folder.prefix().c_str(), 1.0, block, 16, block, 16, &slot), 1.0f);
    EXPECT_EQ(listFolder(folder.path()),
              (std::vector<std::string>{"old.dat", "output.obj", "tile_1001.obj", "tile_1002.obj", "tile_1003.obj",
                                        "tile_1011.obj", "tile_1012.obj", "tile_1013.obj"}));
    // A failing call still returns its constant.
    EXPECT_EQ(process((folder.prefix() + "missing/").c_str(), 0.0, block, 16, block, 16, &slot), 1.0f);
}

TEST(Exports, AreExactlyTheFourFunctions) {
    const std::string command = std::string("nm -D --defined-only ") + QUORVANE_LIBRARY_PATH;
    std::FILE* listing = ::popen(command.c_str(), "r");
    ASSERT_NE(listing, nullptr);
    std::set<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, listing) != nullptr) {
        std::string text = line;
        text.erase(text.find_last_not_of("\r\n") + 1);
        names.insert(text.substr(text.rfind(' ') + 1));
    }
    ASSERT_EQ(::pclose(listing), 0);
    EXPECT_EQ(names, (std::set<std::string>{"Version", "cleanLayerName", "createDatFile", "processUvTiles"}));
}

// A host that runs in a locale with a decimal comma gets the same tile files.
TEST(Exports, ReadAndWriteNumbersWithAPointInEveryLocale) {
    TempDir folder;
    const fs::path fixture = fs::path(QUORVANE_FIXTURES) / "tie_rounding";
    writeFile(folder.file("output.obj"), readFile((fixture / "output.obj").string()));
    const ChildRun run = runInChild([&] {
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return 4;
        char comma[8];
        std::snprintf(comma, sizeof comma, "%.1f", 0.5);
        if (std::string(comma) != "0,5") return 5;
        LoadedLibrary library;
        const HostForm process = library.find("processUvTiles");
        return process != nullptr && process(folder.prefix().c_str(), 1.0, nullptr, 0, nullptr, 0, nullptr) == 1.0f ? 0 : 3;
    });
    ASSERT_NE(run.exitCode, 4) << "the de_DE.UTF-8 locale is missing: the test script makes it with localedef";
    ASSERT_EQ(run.exitCode, 0);
    for (const char* name : {"tile_1001.obj", "tile_1003.obj"}) {
        EXPECT_EQ(readFile(folder.file(name)), readFile((fixture / "expected" / name).string())) << name;
    }
}

}  // namespace
}  // namespace quorvane::test
