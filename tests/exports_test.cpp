// The exports as a host meets them: loaded at run time, found by name, called with the host's
// full argument list, and unaffected by the host's locale.
#include <gtest/gtest.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <sys/stat.h>
#endif

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <set>

#include "quorvane.h"
#include "test_support.h"

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

// The host passes a text, a double, two memory blocks with their sizes and a pointer to a
// pointer to every export, whatever the export reads.
using HostForm = float (*)(const char*, double, const void*, int, const void*, int, void**);

#if defined(QUORVANE_STATIC_TESTS)
// A static program cannot load a shared library: the exports are found among its own, by name.
class LoadedLibrary {
public:
    bool loaded() const { return true; }
    std::string error() const { return {}; }
    HostForm find(const char* name) const {
        const std::string wanted = name;
        if (wanted == "Version") return reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(&Version));
        if (wanted == "cleanLayerName") return reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(&cleanLayerName));
        if (wanted == "createDatFile") return reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(&createDatFile));
        if (wanted == "processUvTiles") return reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(&processUvTiles));
        return nullptr;
    }
};
#elif defined(_WIN32)
class LoadedLibrary {
public:
    LoadedLibrary() : handle_(::LoadLibraryA(QUORVANE_LIBRARY_PATH)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr) ::FreeLibrary(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    std::string error() const { return "LoadLibraryA failed with " + std::to_string(::GetLastError()); }
    HostForm find(const char* name) const { return reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(::GetProcAddress(handle_, name))); }

private:
    HMODULE handle_;
};
#else
class LoadedLibrary {
public:
    LoadedLibrary() : handle_(::dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    std::string error() const { return ::dlerror(); }
    HostForm find(const char* name) const { return reinterpret_cast<HostForm>(::dlsym(handle_, name)); }

private:
    void* handle_;
};
#endif

// A locale whose decimal separator is a comma, by its name on this platform.
bool setCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de-DE", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return false;
}

TEST(Exports, AnswerAHostThatLoadsThemByName) {
    LoadedLibrary library;
    ASSERT_TRUE(library.loaded()) << library.error();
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

#if !defined(_WIN32)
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
#endif

// A host that runs in a locale with a decimal comma gets the same tile files.
TEST(Exports, ReadAndWriteNumbersWithAPointInEveryLocale) {
    TempDir folder;
    const fs::path fixture = fs::path(QUORVANE_FIXTURES) / "tie_rounding";
    writeFile(folder.file("output.obj"), readFile((fixture / "output.obj").string()));
    const ChildRun run = runInChild([&] {
        if (!setCommaLocale()) return 4;
        char comma[8];
        std::snprintf(comma, sizeof comma, "%.1f", 0.5);
        if (std::string(comma) != "0,5") return 5;
        LoadedLibrary library;
        const HostForm process = library.find("processUvTiles");
        return process != nullptr && process(folder.prefix().c_str(), 1.0, nullptr, 0, nullptr, 0, nullptr) == 1.0f ? 0 : 3;
    });
    ASSERT_NE(run.exitCode, 4) << "no German locale: on Linux the test script makes de_DE.UTF-8 with localedef";
    ASSERT_EQ(run.exitCode, 0);
    for (const char* name : {"tile_1001.obj", "tile_1003.obj"}) {
        EXPECT_EQ(readFile(folder.file(name)), platformText(readFile((fixture / "expected" / name).string()))) << name;
    }
}

// Makes a folder from narrow text as the host's texts are: on Windows in the ANSI code page.
bool makeFolder(const std::string& path) {
#if defined(_WIN32)
    return ::CreateDirectoryA(path.c_str(), nullptr) != 0;
#else
    return ::mkdir(path.c_str(), 0755) == 0;
#endif
}

TEST(Exports, PassTheHostsTextBytesThroughUnchanged) {
    TempDir root;
    const std::string folder = root.path() + "/Caf\xE9 \xC0";  // "Café À" in code page 1252
    ASSERT_TRUE(makeFolder(folder));
    writeFile(folder + "/output.obj", "vt 0.5 0.5\n");
    const ChildRun run = runInChild([&] { return processUvTiles((folder + "/").c_str(), 1.0) == 1.0f ? 0 : 3; });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "Opening file:" + folder + "/output.obj\nwriting: " + folder + "/tile_1001.obj\n");
    EXPECT_EQ(readFile(folder + "/tile_1001.obj"), platformText("vt 0.500000 0.500000\n"));
}

}  // namespace
}  // namespace quorvane::test
