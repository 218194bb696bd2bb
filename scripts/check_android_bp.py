#!/usr/bin/env python3
"""Checks that Android.bp builds libkro_sw.so as CMake does.

    python3 scripts/check_android_bp.py BUILD_DIR [ANDROID_BP]

BUILD_DIR is a configured CMake build directory: its kro_device_build.txt,
written at configure time, holds the sources of libkro_sw.so, the compile
options, the visibility settings, the C++ standard, the version script and
the Android platform libraries. The module "libkro_sw" of Android.bp must
have the same sources (no more, no fewer), every compile option but the
host-only ones, -fvisibility=hidden (and -fvisibility-inlines-hidden for
C++) where CMake hides symbols, the same version script, the same C++
standard and liblog as its only shared library; no flag of any kind may
ask for -ffast-math or for contraction. Exit status 0 when they agree, 1
with one line per difference otherwise.
"""

import os
import re
import sys

# Options of the CMake build that have no place in Android.bp: the build
# system records paths relative to the tree by itself.
HOST_ONLY_OPTION = re.compile(r"^-f(file|debug|macro)-prefix-map=")

# Flags that change the engine's numerics.
FORBIDDEN_FLAG = re.compile(r"^(-ffast-math|-Ofast|-ffp-contract=(fast|on)|-funsafe-math-optimizations"
                            r"|-fassociative-math|-freciprocal-math)$")


class BlueprintError(Exception):
    pass


def tokenize(text):
    """Tokens of a Blueprint file: punctuation, strings, words; comments dropped."""
    token = re.compile(r'\s+|//[^\n]*|/\*.*?\*/|"(?:[^"\\]|\\.)*"|[{}\[\]:,=+()]|[A-Za-z0-9_.\-]+',
                       re.S)
    tokens = []
    pos = 0
    while pos < len(text):
        match = token.match(text, pos)
        if not match:
            line = text.count("\n", 0, pos) + 1
            raise BlueprintError(f"line {line}: unexpected {text[pos]!r}")
        value = match.group(0)
        pos = match.end()
        if value[0].isspace() or value.startswith("//") or value.startswith("/*"):
            continue
        tokens.append(value)
    return tokens


class Parser:
    """The subset of Blueprint that module definitions use: modules, variable
    assignments, strings, booleans, integers, lists, maps and +."""

    def __init__(self, text):
        self.tokens = tokenize(text)
        self.pos = 0
        self.variables = {}

    def peek(self):
        return self.tokens[self.pos] if self.pos < len(self.tokens) else None

    def take(self, expected=None):
        value = self.peek()
        if value is None:
            raise BlueprintError("unexpected end of file")
        if expected is not None and value != expected:
            raise BlueprintError(f"expected {expected!r}, found {value!r}")
        self.pos += 1
        return value

    def parse_file(self):
        modules = []
        while self.peek() is not None:
            name = self.take()
            if self.peek() == "=":
                self.take("=")
                self.variables[name] = self.parse_expression()
            elif self.peek() == "+":
                self.take("+")
                self.take("=")
                self.variables[name] = self.add(self.variables[name], self.parse_expression())
            else:
                modules.append((name, self.parse_map()))
        return modules

    def parse_map(self):
        self.take("{")
        result = {}
        while self.peek() != "}":
            key = self.take()
            self.take(":")
            result[key] = self.parse_expression()
            if self.peek() == ",":
                self.take(",")
        self.take("}")
        return result

    def parse_expression(self):
        value = self.parse_value()
        while self.peek() == "+":
            self.take("+")
            value = self.add(value, self.parse_value())
        return value

    def parse_value(self):
        token = self.peek()
        if token == "{":
            return self.parse_map()
        if token == "[":
            self.take("[")
            items = []
            while self.peek() != "]":
                items.append(self.parse_expression())
                if self.peek() == ",":
                    self.take(",")
            self.take("]")
            return items
        self.take()
        if token.startswith('"'):
            return re.sub(r"\\(.)", r"\1", token[1:-1])
        if token in ("true", "false"):
            return token == "true"
        if re.fullmatch(r"-?[0-9]+", token):
            return int(token)
        if token in self.variables:
            return self.variables[token]
        raise BlueprintError(f"unknown value {token!r}")

    @staticmethod
    def add(left, right):
        if type(left) is not type(right) or isinstance(left, bool):
            raise BlueprintError("+ of values of different kinds")
        if isinstance(left, dict):
            merged = dict(left)
            merged.update(right)
            return merged
        return left + right


def read_facts(path):
    facts = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line:
                key, _, value = line.partition("=")
                facts[key] = [v for v in value.split(";") if v]
    return facts


def all_flags(module):
    """Every flag list of the module, its arch and target variants included."""
    names = ("cflags", "cppflags", "conlyflags", "ldflags", "asflags")
    flags = []
    stack = [module]
    while stack:
        props = stack.pop()
        for key, value in props.items():
            if key in names and isinstance(value, list):
                flags.extend(value)
            elif isinstance(value, dict):
                stack.append(value)
    return flags


def check(facts, module):
    problems = []

    cmake_sources = facts["device_sources"]
    bp_sources = module.get("srcs", [])
    for source in sorted(set(cmake_sources) - set(bp_sources)):
        problems.append(f"srcs lacks {source} (a source of libkro_sw.so in CMakeLists.txt)")
    for source in sorted(set(bp_sources) - set(cmake_sources)):
        problems.append(f"srcs has {source}, which CMakeLists.txt does not build into libkro_sw.so")
    if len(bp_sources) != len(set(bp_sources)):
        problems.append("srcs names a file twice")

    cflags = module.get("cflags", [])
    cppflags = module.get("cppflags", [])
    for option in facts["compile_options"]:
        if HOST_ONLY_OPTION.match(option):
            continue
        if option not in cflags:
            problems.append(f"cflags lacks {option} (a compile option of CMakeLists.txt)")
    if "-ffp-contract=off" not in facts["compile_options"]:
        problems.append("CMakeLists.txt no longer compiles with -ffp-contract=off")
    for flag in all_flags(module) + facts["compile_options"]:
        if FORBIDDEN_FLAG.match(flag):
            problems.append(f"{flag} changes the results and is never used")

    hidden = facts["cxx_visibility_preset"] == ["hidden"]
    if hidden != ("-fvisibility=hidden" in cflags):
        problems.append("-fvisibility=hidden in cflags does not match CMake's visibility preset "
                        f"({facts['cxx_visibility_preset']})")
    inlines_hidden = facts["visibility_inlines_hidden"] == ["1"]
    if inlines_hidden != ("-fvisibility-inlines-hidden" in cppflags):
        problems.append("-fvisibility-inlines-hidden in cppflags does not match CMake's "
                        "VISIBILITY_INLINES_HIDDEN")

    if [module.get("version_script")] != facts["version_script"]:
        problems.append(f"version_script is {module.get('version_script')!r}, CMake links with "
                        f"{facts['version_script']}")
    expected_std = [f"c++{s}" for s in facts["cxx_standard"]]
    if [module.get("cpp_std")] != expected_std:
        problems.append(f"cpp_std is {module.get('cpp_std')!r}, CMake builds with {expected_std}")
    expected_libs = ["lib" + name for name in facts["android_libraries"]]
    if module.get("shared_libs", []) != expected_libs:
        problems.append(f"shared_libs is {module.get('shared_libs')}, CMake's Android build links "
                        f"{expected_libs}")
    for key in ("static_libs", "whole_static_libs", "header_libs"):
        if module.get(key):
            problems.append(f"{key} is {module[key]}; libkro_sw.so links nothing of the kind")
    if module.get("vendor") is not True:
        problems.append("the module is not vendor: true")
    if module.get("export_include_dirs") != ["include"]:
        problems.append(f"export_include_dirs is {module.get('export_include_dirs')}, not ['include']")
    if module.get("local_include_dirs") != ["src"]:
        problems.append(f"local_include_dirs is {module.get('local_include_dirs')}, not ['src']")
    return problems


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build_dir = argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    bp_path = argv[2] if len(argv) == 3 else os.path.join(root, "Android.bp")
    facts = read_facts(os.path.join(build_dir, "kro_device_build.txt"))
    try:
        with open(bp_path, encoding="utf-8") as f:
            modules = Parser(f.read()).parse_file()
    except BlueprintError as error:
        print(f"{bp_path}: {error}", file=sys.stderr)
        return 1
    found = [props for kind, props in modules
             if kind == "cc_library_shared" and props.get("name") == "libkro_sw"]
    if len(found) != 1:
        print(f"{bp_path}: expected one cc_library_shared named libkro_sw, found {len(found)}",
              file=sys.stderr)
        return 1
    problems = check(facts, found[0])
    for source in found[0].get("srcs", []) + [found[0].get("version_script") or ""]:
        if source and not os.path.isfile(os.path.join(os.path.dirname(bp_path), source)):
            problems.append(f"{source} does not exist")
    for problem in problems:
        print(f"{bp_path}: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"Android.bp agrees with CMake: {len(facts['device_sources'])} sources, "
          f"{', '.join(o for o in facts['compile_options'] if not HOST_ONLY_OPTION.match(o))}, "
          f"-fvisibility=hidden, {facts['version_script'][0]}, shared_libs liblog")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
