#!/usr/bin/env python3
"""Build check of a .COM of ours (VCPROBE.COM, VCSNAP.COM), run after every link.

Prints the size of the .COM file and fails (removing the file, so that the
next build fails again) when it is over its budget. Disassembles the code and
fails the same way when it holds an x87 instruction, which a PC without a
coprocessor cannot run. Prints the memory map of the 64 KB segment (image,
BSS, stack) from the ELF symbols, the largest stack frames (gcc
-fstack-usage) and the deepest call chain from dos_start summed over the
frames of the call graph (gcc -fcallgraph-info=su).
"""
import argparse
import os
import re
import struct
import subprocess
import sys

# Stack the BIOS itself and hardware interrupts may take on top of ours: the
# video BIOS runs on the caller's stack, and a timer or keyboard interrupt
# can arrive inside it.
BIOS_ALLOWANCE_BYTES = 512

# Frames of the assembly routines in start.S, which gcc does not see:
# return address plus what each stub pushes.
ASM_FRAMES = {"dos_int10": 34, "dos_int1a": 34}

ROOT = "dos_start"

# What objdump may print before an instruction's mnemonic.
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "data16", "data32", "addr16", "addr32",
            "cs", "ds", "es", "fs", "gs", "ss"}
# Every x87 mnemonic starts with "f" (fld, fninit, fnstsw, ...), and no
# other instruction's does; "wait" waits for the coprocessor.
X87 = re.compile(r"^(f|wait$)")
INSN_RE = re.compile(r"^\s*([0-9a-f]+):\t(.*)$")
FUNC_RE = re.compile(r"^[0-9a-f]+ <(.+)>:$")


def x87_instructions(elf, objdump="objdump"):
    """Disassembles the ELF's code as 16-bit code (-M i8086: real mode, the
    operand and address size prefixes selecting 32 bits, as gcc -m16 emits
    it; decoded as 32-bit code it comes out as garbage). Returns the number
    of instructions and the x87 or undecodable ones as (address, function,
    text)."""
    out = subprocess.run([objdump, "-d", "-M", "i8086", "--no-show-raw-insn", elf],
                         capture_output=True, text=True, check=True).stdout
    count, found, function = 0, [], "?"
    for line in out.splitlines():
        m = FUNC_RE.match(line)
        if m:
            function = m.group(1)
            continue
        m = INSN_RE.match(line)
        if not m:
            continue
        words = [w for w in m.group(2).split() if w not in PREFIXES]
        if not words:
            continue
        count += 1
        if X87.match(words[0]) or words[0] == "(bad)":
            found.append((int(m.group(1), 16), function, m.group(2).strip()))
    return count, found


def elf_symbols(path):
    """Returns {name: value} of an ELF32 little-endian file's symbol table."""
    data = open(path, "rb").read()
    shoff, = struct.unpack_from("<I", data, 0x20)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x2E)
    sections = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]
    symbols = {}
    for sec in sections:
        if sec[1] != 2:  # SHT_SYMTAB
            continue
        strtab = sections[sec[6]]
        for off in range(sec[4], sec[4] + sec[5], 16):
            name_off, value = struct.unpack_from("<II", data, off)
            start = strtab[4] + name_off
            name = data[start:data.index(b"\0", start)].decode()
            if name:
                symbols[name] = value
    return symbols


def find_files(root, suffix):
    for dirpath, _, names in os.walk(root):
        for name in names:
            if name.endswith(suffix):
                yield os.path.join(dirpath, name)


NODE_RE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE_RE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME_RE = re.compile(r"\\n(\d+) bytes \(([^)]*)\)")


def demangle(symbol):
    """The C++ name of a symbol, through c++filt where binutils has it."""
    try:
        return subprocess.run(["c++filt", symbol], capture_output=True, text=True,
                              check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return symbol


def function_names(objects_dir):
    """Maps "file:line:col" to the function's name from the .su files (the
    call graph labels of variadic functions are cut short)."""
    names = {}
    for path in find_files(objects_dir, ".su"):
        for line in open(path):
            m = re.match(r"(.*?:\d+:\d+):(.*)\t\d+\t", line)
            if m:
                names[m.group(1)] = m.group(2)
    return names


def call_graph(objects_dir):
    """Reads every .ci file: frames {title: (bytes, kind, name)} and callees."""
    frames, callees = {}, {}
    names = function_names(objects_dir)
    for path in find_files(objects_dir, ".ci"):
        text = open(path).read()
        for title, label in NODE_RE.findall(text):
            m = FRAME_RE.search(label)
            if m:
                parts = label.split("\\n")
                name = names.get(parts[1], parts[0]) if len(parts) > 1 else parts[0]
                if name.startswith(")"):  # gcc writes no name for variadic functions
                    name = demangle(title.split(":")[-1])
                frames[title] = (int(m.group(1)), m.group(2), name)
        for src, dst in EDGE_RE.findall(text):
            callees.setdefault(src, []).append(dst)
    # A call to a function of another file names it without the file prefix.
    by_plain = {t.split(":", 1)[-1] if ":" in t else t: t for t in frames}
    for name, size in ASM_FRAMES.items():
        frames.setdefault(name, (size, "static", name))
    return frames, callees, by_plain


def deepest(frames, callees, by_plain, root, indirect_bytes):
    """Deepest chain from root: (bytes, [names]); indirect calls cost indirect_bytes."""
    memo, active, notes = {}, set(), set()

    def walk(node):
        node = node if node in frames else by_plain.get(node, node)
        if node in memo:
            return memo[node]
        if node not in frames:
            if node == "__indirect_call":
                notes.add("an indirect call counted as the deepest function without a direct caller")
                return (indirect_bytes, ["(indirect call)"])
            notes.add("no frame known for " + node)
            return (0, [node])
        if node in active:
            notes.add("recursion through " + frames[node][2])
            return (0, [frames[node][2] + " (recursion)"])
        if "bounded" not in frames[node][1] and frames[node][1] != "static":
            notes.add(frames[node][2] + ": frame is " + frames[node][1])
        active.add(node)
        best = (0, [])
        for callee in callees.get(node, []):
            best = max(best, walk(callee), key=lambda x: x[0])
        active.discard(node)
        memo[node] = (frames[node][0] + best[0], [frames[node][2]] + best[1])
        return memo[node]

    return walk(root), notes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--com", required=True)
    ap.add_argument("--elf", required=True)
    ap.add_argument("--max-bytes", type=int, required=True)
    ap.add_argument("--stack-bytes", type=int, required=True)
    ap.add_argument("--objects-dir", required=True)
    ap.add_argument("--objdump", default="objdump")
    args = ap.parse_args()

    name = os.path.basename(args.com)
    size = os.path.getsize(args.com)
    print(f"{name}: {size} bytes ({size / 1024:.1f} KB) of a budget of {args.max_bytes} bytes")
    if size > args.max_bytes:
        os.remove(args.com)
        print(f"error: {name} is {size - args.max_bytes} bytes over its budget", file=sys.stderr)
        return 1

    count, x87 = x87_instructions(args.elf, args.objdump)
    if x87:
        os.remove(args.com)
        for address, function, text in x87[:10]:
            print(f"error: {name}: {address:04X}h in {demangle(function)}: {text}", file=sys.stderr)
        print(f"error: {name} holds {len(x87)} x87 or undecodable instructions: "
              "a PC without a coprocessor cannot run it", file=sys.stderr)
        return 1
    print(f"{name}: no x87 instruction in its {count} instructions")

    sym = elf_symbols(args.elf)
    bss = sym["__bss_end"] - sym["__bss_start"]
    print(f"{name}: segment 0100h-{sym['__image_end']:04X}h image, {bss} bytes BSS, "
          f"stack {sym['__stack_bottom']:04X}h-{sym['__stack_top']:04X}h ({args.stack_bytes} bytes), "
          f"{0x10000 - sym['__stack_top']} bytes of the 64 KB segment unused")

    frames, callees, by_plain = call_graph(args.objects_dir)
    largest = sorted(frames.values(), key=lambda f: -f[0])[:6]
    print(f"{name}: largest stack frames: " + ", ".join(f"{f[2]} {f[0]}" for f in largest))

    # Functions reached through pointers have no direct caller: an indirect
    # call costs the deepest chain of any of them.
    called = {by_plain.get(c, c) for targets in callees.values() for c in targets}
    indirect_bytes = max((deepest(frames, callees, by_plain, name, 0)[0][0]
                          for name in frames if name not in called and frames[name][2] != ROOT
                          and not frames[name][2].startswith("void " + ROOT)), default=0)
    (depth, chain), notes = deepest(frames, callees, by_plain, ROOT, indirect_bytes)
    total = depth + BIOS_ALLOWANCE_BYTES
    print(f"{name}: deepest call chain {depth} bytes, {total} with {BIOS_ALLOWANCE_BYTES} "
          f"for the BIOS and interrupts, of a {args.stack_bytes}-byte stack: " + " > ".join(chain))
    for note in sorted(notes):
        print(f"{name}: stack estimate: " + note)
    if total > args.stack_bytes:
        os.remove(args.com)
        print(f"error: {name} may overflow its stack", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
