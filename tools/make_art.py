#!/usr/bin/env python3
"""Draws the demo's seven images and writes them as PNG files into assets/.

Uses only the standard library: PNG files are assembled by hand from zlib and struct. Every
random choice comes from a fixed-seed generator, so each run writes the same bytes.

    tools/make_art.py [ASSET_DIR] [--preview DIR] [--icons DIR] [--fuzz-seeds DIR]

--preview also writes enlarged copies and the smoke and scorch multiplied onto the ground,
for looking at the art. --icons writes the program's icon instead of the images: transparent
PNGs explosions-N.png for the usual sizes, a scalable explosions.svg and explosions.ico for
the Windows programs. --fuzz-seeds writes small images in every colour type, bit depth and
interlacing a PNG may have, as the PNG fuzzer's first inputs, instead of the images.
"""

import argparse
import math
import os
import struct
import sys
import zlib


# ---- PNG writing ----


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, colour_type, rows, palette=None, trns=None):
    """rows: one bytes object per row, samples already packed (8 bits each)."""
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    if palette is not None:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", bytes(trns))
    data += chunk(b"IDAT", zlib.compress(raw, 9))
    data += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# ---- Every kind of PNG, for the fuzzer's seeds ----

# The bit depths each colour type allows: grey, RGB, palette, grey and alpha, RGBA.
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
# Adam7's passes: first column, first row, column step, row step.
ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
         (0, 1, 1, 2))


def pack_row(samples, depth):
    """One row of samples at a bit depth, packed big-end first as a PNG stores them."""
    if depth == 16:
        return b"".join(struct.pack(">H", v) for v in samples)
    if depth == 8:
        return bytes(samples)
    out, acc, bits = bytearray(), 0, 0
    for v in samples:
        acc = (acc << depth) | v
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def seed_image(width, height, colour_type, depth, interlace):
    """A whole PNG file: a small gradient in the given format, its rows filtered with every
    filter type in turn, interlaced with Adam7 or not, with a palette and transparency where
    the format takes them."""
    top = (1 << depth) - 1
    channels = CHANNELS[colour_type]

    def sample(x, y, c):
        return (x * 37 + y * 91 + c * 53) % (top + 1)

    def raw(xs, ys):
        data, prior = b"", None
        for n, y in enumerate(ys):
            row = pack_row([sample(x, y, c) for x in xs for c in range(channels)], depth)
            data += bytes([n % 5]) + filter_row(n % 5, row, channels * max(depth // 8, 1), prior)
            prior = row
        return data

    if interlace:
        passes = []
        for x0, y0, dx, dy in ADAM7:
            xs, ys = list(range(x0, width, dx)), list(range(y0, height, dy))
            if xs and ys:
                passes.append(raw(xs, ys))
        stream = b"".join(passes)
    else:
        stream = raw(list(range(width)), list(range(height)))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0,
                                       interlace))
    if colour_type == 3:
        data += chunk(b"PLTE", b"".join(bytes(((i * 67) % 256, (i * 29) % 256, (255 - i) % 256))
                                        for i in range(top + 1)))
        data += chunk(b"tRNS", bytes(range(0, 256, 37))[: top + 1])
    elif colour_type == 0:
        data += chunk(b"tRNS", struct.pack(">H", top // 2))
    elif colour_type == 2:
        data += chunk(b"tRNS", struct.pack(">HHH", top // 3, top // 2, top))
    data += chunk(b"IDAT", zlib.compress(stream, 9))
    data += chunk(b"IEND", b"")
    return data


def filter_row(kind, row, pixel_bytes, prior):
    """The row filtered by one of PNG's five filters, against the unfiltered row before it in
    the same pass (prior), or zeros for a pass's first row."""
    length = len(row)
    prior = prior if prior is not None else bytes(length)
    out = bytearray(length)
    for i in range(length):
        a = row[i - pixel_bytes] if i >= pixel_bytes else 0
        b = prior[i]
        c = prior[i - pixel_bytes] if i >= pixel_bytes else 0
        if kind == 0:
            predicted = 0
        elif kind == 1:
            predicted = a
        elif kind == 2:
            predicted = b
        elif kind == 3:
            predicted = (a + b) // 2
        else:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            predicted = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
        out[i] = (row[i] - predicted) & 0xFF
    return bytes(out)


def write_fuzz_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    for colour_type, depths in sorted(DEPTHS.items()):
        for depth in depths:
            for interlace in (0, 1):
                name = "seed-type%d-%dbit%s.png" % (colour_type, depth,
                                                     "-interlaced" if interlace else "")
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(seed_image(13, 11, colour_type, depth, interlace))


# ---- Deterministic randomness and periodic noise ----


class Random:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        # 32-bit linear congruential step; the high bits are the useful ones.
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state

    def unit(self):
        return self.next() / 4294967296.0


def smooth(t):
    return t * t * (3 - 2 * t)


def periodic_value_noise(size, cells, rng):
    """size x size noise in 0..1 that wraps at the edges: the lattice is cells x cells."""
    lattice = [[rng.unit() for _ in range(cells)] for _ in range(cells)]
    step = size / cells
    out = [[0.0] * size for _ in range(size)]
    for y in range(size):
        gy = y / step
        y0 = int(gy)
        ty = smooth(gy - y0)
        for x in range(size):
            gx = x / step
            x0 = int(gx)
            tx = smooth(gx - x0)
            a = lattice[y0 % cells][x0 % cells]
            b = lattice[y0 % cells][(x0 + 1) % cells]
            c = lattice[(y0 + 1) % cells][x0 % cells]
            d = lattice[(y0 + 1) % cells][(x0 + 1) % cells]
            top = a + (b - a) * tx
            bottom = c + (d - c) * tx
            out[y][x] = top + (bottom - top) * ty
    return out


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


# ---- The images ----


def make_ground():
    size = 256
    rng = Random(1001)
    octaves = [(4, 0.30), (8, 0.25), (16, 0.20), (32, 0.15), (64, 0.10)]
    layers = [(periodic_value_noise(size, cells, rng), w) for cells, w in octaves]
    patches = periodic_value_noise(size, 8, rng)
    grain = [[rng.unit() for _ in range(size)] for _ in range(size)]
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            v = sum(layer[y][x] * w for layer, w in layers)  # about 0.5, smooth
            patch = smooth(clamp((patches[y][x] - 0.55) * 3.0, 0.0, 1.0))  # darker patches
            lum = 34 + 90 * v + 48 * (grain[y][x] - 0.5) - 30 * patch
            level = int(clamp(round(lum), 0, 126))
            row.append((level, level, level // 2))
        pixels.append(row)
    return pixels


def make_smoke():
    size = 64
    rng = Random(2002)
    cx, cy = 32.5, 34.0
    rx, ry = 21.5, 23.0
    bumps = [(k, rng.unit() * 2 * math.pi, 0.05 + 0.07 * rng.unit()) for k in (3, 5, 7, 11)]
    shade = periodic_value_noise(size, 16, rng)
    grain = [[rng.unit() for _ in range(size)] for _ in range(size)]
    dark, light = (56, 62, 62), (238, 241, 241)
    pixels = [[(255, 255, 255)] * size for _ in range(size)]
    for y in range(13, 56):
        for x in range(13, 53):
            dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
            angle = math.atan2(dy, dx)
            edge = 1.0 - sum(a * (0.5 + 0.5 * math.sin(k * angle + p)) for k, p, a in bumps)
            r = math.hypot(dx, dy) / edge
            fray = grain[y][x]
            if r > 1.0 or (r > 0.82 and fray < (r - 0.82) * 4.0):
                continue  # outside the ragged edge, or a gap in the fraying rim
            t = 0.12 + r ** 1.7 * 0.72 + 0.30 * (shade[y][x] - 0.5) + 0.06 * (fray - 0.5)
            t = clamp(t, 0.0, 1.0)
            g = int(round(lerp(dark[1], light[1], t)))
            g = clamp(g, dark[1], 250)
            red = g - int(round(6 * (255 - g) / (255 - dark[1])))
            pixels[y][x] = (red, g, g)
    return pixels


def make_glow():
    size = 64
    stops = [
        (0.00, (234, 234, 235)),
        (0.16, (236, 230, 220)),
        (0.30, (239, 217, 186)),
        (0.46, (232, 192, 181)),
        (0.62, (168, 140, 150)),
        (0.78, (92, 80, 90)),
        (0.90, (20, 16, 20)),
        (0.95, (0, 0, 0)),
    ]
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot(x - 31.5, y - 31.5) / 32.0
            colour = (0, 0, 0)
            for (r0, c0), (r1, c1) in zip(stops, stops[1:]):
                if r0 <= r < r1:
                    colour = mix(c0, c1, smooth((r - r0) / (r1 - r0)))
                    break
            row.append(tuple(int(round(c)) for c in colour))
        pixels.append(row)
    return pixels


def make_streak():
    palette = [(0, 0, 0), (194, 189, 23), (230, 214, 56)]
    rng = Random(3003)
    # Peach body shades, then brown and light specks: 25 entries in all.
    for i in range(14):
        palette.append((237 - i % 4, 197 - (i * 3) % 7, 169 - (i * 5) % 9))
    for i in range(4):
        palette.append((150 + 6 * i, 110 + 5 * i, 82 + 4 * i))
    for i in range(4):
        palette.append((246 - 2 * i, 226 - 3 * i, 206 - 2 * i))
    assert len(palette) == 25
    indices = [[0] * 64 for _ in range(64)]
    indices[2][31] = 1
    indices[3][31] = 2
    for y in range(4, 62):
        u = rng.unit()
        if u < 0.10:
            indices[y][31] = 17 + rng.next() % 4  # darker brown speck
        elif u < 0.18:
            indices[y][31] = 21 + rng.next() % 4  # lighter speck
        else:
            indices[y][31] = 3 + rng.next() % 14
    return palette, indices


def make_debris():
    palette = [(0, 0, 0), (125, 125, 125), (140, 140, 140), (152, 152, 152), (166, 166, 166),
               (179, 179, 179)]
    shape = ["..1.", "2453", ".542", "31.."]  # 12 specks in columns 14-17, rows 13-16
    indices = [[0] * 32 for _ in range(32)]
    for dy, line in enumerate(shape):
        for dx, ch in enumerate(line):
            if ch != ".":
                indices[13 + dy][14 + dx] = int(ch)
    return palette, indices


def make_ember():
    core, rim_dim, rim_hot = (105, 100, 25), (244, 146, 43), (250, 204, 53)
    fringe, edge = (120, 40, 20), (40, 10, 5)
    palette = [(0, 0, 0)]
    for i in range(78):  # core to the hot rim
        t = i / 77
        palette.append(tuple(int(round(c)) for c in
                             (mix(core, rim_dim, t / 0.6) if t < 0.6 else
                              mix(rim_dim, rim_hot, (t - 0.6) / 0.4))))
    for i in range(78):  # hot rim out through the fringe
        t = i / 77
        palette.append(tuple(int(round(c)) for c in
                             (mix(rim_hot, rim_dim, t / 0.3) if t < 0.3 else
                              mix(rim_dim, fringe, (t - 0.3) / 0.4) if t < 0.7 else
                              mix(fringe, edge, (t - 0.7) / 0.3))))
    assert len(palette) == 157
    cx, cy = 15.0, 14.5
    indices = [[0] * 32 for _ in range(32)]
    for y in range(8, 21):
        for x in range(8, 22):
            r = math.hypot((x - cx) / 7.0, (y - cy) / 6.5)
            if r > 1.0:
                continue
            if r < 0.55:
                index = 1 + int(round(77 * (r / 0.55)))
            else:
                index = 79 + int(round(77 * ((r - 0.55) / 0.45)))
            indices[y][x] = index
    return palette, indices


def make_scorch():
    size = 64
    rng = Random(4004)
    cx, cy = 34.0, 28.8
    rays = [(2 * math.pi * (i + 0.3 * (rng.unit() - 0.5)) / 10, 10.5 + 6.5 * rng.unit(),
             0.22 + 0.10 * rng.unit()) for i in range(10)]
    centre, darkest, pale = (116, 86, 60), (97, 72, 50), (214, 190, 162)
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - cx, y - cy
            r = math.hypot(dx, dy)
            angle = math.atan2(dy, dx)
            reach = 8.0
            for a0, length, width in rays:
                d = (angle - a0 + math.pi) % (2 * math.pi) - math.pi
                reach = max(reach, 7.0 + length * max(0.0, 1.0 - (d / width) ** 2))
            cover = clamp((reach - r) / 4.0, 0.0, 1.0)
            inside = 17 <= x <= 51 and 11 <= y <= 46
            if cover <= 0.0 or not inside:
                row.append((255, 255, 255, 0))
                continue
            alpha = int(round(255 * smooth(cover)))
            if alpha == 0:
                row.append((255, 255, 255, 0))
                continue
            # Dark in the middle, pale brown towards the ends of the rays.
            body = mix(darkest, centre, clamp(r / 4.0, 0.0, 1.0))
            body = mix(body, (150, 118, 88), clamp((r - 5.0) / 9.0, 0.0, 1.0))
            colour = mix(pale, body, smooth(cover))
            row.append(tuple(int(round(c)) for c in colour) + (alpha,))
        pixels.append(row)
    return pixels


# ---- Output ----


def rgb_rows(pixels, alpha=None):
    rows = []
    for row in pixels:
        out = bytearray()
        for p in row:
            out += bytes(p[:3])
            if len(p) > 3:
                out.append(p[3])
            elif alpha is not None:
                out.append(alpha)
        rows.append(out)
    return rows


def expand(palette, indices):
    return [[palette[i] for i in row] for row in indices]


def write_assets(folder):
    os.makedirs(folder, exist_ok=True)
    images = {}
    ground = make_ground()
    write_png(os.path.join(folder, "ground.png"), 256, 256, 2, rgb_rows(ground))
    smoke = make_smoke()
    write_png(os.path.join(folder, "smoke.png"), 64, 64, 6, rgb_rows(smoke, 255))
    glow = make_glow()
    write_png(os.path.join(folder, "glow.png"), 64, 64, 6, rgb_rows(glow, 255))
    pal, idx = make_streak()
    write_png(os.path.join(folder, "streak.png"), 64, 64, 3, idx, pal, [0])
    streak = expand(pal, idx)
    pal, idx = make_debris()
    write_png(os.path.join(folder, "debris.png"), 32, 32, 3, idx, pal, [0])
    debris = expand(pal, idx)
    pal, idx = make_ember()
    write_png(os.path.join(folder, "ember.png"), 32, 32, 3, idx, pal)
    ember = expand(pal, idx)
    scorch = make_scorch()
    write_png(os.path.join(folder, "scorch.png"), 64, 64, 6, rgb_rows(scorch))
    images.update(ground=ground, smoke=smoke, glow=glow, streak=streak, debris=debris,
                  ember=ember, scorch=[[p[:3] for p in row] for row in scorch])
    return images


def enlarge(pixels, factor):
    return [[p for p in row for _ in range(factor)] for row in pixels for _ in range(factor)]


def multiply_on_ground(ground, sprite, ox, oy):
    out = [list(row[:128]) for row in ground[:128]]
    for y, row in enumerate(sprite):
        for x, p in enumerate(row):
            g = out[oy + y][ox + x]
            out[oy + y][ox + x] = tuple(a * b // 255 for a, b in zip(p, g))
    return out


def write_preview(images, folder):
    os.makedirs(folder, exist_ok=True)
    for name, pixels in images.items():
        factor = 2 if name == "ground" else 6
        big = enlarge(pixels, factor)
        write_png(os.path.join(folder, name + ".png"), len(big[0]), len(big), 2, rgb_rows(big))
    ground = images["ground"]
    tiled = [row + row for row in ground] * 2
    write_png(os.path.join(folder, "ground_tiled.png"), 512, 512, 2, rgb_rows(tiled))
    for name in ("smoke", "scorch"):
        scene = enlarge(multiply_on_ground(ground, images[name], 32, 32), 4)
        write_png(os.path.join(folder, name + "_on_ground.png"), 512, 512, 2, rgb_rows(scene))


# ---- The icon ----

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)

# A burst on a transparent background, in units where the icon spans -1..1: a ring of smoke
# puffs, bright rays fanning out, and a hot core. Both the PNGs and the SVG draw these shapes.
ICON_PUFFS = [(0.56 * math.cos(2 * math.pi * (i + 0.25) / 7), 0.56 * math.sin(2 * math.pi * (i + 0.25) / 7),
               0.30 + 0.04 * (i % 3)) for i in range(7)]
ICON_RAYS = [(2 * math.pi * i / 9 + 0.2, 0.92 - 0.08 * (i % 2)) for i in range(9)]
ICON_SMOKE_DARK, ICON_SMOKE_LIGHT = (72, 66, 62), (150, 142, 134)
ICON_RAY = (255, 190, 60)
ICON_CORE_STOPS = [(0.00, (255, 255, 236)), (0.18, (255, 236, 150)), (0.34, (255, 170, 50)),
                   (0.48, (226, 90, 30))]
ICON_CORE_EDGE = 0.50  # the core's radius; its alpha falls to 0 over the last fifth
ICON_SPAN = 1.1  # the icon's edge in those units: a clear border, a pixel wide even at 16


def over(dst, colour, alpha):
    """Composites colour with alpha (0..1) over dst, a premultiplied (r, g, b, a) tuple."""
    return tuple(d * (1 - alpha) + c * alpha for d, c in zip(dst, colour + (1.0,)))


def core_colour(r):
    for (r0, c0), (r1, c1) in zip(ICON_CORE_STOPS, ICON_CORE_STOPS[1:]):
        if r < r1:
            return mix(c0, c1, (r - r0) / (r1 - r0))
    return ICON_CORE_STOPS[-1][1]


def icon_sample(x, y):
    """The icon's premultiplied colour at (x, y) in -1..1 units."""
    out = (0.0, 0.0, 0.0, 0.0)
    for px, py, pr in ICON_PUFFS:
        d = math.hypot(x - px, y - py) / pr
        if d < 1.0:
            # Darker towards the middle of the burst, lighter at the puff's outer edge.
            shade = mix(ICON_SMOKE_DARK, ICON_SMOKE_LIGHT, clamp(d * 0.8 + 0.1 * (x + y), 0, 1))
            out = over(out, shade, 0.9 * smooth(clamp((1.0 - d) * 3.0, 0.0, 1.0)))
    r = math.hypot(x, y)
    angle = math.atan2(y, x)
    for a0, length in ICON_RAYS:
        if r >= length:
            continue
        d = abs((angle - a0 + math.pi) % (2 * math.pi) - math.pi) * r
        half = 0.09 * (1.0 - r / length)
        if d < half:
            out = over(out, ICON_RAY, smooth(clamp((half - d) / 0.03, 0.0, 1.0)))
    if r < ICON_CORE_EDGE:
        alpha = smooth(clamp((ICON_CORE_EDGE - r) / (0.2 * ICON_CORE_EDGE), 0.0, 1.0))
        out = over(out, core_colour(r), alpha)
    return out


def make_icon(size):
    """size x size RGBA pixels, each the mean of a grid of samples, straight alpha."""
    grid = max(2, 8 * 16 // size) if size < 128 else 2
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy in range(grid):
                for sx in range(grid):
                    x = ((px + (sx + 0.5) / grid) / size * 2 - 1) * ICON_SPAN
                    y = ((py + (sy + 0.5) / grid) / size * 2 - 1) * ICON_SPAN
                    for i, v in enumerate(icon_sample(x, y)):
                        total[i] += v
            n = grid * grid
            a = total[3] / n
            if a <= 0.0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(clamp(c / n / a, 0, 255))) for c in total[:3]) +
                           (int(round(255 * a)),))
        pixels.append(row)
    return pixels


def icon_svg():
    """The same burst as an SVG document of 256 x 256 units."""
    def u(v):
        return "%.2f" % ((v / ICON_SPAN + 1) * 128)

    def hex_colour(c):
        return "#%02x%02x%02x" % tuple(int(round(v)) for v in c)

    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
             'viewBox="0 0 256 256">', "<defs>"]
    for i, (px, py, pr) in enumerate(ICON_PUFFS):
        parts.append('<radialGradient id="puff%d">' % i)
        parts.append('<stop offset="0" stop-color="%s" stop-opacity="0.9"/>'
                     % hex_colour(ICON_SMOKE_DARK))
        parts.append('<stop offset="0.67" stop-color="%s" stop-opacity="0.9"/>'
                     % hex_colour(mix(ICON_SMOKE_DARK, ICON_SMOKE_LIGHT, 0.6)))
        parts.append('<stop offset="1" stop-color="%s" stop-opacity="0"/>'
                     % hex_colour(ICON_SMOKE_LIGHT))
        parts.append("</radialGradient>")
    parts.append('<radialGradient id="core">')
    for r, c in ICON_CORE_STOPS:
        parts.append('<stop offset="%.2f" stop-color="%s"/>' % (r / ICON_CORE_EDGE, hex_colour(c)))
    parts.append('<stop offset="1" stop-color="%s" stop-opacity="0"/>'
                 % hex_colour(ICON_CORE_STOPS[-1][1]))
    parts.append("</radialGradient></defs>")
    for i, (px, py, pr) in enumerate(ICON_PUFFS):
        parts.append('<circle cx="%s" cy="%s" r="%.2f" fill="url(#puff%d)"/>'
                     % (u(px), u(py), pr / ICON_SPAN * 128, i))
    for a0, length in ICON_RAYS:
        # A thin triangle from a base across the centre to the ray's tip.
        tip = (u(length * math.cos(a0)), u(length * math.sin(a0)))
        side = 0.09
        left = (u(side * math.cos(a0 + math.pi / 2)), u(side * math.sin(a0 + math.pi / 2)))
        right = (u(side * math.cos(a0 - math.pi / 2)), u(side * math.sin(a0 - math.pi / 2)))
        parts.append('<polygon points="%s,%s %s,%s %s,%s" fill="%s"/>'
                     % (left + tip + right + (hex_colour(ICON_RAY),)))
    parts.append('<circle cx="128" cy="128" r="%.2f" fill="url(#core)"/>' % (ICON_CORE_EDGE / ICON_SPAN * 128))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


# The sizes a Windows icon file carries: the title bar, the taskbar, Explorer's views.
ICO_SIZES = (16, 32, 48, 256)


def write_ico(path, pngs):
    """An icon file for Windows holding each PNG as it is (a size of 256 is written as 0)."""
    head = struct.pack("<HHH", 0, 1, len(pngs))
    entries = b""
    offset = 6 + 16 * len(pngs)
    for size, data in pngs:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(head + entries + b"".join(data for _, data in pngs))


def write_icons(folder):
    os.makedirs(folder, exist_ok=True)
    for size in ICON_SIZES:
        write_png(os.path.join(folder, "explosions-%d.png" % size), size, size, 6,
                  rgb_rows(make_icon(size)))
    with open(os.path.join(folder, "explosions.svg"), "w", encoding="ascii") as f:
        f.write(icon_svg())
    pngs = []
    for size in ICO_SIZES:
        with open(os.path.join(folder, "explosions-%d.png" % size), "rb") as f:
            pngs.append((size, f.read()))
    write_ico(os.path.join(folder, "explosions.ico"), pngs)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(
        prog="make_art.py",
        description="Draws the demo's seven images into ASSET_DIR (assets/ by default).")
    parser.add_argument("folder", nargs="?", metavar="ASSET_DIR",
                        default=os.path.join(here, "..", "assets"),
                        help="where the seven PNG images go")
    parser.add_argument("--preview", metavar="DIR",
                        help="also write enlarged copies and the sprites on the ground here")
    parser.add_argument("--icons", metavar="DIR",
                        help="write the program's icon here (PNGs and an SVG) instead of the images")
    parser.add_argument("--fuzz-seeds", metavar="DIR",
                        help="write small PNGs of every colour type, bit depth and interlacing "
                             "here, the PNG fuzzer's seeds, instead of the images")
    args = parser.parse_args(argv)
    if args.fuzz_seeds:
        write_fuzz_seeds(args.fuzz_seeds)
        return
    if args.icons:
        write_icons(args.icons)
        return
    images = write_assets(args.folder)
    if args.preview:
        write_preview(images, args.preview)


if __name__ == "__main__":
    main(sys.argv[1:])
