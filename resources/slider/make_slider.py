#!/usr/bin/env python3
"""Draws the zoom slider's pictures 6..15 as PNG files.

Run from this folder; the PNG files are committed, so the build needs no Python.
6 track 25x151; 7-9 "-" 25x25 (normal, hover, pressed); 10-12 "+" 25x24;
13-15 thumb 25x6.
"""
import struct
import zlib


def png(path, rows):
    h = len(rows)
    w = len(rows[0])
    raw = b''.join(b'\x00' + b''.join(bytes(px) for px in row) for row in rows)

    def chunk(kind, data):
        c = kind + data
        return struct.pack('>I', len(data)) + c + struct.pack('>I', zlib.crc32(c) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


CLEAR = (0, 0, 0, 0)


def blank(w, h):
    return [[CLEAR] * w for _ in range(h)]


def disc(img, fill, ring, cx, cy, r):
    for y in range(len(img)):
        for x in range(len(img[0])):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= r - 1.2:
                img[y][x] = fill
            elif d <= r:
                img[y][x] = ring


def bar(img, x0, y0, x1, y1, c):
    for y in range(y0, y1):
        for x in range(x0, x1):
            img[y][x] = c


FACES = [((250, 250, 250, 235), (90, 100, 120, 255)),   # normal
         ((225, 236, 252, 245), (40, 90, 170, 255)),    # hover
         ((170, 196, 236, 255), (20, 60, 130, 255))]    # pressed
SIGN = (40, 50, 70, 255)


def button(h, plus):
    out = []
    for fill, ring in FACES:
        img = blank(25, h)
        disc(img, fill, ring, 12.5, h / 2, 11.5)
        bar(img, 7, h // 2 - 1, 18, h // 2 + 1, SIGN)
        if plus:
            bar(img, 11, h // 2 - 6, 14, h // 2 + 5, SIGN)
        out.append(img)
    return out


track = blank(25, 151)
bar(track, 10, 0, 15, 151, (90, 100, 120, 255))
bar(track, 11, 0, 14, 151, (235, 238, 244, 230))
for y in range(0, 151, 15):
    bar(track, 7, y, 18, y + 1, (90, 100, 120, 200))
png('6.png', track)
for i, img in enumerate(button(25, False)):
    png('%d.png' % (7 + i), img)
for i, img in enumerate(button(24, True)):
    png('%d.png' % (10 + i), img)
for i, (fill, ring) in enumerate(FACES):
    img = blank(25, 6)
    bar(img, 2, 0, 23, 6, ring)
    bar(img, 3, 1, 22, 5, fill)
    png('%d.png' % (13 + i), img)
