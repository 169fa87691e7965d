#include "connection.h"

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

// A module's answer for a key it does not know.
constexpr int kUnknownReturnValue = -1;
constexpr int kUnknownSyserrno = 2;

// Sends all of `bytes` within `ms` milliseconds: a client that does not
// take them in that time holds its place no longer.
bool sendAll(int fd, const char* bytes, size_t size, int ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (size > 0) {
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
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
    const size_t size = b.cutAfter ? std::min(bytes.size(), static_cast<size_t>(*b.cutAfter)) : bytes.size();
    if (!b.trickleMs)
        return sendAll(fd, bytes.data(), size, ms);
    for (size_t i = 0; i < size; ++i) {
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
    constexpr size_t kShown = 80;
    if (key.size() <= kShown)
        return "\"" + kavorm::tools::escapedBytes(key) + "\"";
    return "\"" + kavorm::tools::escapedBytes(key.substr(0, kShown)) + "...\" (" + std::to_string(key.size()) +
           " bytes)";
}

struct Answer {
    std::string xml;
    bool fault = false;
    std::string what;  // for the log
};

Answer answerFor(const Request& request, const KeyEntry* entry, const Behaviour& b,
                 const struct Namespace* namespaces) {
    if (request.error)
        return {faultReply(namespaces, true, "request not understood (error " + std::to_string(request.error) + ")"),
                true, "unreadable request (error " + std::to_string(request.error) + "), SOAP Fault Client"};
    if (!request.configurationValue)
        return {faultReply(namespaces, true, "operation " + request.element + " is not served"), true,
                "operation " + request.element + " not served, SOAP Fault Client"};
    const Content content = b.content.value_or(Content::Value);
    const bool valueKnown = entry && entry->hasValue;
    switch (content) {
    case Content::FaultClient:
        return {faultReply(namespaces, true, "the module refuses the request"), true, "SOAP Fault Client"};
    case Content::FaultServer: return {faultReply(namespaces, false, "the module failed"), true, "SOAP Fault Server"};
    case Content::ModuleFailure:
        return {valueReply(namespaces, b.returnValue.value_or(-1), b.syserrno.value_or(5), ""), false,
                "module failure " + std::to_string(b.returnValue.value_or(-1)) + "/" +
                    std::to_string(b.syserrno.value_or(5))};
    case Content::Value:
    case Content::Malformed: break;
    }
    Answer a;
    if (valueKnown) {
        static std::atomic<unsigned long> answers{0};
        const std::string bytes = b.changing.value_or(false) ? entry->bytes + std::to_string(++answers) : entry->bytes;
        a.xml = valueReply(namespaces, 0, 0, bytes);
        a.what = "value " + std::to_string(bytes.size()) + " bytes";
    } else {
        a.xml = valueReply(namespaces, kUnknownReturnValue, kUnknownSyserrno, "");
        a.what = "unknown key";
    }
    if (content == Content::Malformed) {
        a.xml = malformed(a.xml);
        a.what += ", malformed";
    }
    return a;
}

}  // namespace

void ExchangeLog::line(const std::string& text) {
    if (quiet_)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string whole = text + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
    std::fflush(stderr);
}

void serveConnection(int fd, const std::string& peer, const ServiceSettings& s, Place& place) {
    if (s.defaults.closeAtAccept.value_or(false)) {
        s.log->line(peer + " closed at accept");
        return;
    }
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
        auto it = s.values->keys.find(request.key);
        const KeyEntry* entry = request.configurationValue && it != s.values->keys.end() ? &it->second : nullptr;
        const Behaviour b = entry ? s.defaults.overriddenBy(entry->behaviour) : s.defaults;
        const std::string who = peer + " " + shownKey(request.key) + (request.http ? " (HTTP)" : "");
        if (b.closeAtAccept.value_or(false)) {
            s.log->line(who + ": closed without an answer");
            break;
        }
        if (b.silence.value_or(false) && !request.error) {
            s.log->line(who + ": silent");
            holdSilent(fd, *s.stop);
            break;
        }
        Answer answer = answerFor(request, entry, b, s.namespaces);
        Framing framing = resolve(b.framing.value_or(Framing::Auto), request.http, answer.fault);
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
        s.log->line(who + ": " + answer.what + ", " + framingName(framing) + timing);
        if (!sendTimed(fd, framed.bytes, b, *s.stop, s.timing.requestMs) || b.cutAfter || framed.closeAfter ||
            !request.keepAlive || request.error)
            break;
        place.awaitRequest();
    }
    if (place.givenBack())
        s.log->line(peer + ": closed between requests, its place given to a waiting client");
    shutdown(fd, SHUT_WR);
}

}  // namespace kavorm::simulator
