#pragma once
// For tests: a seccomp filter that answers openat2 with an error instead of
// running it, as systemd-nspawn, older container runtimes and some
// sandboxes do. It holds for the process and everything it starts.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstddef>

namespace tevrak::testing {

#ifndef __NR_openat2
#define __NR_openat2 437  // the same number on every architecture
#endif

#if defined(__x86_64__)
inline constexpr unsigned filterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr unsigned filterArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
inline constexpr unsigned filterArch = AUDIT_ARCH_I386;
#elif defined(__arm__)
inline constexpr unsigned filterArch = AUDIT_ARCH_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
inline constexpr unsigned filterArch = AUDIT_ARCH_RISCV64;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline constexpr unsigned filterArch = AUDIT_ARCH_PPC64LE;
#elif defined(__s390x__)
inline constexpr unsigned filterArch = AUDIT_ARCH_S390X;
#else
#error "the seccomp filter of the tests knows no audit architecture for this machine"
#endif

// Installs the filter answering openat2 with `err` (EPERM, ENOSYS); false
// and errno when the kernel takes no filter. Calls of another architecture
// (none of ours) pass untouched.
inline bool refuseOpenat2(int err) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, filterArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(err) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    // Without it only a privileged process may install a filter.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

}  // namespace tevrak::testing
