#include <array>

#include "threadpool/method_thunk_code.h"

namespace melvara::threadpool {

namespace {

// Windows x64. The caller passes four arguments in rcx, rdx, r8, r9 and leaves
// 32 bytes of shadow space above its return address; the method gets the
// object in rcx, the four arguments after it (the fourth on the stack) and
// shadow space of its own. The thunk opens a frame on the calling thread's
// stack and keeps everything it saves there, so any number of threads may run
// it at once and it never writes to its own code. Frame, from the stack
// pointer S that the method returns to (S is 16-byte aligned):
//   S+272 scratch  S+268 caller's MXCSR  S+264 caller's x87 control word
//   S+208..S+256 rbx rdi rsi r12 r13 r14 r15   S+48..S+192 xmm6..xmm15
//   S+32 the method's fifth argument   S+0 the method's shadow space
constexpr std::array<std::uint8_t, 224> kThunkTemplate = {
    0x55,                                                        // push rbp
    0x48, 0x89, 0xe5,                                            // mov rbp, rsp
    0x48, 0x81, 0xec, 0x20, 0x01, 0x00, 0x00,                    // sub rsp, 288
    0x0f, 0x29, 0x74, 0x24, 0x30,                                // movaps [rsp+48], xmm6
    0x0f, 0x29, 0x7c, 0x24, 0x40,                                // movaps [rsp+64], xmm7
    0x44, 0x0f, 0x29, 0x44, 0x24, 0x50,                          // movaps [rsp+80], xmm8
    0x44, 0x0f, 0x29, 0x4c, 0x24, 0x60,                          // movaps [rsp+96], xmm9
    0x44, 0x0f, 0x29, 0x54, 0x24, 0x70,                          // movaps [rsp+112], xmm10
    0x44, 0x0f, 0x29, 0x9c, 0x24, 0x80, 0,    0,    0,           // movaps [rsp+128], xmm11
    0x44, 0x0f, 0x29, 0xa4, 0x24, 0x90, 0,    0,    0,           // movaps [rsp+144], xmm12
    0x44, 0x0f, 0x29, 0xac, 0x24, 0xa0, 0,    0,    0,           // movaps [rsp+160], xmm13
    0x44, 0x0f, 0x29, 0xb4, 0x24, 0xb0, 0,    0,    0,           // movaps [rsp+176], xmm14
    0x44, 0x0f, 0x29, 0xbc, 0x24, 0xc0, 0,    0,    0,           // movaps [rsp+192], xmm15
    0x48, 0x89, 0x9c, 0x24, 0xd0, 0,    0,    0,                 // mov [rsp+208], rbx
    0x48, 0x89, 0xbc, 0x24, 0xd8, 0,    0,    0,                 // mov [rsp+216], rdi
    0x48, 0x89, 0xb4, 0x24, 0xe0, 0,    0,    0,                 // mov [rsp+224], rsi
    0x4c, 0x89, 0xa4, 0x24, 0xe8, 0,    0,    0,                 // mov [rsp+232], r12
    0x4c, 0x89, 0xac, 0x24, 0xf0, 0,    0,    0,                 // mov [rsp+240], r13
    0x4c, 0x89, 0xb4, 0x24, 0xf8, 0,    0,    0,                 // mov [rsp+248], r14
    0x4c, 0x89, 0xbc, 0x24, 0x00, 0x01, 0,    0,                 // mov [rsp+256], r15
    0xd9, 0xbc, 0x24, 0x08, 0x01, 0,    0,                       // fnstcw [rsp+264]
    0x0f, 0xae, 0x9c, 0x24, 0x0c, 0x01, 0,    0,                 // stmxcsr [rsp+268]
    0xdb, 0xe3,                                                  // fninit
    0xc7, 0x84, 0x24, 0x10, 0x01, 0,    0,    0x80, 0x1f, 0, 0,  // mov dword [rsp+272], 0x1f80
    0x0f, 0xae, 0x94, 0x24, 0x10, 0x01, 0,    0,  // ldmxcsr [rsp+272]  (SSE defaults)
    0x4c, 0x89, 0x4c, 0x24, 0x20,                 // mov [rsp+32], r9  (arguments move up one)
    0x4d, 0x89, 0xc1,                             // mov r9, r8
    0x49, 0x89, 0xd0,                             // mov r8, rdx
    0x48, 0x89, 0xca,                             // mov rdx, rcx
    0x48, 0xb9, 0,    0,    0,    0,    0,    0,    0,    0,  // movabs rcx, object
    0x48, 0xb8, 0,    0,    0,    0,    0,    0,    0,    0,  // movabs rax, method
    0x49, 0xbb, 0,    0,    0,    0,    0,    0,    0,    0,  // movabs r11, epilogue
    0x41, 0x53,  // push r11  (the method's return address)
    0xff, 0xe0,  // jmp rax
};
constexpr std::size_t kObjectOffset = 192;
constexpr std::size_t kMethodOffset = 202;
constexpr std::size_t kEpilogueOffset = 212;

// The method returns here with the stack pointer at S. The method's result
// (rax, xmm0) is not touched.
constexpr std::array<std::uint8_t, 153> kEpilogueCode = {
    0x0f, 0x28, 0x74, 0x24, 0x30,                 // movaps xmm6, [rsp+48]
    0x0f, 0x28, 0x7c, 0x24, 0x40,                 // movaps xmm7, [rsp+64]
    0x44, 0x0f, 0x28, 0x44, 0x24, 0x50,           // movaps xmm8, [rsp+80]
    0x44, 0x0f, 0x28, 0x4c, 0x24, 0x60,           // movaps xmm9, [rsp+96]
    0x44, 0x0f, 0x28, 0x54, 0x24, 0x70,           // movaps xmm10, [rsp+112]
    0x44, 0x0f, 0x28, 0x9c, 0x24, 0x80, 0, 0, 0,  // movaps xmm11, [rsp+128]
    0x44, 0x0f, 0x28, 0xa4, 0x24, 0x90, 0, 0, 0,  // movaps xmm12, [rsp+144]
    0x44, 0x0f, 0x28, 0xac, 0x24, 0xa0, 0, 0, 0,  // movaps xmm13, [rsp+160]
    0x44, 0x0f, 0x28, 0xb4, 0x24, 0xb0, 0, 0, 0,  // movaps xmm14, [rsp+176]
    0x44, 0x0f, 0x28, 0xbc, 0x24, 0xc0, 0, 0, 0,  // movaps xmm15, [rsp+192]
    0x48, 0x8b, 0x9c, 0x24, 0xd0, 0,    0, 0,     // mov rbx, [rsp+208]
    0x48, 0x8b, 0xbc, 0x24, 0xd8, 0,    0, 0,     // mov rdi, [rsp+216]
    0x48, 0x8b, 0xb4, 0x24, 0xe0, 0,    0, 0,     // mov rsi, [rsp+224]
    0x4c, 0x8b, 0xa4, 0x24, 0xe8, 0,    0, 0,     // mov r12, [rsp+232]
    0x4c, 0x8b, 0xac, 0x24, 0xf0, 0,    0, 0,     // mov r13, [rsp+240]
    0x4c, 0x8b, 0xb4, 0x24, 0xf8, 0,    0, 0,     // mov r14, [rsp+248]
    0x4c, 0x8b, 0xbc, 0x24, 0x00, 0x01, 0, 0,     // mov r15, [rsp+256]
    0xd9, 0xac, 0x24, 0x08, 0x01, 0,    0,        // fldcw [rsp+264]
    0x0f, 0xae, 0x94, 0x24, 0x0c, 0x01, 0, 0,     // ldmxcsr [rsp+268]
    0x48, 0x81, 0xc4, 0x20, 0x01, 0,    0,        // add rsp, 288
    0x5d,                                         // pop rbp
    0xc3,                                         // ret
};

}  // namespace

const MethodThunkCode& ThisTargetsThunkCode() {
    static const MethodThunkCode code{kThunkTemplate, kObjectOffset, kMethodOffset, kEpilogueOffset,
                                      kEpilogueCode};
    return code;
}

}  // namespace melvara::threadpool
