/*
 * Defines the Windows x64 versions of the same probes. The clobbering method returns rsp modulo 16
 * at entry and writes one fixed value into rbx, rbp, rdi, rsi, r12-r15 and the low halves of
 * xmm6-xmm15. The canary caller saves all of these, with movaps for the vector registers. It keeps
 * registersAfter at rsp+32, just above the 32-byte shadow space the callee may use, and reloads it
 * into rcx after the call: rdx is volatile, and rsi is one of the registers under test. Eight
 * pushes plus the return address make 72 bytes, and subtracting 216 brings the frame to 288, a
 * multiple of 16, which both movaps and the call need. The callee's rax is returned unchanged.
 */
#include <array>

#include "thunk_probes.h"

// Windows x64: rbx, rbp, rdi, rsi, r12-r15 and xmm6-xmm15 are callee-saved.
// The caller leaves 32 bytes of shadow space above the return address.
asm(R"(
    .intel_syntax noprefix
    .text
    .p2align 4
    .globl MelvaraTestClobberingMethod
MelvaraTestClobberingMethod:
    mov rax, rsp
    and rax, 15
    movabs rcx, 0xDEADBEEFDEADBEEF
    mov rbx, rcx
    mov rbp, rcx
    mov rdi, rcx
    mov rsi, rcx
    mov r12, rcx
    mov r13, rcx
    mov r14, rcx
    mov r15, rcx
    movq xmm6, rcx
    movq xmm7, rcx
    movq xmm8, rcx
    movq xmm9, rcx
    movq xmm10, rcx
    movq xmm11, rcx
    movq xmm12, rcx
    movq xmm13, rcx
    movq xmm14, rcx
    movq xmm15, rcx
    ret

    .p2align 4
    .globl MelvaraTestCallWithCanaries
MelvaraTestCallWithCanaries:
    push rbx
    push rbp
    push rdi
    push rsi
    push r12
    push r13
    push r14
    push r15
    sub rsp, 216
    movaps [rsp+48], xmm6
    movaps [rsp+64], xmm7
    movaps [rsp+80], xmm8
    movaps [rsp+96], xmm9
    movaps [rsp+112], xmm10
    movaps [rsp+128], xmm11
    movaps [rsp+144], xmm12
    movaps [rsp+160], xmm13
    movaps [rsp+176], xmm14
    movaps [rsp+192], xmm15
    mov [rsp+32], rdx
    mov rax, rcx
    movabs rbx, 0x0101010101010101
    movabs rbp, 0x0202020202020202
    movabs rdi, 0x0303030303030303
    movabs rsi, 0x0404040404040404
    movabs r12, 0x0505050505050505
    movabs r13, 0x0606060606060606
    movabs r14, 0x0707070707070707
    movabs r15, 0x0808080808080808
    movabs rcx, 0x0909090909090909
    movq xmm6, rcx
    movabs rcx, 0x0A0A0A0A0A0A0A0A
    movq xmm7, rcx
    movabs rcx, 0x0B0B0B0B0B0B0B0B
    movq xmm8, rcx
    movabs rcx, 0x0C0C0C0C0C0C0C0C
    movq xmm9, rcx
    movabs rcx, 0x0D0D0D0D0D0D0D0D
    movq xmm10, rcx
    movabs rcx, 0x0E0E0E0E0E0E0E0E
    movq xmm11, rcx
    movabs rcx, 0x0F0F0F0F0F0F0F0F
    movq xmm12, rcx
    movabs rcx, 0x1010101010101010
    movq xmm13, rcx
    movabs rcx, 0x1111111111111111
    movq xmm14, rcx
    movabs rcx, 0x1212121212121212
    movq xmm15, rcx
    call rax
    mov rcx, [rsp+32]
    mov [rcx+0], rbx
    mov [rcx+8], rbp
    mov [rcx+16], rdi
    mov [rcx+24], rsi
    mov [rcx+32], r12
    mov [rcx+40], r13
    mov [rcx+48], r14
    mov [rcx+56], r15
    movq [rcx+64], xmm6
    movq [rcx+72], xmm7
    movq [rcx+80], xmm8
    movq [rcx+88], xmm9
    movq [rcx+96], xmm10
    movq [rcx+104], xmm11
    movq [rcx+112], xmm12
    movq [rcx+120], xmm13
    movq [rcx+128], xmm14
    movq [rcx+136], xmm15
    movaps xmm6, [rsp+48]
    movaps xmm7, [rsp+64]
    movaps xmm8, [rsp+80]
    movaps xmm9, [rsp+96]
    movaps xmm10, [rsp+112]
    movaps xmm11, [rsp+128]
    movaps xmm12, [rsp+144]
    movaps xmm13, [rsp+160]
    movaps xmm14, [rsp+176]
    movaps xmm15, [rsp+192]
    add rsp, 216
    pop r15
    pop r14
    pop r13
    pop r12
    pop rsi
    pop rdi
    pop rbp
    pop rbx
    ret
    .att_syntax prefix
)");

namespace melvara::threadpool {

std::span<const std::uint64_t> CalleeSavedCanaries() {
    // Order matches the stores after the call: rbx, rbp, rdi, rsi and r12-r15 first, then xmm6 to
    // xmm15. Only the low 64 bits of each xmm register are loaded and stored.
    static constexpr std::array<std::uint64_t, 18> kCanaries = {
        0x0101010101010101, 0x0202020202020202, 0x0303030303030303, 0x0404040404040404,
        0x0505050505050505, 0x0606060606060606, 0x0707070707070707, 0x0808080808080808,
        0x0909090909090909, 0x0A0A0A0A0A0A0A0A, 0x0B0B0B0B0B0B0B0B, 0x0C0C0C0C0C0C0C0C,
        0x0D0D0D0D0D0D0D0D, 0x0E0E0E0E0E0E0E0E, 0x0F0F0F0F0F0F0F0F, 0x1010101010101010,
        0x1111111111111111, 0x1212121212121212};
    return kCanaries;
}

}  // namespace melvara::threadpool
