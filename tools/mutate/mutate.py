#!/usr/bin/env python3
"""Mutation sampling: do the tests catch a one-digit slip?

Draws mutants at random with a fixed seed from a clean copy of the committed
tree, and for each one rebuilds and runs the tests:

  constant mutants  (--constants, default 100) in the catalogue rows and the
                    method table: a real constant one unit up or down in its
                    last digit, an integer coefficient of a residual one up or
                    down, a loop bound of a nest one up or down, a number of
                    domains/methods.def one unit up or down;
  operator mutants  (--operators, default 50) in the library's C++: a
                    comparison, bound or boolean flipped (< and <=, > and >=,
                    == and !=, && and ||, true and false).

A mutant is killed when the build fails (a build-time check of the rows) or a
test fails; an operator mutant that the normal tests let pass is also built
and tested with the sanitizers.  Each result is printed as it comes and kept
in WORK/results.jsonl, so a run that stops goes on where it stopped; the end
prints the counts and every survivor with its change.

Not run by CI: it takes a while (one incremental build per mutant; ccache,
when found, makes the rebuilds after each restore cheap).

  tools/mutate/mutate.py [--seed N] [--jobs 3] [--work DIR] [--list]
"""
import argparse
import decimal
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

ROW_FILES = ["distributions/catalogue1d.def", "catalogue2d/catalogue2d.def", "catalogue3d/catalogue3d.def"]
METHOD_FILE = "domains/methods.def"
CODE_DIRS = ["foundation", "connectivity", "domains", "distributions", "catalogue2d", "catalogue3d",
             "procedures", "exports"]

FLIPS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "==", "&&": "||", "||": "&&",
         "true": "false", "false": "true"}


# ---------------------------------------------------------------------------
# Sites.

def step(text, delta):
    """text one unit of its last digit up (delta 1) or down (-1)."""
    decimals = len(text.split(".")[1]) if "." in text else 0
    value = decimal.Decimal(text) + delta * decimal.Decimal(10) ** -decimals
    out = f"{value:.{decimals}f}"
    return "0" + out[2:] if out.startswith("-0") and decimal.Decimal(out) == 0 else out


TERM_OR_NUMBER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(?:\([^)]*\))?|-?\d+(?:\.\d+)?")


def residual_numbers(literal):
    """(offset, text) of each constant of a residual: numbers outside terms."""
    for m in TERM_OR_NUMBER.finditer(literal):
        if m.group(0)[0] == "-" or m.group(0)[0].isdigit():
            yield m.start(), m.group(0)


def bound_numbers(literal):
    """(offset, text) of each number inside a loop's [lo..hi]."""
    for b in re.finditer(r"\[([^\]]*)\]", literal):
        for m in re.finditer(r"\d+", b.group(1)):
            yield b.start(1) + m.start(), m.group(0)


def constant_sites(src):
    sites = []
    for rel in ROW_FILES:
        lines = (src / rel).read_text().splitlines()
        for n, line in enumerate(lines):
            if not re.match(r'^(QX_CAT\dD\(|\s+")', line):
                continue
            code = line.split("//")[0] if not line.lstrip().startswith('"') else line
            for lit in re.finditer(r'"([^"]*)"', code):
                body, at = lit.group(1), lit.start(1)
                is_nest = line.startswith("QX_CAT")  # the nest is on the row's line, a 1D residual below it
                if rel.endswith("catalogue1d.def") and not is_nest:
                    for off, text in residual_numbers(body):
                        sites.append(("constant" if "." in text else "coefficient", rel, n, at + off, text))
                else:
                    for off, text in bound_numbers(body):
                        sites.append(("bound", rel, n, at + off, text))
    lines = (src / METHOD_FILE).read_text().splitlines()
    for n, line in enumerate(lines):
        if not line.startswith("QX_METHOD("):
            continue
        start = line.index(",")
        for m in re.finditer(r"\d+(?:\.\d+)?", line[start:]):
            sites.append(("method", METHOD_FILE, n, start + m.start(), m.group(0)))
    return sites


def strip_strings(line):
    return re.sub(r'"(?:[^"\\]|\\.)*"', lambda m: " " * len(m.group(0)), line)


OPERATOR = re.compile(r"(?<= )(<=|>=|==|!=|&&|\|\||<|>)(?= )|\b(true|false)\b")


def operator_sites(src):
    sites = []
    for d in CODE_DIRS:
        for path in sorted((src / d).glob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            rel = str(path.relative_to(src))
            in_comment = False
            for n, line in enumerate(path.read_text().splitlines()):
                s = line.strip()
                if in_comment:
                    in_comment = "*/" not in s
                    continue
                if s.startswith("/*"):
                    in_comment = "*/" not in s
                    continue
                if s.startswith("//") or s.startswith("#include") or s.startswith("#pragma"):
                    continue
                code = strip_strings(line.split("//")[0])
                for m in OPERATOR.finditer(code):
                    sites.append(("operator", rel, n, m.start(), m.group(0)))
    return sites


def mutated(src, site, delta):
    kind, rel, n, at, text = site
    lines = (src / rel).read_text().split("\n")
    line = lines[n]
    assert line[at:at + len(text)] == text, (site, line)
    if kind == "operator":
        new = FLIPS[text]
    elif kind == "bound":
        new = str(int(text) + delta) if int(text) + delta >= 0 else str(int(text) - delta)
    else:
        new = step(text, delta)
    lines[n] = line[:at] + new + line[at + len(text):]
    return "\n".join(lines), f"{rel}:{n + 1}: {text} -> {new}   | {lines[n].strip()[:150]}"


# ---------------------------------------------------------------------------
# Builds.

def run(cmd, log, timeout):
    with open(log, "w") as out:
        try:
            return subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return -1


def configure(src, build, extra):
    launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
    cmd = ["cmake", "-S", str(src), "-B", str(build), "-DQX_BENCHMARKS=OFF"] + launcher + extra
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def failed_tests(log):
    text = Path(log).read_text(errors="replace")
    return re.findall(r"^\s*\d+ - (\S+)", text.split("The following tests FAILED:")[-1], re.M)[:3] \
        if "The following tests FAILED:" in text else []


def build_and_test(build, jobs, log_dir, tag, env_extra=None):
    if run(["cmake", "--build", str(build), f"-j{jobs}"], log_dir / f"{tag}.build.log", 1800) != 0:
        return "build", []
    env = dict(os.environ, **(env_extra or {}))
    log = log_dir / f"{tag}.test.log"
    with open(log, "w") as out:
        try:
            rc = subprocess.run(["ctest", "--test-dir", str(build), "-j4", "--timeout", "300"], stdout=out,
                                stderr=subprocess.STDOUT, timeout=1800, env=env).returncode
        except subprocess.TimeoutExpired:
            rc = -1
    return ("tests", failed_tests(log)) if rc != 0 else (None, [])


SANITIZE_ENV = {"ASAN_OPTIONS": "detect_leaks=1", "UBSAN_OPTIONS": "print_stacktrace=1"}


def judge(args, src, logs, kind, tag):
    """What kills the mutant in the work tree: its build, its tests, or for an
    operator mutant the sanitizer build's; (None, []) when it survives."""
    by, tests = build_and_test(args.work / "build", args.jobs, logs, tag)
    if by is None and kind == "operator":
        sanitize = args.work / "build-sanitize"
        if not (sanitize / "CMakeCache.txt").exists():
            configure(src, sanitize, ["-DQX_SANITIZE=ON"])
        by, tests = build_and_test(sanitize, args.jobs, logs, f"{tag}.sanitize", SANITIZE_ENV)
        by = by and "sanitize-" + by
    return by, tests


def draw(src, seed, n_constants, n_operators):
    """The sample of a seed, in the order it runs: two constant mutants, then an operator mutant."""
    rng = random.Random(seed)
    constants = constant_sites(src)
    operators = operator_sites(src)
    sample = [(s, rng.choice((1, -1))) for s in rng.sample(constants, n_constants)]
    sample_ops = [(s, 0) for s in rng.sample(operators, n_operators)]
    mutants = []
    while sample or sample_ops:
        mutants += sample[:2] + sample_ops[:1]
        sample, sample_ops = sample[2:], sample_ops[1:]
    return constants, operators, mutants


def replay(args, src, logs):
    """Each survivor of an earlier run, its line changed the same way in the current tree."""
    old_src = args.replay / "src"
    results = [json.loads(line) for line in (args.replay / "results.jsonl").read_text().splitlines()]
    _, _, mutants = draw(old_src, args.seed, args.constants, args.operators)
    build = args.work / "build"
    if not (build / "CMakeCache.txt").exists():
        configure(src, build, [f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={args.opt}"])
    for r in results:
        if r["killed_by"]:
            continue
        site, delta = mutants[r["id"]]
        old_line = (old_src / site[1]).read_text().split("\n")[site[2]]
        new_line = mutated(old_src, site, delta)[0].split("\n")[site[2]]
        path = src / site[1]
        original = path.read_text()
        lines = original.split("\n")
        if lines.count(old_line) != 1:
            print(f"{r['id']:3} NOT FOUND    {r['change']}", flush=True)
            continue
        lines[lines.index(old_line)] = new_line
        path.write_text("\n".join(lines))
        try:
            by, tests = judge(args, src, logs, site[0], f"r{r['id']}")
        finally:
            path.write_text(original)
        print(f"{r['id']:3} {'KILLED ' + by if by else 'SURVIVED':24} {site[0]:11} {r['change']}"
              + (f"  [{', '.join(tests)}]" if tests else ""), flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--seed", type=int, default=27)
    ap.add_argument("--constants", type=int, default=100)
    ap.add_argument("--operators", type=int, default=50)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--work", type=Path, default=Path("/tmp/qx-mutate"))
    ap.add_argument("--opt", default="-O1", help="optimisation of the normal build (its tests are the same)")
    ap.add_argument("--list", action="store_true", help="print the sample and stop")
    ap.add_argument("--replay", type=Path, metavar="RUN",
                    help="the survivors of the run in directory RUN again, on the current tree (WORK)")
    args = ap.parse_args()

    src, logs = args.work / "src", args.work / "logs"
    if not src.exists():
        src.mkdir(parents=True)
        archive = subprocess.run(["git", "-C", str(ROOT), "archive", "HEAD"], check=True, capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", str(src)], input=archive, check=True)
    logs.mkdir(parents=True, exist_ok=True)

    if args.replay:
        return replay(args, src, logs)

    # Two constant mutants, then an operator mutant: a run cut short is a fair share of both.
    constants, operators, mutants = draw(src, args.seed, args.constants, args.operators)
    print(f"{len(constants)} constant sites, {len(operators)} operator sites; "
          f"{len(mutants)} mutants, seed {args.seed}", flush=True)
    if args.list:
        for k, (site, delta) in enumerate(mutants):
            print(f"{k:3} {site[0]:11} {mutated(src, site, delta)[1]}")
        return

    results_path = args.work / "results.jsonl"
    done = {}
    if results_path.exists():
        for line in results_path.read_text().splitlines():
            r = json.loads(line)
            done[r["id"]] = r

    build = args.work / "build"
    if not (build / "CMakeCache.txt").exists():
        configure(src, build, [f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={args.opt}"])
        if build_and_test(build, args.jobs, logs, "baseline")[0]:
            sys.exit("the unmutated tree does not build or pass its tests")

    for k, (site, delta) in enumerate(mutants):
        if k in done:
            continue
        path = src / site[1]
        original = path.read_text()
        text, change = mutated(src, site, delta)
        start = time.time()
        path.write_text(text)
        try:
            by, tests = judge(args, src, logs, site[0], f"m{k}")
        finally:
            path.write_text(original)
        r = {"id": k, "kind": site[0], "change": change, "killed_by": by, "tests": tests,
             "seconds": round(time.time() - start)}
        with open(results_path, "a") as out:
            out.write(json.dumps(r) + "\n")
        done[k] = r
        print(f"{k:3} {'KILLED ' + by if by else 'SURVIVED':24} {r['seconds']:4}s {site[0]:11} {change}"
              + (f"  [{', '.join(tests)}]" if tests else ""), flush=True)

    results = [done[k] for k in sorted(done)]
    for kind in ("constant", "coefficient", "bound", "method", "operator"):
        rs = [r for r in results if r["kind"] == kind]
        if rs:
            print(f"{kind:11} {sum(1 for r in rs if r['killed_by'])}/{len(rs)} killed")
    non_op = [r for r in results if r["kind"] != "operator"]
    ops = [r for r in results if r["kind"] == "operator"]
    print(f"constant/integer/bound mutants: {sum(1 for r in non_op if r['killed_by'])}/{len(non_op)} killed; "
          f"operator mutants: {sum(1 for r in ops if r['killed_by'])}/{len(ops)} killed")
    for r in results:
        if not r["killed_by"]:
            print(f"survivor {r['id']:3} {r['kind']:11} {r['change']}")


if __name__ == "__main__":
    main()
