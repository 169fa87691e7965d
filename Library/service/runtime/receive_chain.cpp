#include "receive_chain.h"

#include "attribute_names.h"
#include "chunk_framing.h"
#include "plain_objects.h"
#include "reply_memory.h"

#include <cstring>

namespace kavorm::receive {
namespace {

const char kPluginId[] = "kavorm-receive-chain";

// Why the input of the message ended before its source did.
enum class Ended : unsigned char { No, Source, Budget, Framing, Markup };

// Where the bytes the runtime parses stand: before the first byte that is
// not blank the form of the message is not known yet; a letter there begins
// an HTTP header (the runtime's test), anything else is XML.
enum class Form : unsigned char { Unknown, Header, Xml };

struct Chain {
    // Its own constructor: made with newPlain, the chain is not cleared as a
    // whole first (the name table is the most of it, and never needs it).
    Chain() {}

    // The runtime's callbacks the chain stands in front of.
    size_t (*source)(struct soap*, char*, size_t) = nullptr;
    int (*sink)(struct soap*, const char*, size_t) = nullptr;
    int (*prepareInitReceive)(struct soap*) = nullptr;
    int (*prepareReceive)(struct soap*, const char*, size_t) = nullptr;
    int (*parse)(struct soap*) = nullptr;

    // Bytes in memory in place of the connection.
    bool fromBytes = false;
    const char* next = nullptr;
    size_t left = 0;
    size_t perReceive = 0;

    // The current message.
    Ended ended = Ended::No;
    bool markupReached = false;  // the runtime asked for bytes past the markup the counter refused
    Form form = Form::Unknown;
    bool framed = false;  // a chunked body is being received
    http::ChunkFraming framing;
    markup::AttributeNames names;
};

Chain* chainOf(struct soap* soap) { return static_cast<Chain*>(soap_lookup_plugin(soap, kPluginId)); }

size_t takeBytes(Chain* chain, char* buffer, size_t capacity) {
    size_t n = capacity < chain->left ? capacity : chain->left;
    if (chain->perReceive && n > chain->perReceive)
        n = chain->perReceive;
    if (n == 0)
        return 0;
    std::memcpy(buffer, chain->next, n);
    chain->next += n;
    chain->left -= n;
    return n;
}

size_t endInput(Chain* chain, Ended why) {
    chain->ended = why;
    return 0;
}

// The receive callback: the source, then filters 1 to 3.
size_t receive(struct soap* soap, char* buffer, size_t capacity) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return 0;
    if (chain->ended != Ended::No) {
        chain->markupReached = chain->ended == Ended::Markup;
        return 0;
    }
    size_t n = chain->fromBytes ? takeBytes(chain, buffer, capacity) : chain->source(soap, buffer, capacity);
    if (n == 0)
        return endInput(chain, Ended::Source);
    if (!memory::countReceived(soap, n))
        return endInput(chain, Ended::Budget);
    if (chain->framed) {
        size_t inPlace = chain->framing.take(buffer, n);
        if (chain->framing.broken()) {
            chain->ended = Ended::Framing;
            return inPlace;
        }
    }
    return n;
}

int send(struct soap* soap, const char* bytes, size_t n) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return SOAP_EOF;
    if (chain->fromBytes)
        return SOAP_OK;
    return chain->sink(soap, bytes, n);
}

// Filter 4 on bytes the runtime is about to parse, in the form they have.
bool countNames(Chain* chain, const char* bytes, size_t n) {
    if (chain->form == Form::Unknown) {
        size_t k = 0;
        while (k < n && static_cast<unsigned char>(bytes[k]) <= 32)
            ++k;
        if (k == n)
            return true;
        const char c = bytes[k];
        chain->form = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? Form::Header : Form::Xml;
    }
    if (chain->form == Form::Header)
        return true;  // read by the HTTP header parser, not as XML
    return chain->names.take(bytes, n);
}

// Called by the runtime with the bytes of each receive it is about to parse:
// after the chunk framing has been taken off, and again with the body's
// first bytes once an HTTP header has been parsed.
int prepareReceive(struct soap* soap, const char* bytes, size_t n) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return SOAP_EOF;
    if (!countNames(chain, bytes, n)) {
        // The parser gets the bytes before the refused markup, nothing after.
        chain->ended = Ended::Markup;
        soap->buflen = soap->bufidx + chain->names.followed();
        soap->chunkbuflen = soap->buflen;
        if (soap->buflen == soap->bufidx) {
            chain->markupReached = true;
            return SOAP_EOF;
        }
        n = chain->names.followed();
    }
    return chain->prepareReceive ? chain->prepareReceive(soap, bytes, n) : SOAP_OK;
}

// The HTTP header has been parsed: what follows is the body. A chunked body
// begins in the receive buffer, behind the header: its bytes there are
// checked at once, what comes later as it is received.
int parse(struct soap* soap) {
    Chain* chain = chainOf(soap);
    int rc = chain->parse(soap);
    chain->form = Form::Xml;
    if (rc == SOAP_OK && (soap->imode & SOAP_IO) == SOAP_IO_CHUNK && !chain->framed) {
        chain->framed = true;
        size_t held = soap->buflen - soap->bufidx;
        soap->buflen = soap->bufidx + chain->framing.take(soap->buf + soap->bufidx, held);
        if (chain->framing.broken())
            chain->ended = Ended::Framing;
    }
    return rc;
}

// The runtime begins to read a message: the filters start over. Bytes of a
// kept-alive connection still in the buffer are the new message's first.
int prepareInitReceive(struct soap* soap) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return SOAP_EOF;
    chain->ended = Ended::No;
    chain->markupReached = false;
    chain->form = Form::Unknown;
    chain->framed = false;
    chain->framing = http::ChunkFraming();
    chain->names.reset();
    memory::restartReceived(soap);
    if (soap->buflen > soap->bufidx && !countNames(chain, soap->buf + soap->bufidx, soap->buflen - soap->bufidx)) {
        chain->ended = Ended::Markup;
        soap->buflen = soap->bufidx + chain->names.followed();
        if (soap->buflen == soap->bufidx) {
            chain->markupReached = true;
            return soap->error = SOAP_EOF;
        }
    }
    return chain->prepareInitReceive ? chain->prepareInitReceive(soap) : SOAP_OK;
}

int copyPlugin(struct soap*, struct soap_plugin* dst, struct soap_plugin* src) {
    auto* copy = newPlain<Chain>(*static_cast<const Chain*>(src->data));
    if (!copy)
        return SOAP_EOM;
    dst->data = copy;
    return SOAP_OK;
}

void deletePlugin(struct soap*, struct soap_plugin* p) {
    deletePlain(static_cast<Chain*>(p->data));
    p->data = nullptr;
}

int registerPlugin(struct soap* soap, struct soap_plugin* p, void*) {
    auto* chain = newPlain<Chain>();
    if (!chain)
        return SOAP_EOM;
    chain->source = soap->frecv;
    chain->sink = soap->fsend;
    chain->prepareInitReceive = soap->fprepareinitrecv;
    chain->prepareReceive = soap->fpreparerecv;
    chain->parse = soap->fparse;
    p->id = kPluginId;
    p->data = chain;
    p->fcopy = copyPlugin;
    p->fdelete = deletePlugin;
    soap->frecv = receive;
    soap->fsend = send;
    soap->fprepareinitrecv = prepareInitReceive;
    soap->fpreparerecv = prepareReceive;
    soap->fparse = parse;
    return SOAP_OK;
}

}  // namespace

int install(struct soap* soap) { return soap_register_plugin(soap, registerPlugin); }

void receiveFromBytes(struct soap* soap, const char* bytes, size_t size, size_t perReceive) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return;
    chain->fromBytes = true;
    chain->next = bytes;
    chain->left = size;
    chain->perReceive = perReceive;
}

int outcome(struct soap* soap, int code) {
    Chain* chain = chainOf(soap);
    // A read that ended before the runtime needed the refused markup ends
    // with its own code.
    if (chain && chain->ended == Ended::Markup && chain->markupReached)
        return soap->error = SOAP_OCCURS;
    code = memory::outcome(soap, code);
    if (chain && chain->ended == Ended::Framing && code != SOAP_OK && code != SOAP_EOM) {
        soap->keep_alive = 0;  // what follows on the connection is out of step
        return soap->error = SOAP_HTTP_ERROR;
    }
    return soap->error = code;
}

}  // namespace kavorm::receive
