// A name server of the test's own on a loopback address: it answers every
// query with one fixed response code and no records, so that a host name
// lookup fails in a chosen way without asking the machine's resolver.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace kavorm::test::wine {

class DnsStub {
public:
    // rcode: 0 (no error; the answer holds no address), 2 (server failure),
    // 3 (no such name), 4 (not implemented), ...
    explicit DnsStub(int rcode);
    ~DnsStub();
    DnsStub(const DnsStub&) = delete;
    DnsStub& operator=(const DnsStub&) = delete;

    // Binds UDP port 53 of address (which takes the right to bind a
    // privileged port); false with why() set when that is not possible.
    bool start(const std::string& address);
    const std::string& why() const { return why_; }
    // Queries answered so far.
    int queries() const { return queries_.load(); }
    // The name asked for in the first query, dotted.
    std::string firstName() const;

private:
    void serve();

    int rcode_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<int> queries_{0};
    mutable std::atomic<bool> nameReady_{false};
    std::string firstName_;
    std::string why_;
};

}  // namespace kavorm::test::wine
