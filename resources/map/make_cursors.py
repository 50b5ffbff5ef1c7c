#!/usr/bin/env python3
"""Draws the map's cursors and the auto-scroll marker as XPM files.

Run from this folder; the XPM files are committed, so the build needs no Python.
Each picture is drawn in black on a transparent ground and then outlined in white.
"""
import math

SIZE = 32


def blank(w=SIZE, h=SIZE):
    return [[' '] * w for _ in range(h)]


def inside(poly, x, y):
    hit = False
    n = len(poly)
    for i in range(n):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < (x1 - x0) * (y - y0) / (y1 - y0) + x0:
            hit = not hit
    return hit


def fill_poly(img, poly, c='#'):
    for y in range(len(img)):
        for x in range(len(img[0])):
            if inside(poly, x + 0.5, y + 0.5):
                img[y][x] = c


def disc(img, cx, cy, r, c='#'):
    for y in range(len(img)):
        for x in range(len(img[0])):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                img[y][x] = c


def ring(img, cx, cy, r0, r1, c='#', a0=0.0, a1=360.0):
    for y in range(len(img)):
        for x in range(len(img[0])):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d = math.hypot(dx, dy)
            a = math.degrees(math.atan2(-dy, dx)) % 360
            if r0 <= d <= r1 and a0 <= a <= a1:
                img[y][x] = c


def thick_line(img, x0, y0, x1, y1, w, c='#'):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    fill_poly(img, [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], c)


def outline(img):
    h, w = len(img), len(img[0])
    out = [row[:] for row in img]
    for y in range(h):
        for x in range(w):
            if img[y][x] != ' ':
                continue
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    yy, xx = y + dy, x + dx
                    if 0 <= yy < h and 0 <= xx < w and img[yy][xx] == '#':
                        out[y][x] = '.'
    return out


def arrow(direction, tail_dot=False):
    """An arrow from the centre towards direction (dx, dy), its tip at the edge."""
    img = blank()
    dx, dy = direction
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    cx = cy = 15.5
    tip = (cx + ux * 14, cy + uy * 14)
    base = (cx + ux * 4, cy + uy * 4)
    px, py = -uy, ux
    fill_poly(img, [tip, (base[0] + px * 8, base[1] + py * 8), (base[0] - px * 8, base[1] - py * 8)])
    thick_line(img, cx - ux * 8, cy - uy * 8, base[0], base[1], 5)
    if tail_dot:
        disc(img, cx - ux * 10, cy - uy * 10, 3.5)
    hot = (min(31, max(0, round(tip[0]))), min(31, max(0, round(tip[1]))))
    return outline(img), hot


def magnifier():
    img = blank()
    ring(img, 12, 12, 7, 10)
    thick_line(img, 18.5, 18.5, 29, 29, 5)
    return outline(img), (12, 12)


def rotate():
    img = blank()
    ring(img, 16, 16, 8, 12, a0=40, a1=320)
    fill_poly(img, [(22, 3), (30, 10), (20, 13)])
    return outline(img), (16, 16)


def move_pixel():
    img = blank()
    thick_line(img, 16, 2, 16, 30, 2)
    thick_line(img, 2, 16, 30, 16, 2)
    fill_poly(img, [(12, 12), (20, 12), (20, 20), (12, 20)])
    for y in range(14, 18):
        for x in range(14, 18):
            img[y][x] = ' '
    return outline(img), (16, 16)


def eyedropper():
    img = blank()
    thick_line(img, 3, 28, 18, 13, 3)
    thick_line(img, 16, 15, 25, 6, 7)
    disc(img, 26, 5, 4)
    return outline(img), (2, 29)


def hand():
    img = blank()
    for x0, top in ((8, 6), (12, 3), (16, 3), (20, 5)):
        fill_poly(img, [(x0, top + 2), (x0 + 3, top + 2), (x0 + 3, 18), (x0, 18)])
        disc(img, x0 + 1.5, top + 2, 1.5)
    fill_poly(img, [(4, 15), (7, 13), (11, 19), (11, 17)])
    fill_poly(img, [(8, 16), (24, 16), (23, 25), (19, 29), (11, 29), (8, 24)])
    return outline(img), (15, 15)


def scroll_marker():
    img = blank(29, 29)
    ring(img, 14.5, 14.5, 12, 14)
    disc(img, 14.5, 14.5, 2.5)
    for ux, uy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        tip = (14.5 + ux * 10, 14.5 + uy * 10)
        b = (14.5 + ux * 5, 14.5 + uy * 5)
        fill_poly(img, [tip, (b[0] - uy * 4, b[1] + ux * 4), (b[0] + uy * 4, b[1] - ux * 4)])
    return outline(img), (14, 14)


def write_xpm(name, picture):
    img, hot = picture
    h, w = len(img), len(img[0])
    lines = [f'"{w} {h} 3 1 {hot[0]} {hot[1]}",', '"  c None",', '". c #FFFFFF",', '"# c #000000",']
    lines += [f'"{"".join(row)}"' + (',' if i < h - 1 else '') for i, row in enumerate(img)]
    ident = name.replace('-', '_')
    with open(name + '.xpm', 'w') as f:
        f.write('/* XPM */\nstatic const char* ' + ident + '[] = {\n' + '\n'.join(lines) + '\n};\n')


DIRS = {'left': (-1, 0), 'up': (0, -1), 'right': (1, 0), 'down': (0, 1), 'leftup': (-1, -1),
        'rightup': (1, -1), 'rightdown': (1, 1), 'leftdown': (-1, 1)}

for d, v in DIRS.items():
    write_xpm('zev' + d, arrow(v))
    write_xpm('zevscr' + d, arrow(v, tail_dot=True))
write_xpm('linza', magnifier())
write_xpm('rotate', rotate())
write_xpm('movepixel', move_pixel())
write_xpm('eyedropper', eyedropper())
write_xpm('zevhand', hand())
write_xpm('scrollm', scroll_marker())
