// The control for the misaligned-stack calls of windows_host: a DLL whose one function does what
// code built for a 16-byte aligned stack may do on entry, an aligned SSE access (movaps) to its
// own frame. Called with the stack pointer at 0 mod 16 it returns 1.0; at 4, 8 or 12 it faults.
//
// It loads rather than stores: under 32-bit Wine on qemu-i386 (user mode, version 10) every
// 16-byte SSE store faults, aligned or not, while loads behave as on a real processor.
#if !defined(__i386__)
#  error "the control is for 32-bit x86 only"
#endif

// On entry the return address is on the stack, 4 bytes; 12 more make 16, so the access lands on
// the stack pointer the caller had at the call.
extern "C" __declspec(dllexport) __attribute__((naked)) float __cdecl needsAnAlignedStack() {
    asm("subl $12, %esp\n\t"
        "movaps (%esp), %xmm0\n\t"
        "addl $12, %esp\n\t"
        "fld1\n\t"
        "ret");
}
