/*
 * Makes one call to one host and sorts the result into an Outcome. The stages are tested in the
 * order they happen, connect, exchange, known reply element, module status, and the first that
 * failed sets rc and reason and returns; ok becomes true only past them all.
 */
#include "host_call.h"

#include "call_reasons.h"
#include "service_call.h"

#include <cstring>

namespace kavorm::call {
namespace {

constexpr const char* kDefaultPort = "5555";

// "HOST:PORT" for the connect; a host without a port gets the module's.
std::string endpointOf(const std::string& host) {
    // "web1" becomes "web1:5555"; "web1:80" stays as it is.
    return host.find(':') == std::string::npos ? host + ":" + kDefaultPort : host;
}

}  // namespace

Outcome callHost(const std::string& host, const catalogue::Record& request,
                 const std::vector<std::pair<std::string, std::string>>& fields, bool timeLimit) {
    Outcome o;
    o.host = host;
    o.request = &request;
    ServiceCall call;
    void* data = catalogue::create(call.soap(), request);
    // Errors from setField are not reported here, so the pairs should be ones that
    // parseCallOptions has accepted.
    for (const auto& [path, value] : fields)
        if (data)
            catalogue::setField(call.soap(), request, data, path, value);
    CallResult r;
    if (data)
        r = call.run(endpointOf(host), request, data);
    else
        r.code = SOAP_EOM;
    o.faultCode = r.faultCode;
    o.faultString = r.faultString;
    if (!r.connected) {
        o.rc = -1;
        o.reason = connectReason(r.faultString);
        return o;
    }
    if (r.code != SOAP_OK) {
        o.rc = r.code - 10;
        o.reason = exchangeReason(r.code, timeLimit, r.faultCode, r.faultString);
        return o;
    }
    o.replyElement = r.replyElement;
    o.reply = r.reply;
    if (!r.reply) {
        o.rc = SOAP_TAG_MISMATCH - 10;
        o.reason = "the reply element " + r.replyElement + " is no record of the service";
        return o;
    }
    o.fields = catalogue::show(*r.reply, r.data);
    o.status = catalogue::statusOf(*r.reply, r.data);
    if (o.status.returnValue.value_or(0) != 0) {
        // A syserrno of 2 gives -18, an absent one -20.
        o.rc = o.status.syserrno.value_or(0) - 20;
        o.reason = moduleFailureReason(*o.status.returnValue, o.status.syserrno);
        return o;
    }
    o.ok = true;
    return o;
}

}  // namespace kavorm::call
