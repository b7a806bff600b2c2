#!/usr/bin/python3
"""Writes a small sound bank with Python's struct module, independently of the
kit's writer: a 32-byte header, three sounds, and two sets whose layer and
member records come before the set section. Usage: make_pwf.py OUT"""
import struct
import sys


def wav8(values, rate=22050):
    data = bytes(values)
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate, 1, 8)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body


def name(text, size=24):
    raw = text.encode('ascii')
    return raw + b'\0' * (size - len(raw))


HEADER = 32
sounds = [('tap', wav8([128, 200, 56, 128, 180, 76, 128, 128])),
          ('boom', wav8([128, 255, 0] * 10)),
          ('hum', wav8([128, 160, 128, 96] * 8))]
sets = [
    # name, pitch base, pitch range, range, flags, layers [(flags, range, [(sound, pitch, prange, vol, max)])]
    ('GS_TEST_SHOT', 0x10000, 0x1000, 300, 0,
     [(0x7, 100, [(0, 0x10000, 0, 255, 255)]), (0x7, 300, [(1, 0x10000, 0, 180, 200)])]),
    ('FS_TEST', 0x10000, 0, 60, 0,
     [(0x17, 0, [(0, 0x10000, 0, 255, 255), (1, 0x18000, 0, 255, 255), (2, 0x10000, 0, 255, 255)])]),
]

sound_table = HEADER
trigger_table = sound_table + 52 * len(sounds)
at = trigger_table  # no triggers
layer_records = b''
layer_offsets = []
for s in sets:
    offs = []
    for flags, rng, members in s[5]:
        member_offs = []
        member_bytes = b''
        first_member = at + 48
        for i, (snd, pitch, prange, vol, mx) in enumerate(members):
            member_offs.append(first_member + 28 * i)
            member_bytes += struct.pack('<IiiiiQ', snd, pitch, prange, vol, mx, 0)
        offs.append(at)
        member_offs += [0] * (8 - len(member_offs))
        layer_records += struct.pack('<HHIIHH8I', len(members), 0, rng, flags, 0, 0, *member_offs) + member_bytes
        at += 48 + len(member_bytes)
    layer_offsets.append(offs)
section = at
set_table = section + 24  # a section header of 24 bytes (only 20 are known)
recordings = set_table + 80 * len(sets)
set_bytes = b''
for s, offs in zip(sets, layer_offsets):
    offs = offs + [0] * (8 - len(offs))
    set_bytes += struct.pack('<I', 0) + name(s[0]) + struct.pack('<iiI8III', s[1], s[2], len(s[5]), *offs, s[3], s[4])
sound_bytes = b''
rec = b''
for n, data in sounds:
    sound_bytes += name(n) + struct.pack('<II', recordings + len(rec), len(data)) + b'\0' * 20
    rec += data
header = struct.pack('<IIIII', HEADER, 0, len(sounds), 0, section) + b'\0' * (HEADER - 20)
image = header + sound_bytes + layer_records + struct.pack('<IIIII', 24, len(sets), set_table, 0, 0) + b'\0' * 4 + set_bytes + rec
assert len(header + sound_bytes + layer_records) == section
with open(sys.argv[1], 'wb') as f:
    f.write(image)
