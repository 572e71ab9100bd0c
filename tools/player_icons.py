#!/usr/bin/env python3
"""Draws the player's and the shared screen parts' icons into resources/.

Plain Python (zlib and struct only): each icon is a list of shapes on a
unit square, rasterised with 4x4 supersampling at 1x and 2x.
Run from the checkout: tools/player_icons.py (--details: only those of the
content details screens; --search: only the search screen's; --cast: the
casting ones)
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..", "resources")


def png(path, width, height, rgba):
    raw = b"".join(b"\0" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def inside_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            inside = not inside
    return inside


def near_segment(x, y, a, b, half):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0 if length == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / length))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half * half


def covered(x, y, shapes):
    hit = False
    for shape in shapes:
        kind = shape[0]
        if kind == "poly" and inside_polygon(x, y, shape[1]):
            hit = True
        elif kind == "line":
            points, width = shape[1], shape[2]
            if any(near_segment(x, y, points[i], points[i + 1], width / 2) for i in range(len(points) - 1)):
                hit = True
        elif kind == "circle":
            (cx, cy), r = shape[1], shape[2]
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                hit = True
        elif kind == "ring":
            (cx, cy), r, width = shape[1], shape[2], shape[3]
            if abs(math.hypot(x - cx, y - cy) - r) <= width / 2:
                hit = True
        elif kind == "clear" and inside_polygon(x, y, shape[1]):
            hit = False
    return hit


def draw(name, shapes, size=30, colour=(255, 255, 255)):
    for scale, suffix in ((1, ""), (2, "@2x")):
        n = size * scale
        rgba = bytearray(n * n * 4)
        for py in range(n):
            for px in range(n):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        hits += covered((px + (sx + 0.5) / 4) / n, (py + (sy + 0.5) / 4) / n, shapes)
                if hits:
                    i = (py * n + px) * 4
                    rgba[i:i + 4] = bytes((*colour, hits * 255 // 16))
        png(os.path.join(OUT, name + suffix + ".png"), n, n, rgba)


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def outline(points, width):
    return ("line", points + [points[0]], width)


ICONS = {
    "playerPlayIcon": [("poly", [(0.22, 0.12), (0.86, 0.5), (0.22, 0.88)])],
    "playerPauseIcon": [("poly", rect(0.2, 0.12, 0.4, 0.88)), ("poly", rect(0.6, 0.12, 0.8, 0.88))],
    "playerSubtitlesIcon": [outline(rect(0.08, 0.2, 0.92, 0.8), 0.08), ("line", [(0.22, 0.45), (0.62, 0.45)], 0.08),
                            ("line", [(0.22, 0.6), (0.5, 0.6)], 0.08), ("line", [(0.6, 0.6), (0.78, 0.6)], 0.08)],
    "playerBookmarkIcon": [("poly", [(0.25, 0.08), (0.75, 0.08), (0.75, 0.92), (0.5, 0.7), (0.25, 0.92)])],
    "goBackButton": [("line", [(0.6, 0.25), (0.35, 0.5), (0.6, 0.75)], 0.1)],
    "goBackButtonRtl": [("line", [(0.4, 0.25), (0.65, 0.5), (0.4, 0.75)], 0.1)],
    "showProgramOptionsIcon": [("circle", (0.25, 0.5), 0.08), ("circle", (0.5, 0.5), 0.08), ("circle", (0.75, 0.5), 0.08)],
    "purchaseLockedIcon": [("poly", rect(0.2, 0.45, 0.8, 0.9)), ("line", [(0.33, 0.45), (0.33, 0.3)], 0.09),
                           ("line", [(0.67, 0.45), (0.67, 0.3)], 0.09), ("ring", (0.5, 0.3), 0.17, 0.09),
                           ("clear", rect(0.2, 0.31, 0.8, 0.45))],
    "showChannelsListUpButton": [("line", [(0.28, 0.58), (0.5, 0.38), (0.72, 0.58)], 0.09)],
    "showPreviousProgramIcon": [("line", [(0.62, 0.2), (0.32, 0.5), (0.62, 0.8)], 0.12)],
    "showNextProgramIcon": [("line", [(0.38, 0.2), (0.68, 0.5), (0.38, 0.8)], 0.12)],
    "channelHDIcon": [outline(rect(0.06, 0.22, 0.94, 0.78), 0.06), ("line", [(0.24, 0.34), (0.24, 0.66)], 0.08),
                      ("line", [(0.42, 0.34), (0.42, 0.66)], 0.08), ("line", [(0.24, 0.5), (0.42, 0.5)], 0.08),
                      ("line", [(0.58, 0.34), (0.58, 0.66)], 0.08),
                      ("line", [(0.58, 0.34), (0.68, 0.34), (0.76, 0.42), (0.76, 0.58), (0.68, 0.66), (0.58, 0.66)], 0.08)],
}

# The shared screen parts' icons: name -> (shapes, size in points, colour).
SHELL_ICONS = {
    "dropdownButtonIcon": ([("line", [(0.25, 0.38), (0.5, 0.63), (0.75, 0.38)], 0.12)], 20, (255, 255, 255)),
    "dropdownButtonCloseIcon": ([("line", [(0.25, 0.62), (0.5, 0.37), (0.75, 0.62)], 0.12)], 20, (255, 255, 255)),
    "categorySelectionIcon": ([("line", [(0.2, 0.3), (0.8, 0.3)], 0.09), ("line", [(0.2, 0.5), (0.8, 0.5)], 0.09),
                               ("line", [(0.2, 0.7), (0.8, 0.7)], 0.09)], 30, (255, 255, 255)),
    "categoryMoreIcon": ([("line", [(0.38, 0.2), (0.66, 0.5), (0.38, 0.8)], 0.14)], 16, (255, 255, 255)),
    "youtubeLogo": ([("poly", rect(0.06, 0.22, 0.94, 0.78)), ("clear", [(0.4, 0.36), (0.64, 0.5), (0.4, 0.64)])], 40,
                    (226, 35, 26)),
}

def star(cx, cy, outer, inner):
    points = []
    for i in range(10):
        angle = -math.pi / 2 + i * math.pi / 5
        r = outer if i % 2 == 0 else inner
        points.append((cx + r * math.cos(angle), cy + r * math.sin(angle)))
    return points


# The content details screens' icons (option buttons, stepping arrows, the
# quality and capability marks): name -> (shapes, size in points, colour).
DETAILS_ICONS = {
    "contentOptionsWatchAction": ([("ring", (0.5, 0.5), 0.4, 0.08), ("poly", [(0.4, 0.3), (0.72, 0.5), (0.4, 0.7)])], 30,
                                  (255, 255, 255)),
    "contentOptionsTrailerAction": ([outline(rect(0.12, 0.22, 0.88, 0.78), 0.07),
                                     ("poly", [(0.42, 0.36), (0.64, 0.5), (0.42, 0.64)])], 30, (255, 255, 255)),
    "contentOptionsRecordAction": ([("ring", (0.5, 0.5), 0.4, 0.08), ("circle", (0.5, 0.5), 0.22)], 30, (255, 255, 255)),
    "contentOptionsReminderAction": ([("ring", (0.5, 0.52), 0.36, 0.08), ("line", [(0.5, 0.3), (0.5, 0.52), (0.66, 0.62)], 0.08),
                                      ("line", [(0.2, 0.16), (0.32, 0.08)], 0.08), ("line", [(0.8, 0.16), (0.68, 0.08)], 0.08)],
                                     30, (255, 255, 255)),
    "contentOptionsShareAction": ([("circle", (0.74, 0.22), 0.12), ("circle", (0.26, 0.5), 0.12), ("circle", (0.74, 0.78), 0.12),
                                   ("line", [(0.74, 0.22), (0.26, 0.5), (0.74, 0.78)], 0.07)], 30, (255, 255, 255)),
    "contentOptionsBuyAction": ([("line", [(0.08, 0.2), (0.24, 0.2), (0.34, 0.66), (0.8, 0.66), (0.88, 0.32), (0.28, 0.32)], 0.07),
                                 ("circle", (0.38, 0.82), 0.07), ("circle", (0.76, 0.82), 0.07)], 30, (255, 255, 255)),
    "contentOptionsFavoriteAction": ([("poly", star(0.5, 0.54, 0.44, 0.18))], 30, (255, 255, 255)),
    "contentOptionsFlingAction": ([outline(rect(0.08, 0.16, 0.92, 0.7), 0.07), ("line", [(0.36, 0.86), (0.64, 0.86)], 0.07),
                                   ("line", [(0.5, 0.58), (0.5, 0.3)], 0.07), ("line", [(0.38, 0.42), (0.5, 0.3), (0.62, 0.42)], 0.07)],
                                  30, (255, 255, 255)),
    "backwardArrowLarger": ([("line", [(0.62, 0.14), (0.3, 0.5), (0.62, 0.86)], 0.1)], 40, (255, 255, 255)),
    "forwardArrowLarger": ([("line", [(0.38, 0.14), (0.7, 0.5), (0.38, 0.86)], 0.1)], 40, (255, 255, 255)),
    "content3d": ([outline(rect(0.06, 0.22, 0.94, 0.78), 0.06), ("line", [(0.2, 0.36), (0.4, 0.36), (0.3, 0.5), (0.4, 0.64), (0.2, 0.64)], 0.07),
                   ("line", [(0.56, 0.36), (0.56, 0.64), (0.7, 0.64), (0.8, 0.54), (0.8, 0.46), (0.7, 0.36), (0.56, 0.36)], 0.07)],
                  34, (255, 255, 255)),
    "qualitySd": ([outline(rect(0.06, 0.22, 0.94, 0.78), 0.06), ("line", [(0.42, 0.36), (0.22, 0.36), (0.22, 0.5), (0.42, 0.5), (0.42, 0.64), (0.22, 0.64)], 0.07),
                   ("line", [(0.56, 0.36), (0.56, 0.64), (0.7, 0.64), (0.8, 0.54), (0.8, 0.46), (0.7, 0.36), (0.56, 0.36)], 0.07)],
                  34, (255, 255, 255)),
    "qualityHd": ([outline(rect(0.06, 0.22, 0.94, 0.78), 0.06), ("line", [(0.22, 0.34), (0.22, 0.66)], 0.07), ("line", [(0.42, 0.34), (0.42, 0.66)], 0.07),
                   ("line", [(0.22, 0.5), (0.42, 0.5)], 0.07),
                   ("line", [(0.56, 0.36), (0.56, 0.64), (0.7, 0.64), (0.8, 0.54), (0.8, 0.46), (0.7, 0.36), (0.56, 0.36)], 0.07)],
                  34, (255, 255, 255)),
    "epgCapabilitiesPlayIcon": ([("poly", [(0.2, 0.1), (0.9, 0.5), (0.2, 0.9)])], 10, (255, 255, 255)),
    "epgCapabilitiesPurchasedIcon": ([("ring", (0.5, 0.5), 0.38, 0.14), ("line", [(0.5, 0.28), (0.5, 0.72)], 0.14)], 10, (255, 255, 255)),
    "epgCapabilitiesRecordingIcon": ([("circle", (0.5, 0.5), 0.42)], 10, (226, 35, 26)),
    "epgCapabilitiesReminderIcon": ([("ring", (0.5, 0.5), 0.38, 0.14), ("line", [(0.5, 0.26), (0.5, 0.52), (0.68, 0.62)], 0.12)], 10,
                                    (255, 255, 255)),
}

# The TV guide's perspective switch (the guide it switches to: three
# columns, or three rows); its day and page arrows are the details screens'.
GUIDE_ICONS = {
    "tvGuideSwitcherVertical": ([("poly", rect(0.1, 0.15, 0.3, 0.85)), ("poly", rect(0.4, 0.15, 0.6, 0.85)),
                                 ("poly", rect(0.7, 0.15, 0.9, 0.85))], 30, (255, 255, 255)),
    "tvGuideSwitcherHorizontal": ([("poly", rect(0.1, 0.15, 0.9, 0.32)), ("poly", rect(0.1, 0.42, 0.9, 0.58)),
                                   ("poly", rect(0.1, 0.68, 0.9, 0.85))], 30, (255, 255, 255)),
}

SEARCH_ICONS = {
    "checkboxIcon": ([outline(rect(0.12, 0.12, 0.88, 0.88), 0.08)], 20, (255, 255, 255)),
    "checkboxIconSelected": ([outline(rect(0.12, 0.12, 0.88, 0.88), 0.08),
                              ("line", [(0.28, 0.5), (0.44, 0.66), (0.74, 0.34)], 0.1)], 20, (255, 255, 255)),
}

def speaker(waves):
    shapes = [("poly", [(0.08, 0.38), (0.26, 0.38), (0.5, 0.16), (0.5, 0.84), (0.26, 0.62), (0.08, 0.62)])]
    for i in range(waves):
        r = 0.16 + 0.14 * i
        shapes.append(("ring", (0.5, 0.5), r, 0.07))
    # Only the right half of each wave shows.
    shapes.append(("clear", rect(0.0, 0.0, 0.52, 1.0)))
    shapes.append(shapes[0])
    return shapes


# The cast controls' and the device picker's icons: the volume by level,
# the cast mark and the set-top box.
CAST_ICONS = {
    "icon_volume0": ([*speaker(0)[:1], ("line", [(0.62, 0.36), (0.9, 0.64)], 0.08), ("line", [(0.62, 0.64), (0.9, 0.36)], 0.08)],
                     30, (255, 255, 255)),
    "icon_volume1": (speaker(1), 30, (255, 255, 255)),
    "icon_volume2": (speaker(2), 30, (255, 255, 255)),
    "icon_volume3": (speaker(3), 30, (255, 255, 255)),
    "castIcon": ([("line", [(0.08, 0.3), (0.08, 0.14), (0.92, 0.14), (0.92, 0.86), (0.6, 0.86)], 0.07),
                  ("ring", (0.1, 0.9), 0.22, 0.07), ("ring", (0.1, 0.9), 0.4, 0.07), ("circle", (0.1, 0.9), 0.09),
                  ("clear", rect(-0.5, 0.92, 0.5, 1.5)), ("clear", rect(-0.5, -0.5, 0.05, 1.5))], 30, (255, 255, 255)),
    "flingToTVSTBIcon": ([outline(rect(0.08, 0.18, 0.92, 0.66), 0.07), ("line", [(0.36, 0.82), (0.64, 0.82)], 0.07),
                          ("poly", rect(0.2, 0.74, 0.8, 0.78)), ("circle", (0.76, 0.42), 0.06)], 30, (255, 255, 255)),
}
CAST_ICONS["cast_off"] = CAST_ICONS["castIcon"]

if __name__ == "__main__":
    import sys
    for flag, icons in (("--search", SEARCH_ICONS), ("--cast", CAST_ICONS)):
        if flag in sys.argv:
            for name, (shapes, size, colour) in icons.items():
                draw(name, shapes, size, colour)
                print("drew", name)
            sys.exit(0)
    if "--details" in sys.argv:
        for name, (shapes, size, colour) in DETAILS_ICONS.items():
            draw(name, shapes, size, colour)
            print("drew", name)
        sys.exit(0)
    for name, shapes in ICONS.items():
        draw(name, shapes)
        print("drew", name)
    for name, (shapes, size, colour) in {**SHELL_ICONS, **DETAILS_ICONS}.items():
        draw(name, shapes, size, colour)
        print("drew", name)
    for name, (shapes, size, colour) in {**GUIDE_ICONS, **SEARCH_ICONS}.items():
        draw(name, shapes, size, colour)
        print("drew", name)
