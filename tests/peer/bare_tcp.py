"""A suds transport for the module service, shared by the peer tests: each
envelope goes bare over TCP (the service takes no HTTP request), the reply
is read to the end, and the WSDL is served from memory; every other fetch
is refused, so nothing leaves the machine."""
import io
import socket
import urllib.parse

from suds.transport import Reply, Transport


def receive_all(sock):
    data = b""
    while True:
        chunk = sock.recv(65536)
        if not chunk:
            return data
        data += chunk


class BareTcpTransport(Transport):
    """Sends each envelope as bare XML and reads the reply to the end."""

    def __init__(self, wsdl_url, wsdl):
        Transport.__init__(self)
        self.wsdl_url = wsdl_url
        self.wsdl = wsdl

    def open(self, request):
        if request.url == self.wsdl_url:
            return io.BytesIO(self.wsdl)
        raise RuntimeError("no fetch beyond the WSDL: %s" % request.url)

    def send(self, request):
        url = urllib.parse.urlparse(request.url)
        with socket.create_connection((url.hostname, url.port), timeout=10) as sock:
            sock.sendall(request.message)
            sock.shutdown(socket.SHUT_WR)
            return Reply(200, {}, receive_all(sock))
