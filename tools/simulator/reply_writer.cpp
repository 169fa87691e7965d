#include "reply_writer.h"

#include "envelope.h"

#include <functional>
#include <sstream>

namespace kavorm::simulator {
namespace {

// Writes one message (envelope, Body, `body`) into memory.
std::string message(const struct Namespace* namespaces, const std::function<void(struct soap*)>& mark,
                    const std::function<int(struct soap*)>& body) {
    struct soap soap;
    soap_set_namespaces(&soap, namespaces);
    std::ostringstream out;
    soap.os = &out;
    soap_begin(&soap);
    soap.version = 1;
    mark(&soap);
    if (soap_begin_send(&soap) == SOAP_OK && soap_envelope_begin_out(&soap) == SOAP_OK &&
        soap_body_begin_out(&soap) == SOAP_OK && body(&soap) == SOAP_OK && soap_body_end_out(&soap) == SOAP_OK)
        envelope::endOut(&soap);
    soap_end_send(&soap);
    soap_destroy(&soap);
    soap_end(&soap);
    return out.str();
}

}  // namespace

std::string valueReply(const struct Namespace* namespaces, int returnValue, int syserrno, const std::string& bytes) {
    VormCommonPrivate__ByteArrayResponse reply;
    std::string copy = bytes;
    return message(
        namespaces,
        [&](struct soap* soap) {
            soap_default_VormCommonPrivate__ByteArrayResponse(soap, &reply);
            reply.sResponse.iReturnValue = returnValue;
            reply.sResponse.syserrno = syserrno;
            reply.sArray.__ptr = reinterpret_cast<unsigned char*>(copy.data());
            reply.sArray.__size = static_cast<int>(copy.size());
            soap_serialize_VormCommonPrivate__ByteArrayResponse(soap, &reply);
        },
        [&](struct soap* soap) {
            return soap_out_VormCommonPrivate__ByteArrayResponse(soap, "VormCommonPrivate:ByteArrayResponse", -1,
                                                                 &reply, "");
        });
}

std::string faultReply(const struct Namespace* namespaces, bool client, const std::string& text) {
    return message(
        namespaces,
        [&](struct soap* soap) {
            if (client)
                soap_set_sender_error(soap, text.c_str(), nullptr, SOAP_FAULT);
            else
                soap_set_receiver_error(soap, text.c_str(), nullptr, SOAP_FAULT);
            soap->error = SOAP_OK;
            soap_serializefault(soap);
        },
        [](struct soap* soap) { return soap_putfault(soap); });
}

std::string malformed(const std::string& xml) {
    std::string text = xml;
    const std::string start = "<iReturnValue>";
    const auto from = text.find(start);
    const auto to = text.find("</iReturnValue>", from);
    if (from != std::string::npos && to != std::string::npos)
        text.replace(from + start.size(), to - from - start.size(), "zero");
    return text;
}

}  // namespace kavorm::simulator
