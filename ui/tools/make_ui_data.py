#!/usr/bin/env python3
"""Writes the toolkit's installation data into data/ui/: the icon sets of
the editor and the shell, the scheme files and the UI palette.

    python3 ui/tools/make_ui_data.py [OUTPUT-DIR]

Icon-set files: a 24-byte header ("IS", count, width, height, row bytes,
strip bytes, planes, bits, -, flags), then for each plane and row one strip
holding that row of every icon; flag 80h = strips run-length packed. Icons
are drawn here in the 16 display colours on a grey (7) ground, the colour
of the buttons they sit on.
"""
import os
import sys

# ---------------------------------------------------------------- colours
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x5A, 0x8C, 0xA5),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xC0, 0xC0, 0xC0),
    (0x60, 0x60, 0x60), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0xB8, 0xD0, 0xDC),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

# ------------------------------------------------------------ 5 x 7 font
FONT = {
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'B': ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    'C': ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'F': ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    'G': ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    'I': ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    'J': ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    'K': ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    'M': ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'P': ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    'Q': ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'T': ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    'U': ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    'V': ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    'W': ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    '0': ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    '7': ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    '8': ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    '9': ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    '1': ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    '2': ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    '3': ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    '4': ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    '5': ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    '6': ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    ':': ["00000", "01100", "01100", "00000", "01100", "01100", "00000"],
    '+': ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    '-': ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    '?': ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
    ' ': ["00000"] * 7,
}


class Canvas:
    def __init__(self, w, h, ground=GREY):
        self.w, self.h = w, h
        self.px = [[ground] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x1, y1, x2, y2, c):
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.dot(x, y, c)

    def frame(self, x1, y1, x2, y2, c):
        self.line(x1, y1, x2, y1, c)
        self.line(x1, y2, x2, y2, c)
        self.line(x1, y1, x1, y2, c)
        self.line(x2, y1, x2, y2, c)

    def line(self, x1, y1, x2, y2, c, thick=1):
        dx, dy = abs(x2 - x1), -abs(y2 - y1)
        sx, sy = (1 if x1 < x2 else -1), (1 if y1 < y2 else -1)
        err = dx + dy
        while True:
            for t in range(thick):
                for u in range(thick):
                    self.dot(x1 + t, y1 + u, c)
            if x1 == x2 and y1 == y2:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x1 += sx
            if e2 <= dx:
                err += dx
                y1 += sy

    def oval(self, x1, y1, x2, y2, c, fill=True):
        cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
        rx, ry = max((x2 - x1) / 2, 0.5), max((y2 - y1) / 2, 0.5)
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
                if fill and d <= 1.0:
                    self.dot(x, y, c)
                elif not fill and 0.6 <= d <= 1.15:
                    self.dot(x, y, c)

    def poly(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            n = len(pts)
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if ya == yb:
                    continue
                if min(ya, yb) <= y < max(ya, yb) or (y == max(ys) and y == max(ya, yb)):
                    xs.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(round(xs[i])), int(round(xs[i + 1])) + 1):
                    self.dot(x, y, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            glyph = FONT.get(ch, FONT['?'])
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1,
                                  y + gy * scale + scale - 1, c)
            x += 6 * scale

    def text_centre(self, y, s, c, scale=1):
        self.text((self.w - (6 * len(s) - 1) * scale) // 2, y, s, c, scale)


# ------------------------------------------------------------ little pictures
def film(cv, x1, y1, x2, y2, c=DGREY, hole=WHITE, frames=None):
    """A film strip with sprocket holes along both edges."""
    cv.rect(x1, y1, x2, y2, c)
    for x in range(x1 + 1, x2, 4):
        cv.dot(x, y1 + 1, hole)
        cv.dot(x + 1, y1 + 1, hole)
        cv.dot(x, y2 - 1, hole)
        cv.dot(x + 1, y2 - 1, hole)
    if frames:
        for (fx1, fx2, fc) in frames:
            cv.rect(fx1, y1 + 3, fx2, y2 - 3, fc)


def arrow(cv, x1, y1, x2, y2, c, head=3, thick=1):
    cv.line(x1, y1, x2, y2, c, thick)
    if x1 == x2:
        s = 1 if y2 > y1 else -1
        cv.poly([(x2 - head, y2 - s * head), (x2 + head + thick - 1, y2 - s * head), (x2 + (thick - 1) / 2, y2 + s)], c)
    else:
        s = 1 if x2 > x1 else -1
        cv.poly([(x2 - s * head, y2 - head), (x2 - s * head, y2 + head + thick - 1), (x2 + s, y2 + (thick - 1) / 2)], c)


def monitor(cv, x1, y1, x2, y2, screen=BLUE, shine=True):
    cv.rect(x1, y1, x2, y2 - 4, DGREY)
    cv.rect(x1 + 2, y1 + 2, x2 - 2, y2 - 6, screen)
    if shine:
        cv.line(x1 + 4, y1 + 4, x1 + 8, y1 + 4, LCYAN)
    mx = (x1 + x2) // 2
    cv.rect(mx - 2, y2 - 3, mx + 2, y2 - 2, DGREY)
    cv.rect(mx - 6, y2 - 1, mx + 6, y2, DGREY)


def play_triangle(cv, cx, cy, size, c=GREEN):
    cv.poly([(cx - size // 2, cy - size), (cx - size // 2, cy + size), (cx + size, cy)], c)
    cv.line(cx - size // 2, cy - size, cx + size, cy, BLACK)
    cv.line(cx - size // 2, cy + size, cx + size, cy, BLACK)
    cv.line(cx - size // 2, cy - size, cx - size // 2, cy + size, BLACK)


def jog_wheel(cv, cx, cy, r):
    cv.oval(cx - r, cy - r, cx + r, cy + r, DGREY)
    cv.oval(cx - r + 2, cy - r + 2, cx + r - 2, cy + r - 2, LCYAN)
    cv.oval(cx - 2, cy - r + 3, cx + 2, cy - r + 7, BLACK)
    arrow(cv, cx - r - 1, cy + r + 2, cx - r + 5, cy + r + 2, BLACK, 2)
    arrow(cv, cx + r + 1, cy + r + 2, cx + r - 5, cy + r + 2, BLACK, 2)


def speaker(cv, x, y, c=BLACK):
    cv.rect(x, y + 2, x + 2, y + 5, c)
    cv.poly([(x + 2, y + 2), (x + 5, y - 1), (x + 5, y + 8), (x + 2, y + 5)], c)
    cv.line(x + 7, y + 1, x + 8, y + 3, c)
    cv.line(x + 8, y + 4, x + 7, y + 6, c)


def magnifier(cv, x, y, r, sign):
    cv.oval(x - r, y - r, x + r, y + r, BLACK, fill=True)
    cv.oval(x - r + 1, y - r + 1, x + r - 1, y + r - 1, WHITE, fill=True)
    cv.line(x + r - 1, y + r - 1, x + r + 3, y + r + 3, BLACK, 2)
    cv.line(x - r + 3, y, x + r - 3, y, BLACK)
    if sign == '+':
        cv.line(x, y - r + 3, x, y + r - 3, BLACK)


def floppy(cv, x1, y1, size, c=BLUE):
    cv.rect(x1, y1, x1 + size, y1 + size, c)
    cv.rect(x1 + size // 4, y1, x1 + 3 * size // 4, y1 + size // 3, GREY)
    cv.rect(x1 + size // 5, y1 + size // 2, x1 + 4 * size // 5, y1 + size, WHITE)


def trash(cv, x1, y1, x2, y2):
    cv.rect(x1, y1 + 4, x2, y1 + 5, BLACK)
    cv.rect((x1 + x2) // 2 - 3, y1 + 2, (x1 + x2) // 2 + 3, y1 + 3, BLACK)
    cv.poly([(x1 + 1, y1 + 6), (x2 - 1, y1 + 6), (x2 - 3, y2), (x1 + 3, y2)], DGREY)
    for x in range(x1 + 5, x2 - 3, 4):
        cv.line(x, y1 + 8, x, y2 - 2, GREY)


def document(cv, x1, y1, x2, y2, lines=True):
    cv.rect(x1, y1, x2, y2, WHITE)
    cv.frame(x1, y1, x2, y2, BLACK)
    if lines:
        for y in range(y1 + 3, y2 - 1, 3):
            cv.line(x1 + 3, y, x2 - 3, y, DGREY)


def disk(cv, cx, cy, r, c=LCYAN):
    cv.oval(cx - r, cy - r, cx + r, cy + r, BLACK)
    cv.oval(cx - r + 1, cy - r + 1, cx + r - 1, cy + r - 1, c)
    cv.oval(cx - 2, cy - 2, cx + 2, cy + 2, BLACK)


# ------------------------------------------------------------ the editor's base set
def base_icons():
    """40 x 32, 13 icons: 1 trim, 2 lift, 3 undo, 4 special effects, 5 insert
    mode, 6 overwrite mode, 7 monitor, 8 audio, 9 EDL list, 10 mixer, 11
    time code, 12 source picture, 13 record picture."""
    W, H = 40, 32
    icons = []

    cv = Canvas(W, H)  # 1 trim: a cut point between two clips with roll arrows
    film(cv, 2, 10, 37, 21, frames=[(4, 17, LBLUE), (22, 35, LGREEN)])
    cv.rect(19, 6, 20, 25, RED)
    arrow(cv, 14, 3, 5, 3, BLACK, 2)
    arrow(cv, 25, 3, 34, 3, BLACK, 2)
    cv.text(17, 25, "T", BLACK)
    icons.append(cv)

    cv = Canvas(W, H)  # 2 lift: a clip lifted out of the strip
    film(cv, 2, 18, 37, 29, frames=[(4, 11, LBLUE), (28, 35, LBLUE)])
    cv.rect(13, 21, 26, 26, GREY)
    cv.rect(13, 4, 26, 12, LGREEN)
    cv.frame(13, 4, 26, 12, BLACK)
    arrow(cv, 19, 19, 19, 14, BLACK, 3, 2)
    icons.append(cv)

    cv = Canvas(W, H)  # 3 undo: a curved arrow turning back
    for (x, y) in [(28, 22), (30, 18), (30, 14), (28, 10), (25, 8), (21, 7), (17, 7), (13, 9)]:
        cv.rect(x, y, x + 2, y + 2, BLUE)
    cv.poly([(6, 10), (14, 3), (15, 16)], BLUE)
    cv.text(2, 24, "UNDO", BLACK)
    icons.append(cv)

    cv = Canvas(W, H)  # 4 special effects: picture A wiping into picture B
    cv.rect(3, 3, 36, 24, LBLUE)
    cv.poly([(3, 24), (36, 3), (36, 24)], YELLOW)
    cv.frame(3, 3, 36, 24, BLACK)
    cv.line(3, 24, 36, 3, RED, 2)
    cv.text(8, 25, "FX", BLACK)
    cv.text(26, 25, "X", RED)
    icons.append(cv)

    cv = Canvas(W, H)  # 5 insert mode: a clip pushed in, the strip makes room
    film(cv, 1, 16, 15, 27, frames=[(3, 13, LBLUE)])
    film(cv, 24, 16, 38, 27, frames=[(26, 36, LBLUE)])
    cv.rect(15, 4, 24, 12, LGREEN)
    cv.frame(15, 4, 24, 12, BLACK)
    arrow(cv, 19, 12, 19, 19, BLACK, 3, 2)
    arrow(cv, 12, 30, 3, 30, RED, 2)
    arrow(cv, 27, 30, 36, 30, RED, 2)
    icons.append(cv)

    cv = Canvas(W, H)  # 6 overwrite mode: a clip laid over the strip
    film(cv, 1, 16, 38, 27, frames=[(3, 12, LBLUE), (27, 36, LBLUE)])
    cv.rect(14, 4, 25, 12, LGREEN)
    cv.frame(14, 4, 25, 12, BLACK)
    arrow(cv, 19, 12, 19, 19, BLACK, 3, 2)
    cv.rect(14, 19, 25, 24, LGREEN)
    icons.append(cv)

    cv = Canvas(W, H)  # 7 video monitor
    monitor(cv, 4, 2, 35, 30)
    cv.poly([(10, 20), (16, 12), (21, 18), (25, 14), (31, 20)], LGREEN)
    cv.oval(25, 6, 29, 10, YELLOW)
    icons.append(cv)

    cv = Canvas(W, H)  # 8 audio
    speaker(cv, 8, 8)
    speaker(cv, 8, 8)
    cv.rect(6, 10, 10, 15, BLACK)
    cv.poly([(10, 10), (18, 3), (18, 22), (10, 15)], BLACK)
    for r, x in ((4, 22), (7, 25), (10, 28)):
        cv.line(x, 12 - r // 2, x + 2, 12, BLUE)
        cv.line(x + 2, 12, x, 12 + r // 2, BLUE)
    cv.text(2, 24, "AUDIO", BLACK)
    icons.append(cv)

    cv = Canvas(W, H)  # 9 EDL list
    document(cv, 6, 2, 33, 29, lines=False)
    for i, y in enumerate(range(6, 27, 4)):
        cv.text(9, y - 1, str(i + 1), BLUE) if False else cv.rect(9, y, 11, y + 1, BLUE)
        cv.line(14, y, 30, y, BLACK)
        cv.line(14, y + 1, 24 + (i * 3) % 7, y + 1, DGREY)
    icons.append(cv)

    cv = Canvas(W, H)  # 10 audio mixer: faders
    cv.rect(3, 3, 36, 28, DGREY)
    for i, knob in enumerate((8, 16, 11, 20, 6)):
        x = 7 + i * 6
        cv.line(x, 6, x, 25, BLACK)
        cv.rect(x - 2, knob, x + 2, knob + 3, WHITE)
        cv.line(x - 2, knob + 1, x + 2, knob + 1, RED)
    icons.append(cv)

    cv = Canvas(W, H)  # 11 time code
    cv.rect(1, 8, 38, 22, BLACK)
    cv.text(3, 12, "00:01", LGREEN)
    icons.append(cv)

    cv = Canvas(W, H)  # 12 source picture: a tape reel beside a screen
    disk(cv, 11, 14, 9, WHITE)
    for (dx, dy) in ((0, -5), (4, 3), (-4, 3)):
        cv.oval(11 + dx - 1, 14 + dy - 1, 11 + dx + 1, 14 + dy + 1, DGREY)
    cv.text(22, 6, "S", BLUE, 2)
    cv.text(2, 25, "", BLACK)
    icons.append(cv)

    cv = Canvas(W, H)  # 13 record picture: a monitor with the record dot
    monitor(cv, 2, 2, 27, 30)
    cv.oval(31, 9, 38, 16, RED)
    cv.text(9, 10, "R", WHITE, 2)
    icons.append(cv)
    return icons


# ------------------------------------------------------------ wipes
def wipe_icons():
    """32 x 24, 10 icons in the order of the pattern grid: codes 4, 0, 3, 23,
    1, 10, 11, 20, 30, 33. A (blue) gives way to B (yellow)."""
    W, H = 32, 24
    A, B = LBLUE, YELLOW
    out = []

    def base():
        cv = Canvas(W, H)
        cv.rect(2, 2, W - 3, H - 3, A)
        return cv

    def done(cv, arrows=()):
        cv.frame(2, 2, W - 3, H - 3, BLACK)
        for a in arrows:
            arrow(cv, *a, RED, 2)
        out.append(cv)

    cv = base()  # 4: diagonal from the top-left corner
    cv.poly([(2, 2), (21, 2), (2, 16)], B)
    done(cv, [(5, 5, 11, 5)])
    cv = base()  # 0: top to bottom
    cv.rect(2, 2, W - 3, 10, B)
    done(cv, [(16, 4, 16, 9)])
    cv = base()  # 3: iris
    cv.oval(9, 5, 22, 18, B)
    done(cv)
    cv = base()  # 23: box from the centre
    cv.rect(10, 7, 21, 16, B)
    done(cv)
    cv = base()  # 1: box from the top-left corner
    cv.rect(2, 2, 16, 12, B)
    done(cv, [(5, 5, 11, 5)])
    cv = base()  # 10: left to right
    cv.rect(2, 2, 14, H - 3, B)
    done(cv, [(4, 12, 11, 12)])
    cv = base()  # 11: box from the top-right corner
    cv.rect(15, 2, W - 3, 12, B)
    done(cv, [(26, 5, 20, 5)])
    cv = base()  # 20: horizontal band from the middle
    cv.rect(2, 8, W - 3, 15, B)
    done(cv)
    cv = base()  # 30: vertical band from the middle
    cv.rect(12, 2, 19, H - 3, B)
    done(cv)
    cv = base()  # 33: diamond
    cv.poly([(16, 3), (26, 12), (16, 20), (6, 12)], B)
    done(cv)
    return out


# ------------------------------------------------------------ stream toggles
def stream_icons():
    """24 x 20, 8 toggles: video, overlay, audio 1-6."""
    out = []
    for label in ("V", "OV", "A1", "A2", "A3", "A4", "A5", "A6"):
        cv = Canvas(24, 20)
        if label == "V":
            cv.rect(3, 3, 20, 14, DGREY)
            cv.rect(5, 5, 18, 12, LBLUE)
            cv.text(10, 6, "V", WHITE)
        elif label == "OV":
            cv.rect(2, 2, 15, 12, LBLUE)
            cv.rect(8, 6, 21, 16, YELLOW)
            cv.frame(8, 6, 21, 16, BLACK)
            cv.text(10, 8, "O", BLACK)
        else:
            speaker(cv, 2, 5)
            cv.text(12, 5, label[1], BLUE)
        out.append(cv)
    return out


# ------------------------------------------------------------ single-monitor transport
def single_icons():
    """32 x 24, 8 icons: 1 source, 2 seek, 3 jog source, 4 jog EDL, 5 play
    source, 6 play EDL, 7 record, 8 cue."""
    W, H = 32, 24
    out = []
    cv = Canvas(W, H)  # 1 source: the tape reel
    disk(cv, 10, 11, 8, WHITE)
    cv.text(20, 8, "S", BLUE)
    out.append(cv)
    cv = Canvas(W, H)  # 2 seek: a time code with an arrow to it
    cv.rect(2, 4, 29, 13, BLACK)
    cv.text(4, 5, "00:", LGREEN)
    arrow(cv, 4, 19, 26, 19, BLUE, 3, 2)
    out.append(cv)
    cv = Canvas(W, H)  # 3 jog source
    jog_wheel(cv, 16, 10, 8)
    cv.dot(16, 10, LBLUE)
    out.append(cv)
    cv = Canvas(W, H)  # 4 jog EDL
    jog_wheel(cv, 16, 10, 8)
    cv.dot(16, 10, RED)
    out.append(cv)
    cv = Canvas(W, H)  # 5 play source
    play_triangle(cv, 15, 11, 7, GREEN)
    out.append(cv)
    cv = Canvas(W, H)  # 6 play EDL
    play_triangle(cv, 13, 11, 7, GREEN)
    cv.rect(25, 4, 28, 18, RED)
    out.append(cv)
    cv = Canvas(W, H)  # 7 record
    cv.oval(8, 3, 23, 18, RED)
    cv.oval(11, 6, 14, 9, LRED)
    out.append(cv)
    cv = Canvas(W, H)  # 8 cue: a marker flag on a strip
    film(cv, 1, 13, 30, 22)
    cv.line(16, 2, 16, 14, BLACK, 2)
    cv.poly([(18, 2), (27, 5), (18, 8)], RED)
    out.append(cv)
    return out


# ------------------------------------------------------------ timeline zoom
def scale_icons():
    """24 x 16: 1 zoom out (right of the timeline), 2 zoom in (left)."""
    out = []
    for sign in "-+":
        cv = Canvas(24, 16)
        magnifier(cv, 9, 7, 6, sign)
        out.append(cv)
    return out


# ------------------------------------------------------------ arm buttons
def mode_icons(tracks):
    """28 x 20: 1 overlay, 2 video, then audio 1..tracks."""
    out = []
    for label in ["O", "V"] + [str(i) for i in range(1, tracks + 1)]:
        cv = Canvas(28, 20)
        if label == "O":
            cv.rect(3, 3, 16, 13, LBLUE)
            cv.rect(10, 7, 24, 16, YELLOW)
            cv.frame(10, 7, 24, 16, BLACK)
            cv.text(14, 9, "O", BLACK)
        elif label == "V":
            cv.rect(3, 2, 24, 15, DGREY)
            cv.rect(5, 4, 22, 13, LBLUE)
            cv.text(11, 5, "V", WHITE)
        else:
            speaker(cv, 4, 5)
            cv.text(17, 6, label, BLUE)
        out.append(cv)
    return out


# ------------------------------------------------------------ timeline transitions
def graph_icons(w, h):
    """16 icons: 1 wipe code 4, 2 dissolve, 3 wipe 0, 4 any other wipe, 5
    wipe 23, 6 wipe 1, 7 wipe 10, 8 wipe 11, 9 wipe 20, 10 wipe 30, 11 wipe
    33, 12 overlay fade in, 13 fade out, 14 overlay dissolve or wipe in, 15
    out, 16 a held frame on a cut."""
    A, B = LBLUE, YELLOW
    x2, y2 = w - 1, h - 1
    cx, cy = w // 2, h // 2
    out = []

    def cv_ab():
        cv = Canvas(w, h, ground=A)
        return cv

    def fin(cv):
        cv.frame(0, 0, x2, y2, BLACK)
        out.append(cv)

    cv = cv_ab(); cv.poly([(0, 0), (x2 * 2 // 3, 0), (0, y2 * 2 // 3)], B); fin(cv)  # 1 code 4
    cv = cv_ab()  # 2 dissolve: the two pictures mixed
    for y in range(h):
        for x in range(w):
            if (x + y) % 2 == 0 or x > (w * 2) // 3 and (x + y) % 4 != 1:
                cv.dot(x, y, B)
    fin(cv)
    cv = cv_ab(); cv.rect(0, 0, x2, cy - 1, B); fin(cv)  # 3 code 0
    cv = cv_ab(); cv.line(0, y2, x2, 0, B); cv.line(0, y2 - 1, x2 - 1, 0, B); fin(cv)  # 4 other
    cv = cv_ab(); cv.rect(cx - w // 5, cy - h // 5, cx + w // 5, cy + h // 5, B); fin(cv)  # 5 code 23
    cv = cv_ab(); cv.rect(0, 0, cx, cy, B); fin(cv)  # 6 code 1
    cv = cv_ab(); cv.rect(0, 0, cx - 1, y2, B); fin(cv)  # 7 code 10
    cv = cv_ab(); cv.rect(cx, 0, x2, cy, B); fin(cv)  # 8 code 11
    cv = cv_ab(); cv.rect(0, cy - h // 5, x2, cy + h // 5, B); fin(cv)  # 9 code 20
    cv = cv_ab(); cv.rect(cx - w // 6, 0, cx + w // 6, y2, B); fin(cv)  # 10 code 30
    cv = cv_ab(); cv.poly([(cx, 1), (x2 - 2, cy), (cx, y2 - 1), (2, cy)], B); fin(cv)  # 11 code 33
    for ramp in ("in", "out"):  # 12, 13 overlay fades: a ramp up or down
        cv = Canvas(w, h, ground=WHITE)
        pts = [(1, y2 - 1), (x2 - 1, 1), (x2 - 1, y2 - 1)] if ramp == "in" else [(1, 1), (x2 - 1, y2 - 1), (1, y2 - 1)]
        cv.poly(pts, MAGENTA)
        fin(cv)
    for side in ("in", "out"):  # 14, 15 overlay dissolve or wipe: a title half over
        cv = Canvas(w, h, ground=WHITE)
        if side == "in":
            cv.rect(cx, 1, x2 - 1, y2 - 1, MAGENTA)
            arrow(cv, 1, cy, cx - 1, cy, BLACK, max(1, h // 5))
        else:
            cv.rect(1, 1, cx, y2 - 1, MAGENTA)
            arrow(cv, cx + 1, cy, x2 - 1, cy, BLACK, max(1, h // 5))
        fin(cv)
    cv = Canvas(w, h, ground=WHITE)  # 16 held frame: a pause mark
    cv.rect(cx - w // 4, 2, cx - w // 4 + max(1, w // 8), y2 - 2, RED)
    cv.rect(cx + w // 4 - max(1, w // 8), 2, cx + w // 4, y2 - 2, RED)
    fin(cv)
    return out


# ------------------------------------------------------------ the shell's menus
SHELL_ENTRIES = [
    # main menu
    "prepare", "edit", "complete", "utilities", "jobs", "optical",
    # Complete a Project (index 1 has two faces: SupePXR, Auto Color Frame)
    "online", "supepxr", "colorframe", "assemble", "clean",
    # Utilities
    "copy", "delete", "reports", "system",
    # Copy
    "copyedl", "copyqvf", "copyscenes", "backup", "restore", "exportstill",
    # Delete
    "deledl", "delqvf", "delfx", "deldigitizer", "deloverlay", "delsupepxr",
    # System
    "setup", "format",
]


def shell_icon(name):
    cv = Canvas(48, 48)
    if name == "prepare":  # capture: a camera
        cv.rect(6, 16, 32, 36, DGREY)
        cv.oval(12, 19, 26, 33, BLACK)
        cv.oval(15, 22, 23, 30, LBLUE)
        cv.poly([(33, 21), (43, 15), (43, 37), (33, 31)], DGREY)
        cv.oval(8, 6, 18, 15, DGREY)
        cv.oval(20, 6, 30, 15, DGREY)
        cv.oval(38, 17, 41, 20, RED)
    elif name == "edit":
        film(cv, 3, 8, 44, 22, frames=[(6, 19, LBLUE), (22, 41, LGREEN)])
        film(cv, 3, 26, 44, 40, frames=[(6, 27, LGREEN), (30, 41, YELLOW)])
        cv.rect(21, 4, 22, 44, RED)
    elif name == "complete":  # a finished reel with a check mark
        disk(cv, 20, 24, 15, WHITE)
        cv.line(26, 28, 32, 36, GREEN, 3)
        cv.line(32, 36, 44, 14, GREEN, 3)
    elif name == "utilities":  # a wrench
        cv.line(10, 38, 30, 18, DGREY, 4)
        cv.oval(26, 6, 42, 22, DGREY)
        cv.oval(32, 6, 38, 13, GREY)
    elif name == "jobs":  # a folder
        cv.rect(5, 12, 20, 16, YELLOW)
        cv.rect(5, 16, 43, 38, YELLOW)
        cv.frame(5, 16, 43, 38, BROWN)
        cv.text(14, 22, "JOB", BROWN)
    elif name == "optical":  # an optical disc
        disk(cv, 24, 24, 18, LCYAN)
        cv.oval(10, 12, 16, 18, WHITE)
    elif name == "online":  # an edit list onto a floppy for the tape suite
        document(cv, 4, 4, 26, 36)
        floppy(cv, 24, 22, 20)
    elif name == "supepxr":  # the system's own final assembly onto tape
        film(cv, 3, 10, 44, 24, frames=[(6, 41, LGREEN)])
        cv.text(6, 30, "SPXR", RED)
    elif name == "colorframe":  # colour-framed fields: four colour bars
        for i, c in enumerate((RED, GREEN, BLUE, YELLOW)):
            cv.rect(6 + i * 9, 8, 13 + i * 9, 34, c)
        cv.text(10, 38, "CF", BLACK)
    elif name == "assemble":  # clips assembled into one file
        for i, c in enumerate((LBLUE, LGREEN, YELLOW)):
            cv.rect(4 + i * 14, 4, 14 + i * 14, 14, c)
            cv.frame(4 + i * 14, 4, 14 + i * 14, 14, BLACK)
        arrow(cv, 24, 16, 24, 26, BLACK, 4, 2)
        film(cv, 3, 30, 44, 44, frames=[(6, 41, LCYAN)])
    elif name == "clean":  # a broom over a list
        document(cv, 4, 6, 30, 42)
        cv.line(44, 4, 30, 30, BROWN, 3)
        cv.poly([(26, 28), (36, 34), (30, 44), (20, 40)], YELLOW)
    elif name == "copy":
        document(cv, 4, 4, 26, 32)
        document(cv, 20, 14, 42, 42)
    elif name == "delete":
        trash(cv, 10, 6, 38, 44)
    elif name == "reports":  # a printer
        document(cv, 14, 2, 34, 20)
        cv.rect(4, 20, 44, 36, DGREY)
        cv.rect(12, 32, 36, 44, WHITE)
        cv.frame(12, 32, 36, 44, BLACK)
        cv.oval(38, 24, 41, 27, LGREEN)
    elif name == "system":  # a computer
        monitor(cv, 6, 4, 42, 34, screen=BLUE)
        cv.rect(4, 38, 44, 44, DGREY)
    elif name.startswith("copy") or name in ("backup", "restore", "exportstill"):
        what = {"copyedl": "EDL", "copyqvf": "QVF", "copyscenes": "LOG"}.get(name)
        if what:
            document(cv, 4, 4, 24, 30)
            document(cv, 22, 16, 42, 42)
            cv.text(24, 34, what, BLUE)
        elif name == "backup":  # to the tape
            disk(cv, 14, 24, 10)
            arrow(cv, 26, 24, 36, 24, RED, 4, 2)
            floppy(cv, 30, 14, 16, BLUE) if False else cv.rect(34, 12, 46, 36, DGREY)
            cv.rect(36, 16, 44, 24, BLACK)
        elif name == "restore":
            cv.rect(2, 12, 14, 36, DGREY)
            cv.rect(4, 16, 12, 24, BLACK)
            arrow(cv, 16, 24, 28, 24, GREEN, 4, 2)
            disk(cv, 36, 24, 10)
        else:  # export still: a picture leaving
            cv.rect(4, 8, 30, 34, LBLUE)
            cv.poly([(6, 32), (14, 20), (20, 28), (24, 22), (28, 32)], GREEN)
            cv.oval(20, 11, 26, 17, YELLOW)
            cv.frame(4, 8, 30, 34, BLACK)
            arrow(cv, 32, 22, 44, 22, RED, 4, 2)
    elif name.startswith("del"):
        trash(cv, 20, 10, 44, 46)
        what = {"deledl": "EDL", "delqvf": "QVF", "delfx": "FX", "deldigitizer": "DIG",
                "deloverlay": "OVL", "delsupepxr": "SPX"}[name]
        cv.text(2, 2, what, BLUE)
        if name == "deloverlay":
            cv.rect(3, 14, 16, 26, MAGENTA)
    elif name == "setup":  # sliders of settings
        for i, knob in enumerate((10, 22, 16)):
            y = 10 + i * 12
            cv.line(6, y, 42, y, BLACK, 2)
            cv.rect(knob + 6, y - 3, knob + 11, y + 4, LBLUE)
            cv.frame(knob + 6, y - 3, knob + 11, y + 4, BLACK)
    elif name == "format":  # a floppy being formatted
        floppy(cv, 8, 8, 30)
        cv.text(14, 38, "FMT", BLACK)
    return cv


def shell_icons():
    return [shell_icon(n) for n in SHELL_ENTRIES]


# ------------------------------------------------------------ file writers
def pack_strip(data):
    """Run-length packing: repeat runs of 3 or more, copy runs otherwise."""
    out = bytearray()
    i, n = 0, len(data)
    while i < n:
        j = i
        while j < n and j - i < 127 and data[j] == data[i]:
            j += 1
        if j - i >= 3:
            out += bytes([0x80 | (j - i), data[i]])
            i = j
            continue
        k = i
        while k < n and k - i < 127:
            if k + 2 < n and data[k] == data[k + 1] == data[k + 2]:
                break
            k += 1
        out += bytes([k - i]) + bytes(data[i:k])
        i = k
    return bytes(out)


def icon_set_bytes(icons, planes=4, packed=True):
    w, h = icons[0].w, icons[0].h
    assert all(c.w == w and c.h == h for c in icons)
    r = (w + 7) // 8
    n = len(icons)
    head = bytearray(24)
    head[0:2] = b"IS"
    for at, v in ((2, n), (4, w), (6, h), (8, r), (10, n * r)):
        head[at:at + 2] = v.to_bytes(2, "little")
    head[12], head[13], head[15] = planes, 1, 0x80 if packed else 0
    body = bytearray()
    for p in range(planes):
        for y in range(h):
            strip = bytearray()
            for cv in icons:
                row = bytearray(r)
                for x in range(w):
                    if (cv.px[y][x] >> p) & 1:
                        row[x // 8] |= 0x80 >> (x % 8)
                strip += row
            body += pack_strip(strip) if packed else strip
    return bytes(head) + bytes(body)


# The built-in values of schemes 0-59 (pen, fill, border, width, margin,
# text flags, orientation, placement, direction, pattern).
SCHEMES = [
    (0, 11, 32, 3, 0, 0x04, 1, 0x01, 0, 0), (0, 3, 32, 3, 0, 0x03, 1, 0x01, 0, 0),
    (0, 7, 32, 2, 0, 0, 1, 0, 0, 0), (0, 11, 1, 1, 0, 0, 1, 0x04, 0, 0),
    (0, 11, 4, 2, 0, 0, 1, 0x21, 0, 0), (0, 3, 0, 0, 0, 0, 1, 0x01, 0, 0),
    (0, 3, 32, 3, 0, 0, 1, 0x01, 0, 0), (0, 11, 32, 3, 0, 0x03, 1, 0x01, 0, 0),
    (8, 14, 32, 3, 0, 0x03, 1, 0x01, 0, 0), (0, 11, 2, 1, 0, 0, 3, 0x01, 0, 0),
    (0, 11, 2, 1, 0, 0, 3, 0x01, 0, 0), (0, 3, 32, 3, 0, 0x03, 1, 0x01, 0, 3),
    (0, 3, 64, 2, 0, 0x03, 1, 0x01, 0, 3), (0, 3, 64, 2, 0, 0x03, 1, 0x01, 0, 0),
    (0, 15, 32, 3, 0, 0x03, 1, 0x01, 0, 0), (0, 14, 32, 3, 0, 0x03, 1, 0x01, 0, 0),
    (0, 12, 32, 3, 0, 0x80, 1, 0x01, 0, 0), (0, 3, 0, 0, 0, 0x10, 1, 0, 0, 0),
    (0, 3, 0, 0, 0, 0x10, 2, 0x04, 0, 0), (0, 7, 32, 2, 0, 0x10, 1, 0, 0, 0),
    (0, 11, 32, 2, 0, 0x1C, 2, 0x28, 0, 0), (0, 11, 0, 0, 0, 0, 2, 0x04, 0, 0),
    (0, 7, 32, 2, 0, 0, 3, 0x05, 0, 0), (0, 11, 4, 1, 2, 0x1C, 2, 0x24, 0, 0),
    (0, 7, 32, 2, 0, 0, 2, 0x28, 0x01, 0), (0, 7, 32, 2, 0, 0, 2, 0x28, 0x02, 0),
    (0, 7, 32, 2, 0, 0, 1, 0x28, 0x04, 0), (0, 7, 32, 2, 0, 0, 1, 0x28, 0x08, 0),
    (0, 11, 0, 0, 0, 0, 1, 0, 0x0C, 0), (0, 11, 0, 0, 0, 0, 2, 0, 0x03, 0),
    (0, 7, 32, 1, 0, 0, 1, 0x21, 0x0C, 3), (0, 7, 32, 1, 0, 0, 2, 0x28, 0x03, 3),
    (0, 7, 32, 2, 0, 0, 1, 0, 0x0C, 3), (0, 7, 32, 2, 0, 0, 2, 0, 0x03, 3),
    (0, 7, 32, 2, 0, 0, 1, 0, 0, 3), (0, 7, 32, 2, 0, 0, 2, 0, 0, 3),
    (0, 7, 32, 2, 0, 0, 1, 0, 0, 0), (0, 7, 32, 2, 0, 0, 2, 0, 0, 0),
    (0, 11, 1, 1, 0, 0x0C, 1, 0x28, 0, 0), (0, 11, 32, 2, 0, 0, 1, 0x21, 0, 0),
] + [(0, fill, 32, 1, 0, 0, 1, 0, 0, 0) for fill in range(1, 16)] + [(0, 11, 1, 1, 0, 0, 1, 0, 0, 0)] * 5
assert len(SCHEMES) == 60


def scheme_text(schemes):
    lines = ["%s" % " ".join("%3d" % v for v in s) for s in schemes]
    return ("\r\n".join(lines) + "\r\n").encode()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "data", "ui")
    os.makedirs(out, exist_ok=True)

    def write(name, data):
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)

    # The single-monitor layout's base set is the two-monitor one under its
    # own name: both take the same icons by the same numbers (docs/ui.md).
    base = base_icons()
    write("NK3C.ICN", icon_set_bytes(base))
    write("NK3BAS.ICN", icon_set_bytes(base))
    write("NKWIPESC.ICN", icon_set_bytes(wipe_icons()))
    write("NKCSEL.ICN", icon_set_bytes(stream_icons()))
    write("NKSINGLE.ICN", icon_set_bytes(single_icons()))
    write("NKSCALEC.ICN", icon_set_bytes(scale_icons(), packed=False))
    for tracks in (2, 4, 6):
        write("NKMODEC%d.ICN" % tracks, icon_set_bytes(mode_icons(tracks)))
    write("NKGRAPH2.ICN", icon_set_bytes(graph_icons(25, 15)))
    write("NKGRAPH6.ICN", icon_set_bytes(graph_icons(15, 9)))
    write("NK1C.ICN", icon_set_bytes(shell_icons()))

    write("NKC.ATT", scheme_text(SCHEMES))
    # The six-track and single-monitor editor: the same look, the timeline's
    # audio rows (schemes 55-59) on alternating grounds so six rows stay apart.
    six = list(SCHEMES)
    for i, fill in zip(range(55, 60), (11, 7, 11, 7, 11)):
        six[i] = (0, fill, 1, 1, 0, 0, 1, 0, 0, 0)
    write("NKC6.ATT", scheme_text(six))
    # The shell's caption screens: titles on white, captions on yellow.
    captions = list(SCHEMES)
    captions[16] = (0, 15, 32, 3, 0, 0x80, 1, 0x01, 0, 0)
    captions[8] = (0, 14, 32, 3, 0, 0x03, 1, 0x01, 0, 0)
    write("NKCAPTC.ATT", scheme_text(captions))
    write("NKC.PAL", "".join("%X %X %X\r\n" % (r * 257, g * 257, b * 257) for r, g, b in PALETTE).encode())


if __name__ == "__main__":
    main()
