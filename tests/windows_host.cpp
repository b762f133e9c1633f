// A stand-in for the Windows host: loads Quorvane.dll with LoadLibraryA, finds each export with
// GetProcAddress by name and calls it through a pointer of the host's full form.
//
// On 32-bit Windows a caller only keeps the stack 4-byte aligned, so each export is also called
// with the stack pointer at 4, 8 and 12 mod 16. A control DLL, whose function reads its own frame
// with movaps as code built for a 16-byte aligned stack may do, shows that such a call does catch
// that fault: it runs in a child process, which must fail at 4, 8 and 12 and pass at 0.
//
// Usage: windows_host QUORVANE_DLL EXAMPLE_MESH [CONTROL_DLL]
//        windows_host --control CONTROL_DLL STACK_OFFSET   (the child's part)
#include <windows.h>
#include <process.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The host passes a text, a double, two memory blocks with their sizes and a pointer to a
// pointer to every export, whatever the export reads.
using HostForm = float(__cdecl*)(const char*, double, const void*, int, const void*, int, void**);

int passed = 0;
int failed = 0;

void check(bool condition, const std::string& what) {
    if (condition) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

struct HostArguments {
    const char* text;
    double mode;
    const void* block;
    void** slot;
};

#if defined(__i386__)
const unsigned stackOffsets[] = {0, 4, 8, 12};

// Calls `function` with the host's seven arguments (eight stack words) so that the stack pointer
// is at `offset` mod 16 at the call instruction; the result comes from st(0).
float callWithStackAt(HostForm function, unsigned offset, const HostArguments& arguments) {
    struct Call {
        HostForm function;        // 0
        std::uint32_t lowering;   // 4: bytes taken off the 16-byte aligned stack before the pushes
        std::uint32_t words[8];   // 8: the arguments, first word first
        float result;             // 40
    } call{function, (16 - offset) % 16, {}, -1.0f};
    std::uint64_t modeBits = 0;
    std::memcpy(&modeBits, &arguments.mode, sizeof modeBits);
    const std::uint32_t words[8] = {
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arguments.text)),
        static_cast<std::uint32_t>(modeBits), static_cast<std::uint32_t>(modeBits >> 32),
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arguments.block)), 16,
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arguments.block)), 16,
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(arguments.slot))};
    std::memcpy(call.words, words, sizeof words);
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "andl $-16, %%esp\n\t"
        "subl 4(%%esi), %%esp\n\t"
        "pushl 36(%%esi)\n\t"  // eight pushes, 32 bytes: the offset stays
        "pushl 32(%%esi)\n\t"
        "pushl 28(%%esi)\n\t"
        "pushl 24(%%esi)\n\t"
        "pushl 20(%%esi)\n\t"
        "pushl 16(%%esi)\n\t"
        "pushl 12(%%esi)\n\t"
        "pushl 8(%%esi)\n\t"
        "call *0(%%esi)\n\t"
        "fstps 40(%%esi)\n\t"
        "movl %%edi, %%esp\n\t"
        :
        : "S"(&call)
        : "eax", "ecx", "edx", "edi", "memory", "cc");
    return call.result;
}
#else
// A 64-bit caller always keeps the stack 16-byte aligned: there is only the aligned call.
const unsigned stackOffsets[] = {0};

float callWithStackAt(HostForm function, unsigned, const HostArguments& arguments) {
    return function(arguments.text, arguments.mode, arguments.block, 16, arguments.block, 16, arguments.slot);
}
#endif

HostForm findExport(HMODULE library, const char* name) {
    return reinterpret_cast<HostForm>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

std::string at(unsigned offset) { return " (stack at " + std::to_string(offset) + " mod 16)"; }

void callEachExport(HMODULE library, const std::string& mesh) {
    const HostForm version = findExport(library, "Version");
    const HostForm clean = findExport(library, "cleanLayerName");
    const HostForm create = findExport(library, "createDatFile");
    const HostForm process = findExport(library, "processUvTiles");
    check(version && clean && create && process, "GetProcAddress of the four exports");
    if (!(version && clean && create && process)) return;

    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("quorvane-host-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(mesh, folder / "output.obj");
    // The folder as the host gives it: a drive letter, backslashes, a trailing separator.
    const std::string prefix = folder.string() + "\\";
    const std::string dat = prefix + "old.dat";
    const std::string missing = prefix + "missing\\";
    char block[16] = {};
    void* slot = nullptr;

    for (const unsigned offset : stackOffsets) {
        std::ofstream(dat) << "data";
        char name[] = "Head:Detail?2";
        check(callWithStackAt(version, offset, {"ignored", 5.0, block, &slot}) == 1.0f, "Version returns 1.0" + at(offset));
        check(callWithStackAt(clean, offset, {name, 0.0, block, &slot}) == 4.0f, "cleanLayerName returns 4.0" + at(offset));
        check(std::string(name) == "Head_Detail_2", "cleanLayerName cleans the name" + at(offset));
        check(callWithStackAt(create, offset, {dat.c_str(), 0.0, block, &slot}) == 0.0f,
              "createDatFile returns 0.0" + at(offset));
        check(fs::file_size(dat) == 0, "createDatFile empties the file" + at(offset));
        for (const char* tile : {"tile_1001.obj", "tile_1002.obj", "tile_1003.obj", "tile_1011.obj", "tile_1012.obj",
                                 "tile_1013.obj"}) {
            fs::remove(folder / tile);
        }
        check(callWithStackAt(process, offset, {prefix.c_str(), 1.0, block, &slot}) == 1.0f,
              "processUvTiles returns 1.0" + at(offset));
        for (const char* tile : {"tile_1001.obj", "tile_1002.obj", "tile_1003.obj", "tile_1011.obj", "tile_1012.obj",
                                 "tile_1013.obj"}) {
            check(fs::exists(folder / tile), std::string(tile) + at(offset));
        }
        check(callWithStackAt(process, offset, {missing.c_str(), 1.0, block, &slot}) == 1.0f,
              "processUvTiles returns 1.0 on a failure" + at(offset));
    }
    fs::remove_all(folder);
}

// The child's part of the control: ends with the code of the exception that stopped it, if any.
LONG WINAPI exitWithExceptionCode(EXCEPTION_POINTERS* exception) {
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(exception->ExceptionRecord->ExceptionCode));
}

int runControl(const char* controlDll, unsigned offset) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(exitWithExceptionCode);
    HMODULE control = LoadLibraryA(controlDll);
    const HostForm needsAlignment = control ? findExport(control, "needsAnAlignedStack") : nullptr;
    if (needsAlignment == nullptr) return 2;
    char block[16] = {};
    void* slot = nullptr;
    return callWithStackAt(needsAlignment, offset, {"x", 1.0, block, &slot}) == 1.0f ? 0 : 3;
}

// Runs the control in a child process at each stack offset: only the aligned call may pass.
void checkTheControlFailsWhenMisaligned(const char* controlDll) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::printf("\n");
    for (const unsigned offset : stackOffsets) {
        const std::string offsetText = std::to_string(offset);
        const std::string quotedSelf = std::string("\"") + self + "\"";
        const std::string quotedDll = std::string("\"") + controlDll + "\"";
        const char* arguments[] = {quotedSelf.c_str(), "--control", quotedDll.c_str(), offsetText.c_str(), nullptr};
        const auto status = static_cast<unsigned long>(_spawnv(_P_WAIT, self, arguments));
        std::printf("control at %u mod 16: exit status 0x%lx\n", offset, status);
        if (offset == 0) {
            check(status == 0, "the control passes on an aligned stack");
        } else {
            check(status >= 0xc0000000ul, "the control faults" + at(offset));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--control") == 0) {
        return runControl(argv[2], static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
    }
    if (argc != 3 && argc != 4) {
        std::printf("usage: windows_host QUORVANE_DLL EXAMPLE_MESH [CONTROL_DLL]\n");
        return 2;
    }
    HMODULE library = LoadLibraryA(argv[1]);
    check(library != nullptr, "LoadLibraryA");
    if (library == nullptr) return 1;
    callEachExport(library, argv[2]);
    FreeLibrary(library);
    if (argc == 4) checkTheControlFailsWhenMisaligned(argv[3]);
    std::printf("\n%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
