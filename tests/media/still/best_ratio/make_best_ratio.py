#!/usr/bin/python3
# Writes the large, maximally compressed valid stills of the best-ratio table
# (media_still_best_ratio_test) into this folder, with each file's reference
# reading: reference.txt holds, per file, its sides and the CRC-32 of its
# pixels as top-down R, G, B bytes, as the reference library reads them
# (djpeg for JPEG, libtiff's tiff2rgba for TIFF, PIL for the rest).
# Needs libjpeg-turbo-progs, libtiff-tools and python3-pil (tools/setup.sh).
# Run from anywhere: /usr/bin/python3 tests/media/still/best_ratio/make_best_ratio.py
import os
import struct
import subprocess
import tempfile
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TMP = tempfile.mkdtemp()
refs = []


def out(name):
    return os.path.join(HERE, name)


def tmp(name):
    return os.path.join(TMP, name)


def reference(name, picture):
    rgb = picture.convert("RGB")
    refs.append("%s %d %d %08x" % (name, rgb.width, rgb.height,
                                   zlib.crc32(rgb.tobytes()) & 0xFFFFFFFF))


def bmp_rle(name, w, h, bits, data):
    # A 40-byte header, a palette of 2^bits entries (index i grey 40 * i, by
    # 255), the coded data.
    entries = 1 << bits
    palette = b"".join(bytes([min(255, 40 * i)] * 3 + [0]) for i in range(entries))
    off = 14 + 40 + len(palette)
    head = b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 1 if bits == 8 else 2,
                       len(data), 2835, 2835, entries, 0)
    with open(out(name), "wb") as f:
        f.write(head + info + palette + data)
    reference(name, rle_reading(w, h, bits, palette, data))


def rle_reading(w, h, bits, palette, data):
    # PIL 9.4 and ImageMagick 6.9 refuse RLE data whose escapes leave pixels
    # uncoded, so the reference is this plain reading of the coding: uncoded
    # pixels keep index 0, rows count from the bottom.
    index = bytearray(w * h)
    x = y = i = 0

    def put(v):
        if x < w and y < h:
            index[(h - 1 - y) * w + x] = v

    while i + 1 < len(data):
        count, value = data[i], data[i + 1]
        i += 2
        if count:
            for k in range(count):
                put(value if bits == 8 else (value >> 4 if k % 2 == 0 else value & 15))
                x += 1
        elif value == 0:
            x, y = 0, y + 1
        elif value == 1:
            break
        elif value == 2:
            x, y, i = x + data[i], y + data[i + 1], i + 2
        else:
            n = value if bits == 8 else (value + 1) // 2
            for k in range(value):
                b = data[i + (k if bits == 8 else k // 2)]
                put(b if bits == 8 else (b >> 4 if k % 2 == 0 else b & 15))
                x += 1
            i += (n + 1) & ~1
    picture = Image.frombytes("P", (w, h), bytes(index))
    colours = []
    for e in range(len(palette) // 4):
        colours += [palette[4 * e + 2], palette[4 * e + 1], palette[4 * e]]
    picture.putpalette(colours + [0] * (768 - len(colours)))
    return picture


# BMP RLE8, 8192 x 8192: one run of 255 pixels of index 3, then end-of-bitmap.
bmp_rle("rle8_one_run_8192.bmp", 8192, 8192, 8, bytes([255, 3, 0, 1]))
# BMP RLE8, 8192 x 1024: a run of 100 pixels and a line end on every row.
bmp_rle("rle8_line_ends_8192x1024.bmp", 8192, 1024, 8,
        bytes([100, 5, 0, 0]) * 1024 + bytes([0, 1]))
# BMP RLE4, 2048 x 2048: a run, then a delta skip of 255 across and 3 rows up,
# over and over, then end-of-bitmap.
rle4 = b""
for k in range(600):
    rle4 += bytes([16, 0x21 + (k % 7) * 0x11 % 256, 0, 2, 255, 3])
bmp_rle("rle4_deltas_2048.bmp", 2048, 2048, 4, rle4 + bytes([0, 1]))

class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, value, count):
        for k in range(count - 1, -1, -1):
            self.acc = self.acc << 1 | (value >> k) & 1
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def end(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)


def segment(code, body):
    return bytes([0xFF, code]) + struct.pack(">H", len(body) + 2) + body


def progressive_grey(name, w, h, grey):
    # cjpeg's script reader takes at most 100 scans, while the library takes
    # 704 for one component (64 coefficients, 11 bit planes each): this writes
    # the same scan script libjpeg would for a flat grey picture. Quantizers
    # of 1 keep the DC coefficient (grey - 128) x 8 exact; every AC one is 0.
    blocks = (w + 7) // 8 * ((h + 7) // 8)
    dc = (grey - 128) * 8
    o = bytes([0xFF, 0xD8]) + segment(0xDB, bytes([0] + [1] * 64))
    o += segment(0xC2, bytes([8]) + struct.pack(">HH", h, w) + bytes([1, 1, 0x11, 0]))
    # DC: category 0 is '0', 1 is '10'. AC: end-of-band 0 is '0', 14 is '10'.
    o += segment(0xC4, bytes([0x00, 1, 1] + [0] * 14 + [0, 1]))
    o += segment(0xC4, bytes([0x10, 1, 1] + [0] * 14 + [0x00, 0xE0]))

    def scan(ss, se, ah, al, data):
        return segment(0xDA, bytes([1, 1, 0x00, ss, se, ah << 4 | al])) + data

    b = Bits()
    first = dc >> 10
    assert first in (-1, 0, 1)
    if first:
        b.put(0b10, 2), b.put(1 if first > 0 else 0, 1)
    else:
        b.put(0, 1)
    for _ in range(blocks - 1):
        b.put(0, 1)
    o += scan(0, 0, 0, 10, b.end())
    for al in range(9, -1, -1):
        b = Bits()
        for _ in range(blocks):
            b.put((dc >> al) & 1, 1)
        o += scan(0, 0, al + 1, al, b.end())
    for k in range(1, 64):
        for ah, al in [(0, 10)] + [(a + 1, a) for a in range(9, -1, -1)]:
            b, left = Bits(), blocks
            while left:
                run = min(left, 32767)
                if run >= 16384:
                    b.put(0b10, 2), b.put(run - 16384, 14)
                else:
                    assert run == 1
                    b.put(0, 1)
                left -= run
            o += scan(k, k, ah, al, b.end())
    with open(out(name), "wb") as f:
        f.write(o + bytes([0xFF, 0xD9]))


# JPEG: solid pictures, arithmetic-coded grey and RGB; a progressive grey one
# with one scan per coefficient and bit plane (704 scans).
Image.new("L", (4096, 4096), 120).save(tmp("grey.pgm"))
subprocess.check_call(["cjpeg", "-arithmetic", "-grayscale", "-outfile",
                       out("arith_grey_4096.jpg"), tmp("grey.pgm")])
Image.new("RGB", (2048, 2048), (200, 90, 30)).save(tmp("rgb.ppm"))
subprocess.check_call(["cjpeg", "-outfile", tmp("rgb.jpg"), tmp("rgb.ppm")])
subprocess.check_call(["jpegtran", "-arithmetic", "-outfile", out("arith_rgb_2048.jpg"),
                       tmp("rgb.jpg")])
progressive_grey("progressive_704_scans_2048x1024.jpg", 2048, 1024, 77)
for name in ["arith_grey_4096.jpg", "arith_rgb_2048.jpg", "progressive_704_scans_2048x1024.jpg"]:
    subprocess.check_call(["djpeg", "-pnm", "-outfile", tmp("ref.pnm"), out(name)])
    reference(name, Image.open(tmp("ref.pnm")))

# PNG at zlib level 9, GIF, TGA RLE and PCX, each of one colour, by PIL.
Image.new("L", (4096, 4096), 33).save(out("grey_4096_level9.png"), compress_level=9)
reference("grey_4096_level9.png", Image.open(out("grey_4096_level9.png")))
gif = Image.new("P", (4096, 4096), 2)
gif.putpalette([0, 0, 0, 255, 255, 255, 10, 200, 60] + [0] * 759)
gif.save(out("solid_4096.gif"))
reference("solid_4096.gif", Image.open(out("solid_4096.gif")))
Image.new("RGB", (2048, 1024), (15, 150, 250)).save(out("rle_2048x1024.tga"),
                                                   compression="tga_rle")
reference("rle_2048x1024.tga", Image.open(out("rle_2048x1024.tga")))
Image.new("L", (1600, 1024), 99).save(out("grey_1600x1024.pcx"))
reference("grey_1600x1024.pcx", Image.open(out("grey_1600x1024.pcx")))

# TIFF: YCbCr with 2 x 2 and 2 x 1 subsampled chroma under Deflate at level 9
# (written here, as libtiff stores them: blocks of luma then Cb, Cr), G4 and
# JPEG, ZSTD and LZMA strips by libtiff through PIL.


def ycbcr_tiff(name, w, h, across, down, y, cb, cr):
    unit = bytes([y] * (across * down) + [cb, cr])
    raw = unit * (((w + across - 1) // across) * ((h + down - 1) // down))
    data = zlib.compress(raw, 9)
    entries = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 3, None), (259, 3, 1, 8),
               (262, 3, 1, 6), (273, 4, 1, None), (277, 3, 1, 3), (278, 4, 1, h),
               (279, 4, 1, len(data)), (284, 3, 1, 1), (530, 3, 2, across | down << 16)]
    head = 8
    ifd = 2 + 12 * len(entries) + 4
    bits_at = head + ifd
    data_at = bits_at + 6
    body = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        if tag == 273:
            value = data_at
        if kind == 3 and count == 1:
            body += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            body += struct.pack("<HHII", tag, kind, count, value)
    body += struct.pack("<I", 0)
    with open(out(name), "wb") as f:
        f.write(b"II*\0" + struct.pack("<I", head) + body + struct.pack("<HHH", 8, 8, 8) + data)


ycbcr_tiff("ycbcr_2x2_deflate_4096.tif", 4096, 4096, 2, 2, 140, 100, 160)
ycbcr_tiff("ycbcr_2x1_deflate_4096x2048.tif", 4096, 2048, 2, 1, 60, 150, 110)
Image.new("1", (4096, 4096), 1).save(out("g4_4096.tif"), compression="group4")
Image.new("RGB", (2048, 2048), (40, 80, 160)).save(tmp("rgb.tif"))
for scheme, name in [("jpeg", "jpeg_2048.tif"), ("zstd:p22", "zstd_2048.tif"),
                     ("lzma:p9", "lzma_2048.tif")]:
    subprocess.check_call(["tiffcp", "-s", "-r", "2048", "-c", scheme, tmp("rgb.tif"), out(name)])
for name in ["ycbcr_2x2_deflate_4096.tif", "ycbcr_2x1_deflate_4096x2048.tif", "g4_4096.tif",
             "jpeg_2048.tif", "zstd_2048.tif", "lzma_2048.tif"]:
    subprocess.check_call(["tiff2rgba", "-c", "none", out(name), tmp("rgba.tif")])
    reference(name, Image.open(tmp("rgba.tif")))

with open(out("reference.txt"), "w") as f:
    f.write("\n".join(refs) + "\n")
