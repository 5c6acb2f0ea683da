#!/usr/bin/env python3
"""Checks of cli_simulate_test.sh on the JSON that varnello-cli simulate printed.

units DIR: DIR/{total,race,day,month}.json hold the same run per unit; their keys are exact and
their rows add up to the totals.  ranking JSON: the --all-patterns output is ranked by profit.
search JSON: the races found in both sides and the three statistics tables.
discover JSON: the exact keys of a discovery report, rules best training return first per fold.
"""
import json
import sys


def units():
    d = sys.argv[2]
    keys = ["result", "races", "hitRaces", "points", "hits", "purchase", "payout", "profit", "maxDrawdown",
            "longestLosingStreak", "rows"]
    failures = []

    def bad(msg):
        print("FAIL:", msg)
        failures.append(msg)

    total = json.load(open(f"{d}/total.json"))
    if list(total) != keys: bad(f"keys {list(total)}")
    if total["rows"] != []: bad("total has rows")
    if total["races"] == 0: bad("no race simulated")
    if total["profit"] != total["payout"] - total["purchase"]: bad("profit")
    rowkeys = {"race": ["date", "course", "race", "points", "hits", "purchase", "payout"],
               "day": ["period", "points", "hits", "purchase", "payout", "races", "hitRaces"],
               "month": ["period", "points", "hits", "purchase", "payout", "races", "hitRaces"]}
    for unit, rk in rowkeys.items():
        r = json.load(open(f"{d}/{unit}.json"))
        for k in keys[:-1]:
            if r[k] != total[k]: bad(f"{unit}: {k} {r[k]} != {total[k]}")
        for row in r["rows"]:
            if list(row) != rk: bad(f"{unit} row keys {list(row)}")
        for k in ["points", "hits", "purchase", "payout"]:
            if sum(row[k] for row in r["rows"]) != total[k]: bad(f"{unit}: rows of {k} do not add up")
        if unit == "race" and len(r["rows"]) != total["races"]: bad("one row per counted race")
        if unit == "month" and [row["period"] for row in r["rows"]] != ["202401", "202402", "202403"]:
            bad(f"months {[row['period'] for row in r['rows']]}")
    return 1 if failures else 0


def ranking():
    r = json.loads(sys.argv[2])
    p = r["patterns"]
    if len(p) + len(r["refused"]) != 7:
        print("FAIL: patterns", r)
        return 1
    if [x["profit"] for x in p] != sorted((x["profit"] for x in p), reverse=True):
        print("FAIL: order", p)
        return 1
    return 0


def search():
    r = json.loads(sys.argv[2])
    ok = list(r) == ["result", "found", "races", "statistics"] and r["found"] == len(r["races"]) > 0
    ok = ok and all(list(x) == ["date", "course", "race", "name"] and x["date"].startswith("202402") for x in r["races"])
    ok = ok and {x["course"] > "10" for x in r["races"]} == {False, True}  # both sides
    ok = ok and [len(r["statistics"][k]) for k in ["rank", "index", "percent"]] == [3, 6, 3]
    if not ok:
        print("FAIL: search", r)
    return 0 if ok else 1


def discover():
    r = json.loads(sys.argv[2])
    failures = []
    if list(r) != ["result", "candidates", "rules", "expectedByChance"]: failures.append(f"keys {list(r)}")
    if r["result"] != 0 or r["candidates"] <= 0 or not r["rules"]: failures.append("empty report")
    vkeys = ["races", "hits", "returnRate", "profit", "maxDrawdown", "returnRateLow", "returnRateHigh"]
    for rule in r["rules"]:
        if list(rule) != ["pattern", "train", "validate"]: failures.append(f"rule keys {list(rule)}")
        if list(rule["validate"]) != vkeys: failures.append(f"validate keys {list(rule['validate'])}")
        v = rule["validate"]
        if not v["returnRateLow"] <= v["returnRate"] <= v["returnRateHigh"]: failures.append(f"interval {v}")
        if rule["train"]["races"] < 20: failures.append("a rule below the fewest races")
    for a, b in zip(r["rules"], r["rules"][1:]):
        if a["train"]["fold"] == b["train"]["fold"] and a["train"]["returnRate"] < b["train"]["returnRate"]:
            failures.append("not best first")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


sys.exit({"units": units, "ranking": ranking, "search": search, "discover": discover}[sys.argv[1]]())
