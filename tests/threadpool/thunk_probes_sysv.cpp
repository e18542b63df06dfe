/*
 * Defines the System V x86-64 probes declared in thunk_probes.h and their canary table.
 * MelvaraTestClobberingMethod returns rsp modulo 16 at entry and writes one fixed value into rbx,
 * rbp and r12-r15. MelvaraTestCallWithCanaries saves those six registers and the output pointer
 * with seven pushes; with the return address that leaves rsp 16-byte aligned at the call. It loads
 * the canaries, calls the thunk through rax, and stores the registers as found after the call. The
 * callee's rax is returned unchanged.
 */
#include <array>

#include "thunk_probes.h"

#if defined(__x86_64__)

// System V: rbx, rbp and r12-r15 are callee-saved.
asm(R"(
    .intel_syntax noprefix
    .text
    .p2align 4
    .globl MelvaraTestClobberingMethod
    .hidden MelvaraTestClobberingMethod
    .type MelvaraTestClobberingMethod, @function
MelvaraTestClobberingMethod:
    mov rax, rsp
    and rax, 15
    movabs rcx, 0xDEADBEEFDEADBEEF
    mov rbx, rcx
    mov rbp, rcx
    mov r12, rcx
    mov r13, rcx
    mov r14, rcx
    mov r15, rcx
    ret
    .size MelvaraTestClobberingMethod, .-MelvaraTestClobberingMethod

    .p2align 4
    .globl MelvaraTestCallWithCanaries
    .hidden MelvaraTestCallWithCanaries
    .type MelvaraTestCallWithCanaries, @function
MelvaraTestCallWithCanaries:
    push rbx
    push rbp
    push r12
    push r13
    push r14
    push r15
    push rsi
    mov rax, rdi
    movabs rbx, 0x1111111111111111
    movabs rbp, 0x2222222222222222
    movabs r12, 0x3333333333333333
    movabs r13, 0x4444444444444444
    movabs r14, 0x5555555555555555
    movabs r15, 0x6666666666666666
    call rax
    pop rsi
    mov [rsi], rbx
    mov [rsi+8], rbp
    mov [rsi+16], r12
    mov [rsi+24], r13
    mov [rsi+32], r14
    mov [rsi+40], r15
    pop r15
    pop r14
    pop r13
    pop r12
    pop rbp
    pop rbx
    ret
    .size MelvaraTestCallWithCanaries, .-MelvaraTestCallWithCanaries
    .att_syntax prefix
)");

namespace melvara::threadpool {

std::span<const std::uint64_t> CalleeSavedCanaries() {
    // Same values and order as the assembly loads and stores: rbx, rbp, r12, r13, r14, r15.
    static constexpr std::array<std::uint64_t, 6> kCanaries = {
        0x1111111111111111, 0x2222222222222222, 0x3333333333333333,
        0x4444444444444444, 0x5555555555555555, 0x6666666666666666};
    return kCanaries;
}

}  // namespace melvara::threadpool

#endif  // __x86_64__
