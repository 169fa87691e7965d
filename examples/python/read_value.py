#!/usr/bin/env python3
"""Reads one configuration value from a module with the kavorm package and
prints it as text:

    python3 read_value.py 192.0.2.12 hostname

Exit status: 0 read, 1 the read failed (its reason on stderr), 2 usage.
"""
import sys

import kavorm


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} HOST[:PORT] KEY", file=sys.stderr)
        return 2
    host, key = argv[1], argv[2]
    try:
        value = kavorm.get_configuration_value(host, key)
    except kavorm.KavormError as error:
        print(f"reading {key} failed: return code {error.code}: {error.reason}", file=sys.stderr)
        return 1
    # Modules send texts with a terminating zero; other values are bytes.
    text = value.rstrip(b"\0").decode("utf-8", "backslashreplace")
    print(f"{key}={text}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
