"""An independent rpc/encoded client, suds, against our wire form.

- suds asks the module simulator for a text and a binary value (its own
  request: other prefixes, typed items, an array typed by the WSDL's name);
- the library reads replies written by suds's own marshaller, served by a
  small module on loopback.

suds speaks HTTP; the module service takes bare XML, so the transport here
sends suds's envelope bare over TCP. It serves the WSDL from memory and
refuses every other fetch, so nothing leaves the machine.

    python3 suds_peer_test.py SIMULATOR LIBRARY SERVICE_URI_BASE
"""
import ctypes
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

try:
    from suds.client import Client
    from bare_tcp import BareTcpTransport
except ImportError:  # python3-suds is not installed
    print("python3-suds is missing", file=sys.stderr)
    sys.exit(77)

SIMULATOR, LIBRARY, SERVICE_BASE = sys.argv[1:4]
WSDL_URL = "file:///configuration_value.wsdl"
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "configuration_value.wsdl")) as f:
    WSDL = f.read().replace("BASE_URI", SERVICE_BASE).encode()

TEXT = b"kavorm-io-01"
BINARY = bytes([0, 255, 0, 65, 10, 13, 128])
VALUES = "hostname=%s\nserial=hex:%s\n" % (TEXT.decode(), BINARY.hex())


def client(location=None, nosend=False):
    c = Client(WSDL_URL, transport=BareTcpTransport(WSDL_URL, WSDL), cache=None, nosend=nosend)
    if location:
        c.set_options(location=location)
    return c


class Simulator:
    def __init__(self):
        self.values = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
        self.values.write(VALUES)
        self.values.close()
        self.process = subprocess.Popen(
            [SIMULATOR, "--port", "0", "--values", self.values.name, "--service-uri-base", SERVICE_BASE],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        if not line.startswith("listening on "):
            raise RuntimeError("the simulator did not start: " + self.process.stderr.read().decode())
        self.address = line[len("listening on "):].strip()

    def stop(self):
        self.process.terminate()
        _, log = self.process.communicate(timeout=10)
        os.unlink(self.values.name)
        return self.process.returncode, log.decode()


class SudsAgainstTheSimulator(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.simulator = Simulator()
        cls.client = client("http://%s/" % cls.simulator.address)

    @classmethod
    def tearDownClass(cls):
        code, log = cls.simulator.stop()
        assert code == 0, log

    def read(self, key):
        reply = self.client.service.GetConfigurationValue(list(key + b"\0"))
        return reply.sResponse.iReturnValue, reply.sResponse.syserrno, bytes(reply.sArray)

    def test_reads_values(self):
        cases = [
            ("text", b"hostname", (0, 0, TEXT + b"\0")),
            ("binary", b"serial", (0, 0, BINARY)),
            ("unknown key", b"nope", (-1, 2, b"")),
        ]
        for name, key, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.read(key), expected)


class FakeModule:
    """Answers one connection with fixed bytes once the request is in."""

    def __init__(self, reply):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.reply = reply
        self.request = b""
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        conn, _ = self.listener.accept()
        with conn:
            conn.settimeout(10)
            while not self.request.endswith(b"Envelope>"):
                chunk = conn.recv(65536)
                if not chunk:
                    break
                self.request += chunk
            conn.sendall(self.reply)

    def host(self):
        return "127.0.0.1:%d" % self.listener.getsockname()[1]

    def close(self):
        self.thread.join(10)
        self.listener.close()


class TheLibraryReadsSudsReplies(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.library = ctypes.CDLL(LIBRARY)
        cls.library.kavormcommonprivateGetConfigurationValue.argtypes = [
            ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
        cls.marshaller = client(nosend=True)

    def reply_of(self, return_value, syserrno, value):
        # The operation "ByteArrayResponse" takes the reply's own parts, so
        # its request is the reply element as suds writes it.
        context = self.marshaller.service.ByteArrayResponse(
            {"iReturnValue": return_value, "syserrno": syserrno}, list(value))
        envelope = context.envelope
        return envelope if isinstance(envelope, bytes) else envelope.encode()

    def test_reads_the_reply_element_suds_writes(self):
        cases = [
            ("text", (0, 0, TEXT + b"\0"), 0, TEXT + b"\0"),
            ("binary", (0, 0, BINARY), 0, BINARY),
            ("module failure", (5, 2, b""), -18, b""),
        ]
        for name, reply, rc, copied in cases:
            with self.subTest(name):
                envelope = self.reply_of(*reply)
                self.assertIn(b":ByteArrayResponse>", envelope)
                module = FakeModule(envelope)
                buffer = ctypes.create_string_buffer(b"\xaa" * 32, 32)
                got = self.library.kavormcommonprivateGetConfigurationValue(
                    module.host().encode(), b"ab", buffer, 32)
                module.close()
                self.assertEqual(got, rc, envelope)
                self.assertEqual(buffer.raw, copied + b"\xaa" * (32 - len(copied)))
                self.assertIn(b"GetConfigurationValue>", module.request)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
