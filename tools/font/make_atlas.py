#!/usr/bin/env python3
"""Builds the glyph atlas of the bitmap font: an 8-bit palette PNG of 110 x 165 pixels,
11 x 11 cells of 10 x 15, black background, glyphs in white at the top-left of their cells.

Glyphs come from the public-domain X11 misc-fixed fonts (BDF text, see README.md). For each
character the widest source glyph that fits the cell and leaves at least one pixel of gap
inside the character's advance width is used (the earlier source on a tie); the few that fit nowhere are drawn in
OVERRIDES below (and the full stop, whose source glyph reads as a plus). Source rows map to cell rows with the baseline under cell row 8, so two
rows of descender fit below it; capitals with accents lose repeated body rows to fit.

  make_atlas.py subset FULL.bdf OUT.bdf   keep only the characters the atlas needs
  make_atlas.py build OUT.png SRC.bdf...  render the atlas from the sources, in order
"""
import struct
import sys
import zlib

CELL = 11
COLS = 10
ROWS = 15
# Cell row of the baseline (first row below the body of capitals).
BASELINE = 9

# Characters of cells 0 to 149 in Windows-1251; None is the blank cell 15.
GLYPH_ORDER = (list("1234567890") + list("!@#$%") + [None] + list("&*()") +
               list("-=+\\/;:<>?") + list("qwertyuiopasdfghjklzxcvbnm") +
               list("QWERTYUIOPASDFGHJKLZXCVBNM") +
               list("йцукенгшщзхъфывапролджэячсмитьбюё") +
               list("ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ") + list(".,"))
assert len(GLYPH_ORDER) == 150

# Advance widths; every character not listed advances 12.
WIDTHS = {
    3: "!:;",
    4: " (),./1I\\il",
    5: "-=j",
    6: "$*<>?f",
    7: "+0235679 8CEFGOSTcdegrstuvxzЁёГЕОСТбвгдезосхэ".replace(" ", ""),
    8: "#&4BDJLPRUabhnopqyАБВЗПРУЧЬЭЯаийклнпручья",
    9: "AHVYZkДИЙКЛНФЦЪжфцъ",
    10: "%@KMNQXmwХШЮмтшыю",
    11: "WЖМЩЫщ",
}


def advance(ch):
    for w, chars in WIDTHS.items():
        if ch in chars:
            return w
    return 12


# Hand-drawn glyphs for characters no source font fits into: '#' is ink, rows from cell
# row 0 down.
OVERRIDES = {
    "1": [".#.", "##.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "-": ["", "", "", "", "####"],
    "=": ["", "", "", "####", "", "####"],
    "/": ["..#", "..#", "..#", ".#.", ".#.", ".#.", "#..", "#..", "#.."],
    "\\": ["#..", "#..", "#..", ".#.", ".#.", ".#.", "..#", "..#", "..#"],
    ":": ["", "", "", "##", "##", "", "", "##", "##"],
    ";": ["", "", "", "##", "##", "", "", "##", "##", ".#", "#."],
    # The misc-fixed full stop is a small cross that reads as a plus sign at this size.
    ".": ["", "", "", "", "", "", "", "##", "##"],
}


def load_bdf(path):
    """Glyphs of a BDF font by code point: (ascent, {cp: (bbx, rows as ints)})."""
    glyphs = {}
    ascent = 0
    cur = {}
    lines = open(path, encoding="latin-1").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith("FONT_ASCENT"):
            ascent = int(line.split()[1])
        elif line.startswith("STARTCHAR"):
            cur = {}
        elif line.startswith("ENCODING"):
            cur["enc"] = int(line.split()[1])
        elif line.startswith("BBX"):
            cur["bbx"] = tuple(map(int, line.split()[1:]))
        elif line == "BITMAP":
            rows = []
            i += 1
            while lines[i] != "ENDCHAR":
                rows.append(int(lines[i], 16))
                i += 1
            glyphs[cur["enc"]] = (cur["bbx"], rows)
        i += 1
    return ascent, glyphs


def glyph_pixels(ascent, bbx, rows):
    """Ink pixels (column, cell row) of a BDF glyph, cell row BASELINE on the baseline."""
    w, h, xoff, yoff = bbx
    bits = (w + 7) // 8 * 8
    pixels = set()
    for i, r in enumerate(rows):
        # Row i of the bitmap sits yoff + h - 1 - i rows above the baseline.
        cell_row = BASELINE - 1 - (yoff + h - 1 - i)
        for k in range(w):
            if r >> (bits - 1 - k) & 1:
                pixels.add((xoff + k, cell_row))
    return pixels


def squeeze_rows(pixels):
    """Drops repeated body rows until nothing sits above cell row 0, or returns None."""
    while min(y for _, y in pixels) < 0:
        rows = {}
        for x, y in pixels:
            rows.setdefault(y, set()).add(x)
        top = min(rows)
        # A row equal to the one below it, inside the body, searched from the bottom up.
        victim = None
        for y in range(BASELINE - 2, top, -1):
            if y in rows and y + 1 in rows and rows[y] == rows[y + 1] and y > top + 2:
                victim = y
                break
        if victim is None:
            return None
        pixels = {(x, y + 1 if y < victim else y) for x, y in pixels if y != victim}
    return pixels


def fit(pixels, adv):
    """The glyph moved to column 0, or None when it does not fit the cell and advance."""
    if not pixels:
        return None
    pixels = squeeze_rows(pixels)
    if pixels is None:
        return None
    left = min(x for x, _ in pixels)
    pixels = {(x - left, y) for x, y in pixels}
    width = max(x for x, _ in pixels) + 1
    if width > adv - 1 or width > CELL or max(y for _, y in pixels) >= CELL:
        return None
    return pixels


def override_pixels(rows):
    return {(k, y) for y, row in enumerate(rows) for k, c in enumerate(row) if c == "#"}


def choose_glyph(ch, fonts):
    """The widest source glyph that fits (the first source wins a tie), or the drawn one."""
    if ch in OVERRIDES:
        return override_pixels(OVERRIDES[ch]), "drawn"
    best, origin, best_width = None, None, 0
    for name, (ascent, glyphs) in fonts:
        if ord(ch) not in glyphs:
            continue
        got = fit(glyph_pixels(ascent, *glyphs[ord(ch)]), advance(ch))
        if got:
            width = max(x for x, _ in got) + 1
            if width > best_width:
                best, origin, best_width = got, name, width
    if best is None:
        raise SystemExit("no source glyph fits %r (advance %d)" % (ch, advance(ch)))
    return best, origin


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def write_palette_png(path, width, height, indices):
    raw = b"".join(b"\0" + bytes(indices[y * width:(y + 1) * width]) for y in range(height))
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)
    plte = bytes([0, 0, 0, 255, 255, 255])
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"PLTE", plte) +
            png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def build(out, sources):
    fonts = [(path, load_bdf(path)) for path in sources]
    width, height = COLS * CELL, ROWS * CELL
    indices = [0] * (width * height)
    for cell, ch in enumerate(GLYPH_ORDER):
        if ch is None:
            continue
        pixels, origin = choose_glyph(ch, fonts)
        x0, y0 = cell % COLS * CELL, cell // COLS * CELL
        for x, y in pixels:
            indices[(y0 + y) * width + x0 + x] = 1
        print("cell %3d %s from %s" % (cell, ch, origin))
    write_palette_png(out, width, height, indices)


def subset(full, out):
    wanted = {ord(ch) for ch in GLYPH_ORDER if ch is not None}
    lines = open(full, encoding="latin-1").read().split("\n")
    head, chars, cur, keep = [], [], [], False
    for line in lines:
        if line.startswith("STARTCHAR"):
            cur, keep = [line], False
        elif cur:
            cur.append(line)
            if line.startswith("ENCODING"):
                keep = int(line.split()[1]) in wanted
            if line == "ENDCHAR":
                if keep:
                    chars.append("\n".join(cur))
                cur = []
        elif line.startswith("CHARS "):
            head.append(None)
        elif not line.startswith("ENDFONT") and line:
            head.append(line)
    head = [("CHARS %d" % len(chars)) if h is None else h for h in head]
    with open(out, "w", encoding="latin-1") as f:
        f.write("\n".join(head + chars + ["ENDFONT", ""]))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "subset":
        subset(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 4 and sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3:])
    else:
        sys.exit(__doc__)
