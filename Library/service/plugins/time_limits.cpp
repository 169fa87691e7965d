#include "service/plugins/time_limits.h"

#include "service/plugins/receive_chain.h"
#include "settings.h"

#include <climits>

namespace kavorm::time_limits {
namespace {

// The system text of a socket step that failed without an error number.
const char kErrorNumberZeroText[] = "Operation interrupted or timed out";

#ifdef _WIN32
// Under a limit the runtime connects without blocking and waits until the
// socket can be written to. Windows marks a failed connect as an exception
// on the socket instead, so a refused connect looks like one that ran out
// of time. When the runtime closes the socket of such a connect, the
// socket's own pending error, if it has one, is the real reason.
int closeSocket(struct soap* soap, SOAP_SOCKET socket) {
    if (soap->error == SOAP_TCP_ERROR && soap->errmode == 0 && soap->errnum == 0 && socket == soap->socket) {
        int pending = 0;
        int length = sizeof pending;
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &length) == 0 && pending) {
            soap->errnum = pending;
            DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                     static_cast<DWORD>(pending), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                     soap->msgbuf, static_cast<DWORD>(sizeof soap->msgbuf), nullptr);
            const char** text = soap_faultstring(soap);
            if (n && text)
                *text = soap->msgbuf;
        }
    }
    return closesocket(socket);
}
#endif

}  // namespace

int runtimeTimeout(long long milliseconds) {
    if (milliseconds <= 0)
        return 0;
    if (milliseconds <= INT_MAX / 1000)
        return -static_cast<int>(milliseconds * 1000);
    if (milliseconds >= static_cast<long long>(INT_MAX) * 1000)
        return INT_MAX;
    return static_cast<int>((milliseconds + 999) / 1000);
}

bool apply(struct soap* soap, const settings::Environment& environment) {
    const settings::Number limit =
        settings::readNumber(environment, settings::Variable::TimeoutMs, 0, "a number of milliseconds");
    if (limit.reading == settings::Number::Reading::Unreadable)
        return false;
    if (limit.reading == settings::Number::Reading::Unset || limit.value == 0)
        return true;
    const long long milliseconds = static_cast<long long>(limit.value);
    // Any timeout makes the runtime connect without blocking and keep the
    // socket so: no send or receive then waits beyond what the receive
    // chain allows it.
    const int timeout = runtimeTimeout(milliseconds);
    soap->connect_timeout = timeout;
    soap->send_timeout = timeout;
    soap->recv_timeout = timeout;
    receive::limitTime(soap, milliseconds);
#ifdef _WIN32
    soap->fclosesocket = closeSocket;
#endif
    return true;
}

void reportExpiredConnect(struct soap* soap) {
    if (soap->error != SOAP_TCP_ERROR || soap->errmode != 0 || soap->errnum != 0)
        return;
    // The runtime writes "Timeout" there for its own expired connect.
    const char** text = soap_faultstring(soap);
    if (text)
        *text = kErrorNumberZeroText;
}

}  // namespace kavorm::time_limits
