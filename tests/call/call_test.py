"""kavorm-call against the module simulator.

- every request element that `kavorm-call --list` shows (the vocabulary
  list) is sent and answered with the reply element the simulator's
  operation table gives, in text and in JSON (parsed);
- Set-then-Get round trips of the stateful operations, a state file kept
  across two simulator runs, a replies file and the fault modes on other
  operations than the configuration value;
- the simulator names the namespace it got when a request's does not match;
- usage errors, and a fleet run of a few simulators with one dead address.

    python3 call_test.py KAVORM_CALL SIMULATOR KAVORM_GET OPERATIONS_TABLE
"""
import ctypes
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

KAVORM_CALL, SIMULATOR, KAVORM_GET, OPERATIONS_TABLE = sys.argv[1:5]
VALUES = "hostname=kavorm-io-01\nserial=hex:00ff1a2b\n!slow delay=50\n"


def end_with_this_test():
    """In each simulator: SIGTERM when the test process ends, however it ends."""
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


class Simulator:
    def __init__(self, *args, values=VALUES, replies=None, environment=None):
        self.folder = tempfile.TemporaryDirectory()
        values_path = os.path.join(self.folder.name, "values.txt")
        with open(values_path, "w") as f:
            f.write(values)
        command = [SIMULATOR, "--port", "0", "--values", values_path] + list(args)
        if replies is not None:
            replies_path = os.path.join(self.folder.name, "replies.txt")
            with open(replies_path, "w") as f:
                f.write(replies)
            command += ["--replies", replies_path]
        env = dict(os.environ, **(environment or {}))
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                                        preexec_fn=end_with_this_test)
        line = self.process.stdout.readline().decode()
        if not line.startswith("listening on "):
            self.process.kill()
            raise RuntimeError("the simulator did not start: " + self.process.stderr.read().decode())
        self.address = line[len("listening on "):].strip()

    def stop(self):
        self.process.terminate()
        _, log = self.process.communicate(timeout=10)
        self.folder.cleanup()
        return self.process.returncode, log.decode()


def call(*args, environment=None):
    env = dict(os.environ, **(environment or {}))
    run = subprocess.run([KAVORM_CALL] + [str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env, timeout=60)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def call_json(*args, environment=None):
    code, out, err = call("--format", "json", *args, environment=environment)
    objects = [json.loads(line) for line in out.splitlines()]
    return code, objects, err


def field(reply, path):
    """The field at "a.b" of a parsed JSON reply."""
    node = {"fields": reply["fields"]}
    for name in path.split("."):
        node = node["fields"][name]
    return node


def documented_replies():
    """Request element -> reply element, from the simulator's operation table."""
    table = {}
    with open(OPERATIONS_TABLE) as f:
        for line in f:
            m = re.match(r"\| `([A-Za-z]+:[A-Za-z0-9]+)` \| `([A-Za-z]+:[A-Za-z0-9]+)` \|", line)
            if m:
                table[m.group(1)] = m.group(2)
    return table


def listed_requests():
    """Request element -> [(field, kind)], from kavorm-call --list."""
    code, out, err = call("--list")
    assert code == 0, err
    requests = {}
    for line in out.splitlines():
        if not line.startswith(" "):
            current = requests.setdefault(line, [])
        else:
            name, kind = line.split(None, 1)
            current.append((name, kind))
    return requests


class EveryRequest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.simulator = Simulator("--quiet")

    @classmethod
    def tearDownClass(cls):
        code, log = cls.simulator.stop()
        assert code == 0, log

    def test_list_covers_the_three_schemas(self):
        requests = listed_requests()
        for schema in ("VormCommon", "VormCommonPrivate", "VormPrivate"):
            self.assertTrue(any(r.startswith(schema + ":") for r in requests), schema)
        self.assertEqual(set(requests), set(documented_replies()))

    def test_every_request_is_answered_with_its_documented_reply(self):
        documented = documented_replies()
        for request in listed_requests():
            with self.subTest(request):
                code, replies, err = call_json(self.simulator.address, request)
                self.assertEqual(len(replies), 1, err)
                reply = replies[0]
                self.assertEqual(reply["request"], request)
                self.assertEqual(reply["reply"], documented[request])
                self.assertIsNone(reply["fault"])
                self.assertEqual(code, 0 if reply["ok"] else 1, err)
                self.assertEqual(reply["ok"], reply["rc"] == 0)
                self.assertEqual(reply["ok"], reply["status"]["iReturnValue"] == 0)
                # The text form shows the same reply element and field names.
                code, text, err = call(self.simulator.address, request)
                lines = text.splitlines()
                self.assertEqual(lines[0], documented[request], text)
                names = [line.split(" = ")[0].strip() for line in lines[1:] if re.match("  [^ ]", line)]
                self.assertEqual(names, list(reply["fields"]))


class RoundTrips(unittest.TestCase):
    def setUp(self):
        self.simulator = Simulator("--quiet")
        self.host = self.simulator.address

    def tearDown(self):
        code, log = self.simulator.stop()
        self.assertEqual(code, 0, log)

    def ok(self, *args):
        code, replies, err = call_json(self.host, *args)
        self.assertEqual(code, 0, err)
        self.assertTrue(replies[0]["ok"], replies)
        return replies[0]

    def failure(self, *args):
        code, replies, err = call_json(self.host, *args)
        self.assertEqual(code, 1, err)
        self.assertIn(args[0], err)
        return replies[0]["status"]

    def test_set_then_get(self):
        # (the Set request, the Get request, the Get reply's field, its expected value)
        cases = [
            (["SetHostname", "bHostname=bench-07"], ["GetHostname"], "sArray", {"text": "bench-07"}),
            (["SetConfigurationValue", "key=colour", "value=hex:00ff"],
             ["GetConfigurationValue", "key=colour"], "sArray", {"hex": "00ff"}),
            (["SetHardwareTriggerFilterTime", "ulFilterTime=250", "ulOption=3"],
             ["GetHardwareTriggerFilterTime", "ulOption=3"], "ulFilterTime", {"value": 250}),
            (["SetModuleTemperatureWarningLevels", "dMinimalWarningLevel=50.5", "dMaximalWarningLevel=60"],
             ["GetModuleTemperatureValueAndStatus"], "ulTemperatureStatus", {"value": 1}),
            (["SetAutoConfigurationFile", "ByteArrayInput=hex:613d620a", "ulEOF=1"],
             ["GetAutoConfigurationFile"], "bArray", {"hex": "613d620a"}),
            (["InitAndStartSynchroTimer", "ulTimeBase=10", "ulReloadValue=20"],
             ["GetHardwareTriggerState"], "ulInfo02", {"value": 20}),
            (["FirmwareUpdate", "pByteArrayInput=hex:0102", "ulEOF=0"],
             ["GetSubsystemStatus", "subsystemname=update"], "sResponse.sArray", {"text": "receiving"}),
            (["FirmwareUpdate", "pByteArrayInput=hex:03", "ulEOF=1"],
             ["GetSubsystemStatus", "subsystemname=update"], "sResponse.sArray", {"text": "done"}),
            (["MMCUpdate", "index=1", "Signature=hex:0011", "pByteArrayInput=hex:aabb", "ulEOF=1"],
             ["MMCValidate", "index=1"], "iReturnValue", {"value": 0}),
            (["StartAutoConfiguration"], ["GetConfigurationValue", "key=a"], "sArray", {"hex": "6200"}),
        ]
        for set_request, get_request, path, expected in cases:
            with self.subTest(set_request[0] + " " + get_request[0]):
                self.ok(*set_request)
                reply = self.ok(*get_request)
                got = field(reply, path)
                self.assertEqual({k: got[k] for k in expected}, expected, reply)

    def test_a_value_set_through_the_simulator_is_read_by_the_library(self):
        self.ok("SetConfigurationValue", "key=serial", "value=bench-serial")
        run = subprocess.run([KAVORM_GET, self.host, "serial"], stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(run.stdout, b'serial = "bench-serial"\n')

    def test_clock(self):
        self.ok("SetTime", "ulLowTime=4294967000", "ulHighTime=2")
        self.ok("SysToHardwareClock")
        self.ok("SetTime", "ulLowTime=100", "ulHighTime=0")
        reply = self.ok("GetTime")
        self.assertEqual(field(reply, "ulHighTime")["value"], 0)
        self.assertLess(field(reply, "ulLowTime")["value"] - 100, 30)
        self.ok("HardwareClockToSys")
        reply = self.ok("GetTime")
        seconds = field(reply, "ulHighTime")["value"] << 32 | field(reply, "ulLowTime")["value"]
        self.assertLess(seconds - (2 << 32 | 4294967000), 30)  # the carry into ulHighTime included

    def test_uptime_counts_and_a_reboot_restarts_it(self):
        first = field(self.ok("GetUpTime"), "ulUpTime")["value"]
        time.sleep(2.1)
        later = field(self.ok("GetUpTime"), "ulUpTime")["value"]
        self.assertGreaterEqual(later, first + 2)
        self.ok("Reboot")
        self.assertLess(field(self.ok("GetUpTime"), "ulUpTime")["value"], later)

    def test_backup_restores_the_values(self):
        backup = field(self.ok("GetConfigurationBackupFile"), "sArray")["hex"]
        self.ok("SetConfigurationValue", "key=hostname", "value=changed")
        self.ok("SetConfigurationValue", "key=extra", "value=1")
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(bytes.fromhex(backup))
        try:
            half = len(bytes.fromhex(backup)) // 2
            self.ok("ApplyConfigurationBackupFile", "ByteArrayInput=hex:" + backup[:half * 2], "ulEOF=0")
            self.ok("ApplyConfigurationBackupFile", "ByteArrayInput=hex:" + backup[half * 2:], "ulEOF=1")
        finally:
            os.unlink(f.name)
        self.assertEqual(field(self.ok("GetConfigurationValue", "key=hostname"), "sArray")["text"], "kavorm-io-01")
        self.assertEqual(self.failure("GetConfigurationValue", "key=extra"), {"iReturnValue": -1, "syserrno": 2})

    def test_subsystem_names_and_ids_agree(self):
        for subsystem in (1, 2, 3, 4):
            name = field(self.ok("GetSubsystemNameFromID", "SubsystemID=%d" % subsystem), "sArray")["text"]
            self.assertEqual(field(self.ok("GetSubsystemIDFromName", "SubsystemName=" + name), "ulValue")["value"],
                             subsystem)
            state = field(self.ok("GetSubSystemState", "SubsystemID=%d" % subsystem), "ulValue")["value"]
            state_name = field(self.ok("GetStateNameFromID", "SubsystemID=%d" % subsystem, "StateID=%d" % state),
                               "sArray")["text"]
            reply = self.ok("GetStateIDFromName", "SubsystemID=%d" % subsystem, "StateName=" + state_name)
            self.assertEqual(field(reply, "ulValue")["value"], state)
            reply = self.ok("GetSubsystemAndSubsystemStatusValue", "SubsystemName=" + name)
            self.assertEqual((field(reply, "ulSubsystemValue")["value"], field(reply, "ulInfo")["value"]),
                             (subsystem, 1))

    def test_failures(self):
        cases = [
            (["SetHostname"], {"iReturnValue": -1, "syserrno": 22}),
            (["GetSubSystemState", "SubsystemID=99"], {"iReturnValue": -1, "syserrno": 2}),
            (["ChangePassword", "PreviousUser=admin", "PreviousPassword=wrong", "NewUser=a", "NewPassword=b"],
             {"iReturnValue": -1, "syserrno": 13}),
            (["MMCValidate", "index=0"], {"iReturnValue": -1, "syserrno": 2}),
            (["GetMMCSize", "index=2"], {"iReturnValue": -1, "syserrno": 19}),
            (["InitAndStartSynchroTimer"], {"iReturnValue": -1, "syserrno": 22}),
            (["TemperatureWarningEnableDisableChannel", "ulModule=4"], {"iReturnValue": -1, "syserrno": None}),
        ]
        for request, status in cases:
            with self.subTest(request[0]):
                self.assertEqual(self.failure(*request), status)

    def test_client_connections_count_this_one(self):
        self.assertGreaterEqual(field(self.ok("GetClientConnections"), "ulValue")["value"], 1)

    def test_password_change_takes_effect(self):
        self.ok("ChangePassword", "PreviousUser=admin", "PreviousPassword=admin", "NewUser=bench",
                "NewPassword=secret")
        self.failure("ChangePassword", "PreviousUser=admin", "PreviousPassword=admin", "NewUser=x", "NewPassword=y")
        self.ok("ChangePassword", "PreviousUser=bench", "PreviousPassword=secret", "NewUser=admin",
                "NewPassword=admin")


class StateAndReplies(unittest.TestCase):
    def test_state_file_keeps_the_state_across_runs(self):
        with tempfile.TemporaryDirectory() as folder:
            state = os.path.join(folder, "module.state")
            first = Simulator("--quiet", "--state", state)
            self.assertEqual(call(first.address, "SetHostname", "bHostname=kept")[0], 0)
            self.assertEqual(call(first.address, "SetConfigurationValue", "key=hostname", "value=v2")[0], 0)
            first.stop()
            second = Simulator("--quiet", "--state", state)
            try:
                _, replies, _ = call_json(second.address, "GetHostname")
                self.assertEqual(field(replies[0], "sArray")["text"], "kept")
                _, replies, _ = call_json(second.address, "GetConfigurationValue", "key=hostname")
                self.assertEqual(field(replies[0], "sArray")["text"], "v2")
            finally:
                second.stop()
            with open(state, "a") as f:
                f.write("nonsense 1\n")
            broken = subprocess.run([SIMULATOR, "--port", "0", "--state", state, "--values", "/dev/null"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
            self.assertEqual(broken.returncode, 1)
            self.assertIn(b'unknown item "nonsense"', broken.stderr)

    def test_replies_file_changes_single_answers(self):
        replies = ("# fixed answers\n"
                   "VormCommon:GetUpTime ulUpTime=86400\n"
                   "GetModuleType sArray=hex:4b564d00 sResponse.syserrno=7\n"
                   "VormCommon:SetHostname module-failure=-1,13\n"
                   "VormCommon:Reboot fault-server\n"
                   "VormCommon:GetTime malformed\n"
                   "TemperatureWarningEnableDisableChannel reply=VormPrivate:unsignedlongResponse ulValue=9\n")
        simulator = Simulator("--quiet", replies=replies)
        host = simulator.address
        try:
            _, r, _ = call_json(host, "GetUpTime")
            self.assertEqual(field(r[0], "ulUpTime")["value"], 86400)
            _, r, _ = call_json(host, "GetModuleType")
            self.assertEqual((field(r[0], "sArray")["text"], r[0]["status"]["syserrno"]), ("KVM", 7))
            code, r, err = call_json(host, "SetHostname", "bHostname=never")
            self.assertEqual((code, r[0]["rc"], r[0]["status"]), (1, -7, {"iReturnValue": -1, "syserrno": 13}))
            _, r, _ = call_json(host, "GetHostname")
            self.assertEqual(field(r[0], "sArray")["text"], "kavorm-simulator")  # the failure changed nothing
            code, r, err = call_json(host, "Reboot")
            self.assertEqual((r[0]["rc"], r[0]["fault"]["code"]), (-8, "SOAP-ENV:Server"))
            self.assertIn('SOAP Fault "SOAP-ENV:Server"', err)
            self.assertEqual(call_json(host, "GetTime")[1][0]["rc"], -6)
            _, r, _ = call_json(host, "TemperatureWarningEnableDisableChannel", "ulFlag=1")
            self.assertEqual((r[0]["reply"], field(r[0], "ulValue")["value"]), ("VormPrivate:unsignedlongResponse", 9))
        finally:
            simulator.stop()
        bad = [("NoSuchRequest fault-server\n", "is no request element"),
               ("GetUpTime ulUpTime=-1\n", "needs a decimal number"),
               ("GetUpTime explode\n", 'unknown fault mode "explode"'),
               ("GetUpTime reply=VormCommon:GetTime\n", "is no reply element"),
               ("GetUpTime\n", "nothing to change")]
        for text, message in bad:
            with self.subTest(text), tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
                f.write(text)
                f.flush()
                run = subprocess.run([SIMULATOR, "--port", "0", "--values", "/dev/null", "--replies", f.name],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(run.returncode, 1)
                self.assertIn("line 1: ", run.stderr.decode())
                self.assertIn(message, run.stderr.decode())

    def test_fault_modes_apply_to_every_operation(self):
        # (the simulator's mode, kavorm-call's return code)
        modes = [("fault-client", -9), ("fault-server", -8), ("module-failure=3,7", -13), ("malformed", -6),
                 ("http-chunked", 0), ("http-1.0", 0), ("http-500-fault", -8), ("http-404", 394), ("cut=50", -11),
                 ("changing", 0), ("silence", -11), ("close", -11), ("delay=20", 0), ("trickle=0", 0)]
        requests = [["GetUpTime"], ["GetHostname"], ["TemperatureReadDirectValue"], ["GetMMCSize"]]
        for mode, rc in modes:
            simulator = Simulator("--quiet", "--fault", mode)
            try:
                for request in requests:
                    with self.subTest(mode=mode, request=request[0]):
                        _, replies, err = call_json("--timeout", "500", simulator.address, *request)
                        self.assertEqual(replies[0]["rc"], rc, err)
            finally:
                simulator.stop()

    def test_changing_makes_every_answer_differ(self):
        simulator = Simulator("--quiet", "--fault", "changing")
        try:
            hosts = [field(call_json(simulator.address, "GetHostname")[1][0], "sArray")["text"] for _ in range(2)]
            uptimes = [field(call_json(simulator.address, "GetUpTime")[1][0], "ulUpTime")["value"] for _ in range(2)]
        finally:
            simulator.stop()
        self.assertNotEqual(hosts[0], hosts[1])
        self.assertTrue(hosts[0].startswith("kavorm-simulator"))
        self.assertNotEqual(uptimes[0], uptimes[1])


class Namespaces(unittest.TestCase):
    def test_a_request_in_another_namespace_is_named(self):
        simulator = Simulator()
        try:
            code, replies, err = call_json(simulator.address, "GetUpTime",
                                           environment={"KAVORM_SERVICE_URI_BASE": "urn:elsewhere:"})
        finally:
            _, log = simulator.stop()
        self.assertEqual((code, replies[0]["rc"]), (1, -9))
        text = replies[0]["fault"]["string"]
        self.assertIn('VormCommon:GetUpTime of namespace "urn:elsewhere:VormCommon.xsd" is not served', text)
        self.assertIn("VormCommon.xsd", text.split("namespaces:")[1])
        self.assertIn('of namespace "urn:elsewhere:VormCommon.xsd"', log)

    def test_an_envelope_in_another_namespace_is_named(self):
        simulator = Simulator("--quiet")
        try:
            host, port = simulator.address.rsplit(":", 1)
            with socket.create_connection((host, int(port)), timeout=10) as sock:
                sock.sendall(b'<?xml version="1.0"?>\n<e:Envelope xmlns:e="urn:not-soap"><e:Body/></e:Envelope>')
                sock.shutdown(socket.SHUT_WR)
                reply = b""
                while True:
                    chunk = sock.recv(65536)
                    if not chunk:
                        break
                    reply += chunk
        finally:
            simulator.stop()
        self.assertIn(b'<faultstring>request not understood (error 39) at e:Envelope of namespace "urn:not-soap"'
                      b'</faultstring>', reply)

    def test_the_service_uri_base_is_honoured(self):
        simulator = Simulator("--service-uri-base", "urn:bench:")
        try:
            code, replies, err = call_json(simulator.address, "GetUpTime",
                                           environment={"KAVORM_SERVICE_URI_BASE": "urn:bench:"})
        finally:
            simulator.stop()
        self.assertEqual(code, 0, err)
        self.assertEqual(replies[0]["reply"], "VormCommon:GetUpTimeResponse")


class UsageErrors(unittest.TestCase):
    def test_usage_errors_exit_2_and_say_why(self):
        cases = [
            (["127.0.0.1:1"], "no request element given"),
            ([], "no host and no request element given"),
            (["GetUpTime"], "no host given"),
            (["127.0.0.1:1", "VormCommon:GetResponse"], "is no request element"),
            (["127.0.0.1:1", "VormCommon:GetTimeResponse"], "is a reply element, not a request"),
            (["127.0.0.1:1", "SetTime", "ulLowTime=-1"],
             "needs a decimal number from 0 to 4294967295, not \"-1\"; VormCommon:SetTime's fields: "
             "ulLowTime (ulong) ulHighTime (ulong)"),
            (["127.0.0.1:1", "SetTime", "ulMidTime=1"], 'has no field "ulMidTime"'),
            (["127.0.0.1:1", "SetTime", "ulLowTime"], '"ulLowTime" is no FIELD=VALUE'),
            (["127.0.0.1:1", "SetTime", "ulLowTime=1", "ulLowTime=2"], "field ulLowTime is given twice"),
            (["127.0.0.1:1", "SetHostname", "bHostname=@no-such-file"], "cannot read no-such-file"),
            (["127.0.0.1:1", "MMCUpdate", "Signature=hex:" + "00" * 17], "takes at most 16 bytes"),
            (["127.0.0.1:1", "SetModuleTemperatureWarningLevels", "dMinimalWarningLevel=cold"], "needs a number"),
            (["127.0.0.1:1", "GetUpTime", "--format", "xml"], "--format needs text or json"),
            (["127.0.0.1:1", "GetUpTime", "--parallel", "0"], "--parallel needs a number from 1 to 1024"),
            (["127.0.0.1:1", "GetUpTime", "--timeout"], "--timeout needs milliseconds"),
            (["127.0.0.1:1", "GetUpTime", "--colour"], 'unknown option "--colour"'),
            (["--hosts-file", "/nonexistent/hosts", "GetUpTime"], "cannot read the hosts file"),
            (["ulLowTime=1", "SetTime"], "comes before the request element"),
            (["127.0.0.1:99999", "GetUpTime"], "the port must be a number from 1 to 65535"),
        ]
        for args, message in cases:
            with self.subTest(" ".join(args)):
                code, out, err = call(*args)
                self.assertEqual(code, 2, err)
                self.assertEqual(out, "")
                self.assertIn(message, err)
                self.assertIn("Try 'kavorm-call --help'.", err)

    def test_help_and_version(self):
        code, out, _ = call("--help")
        self.assertEqual(code, 0)
        self.assertIn("usage: kavorm-call [options] HOST[:PORT]... ELEMENT [FIELD=VALUE]...", out)
        code, out, _ = call("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^kavorm-call \d+\.\d+\.\d+\n$")


class Fleet(unittest.TestCase):
    def test_a_fleet_run_keeps_the_order_and_reports_each_failure(self):
        simulators = [Simulator("--quiet", values="hostname=module-%d\n" % i) for i in range(3)]
        dead = socket.socket()
        dead.bind(("127.0.0.1", 0))
        dead_host = "127.0.0.1:%d" % dead.getsockname()[1]  # bound, never listening: refused
        try:
            for i, s in enumerate(simulators):
                self.assertEqual(call(s.address, "SetHostname", "bHostname=module-%d" % i)[0], 0)
            hosts = [simulators[0].address, dead_host, simulators[1].address, simulators[2].address]
            with tempfile.NamedTemporaryFile("w", suffix=".txt") as f:
                f.write("# the bench\n%s\n%s  # no module there\n\n%s\n" % (hosts[0], hosts[1], hosts[2]))
                f.flush()
                code, replies, err = call_json("--parallel", "2", "--hosts-file", f.name, hosts[3], "GetHostname")
            self.assertEqual(code, 1, err)
            # The command line's hosts first, then the file's.
            self.assertEqual([r["host"] for r in replies], [hosts[3], hosts[0], hosts[1], hosts[2]])
            self.assertEqual([r["ok"] for r in replies], [True, True, False, True])
            self.assertEqual([field(r, "sArray")["text"] for r in replies if r["ok"]],
                             ["module-2", "module-0", "module-1"])
            self.assertEqual(replies[2]["rc"], -1)
            self.assertIn("kavorm-call: %s VormCommon:GetHostname: connection impossible" % dead_host, err)
            code, text, _ = call(hosts[0], hosts[2], "GetHostname")
            self.assertEqual(code, 0)
            self.assertIn("%s VormCommon:ByteArrayResponse\n" % hosts[2], text)
        finally:
            dead.close()
            for s in simulators:
                s.stop()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
