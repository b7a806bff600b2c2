#!/usr/bin/python3
"""Golden byte vectors of the game protocol's messages.

Built directly from the protocol's message tables with struct: each message
gets known field values at their documented offsets; the output lists the
payload bytes and the field values, and the C++ encoders and decoders must
agree with both. Run: /usr/bin/python3 golden_msgs.py > golden_msgs.txt

With "blocks FILE" it instead reads a recorded stream (each block a uint32
length and its bytes), decodes every message of every block on its own, and
prints the objects the stream leaves: "O table slot item-id x y z heading16
team serial name" (tables: 0 organics, 1 items, 3 decorations, 4 markers),
then "E n" with the count of ends of set-up (13) and world (25) streams,
then a line per scoreboard (30): "S winner count replay teams", the rows as
"organic:score:deaths:kills" and the five team scores.
"""
import struct
import sys

R, V = 2, 1

# id, flags, size of the built-in message table.
TABLE = [
    (1, R, 132), (2, R, 0), (3, R, 520), (4, R, 0), (5, R, 18), (7, R, 52), (8, R, 46),
    (9, 0, 15), (10, 0, 16), (11, R, 178), (12, R, 234), (13, R, 0), (14, 0, 18),
    (15, 0, 14), (16, R, 2), (17, R, 4), (18, R | V, 0), (19, R, 16), (20, 0, 2),
    (21, 0, 105), (23, R, 2), (24, R, 52), (25, R, 0), (26, R, 4), (27, R, 4), (28, 0, 4),
    (29, R, 0), (30, R, 409), (31, R, 0), (32, R, 7), (33, 0, 12), (34, R, 40),
    (35, R, 20), (36, 0, 2), (37, 0, 2), (38, R, 234), (39, R, 18), (40, R, 0),
    (41, 0, 16), (42, R, 15), (43, R, 43), (44, R, 0), (45, R, 0), (46, R, 0), (47, 0, 4),
    (48, 0, 1), (50, 0, 0), (51, R, 0), (52, 0, 24), (53, 0, 28), (54, 0, 28), (55, 0, 24),
    (56, 0, 20), (57, R, 4), (58, 0, 16), (59, 0, 18), (60, R, 10), (61, R, 256),
    (62, 0, 3), (63, R, 10), (64, R | V, 0), (65, R, 2), (66, R, 64), (67, 0, 3),
    (68, R, 0), (69, R, 1), (70, R, 8), (71, R, 0), (72, 0, 15), (73, 0, 256), (74, 0, 13),
    (75, 0, 1), (76, 0, 7), (77, 0, 1), (78, 0, 3), (79, R, 16), (80, 0, 2), (81, R, 32),
    (82, R, 34), (83, R, 6), (84, R, 18), (85, R, 6), (86, R, 6), (87, R, 128), (88, R, 32),
    (89, R, 1), (90, R, 9),
]
SIZE = {i: s for i, f, s in TABLE}


def table_bytes():
    out = bytearray(1024)
    for i, f, s in TABLE:
        struct.pack_into('<BBh', out, i * 4, i, f, s)
    return bytes(out)


def pattern(n, seed):
    return bytes((seed + 37 * k) & 0xFF for k in range(n))


# Field kinds: struct format, or 's' + length (text), 'x' + length (bytes).
class Msg:
    def __init__(self, key, mid, size=None):
        self.key, self.id = key, mid
        self.size = SIZE[mid] if size is None else size
        self.buf = bytearray(self.size)
        self.fields = []

    def f(self, off, fmt, name, value):
        struct.pack_into('<' + fmt, self.buf, off, value)
        self.fields.append((name, str(value)))
        return self

    def arr(self, off, fmt, name, values):
        step = struct.calcsize('<' + fmt)
        for i, v in enumerate(values):
            self.f(off + i * step, fmt, '%s[%d]' % (name, i), v)
        return self

    def s(self, off, n, name, text):
        raw = text.encode('ascii')
        assert len(raw) < n
        self.buf[off:off + len(raw)] = raw
        self.fields.append((name, 's:' + raw.hex()))
        return self

    def x(self, off, n, name, data):
        assert len(data) == n
        self.buf[off:off + n] = data
        self.fields.append((name, 'x:' + data.hex()))
        return self

    def line(self):
        assert len(self.buf) == self.size
        vals = ' '.join('%s=%s' % kv for kv in self.fields)
        return 'M %s %d %d %s %s' % (self.key, self.id, self.size, self.buf.hex() or '-', vals or '-')


def moving_head(m, item, x, y, z, h8, flags):
    # Head shared by 41, 52..56 and 79.
    return (m.f(0, 'h', 'item', item).f(2, 'i', 'x', x).f(6, 'i', 'y', y).f(10, 'i', 'z', z)
            .f(14, 'B', 'heading8', h8).f(15, 'B', 'flags', flags))


def messages():
    out = []
    tb = table_bytes()
    out.append(Msg('1', 1).f(0, 'i', 'chunk', 0).x(4, 128, 'data', tb[0:128]))
    out.append(Msg('1c7', 1).f(0, 'i', 'chunk', 7).x(4, 128, 'data', tb[896:1024]))
    for mid in (2, 4, 13, 25, 29, 31, 40, 44, 45, 46, 50, 51, 68, 71):
        out.append(Msg(str(mid), mid))

    hdr = bytearray(520)
    hdr[0:3] = b'BMS'
    hdr[3] = 15
    hdr[4:4 + 11] = b'Ice Harbour'
    hdr[0x44:0x44 + 6] = b'arctic'
    struct.pack_into('<i', hdr, 0x74, 2)
    struct.pack_into('<I', hdr, 0x78, 1 << 20)
    struct.pack_into('<iiii', hdr, 0x98, 1024, 700, 512, 256)
    out.append(Msg('3', 3).x(0, 520, 'header', bytes(hdr)))

    for mid, n in ((5, 18), (61, 256), (63, 10), (65, 2), (70, 8), (73, 256), (74, 13)):
        out.append(Msg(str(mid), mid).x(0, n, 'data', pattern(n, mid)))
    out.append(Msg('19c', 19).x(0, 16, 'data', pattern(16, 19)))

    out.append(Msg('7', 7).f(0, 'h', 'organic', 255).f(2, 'h', 'itemId', 5302)
               .f(4, 'i', 'serial', -123456).s(8, 16, 'name', 'Corporal Vance')
               .f(24, 'h', 'flags', -32768).f(26, 'i', 'x', 0x12345678).f(30, 'i', 'y', -0x1234568)
               .f(34, 'i', 'z', 0x00038000).f(38, 'i', 'heading', -0x40000000).f(42, 'B', 'team', 2)
               .f(43, 'B', 'face', 131).f(44, 'B', 'aiWeapon', 56)
               .arr(45, 'B', 'loadout', [1, 7, 12, 31, 38]).f(50, 'B', 'voice', 1)
               .f(51, 'B', 'netId', 200))
    out.append(Msg('8', 8).f(0, 'h', 'item', 1023).f(2, 'h', 'itemId', 4075)
               .s(4, 16, 'name', 'Jeep Two').f(20, 'i', 'flags', -2147483647)
               .f(24, 'i', 'x', 100 << 16).f(28, 'i', 'y', -(200 << 16)).f(32, 'i', 'z', 7 << 15)
               .f(36, 'i', 'brokenParts', 0x7FFFFFFF).f(40, 'h', 'heading16', -1)
               .f(42, 'h', 'pitch16', 0x1234).f(44, 'B', 'team', 4).f(45, 'B', 'k0', 250))
    out.append(Msg('9', 9).f(0, 'i', 'px', 0x7F3412AB).f(4, 'i', 'py', -0x21436500)
               .f(8, 'h', 'shooter', 17).f(10, 'H', 'heading16', 0xFFFE).f(12, 'h', 'pitch16', -300)
               .f(14, 'B', 'roundKind', 38))
    out.append(Msg('10', 10).f(0, 'i', 'counter', 99999).f(4, 'i', 'px', 0x0100FF10)
               .f(8, 'i', 'py', 0x0200FF80).f(12, 'B', 'heading8', 255).f(13, 'B', 'pitch8', 128)
               .f(14, 'B', 'weapon', 27).f(15, 'B', 'control', 0xA5))
    crcs = [0xDEADBEEF, 0x0376E6E7, 1, 0x80000000, 0x7FFFFFFF, 0xFFFFFFFF, 0x12345678, 0]
    out.append(Msg('11c', 11).s(0, 32, 'name', 'Raven').s(32, 32, 'name2', 'Raven')
               .arr(138, 'I', 'crc', crcs))
    out.append(Msg('11s', 11).f(64, 'h', 'x', -1000).f(66, 'h', 'y', 32767).f(68, 'h', 'z', 12)
               .f(70, 'H', 'heading16', 0xC000).f(72, 'h', 'count', 16)
               .arr(74, 'h', 'points', [256 + 3 * k for k in range(16)])
               .arr(106, 'h', 'names', [k * 7 for k in range(16)]))

    dec = Msg('12', 12).f(0, 'h', 'first', 1014).f(2, 'h', 'count', 10)
    for k in range(10):
        o = 4 + 23 * k
        (dec.f(o, 'h', 'itemId[%d]' % k, 1017 + k).f(o + 2, 'h', 'heading16[%d]' % k, -k * 1000)
            .f(o + 4, 'i', 'x[%d]' % k, k << 20).f(o + 8, 'i', 'y[%d]' % k, -(k << 18))
            .f(o + 12, 'i', 'z[%d]' % k, k).f(o + 16, 'i', 'brokenParts[%d]' % k, 1 << k)
            .f(o + 20, 'B', 'team[%d]' % k, k % 5).f(o + 21, 'B', 'flags[%d]' % k, 0xF0 + k)
            .f(o + 22, 'B', 'k0[%d]' % k, k * 20))
    out.append(dec)
    mk = Msg('38', 38).f(0, 'h', 'first', 500).f(2, 'h', 'count', 3)
    for k in range(10):
        o = 4 + 23 * k
        used = k < 3
        (mk.f(o, 'h', 'itemId[%d]' % k, 6026 + k if used else 0)
            .f(o + 2, 'i', 'x[%d]' % k, (k + 1) * 0x10001 if used else 0)
            .f(o + 6, 'i', 'y[%d]' % k, -(k + 1) * 0x20002 if used else 0)
            .f(o + 10, 'i', 'z[%d]' % k, (k + 1) * 3 if used else 0)
            .f(o + 14, 'i', 'heading16[%d]' % k, 0xFFFF - k if used else 0)
            .f(o + 18, 'B', 'team[%d]' % k, 0)
            .f(o + 19, 'i', 'speed[%d]' % k, -(k + 1) * 65536 if used else 0))
    out.append(mk)

    out.append(Msg('14', 14).f(0, 'h', 'heading16', -16384).f(2, 'h', 'organic', 200)
               .f(4, 'i', 'x', 5 << 16).f(8, 'i', 'y', 6 << 16).f(12, 'i', 'z', -(7 << 16))
               .f(16, 'B', 'flags', 0x81).f(17, 'B', 'speed', 77))
    out.append(Msg('15', 15).f(0, 'B', 'organic', 9).f(1, 'B', 'flags', 0x10).f(2, 'B', 'heading8', 64)
               .f(3, 'B', 'pitch8', 250).f(4, 'i', 'px', 0x00410003).f(8, 'i', 'py', -0x4100F0)
               .f(12, 'B', 'control', 200).f(13, 'B', 'weapon', 0x3F))
    out.append(Msg('16', 16).f(0, 'h', 'object', 1279))
    out.append(Msg('17', 17).f(0, 'h', 'object', 44).f(2, 'h', 'life', 233))
    out.append(Msg('19s', 19).f(0, 'h', 'organic', 3).f(2, 'h', 'animStart', 0)
               .f(4, 'i', 'x', 123 << 16).f(8, 'i', 'y', 456 << 16).f(12, 'i', 'z', 789))
    out.append(Msg('20', 20).f(0, 'H', 'seq', 32000))
    ts = (Msg('21', 21).arr(0, 'h', 'teamScore', [0, 15, -4, 300, -32768])
          .arr(10, 'B', 'teamHill', [0, 1, 0, 0, 1]).arr(15, 'B', 'teamFlags', [0, 2, 3, 0, 0])
          .arr(20, 'B', 'players', [(k * 5) & 0xFF for k in range(64)])
          .arr(84, 'h', 'best', [900, 800, 70, 6, 0, -1, -20, -300])
          .f(100, 'h', 'ownScore', -7).f(102, 'B', 'flags', 3).f(103, 'B', 'numPlayers', 64)
          .f(104, 'B', 'numTeams', 4))
    out.append(ts)
    out.append(Msg('23', 23).f(0, 'h', 'object', 1000))
    out.append(Msg('24', 24).f(0, 'h', 'object', 1279).f(2, 'h', 'itemId', 5002).f(4, 'B', 'itemType', 6)
               .f(5, 'B', 'team', 21).f(6, 'h', 'flags', 0x4321).f(8, 'i', 'serial', 77)
               .s(12, 16, 'name', 'Sgt Orla').f(28, 'i', 'x', -1).f(32, 'i', 'y', 1 << 30)
               .f(36, 'i', 'z', -(1 << 30)).f(40, 'h', 'heading16', 12345).f(42, 'h', 'pitch16', -12345)
               .f(44, 'B', 'face', 12).arr(45, 'B', 'loadout', [0, 2, 4, 6, 8]).f(50, 'B', 'voice', 0)
               .f(51, 'B', 'netId', 255))
    out.append(Msg('26', 26).f(0, 'i', 'delay', 100))
    out.append(Msg('27', 27).f(0, 'I', 'flags', 0x1FFF))
    out.append(Msg('28', 28).f(0, 'B', 'flags', 0x42).f(1, 'B', 'carried', 255).f(2, 'B', 'seconds', 9)
               .f(3, 'B', 'breath64', 45))
    sb = (Msg('30', 30).f(0, 'B', 'winner', 3).f(1, 'B', 'count', 70).f(2, 'B', 'replay', 1)
          .f(3, 'B', 'numTeams', 4).arr(4, 'B', 'organic', [(k * 3) & 0xFF for k in range(70)])
          .arr(74, 'h', 'score', [1000 - 29 * k for k in range(70)])
          .arr(214, 'B', 'deaths', [k for k in range(70)])
          .arr(284, 'B', 'kills', [255 - k for k in range(70)])
          .arr(354, 'h', 'teamScore', [0, 11, -22, 33, -44]).arr(364, 'h', 'teamDeaths', [0, 1, 2, 3, 4])
          .arr(374, 'h', 'teamKills', [0, 9, 8, 7, 6])
          .arr(384, 'i', 'teamShots', [0, 100000, 2, -1, 0x7FFFFFFF])
          .arr(404, 'B', 'teamCaptures', [0, 5, 4, 3, 2]))
    out.append(sb)
    out.append(Msg('32', 32).f(0, 'B', 'kind', 26).f(1, 'B', 'a', 4).f(2, 'B', 'b', 250)
               .f(3, 'h', 'x16', -512).f(5, 'h', 'y16', 511))
    out.append(Msg('33', 33).f(0, 'i', 'x', 0x8000).f(4, 'i', 'y', -0x8000).f(8, 'i', 'z', 3 << 16))
    out.append(Msg('34', 34).f(0, 'i', 'reserved0', 0).f(4, 'i', 'build', 0).f(8, 'i', 'version', 33)
               .f(12, 'i', 'reserved1', 0).f(16, 'i', 'reserved2', 0).f(20, 'i', 'reserved3', 0))
    out.append(Msg('35', 35).f(0, 'i', 'result', 5))
    out.append(Msg('36', 36).f(0, 'h', 'seconds', 1799))
    out.append(Msg('37', 37).f(0, 'B', 'organic', 12).f(1, 'B', 'event', 11))
    out.append(Msg('39', 39).f(0, 'h', 'object', -1).f(2, 'i', 'x', 10 << 16).f(6, 'i', 'y', 20 << 16)
               .f(10, 'i', 'z', (30 << 16) + 13107).f(14, 'h', 'heading16', 8192).f(16, 'B', 'kind', 2)
               .f(17, 'B', 'strength', 200))
    out.append(moving_head(Msg('41', 41), 512, 1 << 16, 2 << 16, 3 << 16, 32, 0x0F))
    out.append(Msg('42', 42).f(0, 'h', 'itemId', 4138).f(2, 'i', 'x', -5).f(6, 'i', 'y', 6)
               .f(10, 'i', 'z', -7).f(14, 'B', 'heading8', 192))
    out.append(Msg('43', 43).f(0, 'h', 'item', 300).f(2, 'h', 'itemId', 4020).s(4, 16, 'name', 'Claymore')
               .f(20, 'i', 'flags', 0x00200100).f(24, 'i', 'x', 1).f(28, 'i', 'y', 2).f(32, 'i', 'z', 3)
               .f(36, 'h', 'heading16', -2).f(38, 'h', 'pitch16', 2).f(40, 'h', 'owner', -1)
               .f(42, 'B', 'team', 1))
    out.append(Msg('47', 47).f(0, 'h', 'x16', 300).f(2, 'h', 'y16', -300))
    out.append(Msg('48', 48).f(0, 'B', 'left', 3))
    out.append(moving_head(Msg('52', 52), 1, -(1 << 16), 5, 6, 7, 8)
               .f(16, 'h', 'speed8', -200).f(18, 'h', 'targetSpeed8', 300).f(20, 'B', 'targetHeading8', 99))
    out.append(moving_head(Msg('53', 53), 2, 10, 20, 30, 40, 50)
               .f(16, 'h', 'speed8', 1000).f(18, 'h', 'targetSpeed8', -1000).f(20, 'B', 'targetHeading8', 1)
               .f(21, 'B', 'k0_22', 3).f(22, 'B', 'k4', 4).f(23, 'B', 'k13_24', 13).f(24, 'B', 'k14_24', 14)
               .f(25, 'b', 'k5_4', -5).f(26, 'b', 'k6_4', -128).f(27, 'B', 'k15', 15))
    out.append(moving_head(Msg('54', 54), 3, 11, 21, 31, 41, 51)
               .f(16, 'h', 'speed8', 256).f(18, 'h', 'targetSpeed8', 512).f(20, 'i', 'k3', -99999)
               .f(24, 'h', 'k4_4', -4096).f(26, 'B', 'targetHeading8', 200).f(27, 'B', 'k2', 2))
    out.append(moving_head(Msg('55', 55), 4, 12, 22, 32, 42, 52)
               .f(16, 'h', 'k0', -1).f(18, 'h', 'k1', 1).f(20, 'B', 'k4', 44))
    out.append(moving_head(Msg('56', 56), 1023, 13, 23, 33, 43, 53)
               .f(16, 'B', 'targetHeading8', 16).f(17, 'B', 'k4_24', 17).f(18, 'h', 'k3_8', -18))
    out.append(Msg('57', 57).f(0, 'h', 'object', 700).f(2, 'h', 'part', -1))
    out.append(Msg('58', 58).f(0, 'i', 'x', 1 << 24).f(4, 'i', 'y', -(1 << 24)).f(8, 'i', 'z', 65536)
               .f(12, 'h', 'effect', 23).f(14, 'h', 'sound', 1023))
    out.append(Msg('59', 59).f(0, 'i', 'x', 7).f(4, 'i', 'y', 8).f(8, 'i', 'z', 9).f(12, 'h', 'item', 999)
               .f(14, 'B', 'heading8', 14).f(15, 'B', 'flags', 15).f(16, 'B', 'targetHeading8', 16)
               .f(17, 'B', 'k4', 17))
    out.append(Msg('60', 60).s(0, 8, 'name', 'K01M02').f(8, 'h', 'line', 42))
    out.append(Msg('62', 62).f(0, 'B', 'organic', 255).f(1, 'B', 'team', 3).f(2, 'B', 'face', 0x7F))
    out.append(Msg('66', 66).s(0, 32, 'gameName', 'Friday Night Ops').s(32, 32, 'missionFile', 'K02M05.BMS'))
    out.append(Msg('67c', 67).f(0, 'h', 'phrase', 10).f(2, 'B', 'unused', 0))
    out.append(Msg('67s', 67).f(0, 'h', 'sound', 771).f(2, 'B', 'organic', 6))
    out.append(Msg('69', 69).f(0, 'B', 'player', 201))
    out.append(Msg('72', 72).f(0, 'i', 'x', -(300 << 16)).f(4, 'i', 'y', 300 << 16).f(8, 'i', 'z', 2 << 16)
               .f(12, 'h', 'item', 77).f(14, 'B', 'flags', 0x10))
    out.append(Msg('75', 75).f(0, 'B', 'weapon', 56))
    out.append(Msg('76', 76).f(0, 'B', 'weapon', 10).f(1, 'B', 'roundKind', 13).f(2, 'h', 'fireDelay', 31)
               .f(4, 'B', 'scopePower', 4).f(5, 'h', 'flags', 0x241))
    out.append(Msg('77', 77).f(0, 'B', 'roundKind', 27))
    out.append(Msg('78', 78).f(0, 'h', 'magazineSize', 30).f(2, 'B', 'roundKind', 27))
    out.append(moving_head(Msg('79', 79), 6, 600, 601, 602, 60, 61))
    out.append(Msg('80', 80).f(0, 'h', 'object', 256))
    out.append(Msg('81', 81).s(0, 32, 'name', 'Flank left at dawn'))
    out.append(Msg('82', 82).f(0, 'h', 'organic', 31).s(2, 32, 'name', 'Hold the ridge'))
    out.append(Msg('83', 83).f(0, 'I', 'address', 0xC0A80001).f(4, 'H', 'port', 3568))
    out.append(Msg('84', 84).s(0, 16, 'name', 'Wren').f(16, 'B', 'team', 2).f(17, 'B', 'kind', 2))
    out.append(Msg('85', 85).f(0, 'B', 'unused', 0).arr(1, 'B', 'loadout', [3, 9, 14, 22, 36]))
    out.append(Msg('86', 86).f(0, 'B', 'organic', 77).arr(1, 'B', 'loadout', [4, 10, 15, 23, 37]))
    out.append(Msg('87', 87).s(0, 32, 'serverName', 'North Ridge').s(32, 32, 'missionFile', 'MP_RIDGE.BMS')
               .s(64, 16, 'hostName', 'Kestrel').f(80, 'i', 'timeLimit', 20).f(84, 'i', 'hillLimit', 5)
               .f(88, 'i', 'maxPlayers', 17).f(92, 'i', 'replay', 1).f(96, 'i', 'gameType', 8)
               .f(100, 'i', 'teamLives', -1).f(104, 'i', 'maxKills', 50).f(108, 'i', 'respawnTime', 10)
               .f(112, 'i', 'startDelay', 2).f(116, 'i', 'destroyBuildings', 1)
               .f(120, 'i', 'deathMessages', 0).f(124, 'I', 'gameFlags', 0x80000201))
    out.append(Msg('88', 88).f(0, 'h', 'recipient', -1).f(2, 'h', 'sender', 40)
               .s(4, 16, 'name', 'Rally Point 7').f(20, 'i', 'x', 1 << 20).f(24, 'i', 'y', -(1 << 20))
               .f(28, 'i', 'z', 0))
    out.append(Msg('89', 89).f(0, 'B', 'player', 3))
    out.append(Msg('90', 90).f(0, 'h', 'sound', 499).f(2, 'h', 'x16', -100).f(4, 'h', 'y16', 100)
               .f(6, 'h', 'z16', 5).f(8, 'B', 'positioned', 1))

    # Variable size: int16 total length (itself included), one byte, text, zero.
    for key, mid, lead_name, lead, text in (('18', 18, 'channel', 2, b'Cover me, moving up'),
                                           ('18e', 18, 'channel', 0, b''),
                                           ('64', 64, 'wordId', 5, bytes([0x91, 0x33, 0x7E, 0xC4]))):
        total = 3 + len(text) + 1
        m = Msg(key, mid, size=total)
        m.f(0, 'h', 'length', total).f(2, 'B', lead_name, lead)
        m.buf[3:3 + len(text)] = text
        m.fields.append(('text', 's:' + text.hex()))
        out.append(m)
    return out


def main():
    w = sys.stdout.write
    w('# Golden vectors of the game protocol, made by golden_msgs.py.\n')
    w('# T id flags size: the message table.  B hex: the 1024 table bytes.\n')
    w('# M key id size payload-hex field=value...: one payload (s: text, x: bytes, in hex).\n')
    for i, f, s in TABLE:
        w('T %d %d %d\n' % (i, f, s))
    w('B %s\n' % table_bytes().hex())
    for m in messages():
        w(m.line() + '\n')


def read_blocks(path):
    data = open(path, 'rb').read()
    at, blocks = 0, []
    while at + 4 <= len(data):
        (n,) = struct.unpack_from('<I', data, at)
        blocks.append(data[at + 4:at + 4 + n])
        at += 4 + n
    return blocks


def text(b):
    return b.split(b'\0', 1)[0].decode('latin-1')


def decode_stream(path):
    flags = {i: f for i, f, s in TABLE}
    objects, ends, boards = {}, 0, []
    for block in read_blocks(path):
        at = 0
        while at < len(block):
            mid = block[at]
            at += 1
            f = flags.get(mid, 0)
            if f & 6:
                if at + 2 > len(block):
                    break
                at += 2
            if f & V:
                if at + 2 > len(block):
                    break
                (size,) = struct.unpack_from('<h', block, at)
                if size < 2:
                    break
            else:
                size = SIZE.get(mid, 0)
            if at + size > len(block):
                break
            p = block[at:at + size]
            at += size
            if mid == 7:
                org, item, serial = struct.unpack_from('<hhi', p, 0)
                x, y, z, h = struct.unpack_from('<iiiI', p, 26)
                objects[(0, org)] = (item, x, y, z, h >> 16, p[42], serial & 0xFFFFFFFF, text(p[8:24]))
            elif mid == 8:
                idx, item = struct.unpack_from('<hh', p, 0)
                x, y, z = struct.unpack_from('<iii', p, 24)
                (h,) = struct.unpack_from('<H', p, 40)
                objects[(1, idx)] = (item, x, y, z, h, p[44], 0, text(p[4:20]))
            elif mid == 24:
                idx, item, itype, team = struct.unpack_from('<hhBB', p, 0)
                (serial,) = struct.unpack_from('<i', p, 8)
                x, y, z = struct.unpack_from('<iii', p, 28)
                (h,) = struct.unpack_from('<H', p, 40)
                key = (0, idx) if idx < 256 else (1, idx - 256)
                if itype == 0:
                    objects.pop(key, None)
                else:
                    objects[key] = (item, x, y, z, h, team, serial & 0xFFFFFFFF if idx < 256 else 0,
                                    text(p[12:28]))
            elif mid == 16:
                (idx,) = struct.unpack_from('<h', p, 0)
                objects.pop((0, idx) if idx < 256 else (1, idx - 256), None)
            elif mid in (12, 38):
                first, count = struct.unpack_from('<hh', p, 0)
                for n in range(count):
                    r = 4 + 23 * n
                    if mid == 12:
                        item, h = struct.unpack_from('<hH', p, r)
                        x, y, z = struct.unpack_from('<iii', p, r + 4)
                        team, table = p[r + 20], 3
                    else:
                        (item,) = struct.unpack_from('<h', p, r)
                        x, y, z, h = struct.unpack_from('<iiii', p, r + 2)
                        team, table = 0, 4
                    if item == 0:
                        objects.pop((table, first + n), None)
                    else:
                        objects[(table, first + n)] = (item, x, y, z, h, team, 0, '')
            elif mid in (13, 25):
                ends += 1
            elif mid == 30:
                winner, count, replay, teams = struct.unpack_from('<BBBB', p, 0)
                rows = []
                for n in range(min(count, 70)):
                    (score,) = struct.unpack_from('<h', p, 74 + 2 * n)
                    rows.append('%d:%d:%d:%d' % (p[4 + n], score, p[214 + n], p[284 + n]))
                team_scores = struct.unpack_from('<5h', p, 354)
                boards.append('S %d %d %d %d %s T %s' % (winner, count, replay, teams, ' '.join(rows),
                                                       ' '.join(str(t) for t in team_scores)))
    for (table, slot) in sorted(objects):
        item, x, y, z, h, team, serial, name = objects[(table, slot)]
        print('O %d %d %d %d %d %d %d %d %d %s' % (table, slot, item, x, y, z, h, team, serial, name))
    print('E %d' % ends)
    for b in boards:
        print(b)


if len(sys.argv) == 3 and sys.argv[1] == 'blocks':
    decode_stream(sys.argv[2])
else:
    main()
