#!/usr/bin/python3
"""Writes the seed blocks of fuzz/msgblock.cpp from golden_msgs.txt.

Run from the source root: /usr/bin/python3 tests/session/make_msgblock_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', '..', 'fuzz', 'corpus', 'msgblock')

table, payloads = {}, {}
for line in open(os.path.join(HERE, 'golden_msgs.txt')):
    f = line.split()
    if not f:
        continue
    if f[0] == 'T':
        table[int(f[1])] = (int(f[2]), int(f[3]))
    elif f[0] == 'M':
        payloads[f[1]] = (int(f[2]), bytes.fromhex(f[4]) if f[4] != '-' else b'')


def frame(key, seq):
    mid, p = payloads[key]
    flags = table[mid][0]
    head = bytes([mid]) + (struct.pack('<H', seq) if flags & 6 else b'')
    return head + p


def block(keys, first_seq=1):
    return b''.join(frame(k, first_seq + i) for i, k in enumerate(keys))


def hostile_chunk():
    c = bytearray(128)
    struct.pack_into('<BBh', c, 9 * 4, 9, 1, 0)
    struct.pack_into('<BBh', c, 20 * 4, 20, 0, 32767)
    return bytes(c)


seeds = {
    'server_mix': b'\x00' + block(['7', '8', '9', '14', '15', '18', '20', '21', '5', '73', '79', '90']),
    'client_mix': b'\x02' + block(['10', '11c', '33', '42', '64', '67c', '85', '88', '19c']),
    'setup_stream': b'\x00' + block(['1', '1c7', '87', '66', '3', '13', '12', '38', '25']),
    'duplicates': b'\x00' + frame('16', 9) + frame('16', 9) + frame('20', 0) + frame('30', 9),
    'cut_off': b'\x00' + block(['24', '43'])[:-5],
    # A hostile table chunk: message 20 claims 32767 bytes, 9 becomes variable.
    'hostile_table': b'\x01' + hostile_chunk() + block(['9', '20', '9']),
}
os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), 'wb') as fh:
        fh.write(data)
