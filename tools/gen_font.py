#!/usr/bin/env python3
"""Generates the glyph tables of src/platform/font from the misc-fixed bitmap fonts.

The build never reads the fonts: the generated files are kept in the tree and this script is run
again only to change the glyph shapes. It reads the public-domain misc-fixed faces, either BDF
files or the PCF files that Debian's xfonts-base installs (converted with pcf2bdf), and writes
beside the module's sources:

- glyphs_7x13.inc: every character of the 7x13 face (Latin, Greek, Cyrillic, Hebrew, Thai, box
  drawing, arrows, ...), each glyph as 7 columns of 13 rows, with a table of code point ranges
  that finds a glyph by binary search. The source cells are 7 pixels wide; ordinary letters
  leave the seventh column empty, which makes the gap between characters, while box drawing,
  block elements and some symbols light it to join their neighbours.
- digits_10x20.inc: the digits and the colon of the 10x20 face, which the clock scales up.

Both tables are stored a column at a time, bit 0 the top row, so that a glyph lands in the
panels' bitmap (eight rows to a byte, a byte per column) with a few shifts per column.

Usage: tools/gen_font.py [--fonts DIR] [--out DIR]
Needs pcf2bdf for the PCF files (Debian's pcf2bdf package; tools/install-deps pcf2bdf
xfonts-base installs both).
"""

import argparse
import pathlib
import subprocess
import sys
import unicodedata

DEFAULT_FONTS = pathlib.Path("/usr/share/fonts/X11/misc")
DEFAULT_OUT = pathlib.Path(__file__).resolve().parent.parent / "src" / "platform" / "font"

REPLACEMENT = 0xFFFD
DIGITS = "0123456789:"


def read_bdf_text(source):
    """The BDF text of `source`: read as is when it is BDF, else converted with pcf2bdf."""
    if source.suffix == ".bdf":
        return source.read_text(encoding="latin-1")
    try:
        done = subprocess.run(["pcf2bdf", str(source)], check=True, capture_output=True)
    except FileNotFoundError:
        sys.exit("pcf2bdf is missing: tools/install-deps pcf2bdf xfonts-base")
    return done.stdout.decode("latin-1")


def parse_bdf(text):
    """Returns the font's name, its bounding box and a map from encoding to
    (dwidth, bbx, bitmap rows)."""
    name = ""
    box = None
    glyphs = {}
    lines = iter(text.splitlines())
    for line in lines:
        if line.startswith("FONT "):
            name = line[5:].strip()
        if line.startswith("FONTBOUNDINGBOX "):
            box = tuple(int(v) for v in line.split()[1:])
        if not line.startswith("STARTCHAR"):
            continue
        encoding, dwidth, bbx, rows = None, None, None, []
        for line in lines:
            key, _, rest = line.partition(" ")
            if key == "ENCODING":
                encoding = int(rest.split()[0])
            elif key == "DWIDTH":
                dwidth = int(rest.split()[0])
            elif key == "BBX":
                bbx = tuple(int(v) for v in rest.split())
            elif key == "BITMAP":
                for line in lines:
                    if line.strip() == "ENDCHAR":
                        break
                    rows.append(int(line.strip(), 16))
                break
        glyphs[encoding] = (dwidth, bbx, rows)
    return name, box, glyphs


def cell_columns(rune, glyph, width, height, ascent):
    """The glyph as `width` column masks of `height` bits, bit 0 the top row."""
    dwidth, bbx, rows = glyph
    if dwidth != width:
        sys.exit(f"U+{rune:04X}: advance {dwidth}, expected {width}")
    box_width, box_height, x_offset, y_offset = bbx
    bytes_per_row = (box_width + 7) // 8
    columns = [0] * width
    for i, bits in enumerate(rows):
        y = ascent - (y_offset + box_height) + i
        for j in range(box_width):
            if not bits >> (bytes_per_row * 8 - 1 - j) & 1:
                continue
            x = x_offset + j
            if not (0 <= y < height and 0 <= x < width):
                sys.exit(f"U+{rune:04X}: pixel ({x}, {y}) lies outside the {width}x{height} cell")
            columns[x] |= 1 << y
    return columns


def describe(rune):
    """The code point, and the character itself where a C++ line comment can show it well."""
    char = chr(rune)
    # A backslash at the end would continue the comment onto the next line; marks, spaces and
    # format characters would only confuse the eye.
    if rune == ord("\\") or rune == REPLACEMENT or unicodedata.category(char)[0] in "MZC":
        return f"U+{rune:04X}"
    return f"U+{rune:04X} {char}"


def is_mark(rune):
    """Whether the character is drawn over the cell before it rather than in a cell of its own:
    the non-spacing and enclosing marks."""
    return unicodedata.category(chr(rune)) in ("Mn", "Me")


def text_face(name, glyphs):
    """The C++ text of the whole 7x13 face."""
    runes = sorted(r for r in glyphs if r >= 0x20 and unicodedata.category(chr(r)) != "Cc")
    for needed in list(range(0x20, 0x7F)) + [REPLACEMENT]:
        if needed not in glyphs:
            sys.exit(f"the font lacks U+{needed:04X}")
    # Runs of consecutive code points that agree on being marks; each becomes one entry.
    ranges = []
    for index, rune in enumerate(runes):
        last = ranges[-1] if ranges else None
        if last and last[1] == rune - 1 and last[3] == is_mark(rune):
            last[1] = rune
        else:
            ranges.append([rune, rune, index, is_mark(rune)])
    lines = [
        "// Every glyph of the fixed 7x13 face, a column at a time: 7 columns of 13 rows, bit 0",
        "// the top row; the table of ranges below finds them by code point.",
        "// Generated by tools/gen_font.py from the public-domain font",
        f"// {name}; do not edit.",
        "// clang-format off",
        "",
        f"constexpr Glyph kGlyphs[{len(runes)}] = {{",
    ]
    for rune in runes:
        columns = cell_columns(rune, glyphs[rune], 7, 13, 11)
        values = ", ".join(f"0x{c:04X}" for c in columns)
        lines.append(f"    {{{{{values}}}}},  // {describe(rune)}")
    lines += [
        "};",
        "",
        "// Runs of consecutive code points in the face, in ascending order: first, last, the index",
        "// of the first one's glyph, and whether the run's characters are marks.",
        f"constexpr GlyphRange kRanges[{len(ranges)}] = {{",
    ]
    for first, last, index, mark in ranges:
        lines.append(f"    {{0x{first:04X}, 0x{last:04X}, {index}, {'true' if mark else 'false'}}},")
    lines.append("};")
    return "\n".join(lines) + "\n"


def digits_face(name, glyphs, box):
    """The C++ text of the clock's digits and colon."""
    width, height, _, descent = box
    ascent = height + descent
    lines = [
        f"// The digits and the colon of the fixed {width}x{height} face, a column at a time:",
        f"// {width} columns of {height} rows, bit 0 the top row, in the order \"{DIGITS}\".",
        "// Generated by tools/gen_font.py from the public-domain font",
        f"// {name}; do not edit.",
        "// clang-format off",
        "",
        f"constexpr BigGlyph kDigits[{len(DIGITS)}] = {{",
    ]
    for char in DIGITS:
        columns = cell_columns(ord(char), glyphs[ord(char)], width, height, ascent)
        values = ", ".join(f"0x{c:05X}" for c in columns)
        lines.append(f"    {{{{{values}}}}},  // {char}")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", default=DEFAULT_FONTS, type=pathlib.Path,
                        help="the folder of 7x13 and 10x20 (.bdf, or .pcf.gz with pcf2bdf)")
    parser.add_argument("--out", type=pathlib.Path, default=DEFAULT_OUT,
                        help="the folder the tables are written to")
    args = parser.parse_args()

    def source(stem):
        for suffix in (".bdf", ".pcf.gz", ".pcf"):
            path = args.fonts / (stem + suffix)
            if path.exists():
                return path
        sys.exit(f"no {stem} font in {args.fonts}")

    name, _, glyphs = parse_bdf(read_bdf_text(source("7x13")))
    (args.out / "glyphs_7x13.inc").write_text(text_face(name, glyphs), encoding="utf-8")
    name, box, glyphs = parse_bdf(read_bdf_text(source("10x20")))
    (args.out / "digits_10x20.inc").write_text(digits_face(name, glyphs, box), encoding="utf-8")


if __name__ == "__main__":
    main()
