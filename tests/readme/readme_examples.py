#!/usr/bin/env python3
"""Runs the examples of README.md and compares what they show with what the programs print.

An example is a fenced block of README.md:
  ```console   commands after "$ " (a line ending in "\\" goes on), each followed by the output it
               shows; the output is compared with what the command prints on standard output
  ```sh        commands only (one a line, "#" lines are comments): each must succeed
Other fences (text, ini, json, ...) are not run; a command line ("$ ..." or "varnello-cli ...")
outside a console or sh fence is an error, so no example escapes the test.

Shown output is compared so:
  - JSON (the output starts with "{" or "["): every key and value shown must be there. "..." stands
    for more: as an array item (items left out, before or after), as an object member (keys left
    out) and inside a string (any text). An object without "..." must have exactly the keys shown.
  - plain lines: line by line; "..." inside a line stands for any text, a line "..." for any lines.
  - "#" at the start of an output line begins a remark, not compared.

A comment "<!-- example: WORDS -->" on the line before a fence changes how it is run:
  shape       only the form is compared: JSON keys (not values), for plain output nothing but
              that the command succeeded
  exit N      every command of the block ends with N (default 0)
  keychain    needs the OS keychain (skipped, and said, when the run has none)
  skip: WHY   not run (WHY says what it would need)

The blocks run in their order in one working folder, in one shell per block (variables set in a
block stay within it), with the programs' folder first in PATH. The README's own example block
writes the example data folder the other examples read.

Usage: readme_examples.py README BIN_DIR WORK_DIR [--no-keychain]
Exit 0 when every example matched, 1 otherwise (each mismatch is printed).
"""
import json
import os
import re
import subprocess
import sys

ELLIPSIS = object()  # "..." as an array item or object member


class Parser:
    """JSON with "..." allowed as an array item or an object member."""

    def __init__(self, text):
        self.s = text
        self.i = 0

    def ws(self):
        while self.i < len(self.s) and self.s[self.i] in " \t\r\n":
            self.i += 1

    def value(self):
        self.ws()
        if self.s.startswith("...", self.i):
            self.i += 3
            return ELLIPSIS
        c = self.s[self.i]
        if c == "{":
            self.i += 1
            obj, more = {}, False
            self.ws()
            if self.s[self.i] == "}":
                self.i += 1
                return {"members": obj, "more": False}
            while True:
                self.ws()
                if self.s.startswith("...", self.i):
                    self.i += 3
                    more = True
                else:
                    key = self.string()
                    self.ws()
                    if self.s[self.i] != ":":
                        raise ValueError("':' expected at %d" % self.i)
                    self.i += 1
                    obj[key] = self.value()
                self.ws()
                if self.s[self.i] == ",":
                    self.i += 1
                    continue
                if self.s[self.i] == "}":
                    self.i += 1
                    return {"members": obj, "more": more}
                raise ValueError("',' or '}' expected at %d" % self.i)
        if c == "[":
            self.i += 1
            items = []
            self.ws()
            if self.s[self.i] == "]":
                self.i += 1
                return items
            while True:
                items.append(self.value())
                self.ws()
                if self.s[self.i] == ",":
                    self.i += 1
                    continue
                if self.s[self.i] == "]":
                    self.i += 1
                    return items
                raise ValueError("',' or ']' expected at %d" % self.i)
        if c == '"':
            return self.string()
        m = re.compile(r"-?\d+(\.\d+)?([eE][-+]?\d+)?|true|false|null").match(self.s, self.i)
        if not m:
            raise ValueError("a value expected at %d: %r" % (self.i, self.s[self.i:self.i + 20]))
        self.i = m.end()
        return json.loads(m.group(0))

    def string(self):
        self.ws()
        m = re.compile(r'"(?:[^"\\]|\\.)*"').match(self.s, self.i)
        if not m:
            raise ValueError("a string expected at %d" % self.i)
        self.i = m.end()
        return json.loads(m.group(0))


def parse_shown(text):
    p = Parser(text)
    v = p.value()
    p.ws()
    if p.i != len(p.s):
        raise ValueError("text after the JSON value: %r" % p.s[p.i:p.i + 40])
    return v


def text_matches(shown, actual):
    if "..." not in shown:
        return shown == actual
    pattern = ".*".join(re.escape(part) for part in shown.split("..."))
    return re.fullmatch(pattern, actual, re.S) is not None


def json_diff(shown, actual, path, shape_only):
    """A list of differences between a shown value and a printed one."""
    if isinstance(shown, dict) and "members" in shown:
        if not isinstance(actual, dict):
            return ["%s: an object is shown, %s printed" % (path or "top", json.dumps(actual, ensure_ascii=False)[:80])]
        out = []
        for key, value in shown["members"].items():
            if key not in actual:
                out.append("%s.%s: shown but not printed" % (path, key))
            else:
                out += json_diff(value, actual[key], path + "." + key, shape_only)
        if not shown["more"]:
            extra = [k for k in actual if k not in shown["members"]]
            if extra:
                out.append("%s: printed but not shown: %s" % (path or "top", ", ".join(extra)))
        return out
    if isinstance(shown, list):
        if not isinstance(actual, list):
            return ["%s: an array is shown, %s printed" % (path, json.dumps(actual, ensure_ascii=False)[:80])]
        if ELLIPSIS in shown:
            cut = shown.index(ELLIPSIS)
            head, tail = shown[:cut], [v for v in shown[cut + 1:] if v is not ELLIPSIS]
            if len(head) + len(tail) > len(actual):
                return ["%s: %d items shown, %d printed" % (path, len(head) + len(tail), len(actual))]
            pairs = list(zip(head, actual)) + list(zip(tail, actual[len(actual) - len(tail):]))
        else:
            if len(shown) != len(actual) and not shape_only:
                return ["%s: %d items shown, %d printed" % (path, len(shown), len(actual))]
            pairs = list(zip(shown, actual))
        out = []
        for n, (s, a) in enumerate(pairs):
            out += json_diff(s, a, "%s[%d]" % (path, n), shape_only)
        return out
    if shown is ELLIPSIS:
        return []
    if shape_only:
        kinds = (type(shown) in (int, float)) == (type(actual) in (int, float)) and (
            isinstance(shown, str) == isinstance(actual, str)) and (isinstance(shown, bool) == isinstance(actual, bool))
        return [] if kinds or shown is None or actual is None else [
            "%s: shown %s, printed %s" % (path, json.dumps(shown, ensure_ascii=False), json.dumps(actual, ensure_ascii=False))]
    if isinstance(shown, str) and isinstance(actual, str):
        ok = text_matches(shown, actual)
    elif isinstance(shown, bool) or isinstance(actual, bool) or shown is None or actual is None:
        ok = shown is actual
    elif isinstance(shown, (int, float)) and isinstance(actual, (int, float)):
        ok = abs(shown - actual) < 1e-9
    else:
        ok = False
    return [] if ok else ["%s: shown %s, printed %s" % (path, json.dumps(shown, ensure_ascii=False),
                                                        json.dumps(actual, ensure_ascii=False))]


def lines_match(shown, actual):
    """Whether the shown lines (with "..." lines and "..." inside lines) match the printed ones."""
    memo = {}

    def go(i, j):
        if (i, j) in memo:
            return memo[(i, j)]
        if i == len(shown):
            r = j == len(actual)
        elif shown[i].strip() == "...":
            r = any(go(i + 1, k) for k in range(j, len(actual) + 1))
        else:
            r = j < len(actual) and text_matches(shown[i].rstrip(), actual[j].rstrip()) and go(i + 1, j + 1)
        memo[(i, j)] = r
        return r

    return go(0, 0)


def without_remark(line):
    return re.sub(r"\s+#( .*)?$", "", line) if not line.lstrip().startswith("{") else line


def read_examples(readme):
    """The examples of the README: (line number, kind, marker words, lines); and the errors."""
    lines = open(readme, encoding="utf-8").read().split("\n")
    blocks, errors = [], []
    i, marker = 0, ""
    while i < len(lines):
        line = lines[i]
        m = re.match(r"^(\s*)```(\S*)\s*$", line)
        if m:
            indent, lang = len(m.group(1)), m.group(2)
            body, j = [], i + 1
            while j < len(lines) and not re.match(r"^\s*```\s*$", lines[j]):
                body.append(lines[j][indent:] if lines[j][:indent].strip() == "" else lines[j])
                j += 1
            if lang in ("console", "sh"):
                blocks.append((i + 1, lang, marker, body))
            else:
                for k, b in enumerate(body):
                    if b.startswith("$ "):
                        errors.append("README.md:%d: a command in a %s fence: make it a console example"
                                      % (i + 2 + k, lang or "plain"))
            marker = ""
            i = j + 1
            continue
        m = re.match(r"^\s*<!--\s*example:\s*(.*?)\s*-->\s*$", line)
        if m:
            marker = m.group(1)
        elif line.strip():
            marker = ""
            if re.match(r"^(    |\t)\s*(\$ |varnello-cli |varnello-demo-data )", line):
                errors.append("README.md:%d: an example outside a fence: put it in a console or sh fence" % (i + 1))
        i += 1
    return blocks, errors


def commands_of(lang, body):
    """(command, shown output lines) pairs of a block."""
    out, k = [], 0
    while k < len(body):
        line = body[k]
        if lang == "console":
            if not line.startswith("$ "):
                if line.strip() and not out:
                    raise ValueError("output before the first command: %r" % line)
                if out:
                    out[-1][1].append(line)
                k += 1
                continue
            cmd = line[2:]
        else:
            if not line.strip() or line.lstrip().startswith("#"):
                k += 1
                continue
            cmd = line
        while cmd.endswith("\\") and k + 1 < len(body):
            k += 1
            cmd = cmd[:-1] + "\n" + body[k]
        out.append((cmd, []))
        k += 1
    for _, shown in out:
        while shown and not shown[-1].strip():
            shown.pop()
    return out


def run_block(commands, work, env):
    """Runs the commands in one shell: (exit code, standard output, standard error) of each."""
    script = []
    for n, (cmd, _) in enumerate(commands):
        script.append("exec >%s/.out%d 2>%s/.err%d" % (work, n, work, n))
        script.append(cmd)
        script.append("echo $? >%s/.rc%d" % (work, n))
    subprocess.run(["bash", "-c", "\n".join(script)], cwd=work, env=env, stdin=subprocess.DEVNULL, timeout=600)
    results = []
    for n in range(len(commands)):
        def read(name):
            try:
                with open(os.path.join(work, ".%s%d" % (name, n)), encoding="utf-8", errors="replace") as f:
                    return f.read()
            except FileNotFoundError:
                return None
        rc = read("rc")
        results.append((int(rc) if rc else None, read("out") or "", read("err") or ""))
    return results


def main():
    readme, bindir, work = sys.argv[1:4]
    keychain = "--no-keychain" not in sys.argv[4:]
    blocks, errors = read_examples(readme)
    failures = list(errors)
    env = dict(os.environ)
    env["PATH"] = bindir + os.pathsep + env.get("PATH", "")
    env.pop("VARNELLO_HOME", None)
    os.makedirs(work, exist_ok=True)
    ran = skipped = 0
    for line_no, lang, marker, body in blocks:
        words = [w.strip() for w in marker.split(",")] if marker else []
        where = "README.md:%d" % line_no
        if any(w.startswith("skip") for w in words):
            print("%s: not run (%s)" % (where, marker))
            skipped += 1
            continue
        if "keychain" in words and not keychain:
            print("%s: not run (no keychain here)" % where)
            skipped += 1
            continue
        expected_rc = 0
        for w in words:
            if w.startswith("exit "):
                expected_rc = int(w.split()[1])
        shape = "shape" in words
        try:
            commands = commands_of(lang, body)
        except ValueError as e:
            failures.append("%s: %s" % (where, e))
            continue
        results = run_block(commands, work, env)
        ran += 1
        for (cmd, shown), (rc, out, err) in zip(commands, results):
            head = "%s: $ %s" % (where, cmd.split("\n")[0])
            if rc != expected_rc:
                failures.append("%s\n  exit %s, %d expected\n  stderr: %s\n  stdout: %s" %
                                (head, rc, expected_rc, err.strip()[:600], out.strip()[:600]))
                continue
            shown = [without_remark(s) for s in shown]
            while shown and not shown[-1].strip():
                shown.pop()
            if not shown:
                continue
            if shown[0].lstrip().startswith(("{", "[")):
                try:
                    value = parse_shown(" ".join(s.strip() for s in shown))
                except (ValueError, IndexError) as e:
                    failures.append("%s\n  the shown JSON does not read: %s" % (head, e))
                    continue
                try:
                    printed = json.loads(out)
                except ValueError:
                    failures.append("%s\n  JSON shown, printed: %s" % (head, out.strip()[:600]))
                    continue
                diffs = json_diff(value, printed, "", shape)
                if diffs:
                    failures.append("%s\n  %s\n  printed: %s" % (head, "\n  ".join(diffs[:12]), out.strip()[:1500]))
            elif not shape and not lines_match(shown, out.rstrip("\n").split("\n")):
                failures.append("%s\n  shown:\n    %s\n  printed:\n    %s" %
                                (head, "\n    ".join(shown), "\n    ".join(out.rstrip("\n").split("\n"))))
    for f in failures:
        print("FAIL: " + f)
    print("README examples: %d blocks run, %d not run, %d failures" % (ran, skipped, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
