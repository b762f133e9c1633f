// The 32-bit x86 C calling convention, as the host uses it, checked at the instruction level:
// the arguments pushed right to left (a pointer, then a 64-bit double, then the host's extra
// arguments), the caller removing them, and the result read from the x87 register st(0).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "quorvane.h"
#include "test_support.h"

#if defined(__i386__) && !defined(_WIN32)

namespace quorvane::test {
namespace {

struct HostCall {
    const void* function;   // offset 0
    const char* text;       // 4
    std::uint32_t modeLow;  // 8
    std::uint32_t modeHigh; // 12
    float result;           // 16
    std::int32_t stackDrift;  // 20: bytes the callee left on or took off the stack
    std::uint32_t alignedStack;  // 24
};

// Pushes text, mode and the host's four extra arguments, calls, removes them, and stores st(0).
HostCall callAsHost(const void* function, const char* text, double mode) {
    HostCall call{function, text, 0, 0, -1.0f, 0, 0};
    std::uint64_t modeBits = 0;
    std::memcpy(&modeBits, &mode, sizeof mode);
    call.modeLow = static_cast<std::uint32_t>(modeBits);
    call.modeHigh = static_cast<std::uint32_t>(modeBits >> 32);
    asm volatile(
        "movl %%esp, %%edi\n\t"
        "andl $-16, %%esp\n\t"
        "movl %%esp, 24(%%esi)\n\t"
        "pushl $0\n\t"           // a pointer to a pointer
        "pushl $16\n\t"          // a second memory block's size
        "pushl $0\n\t"           // and the block
        "pushl $16\n\t"          // a first memory block's size
        "pushl $0\n\t"           // and the block
        "pushl 12(%%esi)\n\t"    // the double's high word
        "pushl 8(%%esi)\n\t"     // the double's low word, right after the pointer
        "pushl 4(%%esi)\n\t"     // the text
        "call *0(%%esi)\n\t"
        "addl $32, %%esp\n\t"    // the caller removes the arguments
        "fstps 16(%%esi)\n\t"    // the result from st(0)
        "movl %%esp, %%eax\n\t"
        "subl 24(%%esi), %%eax\n\t"
        "movl %%eax, 20(%%esi)\n\t"
        "movl %%edi, %%esp\n\t"
        :
        : "S"(&call)
        : "eax", "ecx", "edx", "edi", "memory", "cc");
    return call;
}

TEST(CallingConvention, ExportsAnswerTheThirtyTwoBitHost) {
    TempDir folder;
    writeFile(folder.file("output.obj"), "vt 0.5 0.5\nvt 1.5 0.5\n");
    writeFile(folder.file("old.dat"), "data");
    char name[] = "a:b";

    const HostCall version = callAsHost(reinterpret_cast<const void*>(&Version), "x", 7.0);
    EXPECT_EQ(version.result, 1.0f);
    EXPECT_EQ(version.stackDrift, 0);

    const HostCall clean = callAsHost(reinterpret_cast<const void*>(&cleanLayerName), name, 0.0);
    EXPECT_EQ(clean.result, 4.0f);
    EXPECT_EQ(clean.stackDrift, 0);
    EXPECT_STREQ(name, "a_b");

    const std::string dat = folder.file("old.dat");
    const HostCall create = callAsHost(reinterpret_cast<const void*>(&createDatFile), dat.c_str(), 0.0);
    EXPECT_EQ(create.result, 0.0f);
    EXPECT_EQ(create.stackDrift, 0);
    EXPECT_EQ(readFile(dat), "");

    // The mode decides the names, so the files show that the double was read from its place.
    const std::string prefix = folder.prefix();
    const HostCall udim = callAsHost(reinterpret_cast<const void*>(&processUvTiles), prefix.c_str(), 1.0);
    EXPECT_EQ(udim.result, 1.0f);
    EXPECT_EQ(udim.stackDrift, 0);
    const HostCall uv = callAsHost(reinterpret_cast<const void*>(&processUvTiles), prefix.c_str(), 0.0);
    EXPECT_EQ(uv.result, 1.0f);
    EXPECT_EQ(listFolder(folder.path()),
              (std::vector<std::string>{"old.dat", "output.obj", "tile_1001.obj", "tile_1002.obj", "tile_u0_v0.obj",
                                        "tile_u1_v0.obj"}));
}

}  // namespace
}  // namespace quorvane::test

#endif
