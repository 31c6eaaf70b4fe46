// A classic BPF interpreter for seccomp programs, so that a test can run the tool's filter over
// any call, argument and architecture, on any machine and under an emulator, without a kernel.
// It follows the kernel's rules for seccomp: loads read struct seccomp_data in 32-bit words, and
// a program that jumps out of itself, reads past the data, divides by zero or ends without a
// return is faulty.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <linux/filter.h>
#include <linux/seccomp.h>

namespace confinement_test {

// What `program` answers for `data` (SECCOMP_RET_ALLOW, SECCOMP_RET_ERRNO | errno, …), or nullopt
// with `fault` saying why the program cannot be run.
std::optional<std::uint32_t> runSeccompProgram(std::span<const sock_filter> program,
                                               const seccomp_data& data, std::string& fault);

}  // namespace confinement_test
