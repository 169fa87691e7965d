"""The toolkit codes of a failed exchange are the same everywhere they are
told: the one table (tools/common/toolkit_codes.def, which kavorm-get and
kavorm-call expand), the code table of docs/api.md with the value each
returns, and the Python package's causes.

    python3 return_codes_test.py SOURCE_DIR
"""
import importlib.util
import os
import re
import sys

SOURCE_DIR = sys.argv[1]
ROW = re.compile(r'^KAVORM_TOOLKIT_CODE\((-?\d+), "((?:[^"\\]|\\.)*)"\)$', re.MULTILINE)
NUMBER = re.compile(r"-?\d+")


def table_codes():
    with open(os.path.join(SOURCE_DIR, "tools", "common", "toolkit_codes.def"), encoding="utf-8") as f:
        rows = ROW.findall(f.read())
    codes = [int(code) for code, _ in rows]
    problems = [f"toolkit_codes.def: code {c} listed twice" for c in set(codes) if codes.count(c) > 1]
    problems += [f"toolkit_codes.def: code {c} has no reason" for c, text in rows if not text.strip()]
    return set(codes), problems


def api_rows():
    """The rows of docs/api.md's table headed "Toolkit code e": (codes, returned) per row."""
    with open(os.path.join(SOURCE_DIR, "docs", "api.md"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("| Toolkit code e |"))
    rows = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        rows.append((cells[0], cells[-1]))
    return rows


def python_causes():
    path = os.path.join(SOURCE_DIR, "python", "kavorm", "_errors.py")
    spec = importlib.util.spec_from_file_location("kavorm_errors", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def main():
    codes, problems = table_codes()
    if not codes:
        problems.append("toolkit_codes.def: no rows read")

    documented = set()
    for first, returned in api_rows():
        if first == "HTTP status":
            if returned != "status - 10":
                problems.append(f"docs/api.md: the HTTP status row returns {returned!r}, not 'status - 10'")
            continue
        row_codes = [int(n) for n in NUMBER.findall(first)]
        row_returned = [int(n) for n in NUMBER.findall(returned)]
        if [c - 10 for c in row_codes] != row_returned:
            problems.append(f"docs/api.md: codes {first!r} are returned as {returned!r}, not each code minus 10")
        documented.update(row_codes)
    documented.discard(-1)
    for code in sorted(codes - documented):
        problems.append(f"docs/api.md: toolkit code {code} of the table has no row")
    for code in sorted(documented - codes):
        problems.append(f"docs/api.md: toolkit code {code} is not in the table")

    errors = python_causes()
    causes = set(errors._TOOLKIT_CAUSES) - {-1}
    for code in sorted(codes - causes):
        problems.append(f"python/kavorm/_errors.py: toolkit code {code} of the table has no cause")
    for code in sorted(causes - codes):
        problems.append(f"python/kavorm/_errors.py: toolkit code {code} is not in the table")
    if -1 not in errors._TOOLKIT_CAUSES:
        problems.append("python/kavorm/_errors.py: no cause for -1, the connection's end")
    for code in sorted(codes):
        described = errors.describe_return_code(code - 10)
        if f"toolkit code {code}:" not in described:
            problems.append(f"python: describe_return_code({code - 10}) does not name toolkit code {code}")

    for problem in problems:
        print(problem)
    print(f"{len(codes)} toolkit codes compared")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
