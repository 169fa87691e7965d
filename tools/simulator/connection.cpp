/*
 * Runs one accepted connection: each request read is matched with its behaviour, answered, framed,
 * logged and sent, in that order, until a reply, an error, the client or the stop ends the loop.
 * Delays and silent holds wait on the stop signal, and sending has a time limit, so a connection
 * thread can end soon after a stop. The log is shared by the connections' threads and takes a lock
 * for each line.
 */
#include "connection.h"

#include "answer.h"
#include "byte_text.h"
#include "framing.h"
#include "reply_writer.h"
#include "request_reader.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace kavorm::simulator {
namespace {

// Sends all of `bytes` within `ms` milliseconds: a client that does not
// take them in that time holds its place no longer.
bool sendAll(int fd, const char* bytes, size_t size, int ms) {
    using Clock = std::chrono::steady_clock;
    // Fixed once for the whole piece, so a client that takes a few bytes now and then cannot
    // stretch the limit. The steady clock is not moved by changes of the system time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (size > 0) {
        // Less than a whole millisecond counts as 0 and ends the attempt. A negative timeout must
        // not reach poll, which would wait without limit.
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // MSG_NOSIGNAL turns a connection closed by the client into an error instead of a SIGPIPE
        // that would end the process. MSG_DONTWAIT keeps a nearly full socket buffer from blocking
        // past the deadline; what was not taken goes out in the next round.
        ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Sends `bytes` as the behaviour's timing says, each piece within `ms`;
// false when the stop came or the client went away or took too long.
bool sendTimed(int fd, const std::string& bytes, const Behaviour& b, const StopSignal& stop, int ms) {
    if (b.delayMs.value_or(0) > 0 && stop.wait(*b.delayMs))
        return false;
    // The cut counts the framed bytes, header included: "cut=10" on an HTTP/1.1 200 reply sends
    // just "HTTP/1.1 2". A cut beyond the end sends the whole reply.
    const size_t size = b.cutAfter ? std::min(bytes.size(), static_cast<size_t>(*b.cutAfter)) : bytes.size();
    if (!b.trickleMs)
        return sendAll(fd, bytes.data(), size, ms);
    for (size_t i = 0; i < size; ++i) {
        // The pause lies between bytes only: 5 bytes at "trickle=100" take 4 pauses, about 400 ms.
        // "trickle=0" still sends byte by byte, without pauses, and each byte has its own send
        // limit.
        if (i > 0 && *b.trickleMs > 0 && stop.wait(*b.trickleMs))
            return false;
        if (!sendAll(fd, bytes.data() + i, 1, ms))
            return false;
    }
    return true;
}

// Holds a connection open without answering until the client closes it.
void holdSilent(int fd, const StopSignal& stop) {
    char buffer[4096];
    while (!stop.wait(-1, fd)) {
        // What the client still sends is read and dropped; left unread, it would keep the
        // descriptor readable and the loop spinning.
        if (recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

const char* framingName(Framing f) {
    switch (f) {
    case Framing::Auto: return "auto";
    case Framing::Bare: return "bare";
    case Framing::HttpLength: return "http-length";
    case Framing::HttpChunked: return "http-chunked";
    case Framing::Http10: return "http-1.0";
    case Framing::HttpClose: return "http-close";
    case Framing::Http404: return "http-404";
    case Framing::Http500Fault: return "http-500-fault";
    }
    return "?";
}

// A key as the log shows it: quoted, escaped, and no longer than a line.
std::string shownKey(const std::string& key) {
    // Counts the key's bytes before escaping: a key of 100 bytes shows its first 80, then "..."
    // and "(100 bytes)".
    constexpr size_t kShown = 80;
    if (key.size() <= kShown)
        return "\"" + kavorm::tools::escapedBytes(key) + "\"";
    return "\"" + kavorm::tools::escapedBytes(key.substr(0, kShown)) + "...\" (" + std::to_string(key.size()) +
           " bytes)";
}

}  // namespace

void ExchangeLog::line(const std::string& text) {
    if (quiet_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The newline is joined on first, so that one write under the lock puts out the whole line.
    const std::string whole = text + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

void serveConnection(int fd, const std::string& peer, const ServiceSettings& s, Place& place) {
    // Only the defaults can apply here, as no request has been read and no key is known. A key's
    // own "close" takes effect further down, after its request.
    if (s.defaults.closeAtAccept.value_or(false)) {
        s.log->line(peer + " closed at accept");
        return;
    }
    // A copy, because the settings are shared by all connections while the place belongs to this
    // one.
    RequestTiming limits = s.timing;
    limits.place = &place;
    RequestReader reader(fd, s.namespaces, limits);
    if (!reader.ready()) {
        s.log->line(peer + ": closed, out of memory for its reader");
        shutdown(fd, SHUT_WR);
        return;
    }
    Request request;
    while (!s.stop->stopped() && reader.next(request)) {
        if (request.timedOut) {
            s.log->line(peer + ": request not received within " + std::to_string(s.timing.requestMs) + " ms, closed");
            break;
        }
        const Behaviour b = behaviourFor(request, s);
        const std::string subject =
            request.configurationValue || request.element.empty() ? shownKey(request.key) : request.element;
        const std::string who = peer + " " + subject + (request.http ? " (HTTP)" : "");
        if (b.closeAtAccept.value_or(false)) {
            s.log->line(who + ": closed without an answer");
            break;
        }
        // A request in error is answered even under "silence", and the connection ends after that
        // answer.
        if (b.silence.value_or(false) && !request.error) {
            s.log->line(who + ": silent");
            holdSilent(fd, *s.stop);
            break;
        }
        Answer answer = answerFor(request, b, s);
        Framing framing = resolve(b.framing.value_or(Framing::Auto), request.http, answer.fault);
        // With "http-500-fault" chosen for an answer that is no fault, the body is replaced, so
        // that the 500 carries a fault.
        if (framing == Framing::Http500Fault && !answer.fault)
            answer.xml = faultReply(s.namespaces, false, "the module failed");
        Framed framed = frame(framing, answer.xml);
        std::string timing;
        if (b.delayMs)
            timing += ", delay " + std::to_string(*b.delayMs) + " ms";
        if (b.trickleMs)
            timing += ", trickle " + std::to_string(*b.trickleMs) + " ms";
        if (b.cutAfter)
            timing +=
                ", cut after " + std::to_string(*b.cutAfter) + " of " + std::to_string(framed.bytes.size()) + " bytes";
        // Logged before the sending, so the line appears even when the client goes away during the
        // delay or the reply.
        s.log->line(who + ": " + answer.what + ", " + framingName(framing) + timing);
        // sendTimed stands first, so the reply goes out before the other conditions are looked at.
        // A cut ends the connection even when it was longer than the reply.
        if (!sendTimed(fd, framed.bytes, b, *s.stop, s.timing.requestMs) || b.cutAfter || framed.closeAfter ||
            !request.keepAlive || request.error)
            break;
        // Reached only after a complete reply on a connection that is kept; from here the place
        // may be given to a waiting client.
        place.awaitRequest();
    }
    if (place.givenBack())
        s.log->line(peer + ": closed between requests, its place given to a waiting client");
    // Ends only the sending side. The caller still has `fd` listed and closes it after removing
    // it; closed here, its number could be reused while still listed.
    shutdown(fd, SHUT_WR);
}

}  // namespace kavorm::simulator
