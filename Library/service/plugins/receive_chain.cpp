#include "service/plugins/receive_chain.h"

#include "service/plugins/reply_memory.h"
#include "service/plugins/time_limits.h"
#include "service/runtime/byte_source.h"
#include "service/runtime/context_plugin.h"
#include "service/scanners/attribute_names.h"
#include "service/scanners/chunk_framing.h"

#include <chrono>
#include <climits>
#include <cstring>

#ifndef _WIN32
#  include <poll.h>
#  include <sys/socket.h>
#endif

namespace kavorm::receive {
namespace {

const char kPluginId[] = "kavorm-receive-chain";

// Why the input of the message ended before its source did.
enum class Ended : unsigned char { No, Source, Deadline, Budget, Framing, Markup };

using Clock = std::chrono::steady_clock;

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

    // The time limit of the exchange, if it has one.
    bool limited = false;
    Clock::time_point deadline{};

    // Bytes in memory in place of the connection.
    bool fromBytes = false;
    ByteSource bytes;

    // The current message.
    Ended ended = Ended::No;
    bool markupReached = false;  // the runtime asked for bytes past the markup the counter refused
    Form form = Form::Unknown;
    bool framed = false;  // a chunked body is being received
    http::ChunkFraming framing;
    markup::AttributeNames names;
};

Chain* chainOf(struct soap* soap) { return plugins::stateOf<Chain>(soap, kPluginId); }

size_t endInput(Chain* chain, Ended why) {
    chain->ended = why;
    return 0;
}

// Milliseconds left until the deadline, rounded up; 0 once it is reached.
long long millisecondsLeft(const Chain* chain) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(chain->deadline - Clock::now()).count();
    return left <= 0 ? 0 : (left + 999) / 1000;
}

// Waits at most `milliseconds` until the socket can be read from (or written
// to): > 0 when it can (or has an error to report), 0 when the time ran out,
// < 0 when the wait failed.
int waitForSocket(SOAP_SOCKET socket, bool write, long long milliseconds) {
    const int wait = milliseconds < INT_MAX ? static_cast<int>(milliseconds) : INT_MAX;
#ifdef _WIN32
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(socket, &ready);
    FD_SET(socket, &failed);
    timeval tv;
    tv.tv_sec = wait / 1000;
    tv.tv_usec = (wait % 1000) * 1000;
    return select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &tv);
#else
    pollfd p{socket, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    return poll(&p, 1, wait);
#endif
}

SOAP_SOCKET receivingSocket(struct soap* soap) { return soap_valid_socket(soap->recvsk) ? soap->recvsk : soap->socket; }

SOAP_SOCKET sendingSocket(struct soap* soap) { return soap_valid_socket(soap->sendsk) ? soap->sendsk : soap->socket; }

// Filter 1: under a time limit, waits until the connection has input or the
// deadline is reached; false at the deadline.
bool inputInTime(struct soap* soap, Chain* chain) {
    if (!chain->limited)
        return true;
    for (;;) {
        const long long left = millisecondsLeft(chain);
        if (left == 0)
            return false;
        const SOAP_SOCKET socket = receivingSocket(soap);
        if (chain->fromBytes || !soap_valid_socket(socket))
            return true;
        const int ready = waitForSocket(socket, false, left);
        if (ready > 0 || (ready < 0 && soap_socket_errno != SOAP_EINTR)) {
            // The runtime's receive waits again only where the system
            // reports input it then does not give; not beyond the deadline.
            soap->recv_timeout = time_limits::runtimeTimeout(left);
            return true;
        }
    }
}

// The receive callback: the source, then filters 1 to 3.
size_t receiveBytes(struct soap* soap, char* buffer, size_t capacity) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return 0;
    if (chain->ended != Ended::No) {
        chain->markupReached = chain->ended == Ended::Markup;
        return 0;
    }
    if (!inputInTime(soap, chain))
        return endInput(chain, Ended::Deadline);
    size_t n = chain->fromBytes ? chain->bytes.take(buffer, capacity) : chain->source(soap, buffer, capacity);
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

// Under a time limit, sends `n` bytes as the socket takes them, up to the
// deadline (the runtime's own send would wait its timeout again for each
// part the socket takes).
int sendInTime(struct soap* soap, Chain* chain, const char* bytes, size_t n) {
    const SOAP_SOCKET socket = sendingSocket(soap);
    while (n > 0) {
        const long long left = millisecondsLeft(chain);
        if (left == 0) {
            soap->errnum = 0;
            return SOAP_EOF;
        }
        const int ready = waitForSocket(socket, true, left);
        if (ready == 0)
            continue;
        if (ready < 0) {
            const int error = soap_socket_errno;
            if (error == SOAP_EINTR)
                continue;
            soap->errnum = error;
            return SOAP_EOF;
        }
#ifdef _WIN32
        const int sent = ::send(socket, bytes, static_cast<int>(n < INT_MAX ? n : INT_MAX), soap->socket_flags);
#else
        const ssize_t sent = ::send(socket, bytes, n, soap->socket_flags);
#endif
        if (sent > 0) {
            bytes += sent;
            n -= static_cast<size_t>(sent);
            continue;
        }
        const int error = soap_socket_errno;
        if (sent < 0 && (error == SOAP_EINTR || error == SOAP_EAGAIN || error == SOAP_EWOULDBLOCK))
            continue;
        soap->errnum = error;
        return SOAP_EOF;
    }
    return SOAP_OK;
}

int sendBytes(struct soap* soap, const char* bytes, size_t n) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return SOAP_EOF;
    if (chain->fromBytes)
        return SOAP_OK;
    if (chain->limited && soap_valid_socket(sendingSocket(soap)))
        return sendInTime(soap, chain, bytes, n);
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

// The name count's block of names, counted against the read's memory limit.
bool holdNameBlock(void* soap, size_t bytes) { return memory::holdBlock(static_cast<struct soap*>(soap), bytes); }
void releaseNameBlock(void* soap, size_t bytes) { memory::releaseBlock(static_cast<struct soap*>(soap), bytes); }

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
    chain->names.countBlockAgainst({holdNameBlock, releaseNameBlock, soap});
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

int attach(struct soap* soap, Chain& chain, void*) {
    plugins::takeHook(soap->frecv, chain.source, receiveBytes);
    plugins::takeHook(soap->fsend, chain.sink, sendBytes);
    plugins::takeHook(soap->fprepareinitrecv, chain.prepareInitReceive, prepareInitReceive);
    plugins::takeHook(soap->fpreparerecv, chain.prepareReceive, prepareReceive);
    plugins::takeHook(soap->fparse, chain.parse, parse);
    return SOAP_OK;
}

constexpr plugins::Spec<Chain> kPlugin{kPluginId, true, attach};

}  // namespace

int install(struct soap* soap) { return plugins::install<Chain, kPlugin>(soap); }

void receiveFromBytes(struct soap* soap, const char* bytes, size_t size, size_t perReceive) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return;
    chain->fromBytes = true;
    chain->bytes = ByteSource{bytes, size, perReceive};
}

void limitTime(struct soap* soap, long long milliseconds) {
    Chain* chain = chainOf(soap);
    if (!chain)
        return;
    chain->limited = true;
    chain->deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
}

int outcome(struct soap* soap, int code) {
    Chain* chain = chainOf(soap);
    // A read that ended before the runtime needed the refused markup ends
    // with its own code; one that needed it, refused for want of a block
    // for the names, in out of memory.
    if (chain && chain->ended == Ended::Markup && chain->markupReached)
        return soap->error = chain->names.outOfMemory() ? SOAP_EOM : SOAP_OCCURS;
    code = memory::outcome(soap, code);
    if (chain && chain->ended == Ended::Deadline && code != SOAP_OK)
        return soap->error = SOAP_EOF;
    if (chain && chain->ended == Ended::Framing && code != SOAP_OK && code != SOAP_EOM) {
        soap->keep_alive = 0;  // what follows on the connection is out of step
        return soap->error = SOAP_HTTP_ERROR;
    }
    return soap->error = code;
}

}  // namespace kavorm::receive
