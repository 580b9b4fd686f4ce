#!/usr/bin/env python3
"""Draws Varenta's pictures and their masks into this folder as PNG files.

Run once by hand when a picture changes; the build only compiles the PNG files. Pictures are
8-bit RGB; masks are 1-bit greyscale, black where the picture shows and white where it is
transparent, the form a Qt transparency mask takes. Only the standard library is needed.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

WHITE = (255, 255, 255)
INK = (46, 78, 130)
PAPER = (246, 248, 252)
BACK_PAPER = (214, 224, 240)
FOLD = (190, 206, 230)
LINES = (150, 174, 210)
BADGE = (47, 111, 208)
BADGE_EDGE = (24, 64, 140)
ARROW = (224, 123, 0)
ARROW_EDGE = (150, 78, 0)


def write_png(name, width, height, rows, colour_type, bit_depth):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def draw(name, width, height, colour_at):
    """colour_at(x, y) gives an RGB triple, or None where the picture is transparent."""
    picture, mask = [], []
    for y in range(height):
        row, bits = bytearray(), [0] * width
        for x in range(width):
            colour = colour_at(x, y)
            row += bytes(colour or WHITE)
            bits[x] = 1 if colour is None else 0
        picture.append(bytes(row))
        packed = bytearray((width + 7) // 8)
        for x, bit in enumerate(bits):
            packed[x // 8] |= bit << (7 - x % 8)
        mask.append(bytes(packed))
    write_png(name + ".png", width, height, picture, 2, 8)
    write_png(name + "_Mask.png", width, height, mask, 0, 1)


# --- file128: two sheets of paper, one behind the other, with a folded corner ---------------------

def in_sheet(x, y, left, top, width, height, fold):
    if not (left <= x < left + width and top <= y < top + height):
        return False
    return (x - (left + width - fold)) <= (y - top)


def sheet(x, y, left, top, width, height, fold, paper, lines):
    if not in_sheet(x, y, left, top, width, height, fold):
        return None
    if not in_sheet(x, y, left + 2, top + 2, width - 4, height - 4, fold - 1):
        return INK
    corner_x = left + width - fold
    if x >= corner_x - 1 and y <= top + fold and (x - corner_x) >= (y - top) - 1:
        return INK if (x - corner_x) - (y - top) >= -2 or x == corner_x - 1 or y == top + fold else FOLD
    if lines:
        line = (y - top - 24) % 10
        last = (y - top - 24) // 10 == 5
        right = left + width - (28 if last else 12)
        if top + 24 <= y < top + height - 12 and line < 3 and left + 10 <= x < right:
            return LINES
    return paper


def file128(x, y):
    front = sheet(x, y, 8, 11, 66, 80, 18, PAPER, True)
    if front is not None:
        return front
    return sheet(x, y, 24, 2, 66, 80, 18, BACK_PAPER, False)


# --- tooo: an arrow that points from the files to their count --------------------------------------

def in_arrow(x, y, shrink):
    middle = 13
    if 1 + shrink <= x <= 12 and abs(y - middle) <= 4 - shrink:
        return True
    tip = 23 - shrink
    return 11 + shrink <= x <= tip and abs(y - middle) <= (tip - x) * 12 / (tip - 11 - shrink + 0.01)


def tooo(x, y):
    if not in_arrow(x, y, 0):
        return None
    return ARROW if in_arrow(x, y, 1.6) else ARROW_EDGE


# --- numbers: a round badge with the digits 1 2 3 ---------------------------------------------------

DIGITS = {
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["####.", "....#", "....#", ".###.", "....#", "....#", "####."],
}
SCALE = 4


def digit_pixel(x, y, left, top):
    for index, digit in enumerate("123"):
        column = (x - left - index * 6 * SCALE) // SCALE
        row = (y - top) // SCALE
        if 0 <= column < 5 and 0 <= row < 7 and x - left - index * 6 * SCALE >= 0:
            if DIGITS[digit][row][column] == "#":
                return True
    return False


def numbers(x, y):
    distance = math.hypot(x + 0.5 - 50, y + 0.5 - 47.5)
    if distance > 46:
        return None
    if distance > 43:
        return BADGE_EDGE
    if digit_pixel(x, y, 17, 34):
        return WHITE
    return BADGE


if __name__ == "__main__":
    draw("file128", 94, 93, file128)
    draw("tooo", 25, 27, tooo)
    draw("numbers", 100, 95, numbers)
