// The XML of the simulator's replies, written by the library's own
// serializers (any record of the vocabulary, the fault record) with the
// simulator's namespace table.
#pragma once

#include "record_catalogue.h"

#include "soapH.h"

#include <string>

namespace kavorm::simulator {

// One reply being made: a context whose memory holds the reply record and
// its bytes until the reply is written and the message ends.
class ReplyMessage {
  public:
    explicit ReplyMessage(const struct Namespace* table);
    ~ReplyMessage();
    ReplyMessage(const ReplyMessage&) = delete;
    ReplyMessage& operator=(const ReplyMessage&) = delete;

    // Where the reply record and its bytes are allocated.
    struct soap* soap() {
        return &soap_;
    }

    // The envelope with `data`, a record of type `record`, as the Body's
    // element under its qualified name.
    std::string write(const catalogue::Record& record, const void* data);

  private:
    struct soap soap_;
};

// A SOAP Fault envelope with the code "SOAP-ENV:Client" (client true) or
// "SOAP-ENV:Server" and the string `text`.
std::string faultReply(const struct Namespace* namespaces, bool client, const std::string& text);

// `xml` (a reply) with a status that is no number: "zero" as its first
// iReturnValue.
std::string malformed(const std::string& xml);

}  // namespace kavorm::simulator
