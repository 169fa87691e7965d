#include "read_outcome.h"

#include <cstdio>
#include <cstring>

namespace kavorm {
namespace {

// `value` minus `offset`, wrapping around as the 32-bit arithmetic of the
// return code does (a module may send any syserrno, INT_MIN included).
int minus(int value, unsigned offset) { return static_cast<int>(static_cast<unsigned>(value) - offset); }

}  // namespace

int readOutcome(int rc, const VormCommonPrivate__ByteArrayResponse& reply, char* pValue, int iValueSize) {
    if (rc != SOAP_OK) {
        std::printf("soap_call_VormCommonPrivate__GetConfigurationValue error : %d\n", rc);
        return minus(rc, 10);
    }
    if (reply.sResponse.iReturnValue != 0) {
        std::printf("error : %d. syserrno : %d \n", reply.sResponse.iReturnValue, reply.sResponse.syserrno);
        return minus(reply.sResponse.syserrno, 20);
    }
    int n = iValueSize <= reply.sArray.__size ? iValueSize : reply.sArray.__size;
    if (n > 0 && reply.sArray.__ptr)
        std::memcpy(pValue, reply.sArray.__ptr, static_cast<size_t>(n));
    return 0;
}

}  // namespace kavorm
