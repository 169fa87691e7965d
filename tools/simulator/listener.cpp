#include "listener.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <map>
#include <thread>

namespace kavorm::simulator {
namespace {

std::string addressText(const sockaddr_storage& addr) {
    char host[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        port = ntohs(in6.sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
    port = ntohs(in.sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

// The log line of a connection closed for want of resources; without memory
// for the line, nothing is logged.
void noteClosed(const ServiceSettings& settings, const sockaddr_storage& peer, const char* why) noexcept {
    try {
        settings.log->line(addressText(peer) + ": closed, " + why);
    } catch (const std::exception&) {
    }
}

// The connections being served, so that the stop can end them and a client
// that waits for a place can have one that a kept connection holds between
// its requests. Shared with their threads, which may outlast the wait at the
// stop.
class Connections {
  public:
    explicit Connections(int max) : max_(max) {}
    // Waits for a free place; false when the stop came first. While all are
    // taken and a client waits on `listener`, one connection that awaits its
    // next request is ended to give its place.
    bool reserve(const StopSignal& stop, int listener) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (static_cast<int>(open_.size()) + pending_ >= max_) {
            if (stop.stopped())
                return false;
            if (givingBack_ == 0 && clientWaits(listener))
                giveBackOne();
            freed_.wait_for(lock, std::chrono::milliseconds(50));
        }
        ++pending_;
        return true;
    }
    void cancel() {
        std::lock_guard<std::mutex> lock(mutex_);
        --pending_;
    }
    void add(int fd, std::shared_ptr<Place> place) {
        std::lock_guard<std::mutex> lock(mutex_);
        --pending_;
        open_[fd] = std::move(place);
    }
    void remove(int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = open_.find(fd);
        if (it != open_.end() && it->second->givenBack())
            --givingBack_;
        open_.erase(fd);
        freed_.notify_all();
    }
    void endAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [fd, place] : open_)
            shutdown(fd, SHUT_RDWR);
    }
    // Waits until every connection thread is done (a few seconds at most).
    void waitEmpty() {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait_for(lock, std::chrono::seconds(5), [this] { return open_.empty() && pending_ == 0; });
    }

  private:
    static bool clientWaits(int listener) {
        pollfd p{listener, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
    void giveBackOne() {
        for (const auto& [fd, place] : open_) {
            if (place->giveBack()) {
                shutdown(fd, SHUT_RDWR);  // its thread ends and frees the place
                ++givingBack_;
                return;
            }
        }
    }

    int max_;
    int pending_ = 0;
    int givingBack_ = 0;  // places given back whose connection has not ended yet
    std::map<int, std::shared_ptr<Place>> open_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

}  // namespace

ListenResult listenOn(const std::string& bind, int port) {
    ListenResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // No name is looked up: "localhost" is the IPv4 loopback address.
    const std::string host = bind == "localhost" ? "127.0.0.1" : bind;
    if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        result.error = "cannot use the address \"" + bind + "\": " + gai_strerror(rc);
        return result;
    }
    std::string lastError;
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = std::strerror(errno);
            continue;
        }
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (a->ai_family == AF_INET6)
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 128) != 0) {
            lastError = std::strerror(errno);
            close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        result.fd = fd;
        result.address = addressText(bound);
        break;
    }
    freeaddrinfo(found);
    if (result.fd < 0)
        result.error = "cannot listen on " + bind + " port " + service + ": " + lastError;
    return result;
}

void serve(int listener, int maxClients, const ServiceSettings& settings) {
    auto connections = std::make_shared<Connections>(maxClients);
    const StopSignal& stop = *settings.stop;
    while (!stop.stopped()) {
        if (!connections->reserve(stop, listener))
            break;
        if (stop.wait(-1, listener)) {
            connections->cancel();
            break;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            connections->cancel();
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                stop.wait(100);  // out of descriptors or memory: the next try after a pause, not at once
            continue;
        }
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::shared_ptr<Place> place = std::make_shared<Place>();
        connections->add(fd, place);
        try {
            std::thread([fd, peer, connections, place, &settings] {
                try {
                    serveConnection(fd, addressText(peer), settings, *place);
                } catch (const std::bad_alloc&) {
                    // Out of memory outside a request's own limit (a reply,
                    // a log line): this connection ends, the others go on.
                    noteClosed(settings, peer, "out of memory");
                }
                connections->remove(fd);
                close(fd);
            }).detach();
        } catch (const std::exception&) {
            // No thread for it now: the client is told by the connection's end.
            noteClosed(settings, peer, "no thread to serve it");
            connections->remove(fd);
            close(fd);
        }
    }
    close(listener);
    connections->endAll();
    connections->waitEmpty();
}

}  // namespace kavorm::simulator
