/*
 * Forks a child process that answers requests with canned replies over loopback. The constructor
 * opens the listener and reads back its port before forking, so a client can connect as soon as it
 * returns: connections wait in the listen queue until the child accepts them. The child stays in
 * run(), which passes one client at a time to serve(); the parent keeps just the pid and port,
 * with which the destructor ends and reaps the child.
 */
#include "module_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kavorm::bench {
namespace {

const char kRequestEnd[] = "</SOAP-ENV:Envelope>";
constexpr int kIdleTimeoutMs = 30000;

bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

void serve(int client, const std::map<std::string, std::string>& replies) {
    static char buffer[65536];
    std::string request;
    while (request.find(kRequestEnd) == std::string::npos) {
        if (!readable(client, kIdleTimeoutMs))
            return;
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    // The lookup compares all the bytes received, so even one byte after the end tag makes the
    // request unknown.
    auto found = replies.find(request);
    if (found != replies.end()) {
        const std::string& reply = found->second;
        for (size_t sent = 0; sent < reply.size();) {
            // MSG_NOSIGNAL turns a client that has gone away into an error return; a SIGPIPE would
            // end the whole child.
            ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    shutdown(client, SHUT_WR);
    // Draining until the client closes keeps close() from meeting unread bytes, which could reset
    // the connection and cost the client the end of the reply.
    while (readable(client, kIdleTimeoutMs) && recv(client, buffer, sizeof buffer, 0) > 0) {
    }
}

[[noreturn]] void run(int listener, const std::map<std::string, std::string>& replies) {
    for (;;) {
        int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        serve(client, replies);
        close(client);
    }
}

}  // namespace

ModuleProcess::ModuleProcess(const std::map<std::string, std::string>& replies) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        throw std::runtime_error("socket");
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The zeroed addr asks for port 0, so the system picks a free port and getsockname writes it
    // back.
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(listener);
        throw std::runtime_error("bind/listen on loopback");
    }
    port_ = ntohs(addr.sin_port);
    pid_ = fork();
    if (pid_ < 0) {
        close(listener);
        throw std::runtime_error("fork");
    }
    if (pid_ == 0) {
        // Gone with the benchmark, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        run(listener, replies);
    }
    close(listener);
}

ModuleProcess::~ModuleProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace kavorm::bench
