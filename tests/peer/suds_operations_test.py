"""An independent rpc/encoded client, suds, calls the simulator's other
operations: a WSDL of every operation of the three schemas, written here
from this test's own table, and a few of them called with suds's own
marshaller and read with its unmarshaller.

suds speaks HTTP; the module service takes bare XML, so the transport sends
suds's envelope bare over TCP. The WSDL is served from memory and every
other fetch refused, so nothing leaves the machine.

    python3 suds_operations_test.py SIMULATOR SERVICE_URI_BASE
"""
import base64
import os
import subprocess
import sys
import tempfile
import unittest

try:
    from suds.client import Client
    from bare_tcp import BareTcpTransport
except ImportError:  # python3-suds is not installed
    print("python3-suds is missing", file=sys.stderr)
    sys.exit(77)

SIMULATOR, SERVICE_BASE = sys.argv[1:3]
WSDL_URL = "file:///operations.wsdl"

STATUS = [("iReturnValue", "xsd:int"), ("syserrno", "xsd:int")]
# The records that replies and requests carry, by their type names here.
RECORDS = {
    "DefaultResponse": STATUS,
    "PrivateResponse": STATUS,
    "PrivateByteArrayResponse": [("sResponse", "tns:PrivateResponse"), ("sArray", "tns:unsignedByteArray")],
    "unsignedByte16FixedArrayParam": [("ulValue", "tns:unsignedByteArray")],
}
S = "tns:DefaultResponse"
BYTES = "tns:unsignedByteArray"
U, I, D, B64 = "xsd:unsignedLong", "xsd:int", "xsd:double", "xsd:base64Binary"
# Reply elements: their parts.
REPLIES = {
    "Response": STATUS,
    "ByteArrayResponse": [("sResponse", S), ("sArray", BYTES)],
    "FileResponse": [("sResponse", S), ("sArray", BYTES), ("ulEOF", U)],
    "unsignedLongResponse": [("sResponse", S), ("ulValue", U)],
    "GetTimeResponse": [("sResponse", S), ("ulLowTime", U), ("ulHighTime", U)],
    "GetUpTimeResponse": [("sResponse", S), ("ulUpTime", U)],
    "GetAutoConfigurationFileResponse": [("sResponse", S), ("bArray", BYTES), ("ulEOF", U)],
    "GetHardwareTriggerStateResponse": [("sResponse", S), ("ulState", U), ("ulInfo01", U), ("ulInfo02", U)],
    "GetHardwareTriggerFilterTimeResponse": [("sResponse", S), ("ulFilterTime", U), ("ulInfo01", U),
                                             ("ulInfo02", U)],
    "GetModuleTemperatureValueAndStatusResponse": [("sResponse", S), ("dTemperatureValue", D),
                                                   ("ulTemperatureStatus", U), ("ulInfo", U)],
    "PrivateByteArrayResponse": RECORDS["PrivateByteArrayResponse"],
    "GetSubsystemAndSubsystemStatusValueResponse": [("sResponse", S), ("ulSubsystemValue", U),
                                                    ("ulSubsystemStateValue", U), ("ulInfo", U)],
    "unsigned64Response": [("ulHigh", U), ("ulLow", U), ("sResponse", "tns:PrivateByteArrayResponse")],
    "privateUnsignedlongResponse": [("ulValue", U), ("sResponse", "tns:PrivateByteArrayResponse")],
    "channelUnsignedLongResponse": [("iReturnValue", I), ("ulValue", U)],
    "DoubleResponse": [("sResponse", S), ("dValue", D)],
}
# Every operation: its schema, its request parts and its reply.
OPERATIONS = {
    "GetTime": ("VormCommon", [], "GetTimeResponse"),
    "SetTime": ("VormCommon", [("ulLowTime", U), ("ulHighTime", U)], "Response"),
    "HardwareClockToSys": ("VormCommon", [], "Response"),
    "SysToHardwareClock": ("VormCommon", [], "Response"),
    "GetUpTime": ("VormCommon", [], "GetUpTimeResponse"),
    "GetModuleType": ("VormCommon", [], "ByteArrayResponse"),
    "GetHostname": ("VormCommon", [], "ByteArrayResponse"),
    "SetHostname": ("VormCommon", [("bHostname", B64)], "Response"),
    "GetClientConnections": ("VormCommon", [], "unsignedLongResponse"),
    "Reboot": ("VormCommon", [], "Response"),
    "ResetAllIOFunctionalities": ("VormCommon", [("ulOption", U)], "Response"),
    "DataserverRestart": ("VormCommon", [("ulAction", U), ("ulOption", U)], "Response"),
    "ChangePassword": ("VormCommon", [("PreviousUser", B64), ("PreviousPassword", B64), ("NewUser", B64),
                                      ("NewPassword", B64)], "Response"),
    "Strerror": ("VormCommon", [("errnum", I)], "ByteArrayResponse"),
    "GetConfigurationBackupFile": ("VormCommon", [], "FileResponse"),
    "ApplyConfigurationBackupFile": ("VormCommon", [("ByteArrayInput", B64), ("ulEOF", U)], "Response"),
    "GetAutoConfigurationFile": ("VormCommon", [], "GetAutoConfigurationFileResponse"),
    "SetAutoConfigurationFile": ("VormCommon", [("ByteArrayInput", B64), ("ulEOF", U)], "Response"),
    "StartAutoConfiguration": ("VormCommon", [], "Response"),
    "GetHardwareTriggerState": ("VormCommon", [("ulOption", U)], "GetHardwareTriggerStateResponse"),
    "GetHardwareTriggerFilterTime": ("VormCommon", [("ulOption", U)], "GetHardwareTriggerFilterTimeResponse"),
    "SetHardwareTriggerFilterTime": ("VormCommon", [("ulFilterTime", U), ("ulOption", U)], "Response"),
    "InitAndStartSynchroTimer": ("VormCommon", [(n, U) for n in (
        "ulTimeBase", "ulReloadValue", "ulNbrOfCycle", "ulGenerateTriggerMode", "ulOption01", "ulOption02",
        "ulOption03", "ulOption04")], "Response"),
    "StopAndReleaseSynchroTimer": ("VormCommon", [("ulOption01", U)], "Response"),
    "GetModuleTemperatureValueAndStatus": ("VormCommon", [("ulOption", U)],
                                           "GetModuleTemperatureValueAndStatusResponse"),
    "SetModuleTemperatureWarningLevels": ("VormCommon", [("dMinimalWarningLevel", D), ("dMaximalWarningLevel", D),
                                                         ("ulOption", U)], "Response"),
    "GetSubSystemState": ("VormCommon", [("SubsystemID", U)], "unsignedLongResponse"),
    "GetSubsystemNameFromID": ("VormCommon", [("SubsystemID", U)], "ByteArrayResponse"),
    "GetSubsystemIDFromName": ("VormCommon", [("SubsystemName", B64)], "unsignedLongResponse"),
    "GetStateNameFromID": ("VormCommon", [("SubsystemID", U), ("StateID", U)], "ByteArrayResponse"),
    "GetStateIDFromName": ("VormCommon", [("SubsystemID", U), ("StateName", B64)], "unsignedLongResponse"),
    "GetConfigurationValue": ("VormCommonPrivate", [("key", BYTES)], "PrivateByteArrayResponse"),
    "GetSubsystemAndSubsystemStatusValue": ("VormCommonPrivate", [("SubsystemName", BYTES),
                                                                  ("SubsystemStateName", BYTES)],
                                            "GetSubsystemAndSubsystemStatusValueResponse"),
    "GetSubsystemStatus": ("VormCommonPrivate", [("subsystemname", BYTES)], "privateUnsignedlongResponse"),
    "ForceReboot": ("VormCommonPrivate", [], "PrivateResponse"),
    "SetConfigurationValue": ("VormCommonPrivate", [("key", BYTES), ("value", BYTES)], "PrivateResponse"),
    "FirmwareUpdate": ("VormCommonPrivate", [("pByteArrayInput", BYTES), ("ulEOF", U)], "PrivateResponse"),
    "MMCValidate": ("VormCommonPrivate", [("index", U)], "PrivateResponse"),
    "MMCUpdate": ("VormCommonPrivate", [("index", U), ("Signature", "tns:unsignedByte16FixedArrayParam"),
                                        ("pByteArrayInput", B64), ("ulEOF", U)], "PrivateResponse"),
    "GetMMCSize": ("VormCommonPrivate", [("index", U)], "unsigned64Response"),
    "TemperatureWarningEnableDisableChannel": ("VormPrivate", [("ulModule", U), ("ulChannel", U), ("ulFlag", U)],
                                               "channelUnsignedLongResponse"),
    "TemperatureWarningChannelRelease": ("VormPrivate", [("ulModule", U), ("ulChannel", U)], "PrivateResponse"),
    "TemperatureWarningChannelInit": ("VormPrivate", [("ulModule", U), ("ulChannel", U),
                                                      ("dTemperatureValue", D)], "PrivateResponse"),
    "TemperatureReadDirectValue": ("VormPrivate", [("ulModule", U), ("ulChannel", U)], "DoubleResponse"),
}
REPLIES["PrivateResponse"] = STATUS


def wsdl():
    """The WSDL of every operation: rpc/encoded, each request in its schema's namespace."""
    tns = SERVICE_BASE + "VormCommon.xsd"
    types = ['<complexType name="unsignedByteArray"><complexContent><restriction base="SOAP-ENC:Array">'
             '<attribute ref="SOAP-ENC:arrayType" wsdl:arrayType="xsd:unsignedByte[]"/></restriction>'
             '</complexContent></complexType>']
    for name, fields in RECORDS.items():
        types.append('<complexType name="%s"><sequence>%s</sequence></complexType>' % (
            name, "".join('<element name="%s" type="%s"/>' % f for f in fields)))
    messages, port, binding = [], [], []
    for name, parts in list(REPLIES.items()) + [(op + "Request", o[1]) for op, o in OPERATIONS.items()]:
        messages.append('<message name="%s">%s</message>' % (
            name, "".join('<part name="%s" type="%s"/>' % p for p in parts)))
    for op, (schema, _, reply) in OPERATIONS.items():
        port.append('<operation name="%s"><input message="tns:%sRequest"/><output message="tns:%s"/>'
                    '</operation>' % (op, op, reply))
        body = ('<soap:body use="encoded" namespace="%s%s.xsd" '
                'encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"/>' % (SERVICE_BASE, schema))
        binding.append('<operation name="%s"><soap:operation soapAction=""/><input>%s</input><output>%s</output>'
                       '</operation>' % (op, body, body))
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<definitions name="ModuleService" targetNamespace="%s" xmlns:tns="%s" '
            'xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" '
            'xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" '
            'xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/" xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
            'xmlns="http://schemas.xmlsoap.org/wsdl/">'
            '<types><schema targetNamespace="%s" xmlns="http://www.w3.org/2001/XMLSchema">'
            '<import namespace="http://schemas.xmlsoap.org/soap/encoding/"/>%s</schema></types>'
            '%s<portType name="ModulePort">%s</portType>'
            '<binding name="ModuleBinding" type="tns:ModulePort">'
            '<soap:binding style="rpc" transport="http://schemas.xmlsoap.org/soap/http"/>%s</binding>'
            '<service name="ModuleService"><port name="ModulePort" binding="tns:ModuleBinding">'
            '<soap:address location="http://127.0.0.1:5555/"/></port></service></definitions>' % (
                tns, tns, tns, "".join(types), "".join(messages), "".join(port), "".join(binding))).encode()


WSDL = wsdl()


class SudsCallsTheSimulatorsOperations(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.values = tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False)
        cls.values.write("hostname=kavorm-io-01\n")
        cls.values.close()
        cls.simulator = subprocess.Popen(
            [SIMULATOR, "--port", "0", "--values", cls.values.name, "--service-uri-base", SERVICE_BASE],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = cls.simulator.stdout.readline().decode()
        if not line.startswith("listening on "):
            raise RuntimeError("the simulator did not start: " + cls.simulator.stderr.read().decode())
        cls.client = Client(WSDL_URL, transport=BareTcpTransport(WSDL_URL, WSDL), cache=None)
        cls.client.set_options(location="http://%s/" % line[len("listening on "):].strip())

    @classmethod
    def tearDownClass(cls):
        cls.simulator.terminate()
        _, log = cls.simulator.communicate(timeout=10)
        os.unlink(cls.values.name)
        assert cls.simulator.returncode == 0, log

    def status(self, record):
        return record.iReturnValue, record.syserrno

    def test_every_operation_is_in_the_wsdl(self):
        self.assertEqual(len(self.client.wsdl.services[0].ports[0].methods), len(OPERATIONS))

    def test_clock_and_uptime(self):
        service = self.client.service
        self.assertEqual(self.status(service.SetTime(12345, 1)), (0, 0))
        reply = service.GetTime()
        self.assertEqual((self.status(reply.sResponse), reply.ulHighTime), ((0, 0), 1))
        self.assertLess(reply.ulLowTime - 12345, 30)
        self.assertEqual(self.status(service.GetUpTime().sResponse), (0, 0))

    def test_host_name_as_base64(self):
        service = self.client.service
        name = base64.b64encode(b"suds-bench\0").decode()
        self.assertEqual(self.status(service.SetHostname(name)), (0, 0))
        reply = service.GetHostname()
        self.assertEqual(bytes(reply.sArray), b"suds-bench\0")

    def test_temperatures(self):
        service = self.client.service
        self.assertEqual(self.status(service.SetModuleTemperatureWarningLevels(10.0, 40.25, 0)), (0, 0))
        reply = service.GetModuleTemperatureValueAndStatus(0)
        self.assertEqual((reply.dTemperatureValue, reply.ulTemperatureStatus), (42.5, 2))
        reply = service.TemperatureReadDirectValue(1, 3)
        self.assertEqual((self.status(reply.sResponse), reply.dValue), ((0, 0), 43.0))

    def test_nested_status_and_64_bit_size(self):
        reply = self.client.service.GetMMCSize(1)
        self.assertEqual((reply.ulHigh, reply.ulLow), (1, 0))
        self.assertEqual(self.status(reply.sResponse.sResponse), (0, 0))
        reply = self.client.service.GetSubsystemStatus(list(b"update\0"))
        self.assertEqual((reply.ulValue, bytes(reply.sResponse.sArray)), (0, b"idle\0"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
