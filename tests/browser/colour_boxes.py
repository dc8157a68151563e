#!/usr/bin/env python3
# Reads a PNG that chromium wrote (8-bit RGB or RGBA, not interlaced) and prints, for each colour
# given as RRGGBB, the box of its pixels: "left top right bottom" (right and bottom past the last
# pixel), or "none". A colour after the first is looked for only inside the first one's box.
# Usage: colour_boxes.py FILE.png RRGGBB [RRGGBB...]
import struct
import sys
import zlib


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit(path + ': not a PNG file')
    at, idat = 8, b''
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (2, 6) or interlace:
                sys.exit(path + ': only 8-bit RGB or RGBA PNGs without interlacing are read')
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    size = 3 if colour == 2 else 4
    raw, stride = zlib.decompress(idat), width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - size] if i >= size else 0
            b = previous[i]
            c = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, size, rows


def box(rows, size, colour, area):
    left, top, right, bottom = area
    found = None
    for y in range(top, bottom):
        line = rows[y]
        for x in range(left, right):
            if line[x * size:x * size + 3] == colour:
                found = (x, y, x + 1, y + 1) if found is None else (
                    min(found[0], x), min(found[1], y), max(found[2], x + 1), max(found[3], y + 1))
    return found


width, height, size, rows = read_png(sys.argv[1])
area = (0, 0, width, height)
for index, name in enumerate(sys.argv[2:]):
    found = box(rows, size, bytes.fromhex(name), area)
    print(name, 'none' if found is None else ' '.join(map(str, found)))
    if index == 0 and found is not None:
        area = found
