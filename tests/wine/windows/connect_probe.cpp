// Connects a context set up as the read's to ENDPOINT, first with the
// read's own connect (exchange::openSocketsDirectly), then with the
// runtime's, and writes on standard output, for each ("own." and
// "runtime."), what it left: the code, the error number, the fault report
// (hexadecimal: the system's texts end with a line break), whether a socket
// is open and, if so, its send and receive buffers, Nagle's setting and
// whether it is blocking. LOOKUP, when not "-", makes the name lookup fail
// with that error number (through the context's resolver hook, so no name
// reaches the machine's resolver). The own connect runs first, in a process
// where nothing has started WinSock yet.
//
//   kavorm-connect-probe.exe ENDPOINT LOOKUP
#include "hex_text.h"
#include "service/exchange/exchange.h"
#include "service/plugins/socket_open.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int lookupError = 0;

int failingLookup(struct soap* soap, const char*, struct in_addr*) {
    soap->errnum = lookupError;
    return SOAP_ERR;
}

// An option's value; Nagle's setting may come back in one byte.
int option(SOAP_SOCKET socket, int level, int name) {
    int value = 0;
    int length = sizeof value;
    getsockopt(socket, level, name, reinterpret_cast<char*>(&value), &length);
    return value;
}

// A socket in blocking mode waits for the receive time limit when nothing
// arrives (the endpoint's module accepts and stays silent); one that is not
// says at once that it would block.
bool blocking(SOAP_SOCKET socket) {
    const DWORD milliseconds = 50;
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&milliseconds), sizeof milliseconds);
    char byte = 0;
    return recv(socket, &byte, 1, 0) < 0 && WSAGetLastError() == WSAETIMEDOUT;
}

void connect(const char* name, const char* endpoint, bool own, bool failLookup) {
    struct soap soap;
    if (kavorm::exchange::setUpContext(&soap)) {
        std::printf("%s.rc=setup failed\n", name);
        return;
    }
    if (failLookup)
        soap.fresolve = failingLookup;
    if (own)
        kavorm::exchange::openSocketsDirectly(&soap);
    const int rc = soap_connect(&soap, endpoint, nullptr);
    char report[1024] = "";
    if (rc)
        soap_sprint_fault(&soap, report, sizeof report);
    const bool open = soap_valid_socket(soap.socket);
    std::printf("%s.rc=%d\n%s.errnum=%d\n%s.report=%s\n%s.open=%d\n", name, rc, name, soap.errnum, name,
                kavorm::hex::toHex(report).c_str(), name, open ? 1 : 0);
    if (open)
        std::printf("%s.sndbuf=%d\n%s.rcvbuf=%d\n%s.nodelay=%d\n%s.blocking=%d\n", name,
                    option(soap.socket, SOL_SOCKET, SO_SNDBUF), name, option(soap.socket, SOL_SOCKET, SO_RCVBUF),
                    name, option(soap.socket, IPPROTO_TCP, TCP_NODELAY), name, blocking(soap.socket) ? 1 : 0);
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kavorm-connect-probe ENDPOINT LOOKUP\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone
    const bool failLookup = std::string(argv[2]) != "-";
    lookupError = failLookup ? std::atoi(argv[2]) : 0;
    connect("own", argv[1], true, failLookup);
    connect("runtime", argv[1], false, failLookup);
    return 0;
}
