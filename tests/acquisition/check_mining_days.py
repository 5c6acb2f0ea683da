#!/usr/bin/env python3
"""Checks the MINTIM and MINOPP day files a link fetch built against the NKNJRA files of the same
races: every mining line has the card (start time to grade; a steeplechase race may have lost its
going to a going announcement, which names turf and dirt only), the refund flags, the payouts and
each horse's finishing position of its NKNJRA line; its index values lie in 40-90 and fall
strictly with the rank. Usage: check_mining_days.py DATA_DIR FILE... (files as KIND/yyyy/mmdd.DAT)."""
import os
import sys


def lines(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data.endswith(b"\r\n") or not data, path + ": no CR LF at the end"
    return [l for l in data.split(b"\r\n") if l]


def entries(line):
    out = []
    for i in range(18):
        e = line[46 + 7 * i: 53 + 7 * i]
        horse = int(e[0:2])
        if horse:
            out.append((horse, int(e[2:5]), int(e[5:7])))
    return out


def main():
    root, files = sys.argv[1], sys.argv[2:]
    problems, races = [], 0
    for rel in files:
        kind, year, name = rel.split("/")
        nkn_path = os.path.join(root, "NKNJRA", year, name)
        nkn = {l[:12]: l for l in lines(nkn_path)}
        previous = b""
        for line in lines(os.path.join(root, rel)):
            races += 1
            key = line[:12]
            where = "%s %s" % (rel, key.decode())
            if len(line) != 688:
                problems.append("%s: %d bytes" % (where, len(line)))
                continue
            if key <= previous:
                problems.append("%s: not in key order" % where)
            previous = key
            if line[687:688] not in (b"1", b"2", b"3", b"7"):
                problems.append("%s: mining data type %r" % (where, line[687:688]))
            other = nkn.get(key)
            if other is None:
                problems.append("%s: no NKNJRA line" % where)
                continue
            card = line[12:46]
            if card[6:7] == b"3" and card[11:12] == b"0":
                # A going announcement leaves a steeplechase race without going.
                card = card[:11] + other[23:24] + card[12:]
            if card != other[12:46]:
                problems.append("%s: card differs: %r / %r" % (where, card, other[12:46]))
            for lo, hi, what in ((172, 190, "refund flags"), (190, 687, "payouts")):
                if line[lo:hi] != other[lo:hi]:
                    problems.append("%s: %s differ: %r / %r" % (where, what, line[lo:hi], other[lo:hi]))
            finish = {h: f for h, _, f in entries(other)}
            mine = entries(line)
            if {h for h, _, _ in mine} != set(finish):
                problems.append("%s: horses differ" % where)
            for h, _, f in mine:
                if finish.get(h) != f:
                    problems.append("%s: horse %d finished %s, NKNJRA %s" % (where, h, f, finish.get(h)))
            values = [v for _, v, _ in mine]
            if any(v < 40 or v > 90 for v in values) or any(a <= b for a, b in zip(values, values[1:])):
                problems.append("%s: index values %s" % (where, values))
    for p in problems[:20]:
        print("FAIL:", p)
    if not races:
        print("FAIL: no race lines")
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
