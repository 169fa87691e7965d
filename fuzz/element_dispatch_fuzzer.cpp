// Fuzz target: any elements read through the element dispatch, as the
// independent elements of a reply's Body are read, and every record read
// written back through the dispatch.
//
// The input is the Body's content; the target puts it inside an envelope
// that declares all seven prefixes of the namespace table, and reads it on a
// context set up as the exported read sets one up, once leniently and once
// with strict validation.
#include "dispatch_envelope.h"
#include "memory_transport.h"

#include "service/exchange/envelope.h"
#include "service/exchange/exchange.h"
#include "service/vocabulary/dispatch.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace {

// Writes `record` of dispatch type `type` into memory, as the writers do.
void writeBack(const void* record, int type) {
    struct soap soap;
    std::ostringstream out;
    soap.os = &out;
    soap_begin(&soap);
    soap_markelement(&soap, record, type);
    soap_begin_send(&soap);
    soap_putelement(&soap, record, "record", -1, type);
    soap_end_send(&soap);
    soap_destroy(&soap);
    soap_end(&soap);
}

void readMessage(const std::string& message, soap_mode mode) {
    struct soap soap;
    if (kavorm::exchange::setUpContext(&soap))
        return;
    soap_set_imode(&soap, mode);
    kavorm::fuzz::MemoryTransport transport(&soap, reinterpret_cast<const uint8_t*>(message.data()), message.size());
    soap_begin(&soap);
    if (!soap_begin_recv(&soap) && !kavorm::envelope::beginIn(&soap) && !soap_recv_header(&soap) &&
        !kavorm::envelope::bodyBeginIn(&soap)) {
        int type = 0;
        void* record = kavorm::dispatch::readElement(&soap, nullptr, &type);
        if (record && !kavorm::dispatch::readIndependentElements(&soap) && !kavorm::envelope::endIn(&soap))
            writeBack(record, type);
    }
    soap_destroy(&soap);
    soap_end(&soap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string message =
        kavorm::fuzz::inDispatchEnvelope(std::string(reinterpret_cast<const char*>(data), size));
    readMessage(message, 0);
    readMessage(message, SOAP_XML_STRICT);
    return 0;
}
