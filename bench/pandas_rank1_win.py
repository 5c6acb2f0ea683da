#!/usr/bin/env python3
"""The comparison script for the simulation benchmark: reads the same day files as
`varnello-cli simulate` and computes the same totals with pandas, for the rule "rank 1 of the
computer index at 80 to 90, win on it, 100 yen" over a date range.

Usage: pandas_rank1_win.py DATA_DIR [FROM yyyymmdd] [TO yyyymmdd]
Prints the totals as JSON with the CLI's keys, so the two outputs can be compared.
"""
import glob
import json
import os
import sys

try:
    import pandas as pd
except ImportError:
    sys.exit("pandas_rank1_win.py needs pandas: sudo apt-get install python3-pandas")


def main():
    data = sys.argv[1]
    lo = sys.argv[2] if len(sys.argv) > 2 else "00000000"
    hi = sys.argv[3] if len(sys.argv) > 3 else "99999999"
    files = []
    for year in sorted(glob.glob(os.path.join(data, "NKNJRA", "*"))):
        y = os.path.basename(year)
        for f in sorted(glob.glob(os.path.join(year, "*.DAT"))):
            d = y + os.path.basename(f)[:4]
            if lo <= d <= hi:
                files.append(f)
    chunks = []
    for f in files:
        with open(f, "rb") as fh:
            chunks.append(fh.read())
    lines = pd.Series(b"".join(chunks).decode("latin-1").split("\r\n"))
    lines = lines[lines.str.len().isin([687, 688])]
    df = pd.DataFrame({
        "course": lines.str.slice(8, 10),
        "race": lines.str.slice(10, 12),
        "runners": lines.str.slice(16, 18),
        "track": lines.str.slice(18, 19).astype(int),
        "distance": lines.str.slice(19, 23).astype(int),
        "going": lines.str.slice(23, 24).astype(int),
        "horse1": lines.str.slice(46, 48).astype(int),
        "index1": lines.str.slice(48, 51).astype(int),
    })
    for i in range(3):
        df[f"win{i}"] = lines.str.slice(190 + 11 * i, 192 + 11 * i).astype(int)
        df[f"pay{i}"] = lines.str.slice(192 + 11 * i, 201 + 11 * i).astype("int64")
    ok = (
        (df.win0 != 0)
        & df.course.between("01", "10") & df.race.between("01", "12") & df.runners.between("01", "18")
        & df.track.between(1, 3) & df.going.between(1, 4) & df.distance.between(0, 9999)
        & df.index1.between(80, 90) & (df.runners >= "01") & (df.horse1 > 0)
    )
    df = df[ok]
    hits = sum((df[f"win{i}"] == df.horse1) & (df[f"win{i}"] != 0) for i in range(3))
    payout = sum(((df[f"win{i}"] == df.horse1) & (df[f"win{i}"] != 0)) * df[f"pay{i}"] for i in range(3))
    races = len(df)
    out = {
        "races": races,
        "hitRaces": int((hits > 0).sum()),
        "points": races,
        "hits": int(hits.sum()),
        "purchase": races * 100,
        "payout": int(payout.sum()),
    }
    out["profit"] = out["payout"] - out["purchase"]
    print(json.dumps(out))


if __name__ == "__main__":
    main()
