"""System calls made from outside inside a waiting process, as a debugger attached to it would
make them: the process is stopped with ptrace wherever it is, each call is made by pointing its
registers at a `syscall` instruction of its own code and stepping over it, and the process goes on
as it was. So a test sees what the process itself may do now, not what it did on its own.

x86_64 only, and needs the right to trace the process (root, and no Yama ptrace_scope 3).
"""

import ctypes
import errno
import os
import platform

PTRACE_POKEDATA = 5
PTRACE_SINGLESTEP = 9
PTRACE_GETREGS = 12
PTRACE_SETREGS = 13
PTRACE_DETACH = 17
PTRACE_SEIZE = 0x4206
PTRACE_INTERRUPT = 0x4207
WALL = 0x40000000

_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p]
_libc.ptrace.restype = ctypes.c_long


class _Registers(ctypes.Structure):
    """x86_64's struct user_regs_struct."""
    _fields_ = [(name, ctypes.c_ulonglong) for name in (
        "r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags rsp ss "
        "fs_base gs_base ds es fs gs").split()]


def supported():
    """None where calls can be made here, else why not."""
    if platform.machine() != "x86_64":
        return "calls are made from outside on x86_64 only"
    if os.geteuid() != 0:
        return "making calls inside another process needs root"
    try:
        with open("/proc/sys/kernel/yama/ptrace_scope") as file:
            if file.read().strip() == "3":
                return "Yama's ptrace_scope 3 lets no process be traced"
    except FileNotFoundError:
        pass  # no Yama
    return None


def _ptrace(request, pid, address=0, data=0):
    result = _libc.ptrace(request, pid, ctypes.c_void_p(address), ctypes.c_void_p(data))
    if result == -1:
        error = ctypes.get_errno()
        raise OSError(error, "ptrace %d: %s" % (request, os.strerror(error)))
    return result


def _syscallInstruction(pid):
    """The address of a `syscall` instruction (0f 05) in an executable mapping of `pid`."""
    with open("/proc/%d/maps" % pid) as maps, open("/proc/%d/mem" % pid, "rb", 0) as memory:
        for line in maps:
            fields = line.split()
            if "x" not in fields[1] or len(fields) < 6 or fields[5].startswith("["):
                continue
            start, end = (int(part, 16) for part in fields[0].split("-"))
            memory.seek(start)
            found = memory.read(end - start).find(b"\x0f\x05")
            if found >= 0:
                return start + found
    raise AssertionError("no syscall instruction in the process's code")


class StoppedProcess:
    """A process held still, for calls made inside it; `with` lets it go on as it was."""

    def __init__(self, pid):
        self.pid = pid
        _ptrace(PTRACE_SEIZE, pid)
        _ptrace(PTRACE_INTERRUPT, pid)
        os.waitpid(pid, WALL)
        self.saved = _Registers()
        _ptrace(PTRACE_GETREGS, pid, data=ctypes.addressof(self.saved))
        self.instruction = _syscallInstruction(pid)
        # Below the stack pointer and its red zone: memory the process is not using now.
        self.scratch = (self.saved.rsp - 4096) & ~0xf
        self.written = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        # Its own registers back, the interrupted call too (orig_rax), which the kernel restarts.
        _ptrace(PTRACE_SETREGS, self.pid, data=ctypes.addressof(self.saved))
        _ptrace(PTRACE_DETACH, self.pid)

    def place(self, data):
        """Puts `data` into the process's memory; its address there."""
        address = self.scratch + self.written
        with open("/proc/%d/mem" % self.pid, "r+b", 0) as memory:
            memory.seek(address)
            memory.write(data)
        self.written += (len(data) + 15) & ~15
        return address

    def call(self, number, *arguments):
        """Makes call `number` inside the process; its result, or -errno as the kernel says."""
        registers = _Registers.from_buffer_copy(self.saved)
        registers.rip = self.instruction
        registers.rax = number
        # No call of its own to restart when this one returns.
        registers.orig_rax = 2**64 - 1
        for name, value in zip(("rdi", "rsi", "rdx", "r10", "r8", "r9"), arguments):
            setattr(registers, name, value % 2**64)
        _ptrace(PTRACE_SETREGS, self.pid, data=ctypes.addressof(registers))
        _ptrace(PTRACE_SINGLESTEP, self.pid)
        _, status = os.waitpid(self.pid, WALL)
        if not os.WIFSTOPPED(status):
            raise AssertionError("the process ended during the call (status %#x)" % status)
        _ptrace(PTRACE_GETREGS, self.pid, data=ctypes.addressof(registers))
        result = ctypes.c_longlong(registers.rax).value
        return result


def errorName(result):
    """A call's result as the test reads it: the error's name, or the value."""
    return errno.errorcode.get(-result, str(result)) if -4096 < result < 0 else str(result)
