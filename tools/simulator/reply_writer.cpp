/*
 * Makes reply XML as strings by letting the SOAP runtime write to a string stream.
 * ReplyMessage::write and faultReply both go through message, each giving it one step that marks
 * the data and one that writes the Body's element; malformed then alters a finished text.
 */
#include "reply_writer.h"

#include "service/exchange/envelope.h"

#include <functional>
#include <sstream>

namespace kavorm::simulator {
namespace {

// Writes one message (envelope, Body, `body`) into memory, after `mark` has
// registered what the body refers to.
std::string message(struct soap* soap, const std::function<void(struct soap*)>& mark,
                    const std::function<int(struct soap*)>& body) {
    std::ostringstream out;
    soap->os = &out;
    soap->version = 1;
    // Marking comes before any output because the serializers must know which data is referred to
    // more than once before they write it.
    mark(soap);
    if (soap_begin_send(soap) == SOAP_OK && soap_envelope_begin_out(soap) == SOAP_OK &&
        soap_body_begin_out(soap) == SOAP_OK && body(soap) == SOAP_OK && soap_body_end_out(soap) == SOAP_OK)
        envelope::endOut(soap);
    soap_end_send(soap);
    // The stream is local, so the context must not keep pointing to it.
    soap->os = nullptr;
    return out.str();
}

}  // namespace

ReplyMessage::ReplyMessage(const struct Namespace* table) {
    soap_set_namespaces(&soap_, table);
    soap_begin(&soap_);
}

ReplyMessage::~ReplyMessage() {
    soap_destroy(&soap_);
    soap_end(&soap_);
}

std::string ReplyMessage::write(const catalogue::Record& record, const void* data) {
    return message(
        &soap_, [&](struct soap* soap) { record.mark(soap, data); },
        [&](struct soap* soap) { return record.write(soap, record.name, -1, data, ""); });
}

std::string faultReply(const struct Namespace* namespaces, bool client, const std::string& text) {
    ReplyMessage reply(namespaces);
    return message(
        reply.soap(),
        [&](struct soap* soap) {
            if (client)
                soap_set_sender_error(soap, text.c_str(), nullptr, SOAP_FAULT);
            else
                soap_set_receiver_error(soap, text.c_str(), nullptr, SOAP_FAULT);
            // Setting the fault also leaves its code in soap->error; clearing it lets the writing
            // start without an error.
            soap->error = SOAP_OK;
            soap_serializefault(soap);
        },
        [](struct soap* soap) { return soap_putfault(soap); });
}

// In "<iReturnValue>0</iReturnValue>" the start tag is 14 characters long and the end tag begins
// at 15, so one character is replaced. Text without this exact start tag, or without an end tag
// after it, is returned unchanged.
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
