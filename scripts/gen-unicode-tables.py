#!/usr/bin/env python3
"""Generates the Unicode tables used by candidate intake (trimming and lower-casing).

Reads the Unicode Character Database as Debian's `unicode-data` package installs it
(/usr/share/unicode, or the folder given as the first argument) and writes:

  native/src/core/unicode/tables.generated.inc   White_Space, lower-case mapping,
                                                 Cased and Case_Ignorable
  native/tests/unicode_assigned.generated.inc    assigned code points, so the oracle
                                                 test can skip characters that only a
                                                 newer Unicode knows

Both outputs are committed, so a build needs no UCD. Run by hand after a Unicode update:
  python3 scripts/gen-unicode-tables.py [/usr/share/unicode]
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES_OUT = os.path.join(ROOT, "native", "src", "core", "unicode", "tables.generated.inc")
ASSIGNED_OUT = os.path.join(ROOT, "native", "tests", "unicode_assigned.generated.inc")

MAX_CODE_POINT = 0x10FFFF
# Lower-case deltas are looked up by a two-level table: the code point's high bits pick a
# block of 2^BLOCK_SHIFT entries, identical blocks are shared, and each entry is an index
# into a small palette of deltas.
BLOCK_SHIFT = 6
PALETTE_MULTI = 0xFF  # entry value: the mapping is in the multi-code-point list


def data_lines(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def parse_range(text):
    if ".." in text:
        first, last = text.split("..")
        return int(first, 16), int(last, 16)
    return int(text, 16), int(text, 16)


def unicode_version(ucd):
    with open(os.path.join(ucd, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
        match = re.match(r"# DerivedCoreProperties-(\d+\.\d+\.\d+)\.txt", f.readline())
    if not match:
        sys.exit("cannot read the Unicode version from DerivedCoreProperties.txt")
    return match.group(1)


def read_unicode_data(ucd):
    """Returns {code point: general category}, {code point: simple lower mapping}."""
    category, simple_lower = {}, {}
    range_first = None
    for fields in data_lines(os.path.join(ucd, "UnicodeData.txt")):
        cp, name, gc = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            range_first = cp
            continue
        first = range_first if name.endswith(", Last>") else cp
        range_first = None
        for c in range(first, cp + 1):
            category[c] = gc
        if fields[13]:
            simple_lower[cp] = int(fields[13], 16)
    return category, simple_lower


def read_property(path, name):
    result = set()
    for fields in data_lines(path):
        if fields[1] == name:
            first, last = parse_range(fields[0])
            result.update(range(first, last + 1))
    return result


def read_full_lower(ucd, simple_lower):
    """Full default lower-case mappings: unconditional SpecialCasing entries override the
    simple mapping; conditional entries are language rules except Final_Sigma."""
    full = {cp: [lower] for cp, lower in simple_lower.items()}
    final_sigma = {}
    for fields in data_lines(os.path.join(ucd, "SpecialCasing.txt")):
        cp = int(fields[0], 16)
        lower = [int(x, 16) for x in fields[1].split()]
        condition = fields[4] if len(fields) > 4 else ""
        if condition == "":
            full[cp] = lower
        elif condition == "Final_Sigma":
            final_sigma[cp] = lower
    for cp in list(full):
        if full[cp] == [cp]:
            del full[cp]
    return full, final_sigma


def utf8_length(cp):
    return 1 if cp < 0x80 else 2 if cp < 0x800 else 3 if cp < 0x10000 else 4


def to_ranges(code_points):
    ranges = []
    for cp in sorted(code_points):
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])
    return ranges


def format_ranges(name, ranges, comment, type_name="CodePointRange"):
    lines = [f"// {comment}", f"inline constexpr {type_name} {name}[] = {{"]
    row = []
    for first, last in ranges:
        row.append(f"{{0x{first:04X}, 0x{last:04X}}}")
        if len(row) == 6:
            lines.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        lines.append("    " + ", ".join(row) + ",")
    lines.append("};")
    return "\n".join(lines)


def format_numbers(name, ctype, values, per_row, width):
    lines = [f"inline constexpr {ctype} {name}[] = {{"]
    for i in range(0, len(values), per_row):
        lines.append("    " + ", ".join(f"{v:{width}}" for v in values[i:i + per_row]) + ",")
    lines.append("};")
    return "\n".join(lines)


def lower_table(full_lower):
    """Splits the mappings into the two-level delta table and the multi-code-point list."""
    limit = ((max(full_lower) >> BLOCK_SHIFT) + 1) << BLOCK_SHIFT
    multi = {cp: m for cp, m in full_lower.items() if len(m) > 1}
    palette = [0]
    for cp, m in sorted(full_lower.items()):
        if len(m) == 1 and m[0] - cp not in palette:
            palette.append(m[0] - cp)
    if len(palette) >= PALETTE_MULTI:
        sys.exit("too many distinct lower-case deltas for an 8-bit palette index")
    block_size = 1 << BLOCK_SHIFT
    blocks, block_of = [], {}
    index = []
    for base in range(0, limit, block_size):
        entries = []
        for cp in range(base, base + block_size):
            m = full_lower.get(cp)
            if m is None:
                entries.append(0)
            elif len(m) > 1:
                entries.append(PALETTE_MULTI)
            else:
                entries.append(palette.index(m[0] - cp))
        key = tuple(entries)
        if key not in block_of:
            block_of[key] = len(blocks)
            blocks.append(key)
        index.append(block_of[key])
    if len(blocks) > 256:
        sys.exit("too many distinct blocks for an 8-bit block index")
    return limit, palette, index, blocks, multi


def check_growth(full_lower, final_sigma):
    # The lower-caser sizes its output for at most 3 bytes per 2 input bytes.
    for cp, m in list(full_lower.items()) + list(final_sigma.items()):
        if 2 * sum(utf8_length(c) for c in m) > 3 * utf8_length(cp):
            sys.exit(f"U+{cp:04X} lower-cases to more than 1.5 times its UTF-8 length")
        if cp < 0x80 and (len(m) != 1 or m[0] >= 0x80):
            sys.exit(f"U+{cp:04X}: ASCII must lower-case within ASCII")


def check_ascii_assumptions(white_space, full_lower, cased, case_ignorable):
    # The ASCII fast paths hard-code these sets; stop if the data ever disagrees.
    ascii_ws = {cp for cp in white_space if cp < 0x80}
    if ascii_ws != set(range(0x09, 0x0E)) | {0x20}:
        sys.exit("ASCII White_Space differs from TAB..CR and SPACE")
    for cp in range(0x80):
        upper = 0x41 <= cp <= 0x5A
        if (cp in full_lower) != upper or (upper and full_lower[cp] != [cp + 0x20]):
            sys.exit(f"ASCII lower-case mapping of U+{cp:04X} is not A-Z to a-z")
        letter = upper or 0x61 <= cp <= 0x7A
        if (cp in cased) != letter:
            sys.exit(f"ASCII Cased of U+{cp:04X} is not the ASCII letters")
    ascii_ignorable = sorted(cp for cp in case_ignorable if cp < 0x80)
    if ascii_ignorable != [0x27, 0x2E, 0x3A, 0x5E, 0x60]:
        sys.exit("ASCII Case_Ignorable differs from ' . : ^ `")


def main():
    ucd = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
    version = unicode_version(ucd)
    category, simple_lower = read_unicode_data(ucd)
    white_space = read_property(os.path.join(ucd, "PropList.txt"), "White_Space")
    derived = os.path.join(ucd, "DerivedCoreProperties.txt")
    cased = read_property(derived, "Cased")
    case_ignorable = read_property(derived, "Case_Ignorable")
    full_lower, final_sigma = read_full_lower(ucd, simple_lower)
    if set(final_sigma) != {0x03A3} or final_sigma[0x03A3] != [0x03C2]:
        sys.exit("expected Final_Sigma to map only U+03A3 to U+03C2")
    check_growth(full_lower, final_sigma)
    check_ascii_assumptions(white_space, full_lower, cased, case_ignorable)

    limit, palette, index, blocks, multi = lower_table(full_lower)
    max_multi = max(len(m) for m in multi.values())

    out = [
        f"// Generated by scripts/gen-unicode-tables.py from the Unicode Character Database {version}",
        "// (UnicodeData.txt, SpecialCasing.txt, PropList.txt, DerivedCoreProperties.txt). Do not edit.",
        "// Included by unicode.cpp inside namespace trovek::unicode::tables.",
        "",
        f'inline constexpr char kUnicodeVersion[] = "{version}";',
        "",
        format_ranges("kWhiteSpace", to_ranges(white_space), "White_Space (PropList.txt)."),
        "",
        "// Default lower-case mapping of code point c < kLowerLimit:",
        "//   entry = kLowerBlocks[kLowerBlockIndex[c >> kLowerBlockShift]][c & (block size - 1)]",
        "//   entry == kLowerMulti: see kLowerMultiMappings; otherwise lower = c + kLowerDeltas[entry].",
        "// Code points at or above kLowerLimit map to themselves.",
        f"inline constexpr char32_t kLowerLimit = 0x{limit:X};",
        f"inline constexpr unsigned kLowerBlockShift = {BLOCK_SHIFT};",
        f"inline constexpr unsigned char kLowerMulti = 0x{PALETTE_MULTI:02X};",
        format_numbers("kLowerDeltas", "std::int32_t", palette, 10, 6),
        format_numbers("kLowerBlockIndex", "unsigned char", index, 20, 3),
        f"inline constexpr unsigned char kLowerBlocks[][{1 << BLOCK_SHIFT}] = {{",
    ]
    for block in blocks:
        out.append("    {")
        for i in range(0, len(block), 32):
            out.append("        " + ", ".join(f"{v:3}" for v in block[i:i + 32]) + ",")
        out.append("    },")
    out += [
        "};",
        "",
        "// Unconditional full mappings to more than one code point (SpecialCasing.txt).",
        f"inline constexpr std::size_t kMaxLowerMultiLength = {max_multi};",
        "struct MultiLowerMapping {",
        "    char32_t code_point;",
        "    std::size_t length;",
        "    char32_t lower[kMaxLowerMultiLength];",
        "};",
        "inline constexpr MultiLowerMapping kLowerMultiMappings[] = {",
    ]
    for cp, m in sorted(multi.items()):
        out.append(f"    {{0x{cp:04X}, {len(m)}, {{{', '.join(f'0x{c:04X}' for c in m)}}}}},")
    out += [
        "};",
        "",
        "// Final_Sigma: capital sigma lower-cases to final sigma at the end of a word.",
        "inline constexpr char32_t kCapitalSigma = 0x03A3;",
        f"inline constexpr char32_t kFinalSigma = 0x{final_sigma[0x03A3][0]:04X};",
        "",
        format_ranges("kCased", to_ranges(cased), "Cased (DerivedCoreProperties.txt)."),
        "",
        format_ranges("kCaseIgnorable", to_ranges(case_ignorable),
                      "Case_Ignorable (DerivedCoreProperties.txt)."),
        "",
    ]
    with open(TABLES_OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(out))

    assigned = {cp for cp, gc in category.items() if gc != "Cn"}
    test_out = [
        f"// Generated by scripts/gen-unicode-tables.py from the Unicode Character Database {version}",
        "// (UnicodeData.txt). Do not edit. Code points assigned in that version.",
        "",
        f'inline constexpr char kAssignedUnicodeVersion[] = "{version}";',
        "struct AssignedRange {",
        "    char32_t first;",
        "    char32_t last;",
        "};",
        format_ranges("kAssigned", to_ranges(assigned), "Assigned code points (any category but Cn).",
                      "AssignedRange"),
        "",
    ]
    with open(ASSIGNED_OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(test_out))
    print(f"Unicode {version}: {len(full_lower)} lower mappings ({len(multi)} multi), "
          f"{len(palette)} deltas, {len(blocks)} blocks of {1 << BLOCK_SHIFT}, "
          f"{len(index)} block indexes")


if __name__ == "__main__":
    main()
