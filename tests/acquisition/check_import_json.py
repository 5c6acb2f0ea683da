"""Checks the JSON answer of `varnello-cli import` of a successful run (argument 1)."""
import json
import sys

d = json.loads(sys.argv[1])
assert list(d) == ["result", "records", "files", "skippedFiles", "lastFileTimestamp", "log"], list(d)
assert d["result"] == 0 and d["records"] > 0 and d["files"] > 0 and d["skippedFiles"] > 0, d
assert len(d["lastFileTimestamp"]) == 14 and "全件DBに反映されました" in d["log"], d
