#!/usr/bin/env python3
"""Draws the provider images and the application icon.

    python3 tools/draw_images.py

Writes web/public/providers/<key>.png (128 x 128) and icons/*.png. Standard
library only: every shape is a signed distance in tile units (0..1, y down);
pixels near an edge are supersampled, the rest are filled outright. The output
is deterministic, so running it again changes no file.
"""

import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SUPERSAMPLE = 8  # 8 x 8 samples for an edge pixel


# --- Shapes: functions (x, y) -> signed distance, negative inside -----------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def box(cx, cy, hw, hh, r=0.0):
    """A rectangle of half sizes hw, hh with corner radius r."""
    def d(x, y):
        qx = abs(x - cx) - hw + r
        qy = abs(y - cy) - hh + r
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return d


def capsule(a, b, r):
    """A line from a to b with round ends, half width r."""
    (ax, ay), (bx, by) = a, b
    ex, ey = bx - ax, by - ay
    length2 = ex * ex + ey * ey
    def d(x, y):
        px, py = x - ax, y - ay
        t = max(0.0, min(1.0, (px * ex + py * ey) / length2)) if length2 else 0.0
        return math.hypot(px - ex * t, py - ey * t) - r
    return d


def polyline(points, r):
    return union(*(capsule(a, b, r) for a, b in zip(points, points[1:])))


def polygon(points):
    """Exact distance to a simple closed polygon."""
    n = len(points)
    def d(x, y):
        best = (x - points[0][0]) ** 2 + (y - points[0][1]) ** 2
        sign = 1.0
        j = n - 1
        for i in range(n):
            (vix, viy), (vjx, vjy) = points[i], points[j]
            ex, ey = vjx - vix, vjy - viy
            wx, wy = x - vix, y - viy
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            bx, by = wx - ex * t, wy - ey * t
            best = min(best, bx * bx + by * by)
            above, below, left = y >= viy, y < vjy, ex * wy > ey * wx
            if (above and below and left) or not (above or below or left):
                sign = -sign
            j = i
        return sign * math.sqrt(best)
    return d


def arc(cx, cy, radius, r, start, sweep):
    """A ring segment with round ends, from angle start clockwise (y down) over sweep."""
    ends = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (start, start + sweep)]
    def d(x, y):
        px, py = x - cx, y - cy
        if (math.atan2(py, px) - start) % math.tau <= sweep:
            return abs(math.hypot(px, py) - radius) - r
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - r
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, cut):
    return lambda x, y: max(shape(x, y), -cut(x, y))


def outline(shape, r):
    return lambda x, y: abs(shape(x, y)) - r


def grown(shape, r):
    return lambda x, y: shape(x, y) - r


def rotated(points, angle, cx=0.5, cy=0.5):
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


# --- Paints: a colour, or a function (x, y) -> colour ------------------------

def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def gradient(a, b, start, end):
    """A linear gradient from colour a at point start to colour b at point end."""
    a, b = hex_colour(a), hex_colour(b)
    (sx, sy), (ex, ey) = start, end
    dx, dy = ex - sx, ey - sy
    length2 = dx * dx + dy * dy
    def paint(x, y):
        t = max(0.0, min(1.0, ((x - sx) * dx + (y - sy) * dy) / length2))
        return tuple(ca + (cb - ca) * t for ca, cb in zip(a, b))
    return paint


# --- Rendering ----------------------------------------------------------------

def render(size, layers):
    """Paints (shape, paint) layers in order; returns premultiplied RGBA floats, 0..1."""
    pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    step = 1.0 / size
    margin = 0.75 * step  # just over half a pixel's diagonal
    offsets = [(k + 0.5) / SUPERSAMPLE * step for k in range(SUPERSAMPLE)]
    for shape, paint in layers:
        paint_at = paint if callable(paint) else (lambda c: lambda x, y: c)(hex_colour(paint))
        for row in range(size):
            y0 = row * step
            for col in range(size):
                x0 = col * step
                cx, cy = x0 + 0.5 * step, y0 + 0.5 * step
                distance = shape(cx, cy)
                if distance > margin:
                    continue
                if distance < -margin:
                    coverage = 1.0
                else:
                    inside = sum(1 for oy in offsets for ox in offsets if shape(x0 + ox, y0 + oy) < 0.0)
                    if inside == 0:
                        continue
                    coverage = inside / (SUPERSAMPLE * SUPERSAMPLE)
                colour = paint_at(cx, cy)
                pixel = pixels[row * size + col]
                keep = 1.0 - coverage
                for c in range(3):
                    pixel[c] = colour[c] / 255.0 * coverage + pixel[c] * keep
                pixel[3] = coverage + pixel[3] * keep
    return pixels


def to_bytes(size, pixels, alpha):
    rows = []
    for row in range(size):
        out = bytearray()
        for r, g, b, a in pixels[row * size:(row + 1) * size]:
            if not alpha:
                # An opaque image: flatten whatever coverage is left onto black.
                a = 1.0
            colour = (r / a, g / a, b / a) if a > 0.0 else (0.0, 0.0, 0.0)
            out.extend(min(255, int(c * 255.0 + 0.5)) for c in colour)
            if alpha:
                out.append(min(255, int(a * 255.0 + 0.5)))
        rows.append(bytes(out))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(row, previous, channels):
    """The row under the PNG filter that leaves the smallest sum of magnitudes."""
    left = lambda i: row[i - channels] if i >= channels else 0
    up_left = lambda i: previous[i - channels] if i >= channels else 0
    predictors = [
        lambda i: 0,
        left,
        lambda i: previous[i],
        lambda i: (left(i) + previous[i]) // 2,
        lambda i: paeth(left(i), previous[i], up_left(i)),
    ]
    best = None
    for kind, predict in enumerate(predictors):
        data = bytes((row[i] - predict(i)) & 0xFF for i in range(len(row)))
        cost = sum(v if v < 128 else 256 - v for v in data)
        if best is None or cost < best[0]:
            best = (cost, bytes([kind]) + data)
    return best[1]


def png(size, rows, alpha):
    channels = 4 if alpha else 3
    raw = bytearray()
    previous = bytes(size * channels)
    for row in rows:
        raw += filtered(row, previous, channels)
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def write(path, size, layers, alpha=True):
    data = png(size, to_bytes(size, render(size, layers), alpha), alpha)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    print(f"{path.relative_to(ROOT)}: {size} x {size}, {len(data)} bytes")


# --- The marks ----------------------------------------------------------------

TILE = box(0.5, 0.5, 0.5, 0.5)  # the whole square; the tray rounds its corners


def claude():
    """A warm orange sunburst of long and short rays on cream."""
    rays = []
    for k in range(12):
        angle = k * math.tau / 12 - math.pi / 2
        reach = 0.33 if k % 2 == 0 else 0.24
        end = (0.5 + reach * math.cos(angle), 0.5 + reach * math.sin(angle))
        rays.append(capsule((0.5, 0.5), end, 0.038))
    return [(TILE, "#F6EFE5"),
            (union(circle(0.5, 0.5, 0.095), *rays), gradient("#E58A4E", "#C9602F", (0.3, 0.2), (0.7, 0.8)))]


def codex():
    """A white hexagon around a command prompt, on black."""
    hexagon = [(0.5 + 0.34 * math.cos(a), 0.5 + 0.34 * math.sin(a))
               for a in (k * math.tau / 6 - math.pi / 2 for k in range(6))]
    chevron = polyline([(0.39, 0.405), (0.48, 0.5), (0.39, 0.595)], 0.032)
    cursor = capsule((0.53, 0.595), (0.62, 0.595), 0.032)
    return [(TILE, "#0E0E10"),
            (outline(polygon(hexagon), 0.034), "#FFFFFF"),
            (union(chevron, cursor), "#FFFFFF")]


def sparkle(cx, cy, radius, bend=2.7, points=160):
    """A four-point star with concave sides: |x|^(2/bend) + |y|^(2/bend) = 1."""
    outline_points = []
    for k in range(points):
        t = k * math.tau / points
        c, s = math.cos(t), math.sin(t)
        outline_points.append((cx + radius * math.copysign(abs(c) ** bend, c),
                               cy + radius * math.copysign(abs(s) ** bend, s)))
    return polygon(outline_points)


def gemini_cli():
    """A blue-violet four-point sparkle with a small companion, on white."""
    paint = gradient("#3D7BF2", "#9B5FE0", (0.2, 0.8), (0.85, 0.2))
    return [(TILE, "#FFFFFF"),
            (grown(sparkle(0.46, 0.54, 0.34), 0.004), paint),
            (grown(sparkle(0.78, 0.24, 0.105), 0.003), paint)]


def copilot():
    """A dark rounded visor with two glowing lenses, on soft lavender."""
    visor = union(box(0.5, 0.55, 0.35, 0.185, 0.17),
                  capsule((0.5, 0.36), (0.5, 0.27), 0.03), circle(0.5, 0.245, 0.05))
    lenses = union(box(0.385, 0.55, 0.085, 0.075, 0.06), box(0.615, 0.55, 0.085, 0.075, 0.06))
    return [(TILE, "#ECE8F8"),
            (visor, "#20232E"),
            (lenses, gradient("#B9A4FF", "#7FD8F5", (0.3, 0.48), (0.7, 0.62)))]


def cursor():
    """A white arrow pointer on a dark square."""
    grid = [(0, 0), (0, 16), (4.1, 12.4), (6.8, 18.6), (9.4, 17.5), (6.7, 11.4), (12, 11.4)]
    scale, left, top = 0.031, 0.33, 0.2
    arrow = polygon([(left + x * scale, top + y * scale) for x, y in grid])
    return [(TILE, "#141416"), (grown(arrow, 0.012), "#FFFFFF")]


def app_icon():
    """A ring gauge three quarters full, calm teal on a dark rounded square."""
    return [(box(0.5, 0.5, 0.5, 0.5, 0.225), gradient("#16292B", "#0C1719", (0.5, 0.0), (0.5, 1.0))),
            (outline(circle(0.5, 0.5, 0.3), 0.065), "#213C3D"),
            (arc(0.5, 0.5, 0.3, 0.065, -math.pi / 2, 1.5 * math.pi), "#3FBFAE")]


def main():
    providers = ROOT / "web" / "public" / "providers"
    write(providers / "claude.png", 128, claude())
    write(providers / "codex.png", 128, codex(), alpha=False)
    write(providers / "gemini-cli.png", 128, gemini_cli())
    write(providers / "copilot.png", 128, copilot())
    write(providers / "cursor.png", 128, cursor())
    icons = ROOT / "icons"
    write(icons / "32x32.png", 32, app_icon())
    write(icons / "128x128.png", 128, app_icon())
    write(icons / "128x128@2x.png", 256, app_icon())


if __name__ == "__main__":
    main()
