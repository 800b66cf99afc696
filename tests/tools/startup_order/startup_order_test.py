#!/usr/bin/env python3
"""The start-up order, from a recorded run to the linked image.

A fixture is compiled with one section per function and linked twice, as a shared library (with the flags of
our libraries: packed relative relocations, calls bound to its own functions) and as a program at a fixed
address: first without an order, to read its symbols as the recorder would, then with the script made from
the recorded names. The listed functions must come first in .text and in the listed order, whatever name
callgrind gave them (a constructor's complete-object alias, a recursion mark, a cold part); a name no longer
built, or one no section can have, must not break the link; the image must keep one .text (valgrind names
only functions inside it) and its packed relocations. Then the images of this build are held to one .text.

The same fixture linked as a library with the relocated tables kept apart (cmake/relro_apart.ld) must put the
dynamic section with the head of .got.plt in a segment of its own at the end of a protected range longer than
33 pages, keep .data out of both, and still load, run and end up with every relocated table read-only and its
data writable; the images of this build named to be linked so must be. And the loader must find the C library
and its companions in the build's library folder (links to the files the system's cache names), never
reading the cache for them.

Linked with a read-only data list (the script cmake/startup_order_script.cmake makes of it), the fixture's tables
of the listed object files, an archive member among them, must lead .rodata in the listed order, in a read-only
segment of its own that starts a 64 KB block, and still be read right; the recorder must name the objects a memory
trace touches, from the link map, in the order it touches them. Every image of this build with a list must keep
its read-only data out of the code's segment.

Linked with the dynamic section read-only (cmake/read_only_dynamic.ld), the fixture must have it in its first,
read-only segment and still load and run (the loader must not write it); every driver library of this build
must be linked so, and the resource-only ones must have no writable segment at all.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

ARGS = None

FIXTURE = r"""
#include <cstdio>
#include <stdexcept>
struct Holder {
  Holder();
  ~Holder();
  int v;
};
Holder::Holder() : v(1) { std::puts("made"); }
Holder::~Holder() { std::puts("gone"); }
int __attribute__((noinline)) unlisted(int x) { return x * 3 + 1; }
int __attribute__((noinline)) second(int x) { return x * 5 + 2; }
int __attribute__((noinline)) first(int x) { return x * 7 + 3; }
int __attribute__((noinline)) checked(int x) {
  if (__builtin_expect(x == 42, 0)) throw std::runtime_error("42");
  return x + 1;
}
// Pointers to its own code: relative relocations in the shared library.
int (*table[])(int) = {first, second, unlisted, checked};
// The same, never written after loading: protected once relocated.
int (*const fixed_table[])(int) = {checked, unlisted, second, first};
Holder holder;
int entry(int x) { return table[x & 3](x) + fixed_table[x & 3](x) + holder.v; }
extern "C" int fixture_entry(int x) { return entry(x); }
extern "C" const void* fixture_fixed_table() { return fixed_table; }
extern "C" void* fixture_table() { return table; }
#ifdef WITH_MAIN
int main(int argc, char**) { std::printf("%d\n", entry(argc)); }
#endif
"""

# How each kind is built: compile flags, link flags.
KINDS = {
    "shared library": (["-fPIC"], ["-shared", "-Wl,-Bsymbolic-functions", "-Wl,-z,pack-relative-relocs"]),
    "program at a fixed address": (["-fno-pie", "-DWITH_MAIN"], ["-no-pie"]),
}

# Code that runs at every start whatever the list says: static initialisers, main and the C runtime's.
START_UP = re.compile(r"_GLOBAL__sub_I_.*|main|_start|_dl_relocate_static_pie|frame_dummy|register_tm_clones|"
                      r"deregister_tm_clones|__do_global_dtors_aux")
EXEC_SECTIONS = re.compile(r"\.init|\.fini|\.plt(\.got|\.sec)?|\.text")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def symbols(image):
    """{name: (address, size)} of the functions an image defines."""
    out = {}
    for line in run(["nm", "-S", "--defined-only", image]).splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "tTwW":
            out.setdefault(parts[3], (int(parts[0], 16), int(parts[1], 16)))
    return out


def sections(image):
    """[(name, address, size)] of an image's executable sections."""
    out = []
    for line in run(["readelf", "-SW", image]).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*X\S*)\s", line)
        if m:
            out.append((m.group(1), int(m.group(2), 16), int(m.group(3), 16)))
    return out


def needs(image):
    """The names of the libraries an image needs (its NEEDED entries)."""
    return set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run(["readelf", "-d", image])))


def recorder():
    sys.path.insert(0, os.path.join(ARGS.source, "tools", "startup_order"))
    import record_startup_order
    return record_startup_order


class RecordedOrderIsLinkedFirst(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.source = os.path.join(self.dir, "fixture.cpp")
        with open(self.source, "w") as f:
            f.write(FIXTURE)

    def tearDown(self):
        self.tmp.cleanup()

    def build(self, kind, script=None):
        cflags, lflags = KINDS[kind]
        obj = os.path.join(self.dir, "fixture.o")
        run([ARGS.cxx, "-O2", "-ffunction-sections", *cflags, "-c", self.source, "-o", obj])
        image = os.path.join(self.dir, "fixture.so" if "-shared" in lflags else "fixture")
        extra = ["-Wl,-T," + script] if script else []
        run([ARGS.cxx, obj, "-o", image, *lflags, *extra])
        return image

    def callgrind_output(self, image):
        """What callgrind writes for a run of the fixture: names on first use, ids after, a recursion
        mark, an address without a symbol, and a function of another object (not ours)."""
        return "\n".join([
            "version: 1", "events: Ir",
            "ob=(1) %s" % image, "fl=(1) ???",
            "fn=(1) _ZN6HolderC1Ev", "0x10 3",
            "cob=(2) /usr/lib/x86_64-linux-gnu/libc.so.6", "cfn=(2) puts", "calls=1 0x20", "0x11 40",
            "fn=(3) _Z6secondi'2", "0x20 2",
            "cfn=(4) _Z5firsti", "calls=1 0x30", "0x21 5",
            "fn=(4)", "0x30 4",
            "fn=(5) 0x0000000000001234", "0x1234 1",
            "fn=(6) _Z7checkedi.cold", "0x40 1",
            "ob=(2)", "fn=(2)", "0x50 9",
            ""])

    def test_recorded_names_are_placed_first_in_their_order(self):
        rec = recorder()
        for kind in KINDS:
            with self.subTest(kind=kind):
                plain = self.build(kind)
                cg = os.path.join(self.dir, "callgrind.out")
                with open(cg, "w") as f:
                    f.write(self.callgrind_output(plain))
                executed = rec.executed_functions(cg)
                lists = rec.order_lists(executed, self.dir)
                self.assertEqual(list(lists), [os.path.basename(plain)], "only the build's own objects")
                names = lists[os.path.basename(plain)]
                # The base-object constructor (the section's name) joins the complete-object alias callgrind
                # named; the recursion mark is gone; an address without a symbol is left out.
                for name in ("_ZN6HolderC1Ev", "_ZN6HolderC2Ev", "_Z6secondi", "_Z5firsti", "_Z7checkedi.cold"):
                    self.assertIn(name, names)
                self.assertFalse([n for n in names if n.startswith("0x") or "'" in n], names)

                # The order as it will be listed: second before first (not their place in the source),
                # plus a name no longer built and one no section can have.
                order = ["_Z6secondi", "_Z5firsti", "_ZN6HolderC1Ev", "_ZN6HolderC2Ev", "_Z7checkedi.cold",
                         "_Z11was_removedv", "operator new(unsigned long)"]
                order_file = os.path.join(self.dir, "fixture.order")
                with open(order_file, "w") as f:
                    f.write("# a comment line\n" + "\n".join(order) + "\n")
                script = os.path.join(self.dir, "fixture.ld")
                run([ARGS.cmake, "-D", "ORDER_FILE=" + order_file, "-D", "OUT_SCRIPT=" + script, "-P",
                     os.path.join(ARGS.source, "cmake", "startup_order_script.cmake")])
                image = self.build(kind, script)

                syms = symbols(image)
                text = [s for s in sections(image) if s[0] == ".text"]
                self.assertEqual(len(text), 1, sections(image))
                names_of_exec = {s[0] for s in sections(image)}
                self.assertTrue(all(EXEC_SECTIONS.fullmatch(n) for n in names_of_exec), names_of_exec)
                start, size = text[0][1], text[0][2]
                for name, (address, length) in syms.items():
                    in_exec = any(a <= address and address + length <= a + s for _, a, s in sections(image))
                    self.assertTrue(in_exec, name)

                placed = [syms[n][0] for n in ("_Z6secondi", "_Z5firsti", "_ZN6HolderC2Ev", "_Z7checkedi.cold")]
                self.assertEqual(placed, sorted(placed), "listed order kept")
                self.assertLess(placed[-1], syms["_Z8unlistedi"][0], "listed functions before the others")
                self.assertLess(placed[-1], syms["_Z7checkedi"][0], "a cold part listed, its hot part not")
                before = {n for n, (a, _) in syms.items() if start <= a < placed[0]}
                self.assertFalse({n for n in before if not START_UP.fullmatch(n)}, "only start-up code before the list")
                self.assertLess(placed[-1], start + size)

                if kind == "shared library":
                    self.assertIn("(RELR)", run(["readelf", "-d", image]), "packed relocations kept")
                else:
                    self.assertIn("EXEC", run(["readelf", "-h", image]))
                    self.assertEqual(run([image]).split(), ["made", "12", "gone"])


PAGE = 4096

# A program that loads the fixture library, runs it, and tells how its pages ended up protected.
LOADER = r"""
#include <dlfcn.h>
#include <link.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
static const char* protection(const void* p) {
  static char perms[8];
  auto at = reinterpret_cast<std::uintptr_t>(p);
  FILE* maps = std::fopen("/proc/self/maps", "r");
  char line[512];
  std::strcpy(perms, "none");
  while (maps && std::fgets(line, sizeof line, maps)) {
    unsigned long lo, hi;
    char p4[8];
    if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, p4) == 3 && lo <= at && at < hi) std::strcpy(perms, p4);
  }
  if (maps) std::fclose(maps);
  return perms;
}
int main(int, char** argv) {
  void* h = dlopen(argv[1], RTLD_NOW);
  if (!h) { std::printf("dlopen: %s\n", dlerror()); return 1; }
  auto entry = reinterpret_cast<int (*)(int)>(dlsym(h, "fixture_entry"));
  auto fixed = reinterpret_cast<const void* (*)()>(dlsym(h, "fixture_fixed_table"));
  auto table = reinterpret_cast<void* (*)()>(dlsym(h, "fixture_table"));
  link_map* map = nullptr;
  dlinfo(h, RTLD_DI_LINKMAP, &map);
  std::printf("%d %d %d\n", entry(1), entry(2), entry(3));
  std::printf("fixed %s\n", protection(fixed()));
  std::printf("table %s\n", protection(table()));
  std::printf("dynamic %s\n", protection(map->l_ld));
  return 0;
}
"""


def program_headers(image):
    """[(type, vaddr, filesz, memsz)] of an image."""
    out = []
    for line in run(["readelf", "-lW", image]).splitlines():
        m = re.match(r"\s*(LOAD|DYNAMIC|GNU_RELRO)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+"
                     r"0x([0-9a-f]+)", line)
        if m:
            out.append((m.group(1), int(m.group(2), 16), int(m.group(3), 16), int(m.group(4), 16)))
    return out


def all_sections(image):
    """{name: (address, size)} of an image's allocated sections."""
    out = {}
    for line in run(["readelf", "-SW", image]).splitlines():
        m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+\S+\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*A\S*)\s", line)
        if m:
            out[m.group(1)] = (int(m.group(2), 16), int(m.group(3), 16))
    return out


def load_and_dynamic_headers(image):
    """[(type, offset, vaddr, memsz, flags)] of an image's LOAD and DYNAMIC program headers."""
    out = []
    for line in run(["readelf", "-lW", image]).splitlines():
        f = line.split()
        if f and f[0] in ("LOAD", "DYNAMIC"):
            out.append((f[0], int(f[1], 16), int(f[2], 16), int(f[5], 16), "".join(f[6:-1])))
    return out


def dynamic_placement(image):
    """(flags of PT_DYNAMIC, whether the LOAD segment holding it is writable, whether it starts the file)."""
    headers = load_and_dynamic_headers(image)
    dyn = next((h for h in headers if h[0] == "DYNAMIC"), None)
    if dyn is None:
        return None
    seg = next((h for h in headers if h[0] == "LOAD" and h[2] <= dyn[2] < h[2] + h[3]), None)
    return (dyn[4], seg is None or "W" in seg[4], seg is not None and seg[1] == 0)


def writable_loads(image):
    """The writable LOAD segments of an image."""
    return [h for h in load_and_dynamic_headers(image) if h[0] == "LOAD" and "W" in h[4]]


def relro_apart_faults(image):
    """What an image linked with the relocated tables apart gets wrong, as a list of sentences (empty: none)."""
    phdrs = program_headers(image)
    secs = all_sections(image)
    faults = []
    loads = [(v, v + m) for t, v, _, m in phdrs if t == "LOAD"]
    relro = [(v, v + m) for t, v, _, m in phdrs if t == "GNU_RELRO"]
    dynamic = [v for t, v, _, _ in phdrs if t == "DYNAMIC"]
    if len(relro) != 1 or len(dynamic) != 1:
        return ["no single protected range or dynamic section: %s" % phdrs]
    (lo, hi), dyn = relro[0], dynamic[0]

    def segment_of(address):
        return next((s for s in loads if s[0] <= address < s[1]), None)

    dyn_seg = segment_of(dyn)
    if dyn_seg is None or dyn_seg[0] != dyn // PAGE * PAGE:
        faults.append("the dynamic section does not start its segment: %#x in %s" % (dyn, dyn_seg))
    if ".got.plt" in secs and secs[".got.plt"][0] + 24 != hi:
        faults.append("the protected range does not end 24 bytes into .got.plt: %#x, %s" % (hi, secs[".got.plt"]))
    if hi % PAGE or dyn // PAGE != (hi - 1) // PAGE:
        faults.append("the dynamic section is not on the last page of the protected range: %#x, %#x" % (dyn, hi))
    if (hi - lo + PAGE - 1) // PAGE <= 34:
        faults.append("the protected range spans only %d pages" % ((hi - lo + PAGE - 1) // PAGE))
    for name in (".init_array", ".fini_array", ".data.rel.ro", ".got"):
        if name not in secs:
            continue
        a, n = secs[name]
        if not (lo <= a and a + n <= hi):
            faults.append("%s is not protected: %#x+%#x outside %#x-%#x" % (name, a, n, lo, hi))
        elif segment_of(a) == dyn_seg:
            faults.append("%s shares the dynamic section's segment" % name)
    for name in (".data", ".bss"):
        if name in secs and secs[name][1] and segment_of(secs[name][0]) == dyn_seg:
            faults.append("%s shares the dynamic section's segment" % name)
    return faults


class FixtureLinks(unittest.TestCase):
    """Links the fixture as a library with our libraries' flags, and builds the program that loads it."""
    FLAGS = ["-shared", "-Wl,-Bsymbolic-functions", "-Wl,-z,pack-relative-relocs", "-Wl,-z,max-page-size=0x10000"]

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def link(self, *scripts):
        source = os.path.join(self.dir, "fixture.cpp")
        with open(source, "w") as f:
            f.write(FIXTURE)
        obj = os.path.join(self.dir, "fixture.o")
        run([ARGS.cxx, "-O2", "-fPIC", "-ffunction-sections", "-c", source, "-o", obj])
        image = os.path.join(self.dir, "fixture.so")
        run([ARGS.cxx, obj, "-o", image, *self.FLAGS, *["-Wl,-T," + s for s in scripts]])
        return image

    def order_script(self):
        """The start-up order script of a list naming the fixture's first function."""
        order = os.path.join(self.dir, "fixture.ld")
        with open(os.path.join(self.dir, "fixture.order"), "w") as f:
            f.write("_Z5firsti\n")
        run([ARGS.cmake, "-D", "ORDER_FILE=" + os.path.join(self.dir, "fixture.order"), "-D", "OUT_SCRIPT=" + order,
             "-P", os.path.join(ARGS.source, "cmake", "startup_order_script.cmake")])
        return order

    def loader(self):
        source = os.path.join(self.dir, "loader.cpp")
        with open(source, "w") as f:
            f.write(LOADER)
        program = os.path.join(self.dir, "loader")
        run([ARGS.cxx, "-O2", source, "-o", program, "-ldl"])
        return program


class RelocatedTablesApart(FixtureLinks):
    def test_layout_and_the_loaded_library(self):
        apart = os.path.join(ARGS.source, "cmake", "relro_apart.ld")
        order = self.order_script()
        program = self.loader()
        for name, scripts in (("the default layout", []), ("with the start-up order", [order, apart]),
                              ("apart alone", [apart])):
            with self.subTest(name):
                image = self.link(*scripts)
                faults = relro_apart_faults(image)
                if scripts and scripts[-1] == apart:
                    self.assertEqual(faults, [])
                    self.assertIn("(RELR)", run(["readelf", "-d", image]), "packed relocations kept")
                else:
                    self.assertTrue(faults, "the default layout is told apart from the apart one")
                # entry(x) = table[x & 3](x) + fixed_table[x & 3](x) + 1: each through a relocated pointer. The
                # tables and the dynamic section end up read-only, the written data stays writable.
                self.assertEqual(run([program, image]).splitlines(),
                                 ["made", "12 20 29", "fixed r--p", "table rw-p", "dynamic r--p", "gone"])


class ReadOnlyDynamicSection(FixtureLinks):
    def test_fixture_loads_with_its_dynamic_section_read_only(self):
        read_only = os.path.join(ARGS.source, "cmake", "read_only_dynamic.ld")
        order = self.order_script()
        program = self.loader()
        self.assertEqual(dynamic_placement(self.link())[0], "RW", "the default layout is told apart")
        for name, scripts in (("alone", [read_only]), ("with the start-up order", [order, read_only])):
            with self.subTest(name):
                image = self.link(*scripts)
                self.assertEqual(dynamic_placement(image), ("R", False, True))
                self.assertIn("(RELR)", run(["readelf", "-d", image]), "packed relocations kept")
                # The loader must take the section's addresses as they are (a write to it would kill the
                # process), and every relocated pointer must still lead where it should.
                self.assertEqual(run([program, image]).splitlines(),
                                 ["made", "12 20 29", "fixed r--p", "table rw-p", "dynamic r--p", "gone"])


# Two object files with a table each (12 KB, more than a page), one of them read from an archive; and a third
# whose table nothing lists.
TABLE_SOURCE = r"""
extern "C" int %(name)s_sum(int from) {
  static const int table[3072] = {%(values)s};
  int sum = 0;
  for (int i = from; i < 3072; i += 97) sum += table[i];
  return sum;
}
"""


def rodata_placement(image):
    """(.rodata's address, whether its LOAD segment is executable, whether the segment starts at a 64 KB
    boundary), or None without .rodata."""
    secs = all_sections(image)
    if ".rodata" not in secs:
        return None
    address = secs[".rodata"][0]
    seg = next((h for h in load_and_dynamic_headers(image) if h[0] == "LOAD" and h[2] <= address < h[2] + h[3]),
               None)
    return (address, seg is None or "E" in seg[4], seg is not None and seg[2] % 0x10000 == 0)


def data_symbols(image):
    """{name: address} of an image's local read-only data objects."""
    out = {}
    for line in run(["nm", "--defined-only", image]).splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "rR":
            out.setdefault(parts[2], int(parts[0], 16))
    return out


class ReadOnlyDataOrder(FixtureLinks):
    def objects(self):
        objs = {}
        for index, name in enumerate(("front", "middle", "back")):
            source = os.path.join(self.dir, name + ".cpp")
            with open(source, "w") as f:
                f.write(TABLE_SOURCE % {"name": name, "values": ",".join(str(index * 5000 + i) for i in range(3072))})
            objs[name] = os.path.join(self.dir, name + ".o")
            run([ARGS.cxx, "-O2", "-fPIC", "-ffunction-sections", "-c", source, "-o", objs[name]])
        archive = os.path.join(self.dir, "libtables.a")
        run(["ar", "rcs", archive, objs["back"]])
        return objs, archive

    def test_listed_objects_lead_rodata_in_its_own_segment(self):
        objs, archive = self.objects()
        listed = os.path.join(self.dir, "fixture.rodata")
        with open(listed, "w") as f:
            # The archive member's sections first, then one section of a plain object, then a name no longer linked.
            f.write("# a comment line\nlibtables.a:back.o\nmiddle.o(.rodata)\nlibgone.a:gone.o\n")
        script = os.path.join(self.dir, "fixture.rodata.ld")
        run([ARGS.cmake, "-D", "RODATA_FILE=" + listed, "-D", "OUT_SCRIPT=" + script, "-P",
             os.path.join(ARGS.source, "cmake", "startup_order_script.cmake")])
        order = self.order_script()
        read_only = os.path.join(ARGS.source, "cmake", "read_only_dynamic.ld")
        link_map = os.path.join(self.dir, "fixture.map")
        image = os.path.join(self.dir, "tables.so")
        for scripts in ([], [order, script, read_only]):
            with self.subTest(scripts=[os.path.basename(s) for s in scripts]):
                run([ARGS.cxx, objs["front"], objs["middle"], archive, "-o", image, *self.FLAGS,
                     "-Wl,--whole-archive", archive, "-Wl,--no-whole-archive", "-Wl,-Map," + link_map,
                     *["-Wl,-T," + s for s in scripts]])
                syms = data_symbols(image)
                where = {k: next(a for n, a in syms.items() if k + "_sum" in n) for k in ("front", "middle", "back")}
                start, executable, aligned = rodata_placement(image)
                # Read-only data never in the code's segment, which starts on a block of its own.
                self.assertFalse(executable, "read-only data in an executable segment")
                self.assertTrue(aligned, "read-only segment not on a 64 KB boundary")
                if scripts:
                    self.assertEqual(where["back"], start, "the first listed object leads .rodata")
                    self.assertLess(where["back"], where["middle"])
                    self.assertLess(where["middle"], where["front"], "listed objects before the others")
                else:
                    self.assertLess(where["front"], where["back"], "the linker's order is told apart")
                    self.assertIn("(RELR)", run(["readelf", "-d", image]))
                # Every table still read where the code looks for it.
                import ctypes
                lib = ctypes.CDLL(image)
                for index, name in enumerate(("front", "middle", "back")):
                    expected = sum(index * 5000 + i for i in range(3, 3072, 97))
                    self.assertEqual(getattr(lib, name + "_sum")(3), expected, name)

    def test_recorder_names_the_objects_a_trace_reads(self):
        objs, archive = self.objects()
        image = os.path.join(self.dir, "tables.so")
        link_map = os.path.join(self.dir, "fixture.map")
        run([ARGS.cxx, objs["front"], objs["middle"], "-o", image, *self.FLAGS, "-Wl,--whole-archive", archive,
             "-Wl,--no-whole-archive", "-Wl,-Map," + link_map])
        sys.path.insert(0, os.path.join(ARGS.source, "tools", "startup_order"))
        import record_startup_rodata as rec
        inputs = rec.rodata_inputs(link_map)
        by_object = {}
        for address, size, name in inputs:
            by_object.setdefault(name, []).append((address, size))
        self.assertIn("libtables.a:back.o(.rodata)", by_object, inputs)
        self.assertIn("front.o(.rodata)", by_object, inputs)
        syms = data_symbols(image)
        table = {k: next(a for n, a in syms.items() if k + "_sum" in n) for k in ("front", "middle", "back")}
        base = 0x7f0000000000
        trace = os.path.join(self.dir, "trace")
        with open(trace, "w") as f:
            f.write("==1== Lackey\nI  %x,4\n" % (base + 0x1000))
            # An instruction fetch and an access outside .rodata name nothing; then back, middle, back again.
            f.write(" L %x,4\n" % (base + 0x10))
            f.write(" L %x,4\n" % (base + table["back"] + 400))
            f.write(" M %x,8\n" % (base + table["middle"] + 12000))
            f.write(" S %x,4\n" % (base + table["back"]))
        self.assertEqual(rec.objects_read(trace, base, inputs), ["libtables.a:back.o(.rodata)", "middle.o(.rodata)"])
        # A library loaded by path, and one found by name (logged by that name after the path the loader tried).
        needed = os.path.join(self.dir, "libneeded.so")
        with open(os.path.join(self.dir, "ld.1.99"), "w") as f:
            f.write("     99:\tfile=%s [0];  generating link map\n"
                    "     99:\t  dynamic: 0x00007f0000003de0  base: 0x00007f0000000000   size: 0x0000000000013040\n"
                    "     99:\tfile=libneeded.so [0];  needed by %s [0]\n"
                    "     99:\t  trying file=/nowhere/libneeded.so\n"
                    "     99:\t  trying file=%s\n"
                    "     99:\tfile=libneeded.so [0];  generating link map\n"
                    "     99:\t  dynamic: 0x00007f1000003de0  base: 0x00007f1000000000   size: 0x0000000000013040\n"
                    % (image, image, needed))
        self.assertEqual(rec.load_bases([os.path.join(self.dir, "ld.1.99")]),
                         {os.path.realpath(image): base, os.path.realpath(needed): 0x7f1000000000})
        # A position-dependent program is read at the addresses it was linked at (the loader logs no base for
        # it); a shared image never is.
        program_source = os.path.join(self.dir, "program.cpp")
        with open(program_source, "w") as f:
            f.write("int main() { return 0; }\n")
        fixed, movable = os.path.join(self.dir, "fixed"), os.path.join(self.dir, "movable")
        run([ARGS.cxx, "-no-pie", program_source, "-o", fixed])
        run([ARGS.cxx, "-fPIE", "-pie", program_source, "-o", movable])
        self.assertEqual([rec.fixed_address_program(p) for p in (fixed, movable, image)], [True, False, False])


class ImagesOfThisBuild(unittest.TestCase):
    def images(self):
        found = []
        for folder, suffix in (("lib", ".so"), ("driver", ".DLL"), (os.path.join("tools", "tn47host"), "")):
            path = os.path.join(ARGS.build, folder)
            if not os.path.isdir(path):
                continue
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                if name.endswith(suffix) and (suffix or name == "tn47host") and os.path.isfile(full):
                    found.append(full)
        return found

    def test_images_named_keep_their_tables_apart(self):
        names = [n for n in ARGS.relro_apart.split(";") if n]
        images = {os.path.basename(i): i for i in self.images()}
        for name in names:
            with self.subTest(image=name):
                self.assertIn(name, images)
                self.assertEqual(relro_apart_faults(images[name]), [])
        for name, image in images.items():
            if name not in names:
                with self.subTest(image=name):
                    self.assertTrue(relro_apart_faults(image), "linked apart without being named")

    def test_driver_libraries_keep_their_dynamic_section_read_only(self):
        without_start_files = {n + ".DLL" for n in ARGS.without_start_files.split(";") if n}
        libraries = [i for i in self.images() if re.fullmatch(r"TRAXQEL.\.DLL", os.path.basename(i))]
        self.assertTrue(libraries, "no driver libraries under " + ARGS.build)
        for image in libraries:
            with self.subTest(image=os.path.basename(image)):
                self.assertEqual(dynamic_placement(image), ("R", False, True))
                if os.path.basename(image) in without_start_files:
                    self.assertNotRegex(run(["readelf", "-d", image]), r"\((INIT|FINI)\)", "start files linked")
                    # A sanitizer's instrumentation brings data of its own.
                    if not any(n.startswith(("libasan", "libubsan", "libtsan")) for n in needs(image)):
                        self.assertEqual(writable_loads(image), [])
                else:
                    self.assertTrue(writable_loads(image), "a library with code and data keeps its writable segment")

    def test_c_library_found_beside_the_platform_library(self):
        program = os.path.join(ARGS.build, "tools", "tn47host", "tn47host")
        if not os.path.isfile(program):
            self.skipTest("no tn47host in this build")
        folder = os.path.join(ARGS.build, "lib")
        env = dict(os.environ, LD_DEBUG="libs")
        log = subprocess.run([program, "help"], env=env, capture_output=True, text=True, check=True).stderr
        # One block per library the loader looks for: "find library=NAME", the paths tried, "search cache".
        blocks = {}
        for line in log.splitlines():
            text = line.split(":", 1)[-1].strip()
            m = re.match(r"find library=(\S+) ", text)
            if m:
                current = blocks.setdefault(m.group(1), [])
            elif text and blocks:
                current.append(text)
        cache = {}
        for line in run(["ldconfig", "-p"]).splitlines():
            m = re.match(r"\s*(\S+) \(libc6,x86-64[^)]*\) => (\S+)", line)
            if m:
                cache.setdefault(m.group(1), m.group(2))
        # The companions the program and the platform library need (libgcc_s only where the unwinder is not
        # linked into them); the C library always.
        needed = needs(program) | needs(os.path.join(folder, "libplatform.so"))
        self.assertIn("libc.so.6", needed)
        self.assertIn("libplatform.so", needed)
        # Found in the folder, or in the first of its glibc-hwcaps subfolders the loader tries (the one of the
        # highest level this processor supports), which holds the same links: the loader then looks in no
        # missing subfolder either.
        subfolders = [os.path.join(folder, "glibc-hwcaps", level) for level in ("x86-64-v4", "x86-64-v3", "x86-64-v2")]
        for name in ("libplatform.so", "libc.so.6", "libm.so.6", "libgcc_s.so.1"):
            if name not in needed:
                continue
            with self.subTest(library=name):
                self.assertIn(name, blocks, "the loader looked for it")
                self.assertFalse([t for t in blocks[name] if "search cache" in t], blocks[name])
                tried = [t.split("=", 1)[1] for t in blocks[name] if t.startswith("trying file=")]
                self.assertEqual(len(tried), 1, "found at the first try: %s" % tried)
                self.assertIn(os.path.dirname(tried[0]), [folder] + subfolders)
                self.assertEqual(os.path.basename(tried[0]), name)
                if name == "libplatform.so":
                    self.assertTrue(os.path.samefile(tried[0], os.path.join(folder, name)))
                if name in cache:
                    linked, named = os.stat(tried[0]), os.stat(cache[name])
                    self.assertEqual((linked.st_dev, linked.st_ino), (named.st_dev, named.st_ino),
                                     "the same file the cache names")

    def test_runtime_in_the_platform_library_brings_the_unwinder(self):
        # Where the platform library carries the C++ runtime (it does not need the runtime's shared library),
        # it and every image linked with it carry the unwinder too: none needs libgcc_s.so (nor the runtime).
        platform = os.path.join(ARGS.build, "lib", "libplatform.so")
        if not os.path.isfile(platform) or "libstdc++.so.6" in needs(platform):
            self.skipTest("the C++ runtime is not linked into the platform library in this build")
        for image in self.images():
            needed = needs(image)
            if image != platform and "libplatform.so" not in needed:
                continue
            with self.subTest(image=os.path.relpath(image, ARGS.build)):
                self.assertFalse(needed & {"libgcc_s.so.1", "libstdc++.so.6"}, sorted(needed))

    def test_images_with_a_read_only_data_list_keep_it_apart_from_the_code(self):
        lists = os.path.join(ARGS.source, "tools", "startup_order")
        listed = {n[: -len(".rodata")] for n in os.listdir(lists) if n.endswith(".rodata")}
        images = [i for i in self.images() if os.path.basename(i) in listed]
        self.assertEqual({os.path.basename(i) for i in images}, listed, "a list for an image this build lacks")
        for image in images:
            with self.subTest(image=os.path.relpath(image, ARGS.build)):
                self.assertEqual(rodata_placement(image)[1:], (False, True),
                                 "read-only data in the code's segment or off a block")

    def test_one_text_holds_every_function(self):
        images = self.images()
        self.assertTrue(images, "no images under " + ARGS.build)
        for image in images:
            with self.subTest(image=os.path.relpath(image, ARGS.build)):
                execs = sections(image)
                self.assertEqual([s[0] for s in execs].count(".text"), 1, execs)
                self.assertTrue(all(EXEC_SECTIONS.fullmatch(s[0]) for s in execs), execs)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--relro-apart", default="", help="images linked with cmake/relro_apart.ld, ;-separated")
    parser.add_argument("--without-start-files", default="",
                        help="driver libraries linked without the C runtime start files, ;-separated")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
