#!/usr/bin/env python3
"""Packs every .qss style sheet of this folder into an .asz skin (a zlib stream of
the UTF-8 text). Run from this folder; the .asz files are committed, so the build
needs no Python."""
import glob
import zlib

for qss in sorted(glob.glob('*.qss')):
    with open(qss, 'rb') as f:
        data = f.read()
    with open(qss[:-4] + '.asz', 'wb') as f:
        f.write(zlib.compress(data, 9))
