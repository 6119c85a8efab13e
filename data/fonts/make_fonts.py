#!/usr/bin/env python3
"""Builds the menu font files (*.ISS) from the bitmap fonts of xfonts-base.

Run once by hand when the fonts change; the outputs are checked in, so the
build does not need the package:

    python3 data/fonts/make_fonts.py /usr/share/fonts/X11/misc data/fonts

It also writes platform/gfx/gfx_font_builtin.cpp (the kit's built-in font)
when given a third argument naming that file.

Font file layout (little-endian; documented in docs/platform.md):

  offset size  field
  0      4     magic "NKFN"
  4      2     format version (1)
  6      2     header size (96)
  8      4     file size in bytes (header + glyphs)
  12     2     first character code
  14     2     glyph count
  16     2     bytes per glyph row ((cell width + 7) / 8)
  18     2     bytes per glyph (row bytes x cell height)
  20     2     baseline: rows from the top of the cell to the baseline row
  22     2     default character (drawn for codes outside the font)
  24     32    font name, NUL padded
  56     30    reserved, zero
  86     2     cell width in pixels
  88     2     cell height in pixels
  90     6     reserved, zero
  96     ...   glyphs, glyph count x bytes per glyph: rows top to bottom,
               each row's leftmost pixel in bit 7 of its first byte
"""
import gzip
import struct
import sys

PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

# name, source file, first code, last code. The Schumacher Clean fonts cover
# ASCII; the 10x20 font covers Latin-1. Copyright notices: see README.
FONTS = [
    ("SM_FONT", "clR8x8.pcf.gz", 32, 126),
    ("MD_FONT", "clR8x14.pcf.gz", 32, 126),
    ("LG_FONT", "clR8x16.pcf.gz", 32, 126),
    ("VX_FONT", "10x20-ISO8859-1.pcf.gz", 32, 255),
]
# The 256-colour screens take the same glyphs under their own names.
VARIANTS = {"SM_FONT": "S8_FONT", "MD_FONT": "M8_FONT", "LG_FONT": "L8_FONT", "VX_FONT": "V8_FONT"}


class Pcf:
    def __init__(self, data):
        if data[:4] != b"\x01fcp":
            raise ValueError("not a PCF font")
        (count,) = struct.unpack_from("<I", data, 4)
        self.data = data
        self.tables = {}
        for i in range(count):
            t, fmt, size, off = struct.unpack_from("<IIII", data, 8 + 16 * i)
            self.tables[t] = (fmt, size, off)

    def _fmt(self, t):
        fmt, _, off = self.tables[t]
        (fmt2,) = struct.unpack_from("<I", self.data, off)
        big = bool(fmt2 & 4)
        return fmt2, (">" if big else "<"), off + 4

    def accelerators(self):
        t = PCF_BDF_ACCELERATORS if PCF_BDF_ACCELERATORS in self.tables else PCF_ACCELERATORS
        fmt, e, off = self._fmt(t)
        ascent, descent = struct.unpack_from(e + "ii", self.data, off + 8)
        return ascent, descent

    def metrics(self):
        fmt, e, off = self._fmt(PCF_METRICS)
        out = []
        if fmt & 0x100:
            (n,) = struct.unpack_from(e + "H", self.data, off)
            off += 2
            for i in range(n):
                b = self.data[off + 5 * i: off + 5 * i + 5]
                lb, rb, w, a, d = (x - 0x80 for x in b)
                out.append((lb, rb, w, a, d))
        else:
            (n,) = struct.unpack_from(e + "I", self.data, off)
            off += 4
            for i in range(n):
                lb, rb, w, a, d, _ = struct.unpack_from(e + "hhhhhH", self.data, off + 12 * i)
                out.append((lb, rb, w, a, d))
        return out

    def bitmaps(self):
        fmt, e, off = self._fmt(PCF_BITMAPS)
        (n,) = struct.unpack_from(e + "I", self.data, off)
        offsets = struct.unpack_from(e + "%dI" % n, self.data, off + 4)
        sizes = struct.unpack_from(e + "4I", self.data, off + 4 + 4 * n)
        pad = fmt & 3
        base = off + 4 + 4 * n + 16
        blob = self.data[base: base + sizes[pad]]
        return offsets, blob, 1 << pad, bool(fmt & 8), bool(fmt & 4), 1 << ((fmt >> 4) & 3)

    def encodings(self):
        fmt, e, off = self._fmt(PCF_BDF_ENCODINGS)
        minb2, maxb2, minb1, maxb1, default = struct.unpack_from(e + "5H", self.data, off)
        n = (maxb2 - minb2 + 1) * (maxb1 - minb1 + 1)
        idx = struct.unpack_from(e + "%dH" % n, self.data, off + 10)

        def lookup(code):
            b1, b2 = code >> 8, code & 0xFF
            if not (minb1 <= b1 <= maxb1 and minb2 <= b2 <= maxb2):
                return None
            i = idx[(b1 - minb1) * (maxb2 - minb2 + 1) + (b2 - minb2)]
            return None if i == 0xFFFF else i
        return lookup


def glyph_rows(pcf, cell_w, cell_h, ascent, code):
    lookup = pcf.encodings()
    metrics = pcf.metrics()
    offsets, blob, pad, msbit, msbyte, unit = pcf.bitmaps()
    rows = [[0] * cell_w for _ in range(cell_h)]
    i = lookup(code)
    if i is None:
        return None
    lb, rb, w, a, d = metrics[i]
    gw = rb - lb
    stride = ((gw + pad * 8 - 1) // (pad * 8)) * pad
    start = offsets[i]
    for r in range(a + d):
        row = blob[start + r * stride: start + (r + 1) * stride]
        if not msbyte and unit > 1:
            row = b"".join(row[k:k + unit][::-1] for k in range(0, len(row), unit))
        for c in range(gw):
            byte = row[c >> 3]
            bit = (byte >> (7 - (c & 7))) & 1 if msbit else (byte >> (c & 7)) & 1
            x, y = lb + c, ascent - a + r
            if bit and 0 <= x < cell_w and 0 <= y < cell_h:
                rows[y][x] = 1
    return rows


def build(src_dir, name, src, first, last):
    pcf = Pcf(gzip.open(src_dir + "/" + src).read())
    ascent, descent = pcf.accelerators()
    cell_h = ascent + descent
    metrics = pcf.metrics()
    cell_w = max(m[2] for m in metrics)
    row_bytes = (cell_w + 7) // 8
    per_glyph = row_bytes * cell_h
    count = last - first + 1
    glyphs = bytearray()
    for code in range(first, last + 1):
        rows = glyph_rows(pcf, cell_w, cell_h, ascent, code)
        if rows is None:
            rows = [[0] * cell_w for _ in range(cell_h)]
        for r in rows:
            bits = 0
            for c in range(row_bytes * 8):
                bits = (bits << 1) | (r[c] if c < cell_w else 0)
            glyphs += bits.to_bytes(row_bytes, "big")
    size = 96 + len(glyphs)
    head = bytearray(96)
    head[0:4] = b"NKFN"
    struct.pack_into("<HHIHHHHHH", head, 4, 1, 96, size, first, count, row_bytes, per_glyph,
                     ascent - 1, ord("?"))
    head[24:24 + len(name)] = name.encode()
    struct.pack_into("<HH", head, 86, cell_w, cell_h)
    return bytes(head) + bytes(glyphs)


def write_builtin(path, data):
    lines = ["// Generated by data/fonts/make_fonts.py from LG_FONT.ISS: the kit's",
             "// built-in font, used by every port until a font is set.",
             '#include "platform/gfx/gfx_font.h"', "",
             "const uint8_t kGfxBuiltinFont[] = {"]
    for i in range(0, len(data), 16):
        lines.append("    " + " ".join("0x%02X," % b for b in data[i:i + 16]))
    lines += ["};", "const uint32_t kGfxBuiltinFontSize = sizeof(kGfxBuiltinFont);", ""]
    open(path, "w").write("\n".join(lines))


def main():
    src_dir, out_dir = sys.argv[1], sys.argv[2]
    builtin = sys.argv[3] if len(sys.argv) > 3 else None
    for name, src, first, last in FONTS:
        data = build(src_dir, name, src, first, last)
        for n in (name, VARIANTS[name]):
            blob = bytearray(data)
            blob[24:56] = bytes(32)
            blob[24:24 + len(n)] = n.encode()
            open("%s/%s.ISS" % (out_dir, n), "wb").write(blob)
        if builtin and name == "LG_FONT":
            write_builtin(builtin, data)
        print("%s.ISS: %d bytes, cell %d x %d" % (name, len(data), struct.unpack_from("<H", data, 86)[0],
                                                   struct.unpack_from("<H", data, 88)[0]))


if __name__ == "__main__":
    main()
