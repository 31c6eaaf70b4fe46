#include "seccomp_interpreter.h"

#include <cstring>

namespace confinement_test {

std::optional<std::uint32_t> runSeccompProgram(std::span<const sock_filter> program,
                                               const seccomp_data& data, std::string& fault) {
  std::uint32_t a = 0;
  std::uint32_t x = 0;
  std::uint32_t memory[BPF_MEMWORDS] = {};
  const auto failed = [&](std::size_t at, const char* why) {
    fault = "instruction " + std::to_string(at) + ": " + why;
    return std::nullopt;
  };
  for (std::size_t pc = 0; pc < program.size(); ++pc) {
    const sock_filter& instruction = program[pc];
    const std::uint32_t k = instruction.k;
    const std::uint32_t operand = BPF_SRC(instruction.code) == BPF_X ? x : k;
    switch (BPF_CLASS(instruction.code)) {
      case BPF_LD:
      case BPF_LDX: {
        std::uint32_t value = 0;
        if (instruction.code == (BPF_LD | BPF_W | BPF_ABS)) {
          if (k % 4 != 0 || k + 4 > sizeof data) return failed(pc, "reads outside the data");
          std::memcpy(&value, reinterpret_cast<const char*>(&data) + k, 4);
        } else if (BPF_MODE(instruction.code) == BPF_IMM) {
          value = k;
        } else if (BPF_MODE(instruction.code) == BPF_MEM) {
          if (k >= BPF_MEMWORDS) return failed(pc, "reads outside the scratch memory");
          value = memory[k];
        } else if (BPF_MODE(instruction.code) == BPF_LEN) {
          value = sizeof data;
        } else {
          return failed(pc, "a load seccomp does not take");
        }
        (BPF_CLASS(instruction.code) == BPF_LD ? a : x) = value;
        break;
      }
      case BPF_ST:
      case BPF_STX:
        if (k >= BPF_MEMWORDS) return failed(pc, "writes outside the scratch memory");
        memory[k] = BPF_CLASS(instruction.code) == BPF_ST ? a : x;
        break;
      case BPF_ALU:
        switch (BPF_OP(instruction.code)) {
          case BPF_ADD:
            a += operand;
            break;
          case BPF_SUB:
            a -= operand;
            break;
          case BPF_MUL:
            a *= operand;
            break;
          case BPF_DIV:
          case BPF_MOD:
            if (operand == 0) return failed(pc, "divides by zero");
            a = BPF_OP(instruction.code) == BPF_DIV ? a / operand : a % operand;
            break;
          case BPF_OR:
            a |= operand;
            break;
          case BPF_AND:
            a &= operand;
            break;
          case BPF_XOR:
            a ^= operand;
            break;
          case BPF_LSH:
            a = operand < 32 ? a << operand : 0;
            break;
          case BPF_RSH:
            a = operand < 32 ? a >> operand : 0;
            break;
          case BPF_NEG:
            a = -a;
            break;
          default:
            return failed(pc, "an unknown arithmetic operation");
        }
        break;
      case BPF_JMP: {
        std::size_t offset = 0;
        switch (BPF_OP(instruction.code)) {
          case BPF_JA:
            offset = k;
            break;
          case BPF_JEQ:
            offset = a == operand ? instruction.jt : instruction.jf;
            break;
          case BPF_JGT:
            offset = a > operand ? instruction.jt : instruction.jf;
            break;
          case BPF_JGE:
            offset = a >= operand ? instruction.jt : instruction.jf;
            break;
          case BPF_JSET:
            offset = (a & operand) != 0 ? instruction.jt : instruction.jf;
            break;
          default:
            return failed(pc, "an unknown jump");
        }
        if (offset >= program.size() - pc - 1) return failed(pc, "jumps out of the program");
        pc += offset;
        break;
      }
      case BPF_RET:
        if (BPF_RVAL(instruction.code) == BPF_A) return a;
        if (BPF_RVAL(instruction.code) == BPF_K) return k;
        return failed(pc, "returns what seccomp does not take");
      case BPF_MISC:
        if (BPF_MISCOP(instruction.code) == BPF_TAX) {
          x = a;
        } else if (BPF_MISCOP(instruction.code) == BPF_TXA) {
          a = x;
        } else {
          return failed(pc, "an unknown instruction");
        }
        break;
      default:
        return failed(pc, "an unknown instruction class");
    }
  }
  fault = "the program ends without returning";
  return std::nullopt;
}

}  // namespace confinement_test
