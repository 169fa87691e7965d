"""One kavorm-get run against a fleet of 200 simulated modules on loopback.

190 modules answer; 10 are faulty: 3 silent, 3 refusing connections,
2 answering with a SOAP Fault "Server", 1 with a module failure whose
syserrno (20) makes the library return 0, 1 closing every connection at
accept. Each module listens on its own 127.0.1.x address. kavorm-get reads
two keys from every module with --timeout 500 --parallel 64; every value
must be right, every fault reported on standard error with its reason, and
the run must end (a hang guard, not a speed test).

    python3 fleet_test.py KAVORM_GET SIMULATOR
"""
import ctypes
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

KAVORM_GET, SIMULATOR = sys.argv[1:3]
MODULES = 200
HANG_GUARD_SECONDS = 120
START_GUARD_SECONDS = 30

SILENT = "the connection ended, or no reply came within the time limit (return code -11)"
REFUSED = "connection impossible: Connection refused (return code -1)"
SERVER_FAULT = 'the module answered with a SOAP Fault "Server" (return code -8)'
ERRNO_20 = "module failure: iReturnValue -1, syserrno 20 (return code 0)"
CLOSED = SILENT

# Module number -> (the simulator's fault options, or None for a refusing
# address, and the reason kavorm-get must give).
FAULTS = {
    7: (["--fault", "silence"], SILENT),
    50: (["--fault", "silence"], SILENT),
    199: (["--fault", "silence"], SILENT),
    13: (None, REFUSED),
    77: (None, REFUSED),
    140: (None, REFUSED),
    21: (["--fault", "fault-server"], SERVER_FAULT),
    88: (["--fault", "http-500-fault"], SERVER_FAULT),
    101: (["--fault", "module-failure=-1,20"], ERRNO_20),
    160: (["--fault", "close"], CLOSED),
}
KEYS = ["hostname", "serial"]


def values_of(i):
    return {"hostname": ("module-%03d" % i).encode() + b"\0", "serial": bytes([0, i, 255 - i, 0xff])}


def end_with_this_test():
    """In each simulator: SIGTERM when the test process ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def announced(process, deadline):
    """The simulator's first line, or None when it does not come in time."""
    line = b""
    while not line.endswith(b"\n"):
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            return None
        byte = os.read(process.stdout.fileno(), 1)
        if not byte:
            return None
        line += byte
    return line.decode()


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    work = tempfile.mkdtemp(prefix="kavorm-fleet-")
    simulators, refusing, hosts = [], [], []
    try:
        for i in range(MODULES):
            address = "127.0.1.%d" % (i + 1)
            options, _ = FAULTS.get(i, ([], None))
            if options is None:
                # Bound, never listening: the kernel refuses connections.
                s = socket.socket()
                s.bind((address, 0))
                refusing.append(s)
                hosts.append("%s:%d" % s.getsockname())
                continue
            values = os.path.join(work, "values-%d.txt" % i)
            v = values_of(i)
            with open(values, "w") as f:
                f.write("hostname=%s\nserial=hex:%s\n" % (v["hostname"][:-1].decode(), v["serial"].hex()))
            simulators.append(subprocess.Popen(
                [SIMULATOR, "--bind", address, "--port", "0", "--values", values, "--quiet"] + options,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=end_with_this_test))
            hosts.append(None)
        # Each simulator announces the address it bound.
        it = iter(simulators)
        deadline = time.monotonic() + START_GUARD_SECONDS
        for i in range(MODULES):
            if hosts[i] is None:
                p = next(it)
                line = announced(p, deadline)
                if not line or not line.startswith("listening on "):
                    p.kill()
                    fail("simulator %d did not start: %s" % (i, p.communicate()[1].decode()))
                hosts[i] = line[len("listening on "):].strip()
        hosts_file = os.path.join(work, "hosts.txt")
        with open(hosts_file, "w") as f:
            f.write("# %d simulated modules\n" % MODULES + "\n".join(hosts) + "\n")

        command = [KAVORM_GET, "--hosts-file", hosts_file, "--timeout", "500", "--parallel", "64",
                   "--format", "json"] + [a for k in KEYS for a in ("-k", k)]
        started = time.monotonic()
        run = subprocess.run(command, capture_output=True, timeout=HANG_GUARD_SECONDS)
        seconds = time.monotonic() - started

        out = run.stdout.decode().splitlines()
        err = run.stderr.decode().splitlines()
        if run.returncode != 1:
            fail("exit code %d, expected 1 (some reads failed)" % run.returncode)
        if len(out) != MODULES * len(KEYS):
            fail("%d result lines for %d reads" % (len(out), MODULES * len(KEYS)))
        expected_err = []
        right = 0
        for n, line in enumerate(out):
            i, key = divmod(n, len(KEYS))
            key = KEYS[key]
            result = json.loads(line)
            if result["host"] != hosts[i] or result["key"] != key:
                fail("line %d is %s %s, expected %s %s" % (n, result["host"], result["key"], hosts[i], key))
            if i in FAULTS:
                reason = FAULTS[i][1]
                if result["ok"] or result["reason"] != reason:
                    fail("%s %s: %r, expected the reason %r" % (hosts[i], key, result, reason))
                expected_err.append("kavorm-get: %s %s: %s" % (hosts[i], key, reason))
            else:
                if not result["ok"] or bytes.fromhex(result["hex"]) != values_of(i)[key]:
                    fail("%s %s: %r, expected %r" % (hosts[i], key, result, values_of(i)[key]))
                right += 1
        if err != expected_err:
            fail("standard error:\n%s\nexpected:\n%s" % ("\n".join(err), "\n".join(expected_err)))
        print("fleet run: %d modules (%d faulty), %d reads, %d values right, %d failures reported, "
              "exit %d, %.2f s" % (MODULES, len(FAULTS), len(out), right, len(err), run.returncode, seconds))
        for line in err:
            print("  " + line)
    finally:
        for p in simulators:
            p.terminate()
        for p in simulators:
            p.communicate(timeout=30)
        for s in refusing:
            s.close()
        shutil.rmtree(work, ignore_errors=True)
    codes = {p.returncode for p in simulators}
    if codes != {0}:
        fail("simulators ended with %s" % codes)


if __name__ == "__main__":
    main()
