#!/usr/bin/env python3
"""Writes the small seed corpus of the fuzz targets into corpus/<target>/ (run from anywhere)."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def chunk(cid, body, pad=True):
    out = cid + struct.pack('<I', len(body)) + body
    return out + (b'\0' if pad and len(body) % 2 else b'')


def fmt(tag, channels, rate, bits, size=16):
    align = channels * ((bits + 7) // 8)
    b = struct.pack('<HHIIHH', 0xFFFE if size == 40 else tag, channels, rate, rate * align, align, bits)
    if size >= 18:
        b += struct.pack('<H', 22 if size == 40 else 0)
    if size == 40:
        b += struct.pack('<HIH', bits, 0, tag) + bytes([0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71])
    return chunk(b'fmt ', b)


def riff(body):
    return b'RIFF' + struct.pack('<I', len(body) + 4) + b'WAVE' + body


def tone(n, bits):
    vals = [math.sin(2 * math.pi * 5 * j / n) * 0.8 for j in range(n)]
    if bits == 8:
        return bytes(int(v * 127) + 128 for v in vals)
    if bits == 16:
        return b''.join(struct.pack('<h', int(v * 32767)) for v in vals)
    if bits == 24:
        return b''.join(struct.pack('<i', int(v * 8388607))[:3] for v in vals)
    if bits == 32:
        return b''.join(struct.pack('<f', v) for v in vals)
    raise ValueError(bits)


WAVS = {
    'pcm16_mono.wav': riff(fmt(1, 1, 44100, 16) + chunk(b'data', tone(32, 16))),
    'pcm16_stereo_96k.wav': riff(fmt(1, 2, 96000, 16) + chunk(b'data', tone(32, 16))),
    'pcm8.wav': riff(fmt(1, 1, 8000, 8) + chunk(b'data', tone(33, 8))),
    'pcm24_extensible.wav': riff(fmt(1, 2, 48000, 24, 40) + chunk(b'data', tone(24, 24))),
    'float_fmt18.wav': riff(fmt(3, 1, 22050, 32, 18) + chunk(b'data', tone(16, 32))),
    'list_first_odd_chunk.wav': riff(chunk(b'LIST', b'INFOabc') + fmt(1, 1, 44100, 16) + chunk(b'data', tone(8, 16))),
    'data_before_fmt.wav': riff(chunk(b'data', tone(8, 16)) + fmt(1, 1, 44100, 16)),
}

LINES = [round(100 * math.sin(2 * math.pi * 4 * j / 64) + 511) for j in range(65)]
DUMPS = {
    'header_crlf.dmp': '@@Hexadecimal\r\n' + ''.join('0x%08X\r\n' % v for v in LINES),
    'plain_lf.dat': ''.join('%X\n' % v for v in LINES[:20]),
    'mixed.dmp': '@@hexadecimal\r0X1FF\n\n1 2\r\n0x\r\n0xFFFFFFFF\n80000000',
}


def write(target, files, mode):
    d = os.path.join(HERE, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(d, name), mode) as f:
            f.write(content)


write('wav_reader', WAVS, 'wb')
write('hex_dump', {k: v.encode('utf-8') for k, v in DUMPS.items()}, 'wb')
