#!/usr/bin/env python3
"""Writes the small icon and bitmap files the icon reader's tests read (run in this folder)."""
import struct, zlib

def dib(w, h, bits, pixel):
    """A bitmap info header, palette, colour rows (bottom-up) and an AND mask (left half clear,
    right column set) for an icon image of w x h at `bits` per pixel."""
    pal = b''
    if bits <= 8:
        n = 1 << bits
        pal = b''.join(struct.pack('<BBBB', (i * 37) & 255, (i * 91) & 255, (i * 53) & 255, 0) for i in range(n))
    row = ((bits * w + 31) // 32) * 4
    rows = b''
    for y in range(h - 1, -1, -1):
        line = bytearray()
        acc, nbits = 0, 0
        for x in range(w):
            v = pixel(x, y)
            if bits in (1, 4, 8):
                acc = (acc << bits) | (v & ((1 << bits) - 1)); nbits += bits
                if nbits == 8: line.append(acc); acc, nbits = 0, 0
            elif bits == 16:
                line += struct.pack('<H', v & 0xFFFF)
            elif bits == 24:
                line += struct.pack('<BBB', v & 255, (v >> 8) & 255, (v >> 16) & 255)
            else:
                line += struct.pack('<I', v)
        if nbits: line.append(acc << (8 - nbits))
        line += b'\0' * (row - len(line))
        rows += bytes(line)
    mrow = ((w + 31) // 32) * 4
    mask = b''
    for y in range(h - 1, -1, -1):
        line = bytearray(mrow)
        x = w - 1  # the last column is transparent
        line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    hdr = struct.pack('<IiiHHIIiiII', 40, w, h * 2, 1, bits, 0, len(rows), 0, 0, 0, 0)
    return hdr + pal + rows + mask

def ico(entries):
    """entries: (width byte, height byte, colour count, bits, image bytes)."""
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b''
    for (w, h, cc, bits, data) in entries:
        out += struct.pack('<BBBBHHII', w & 255, h & 255, cc, 0, 1, bits, len(data), offset + len(body))
        body += data
    return out + body

def png(w, h):
    raw = b''.join(b'\0' + bytes([x * 8 & 255, y * 8 & 255, 128, 255]) * 1 for y in range(h) for x in range(w))
    raw = b''.join(b'\0' + b''.join(bytes([x * 8 & 255, y * 8 & 255, 128, 255]) for x in range(w)) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + \
        chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')

files = {
    '1bit_16.ico': ico([(16, 16, 2, 1, dib(16, 16, 1, lambda x, y: (x + y) % 2))]),
    '4bit_16.ico': ico([(16, 16, 16, 4, dib(16, 16, 4, lambda x, y: x % 16))]),
    '8bit_32.ico': ico([(32, 32, 0, 8, dib(32, 32, 8, lambda x, y: (x * 8 + y) % 256))]),
    '24bit_16.ico': ico([(16, 16, 0, 24, dib(16, 16, 24, lambda x, y: 0x102030 + x))]),
    '32bit_48.ico': ico([(48, 48, 0, 32, dib(48, 48, 32, lambda x, y: 0x80000000 | (x << 16) | y))]),
    '16bit_16.ico': ico([(16, 16, 0, 16, dib(16, 16, 16, lambda x, y: 0xF800))]),
    # 16x16x8, 16x16x32, 32x32x32: MaxBits 32 takes the 16x16x32 (later of two equal
    # distances), MaxBits 24 the 16x16x8.
    'three_entries.ico': ico([(16, 16, 0, 8, dib(16, 16, 8, lambda x, y: 1)),
                              (16, 16, 0, 32, dib(16, 16, 32, lambda x, y: 0xFF00FF00)),
                              (32, 32, 0, 32, dib(32, 32, 32, lambda x, y: 0xFFFF0000))]),
    'png_only.ico': ico([(16, 16, 0, 32, png(16, 16))]),
    'wide_16x8.ico': ico([(16, 8, 0, 24, dib(16, 8, 24, lambda x, y: 0x0000FF))]),
}
for name, data in files.items():
    open(name, 'wb').write(data)
# A 24-bit bitmap of 100 x 50 whose bottom-left pixel is magenta.
w, h = 100, 50
row = ((24 * w + 31) // 32) * 4
pixels = b''
for y in range(h):  # bottom-up: the first row stored is the bottom one
    line = b''.join(struct.pack('<BBB', 255, 0, 255) if (x < 10 and y < 10) else struct.pack('<BBB', 0, 128, 0) for x in range(w))
    pixels += line + b'\0' * (row - len(line))
bmp = b'BM' + struct.pack('<IHHI', 14 + 40 + len(pixels), 0, 0, 54) + \
    struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels
open('green_100x50.bmp', 'wb').write(bmp)
