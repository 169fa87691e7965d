// A name server of the test's own on a loopback address: it answers every
// query with one fixed response code and no records, so that a host name
// lookup fails in a chosen way without asking the machine's resolver.
#pragma once

#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>

namespace kavorm::test {

// A failed host name lookup as the read reports it on every target: the
// stub's answer and the fault report's string (with the detail "get host by
// name failed in tcp_connect()").
struct LookupFailure {
    const char* name;
    int rcode;                // the name server's answer
    const char* faultString;  // the fault report's string
    int stubHost;             // last byte of the name server's loopback address:
                              // one per case, so that cases may run side by side
};

inline void PrintTo(const LookupFailure& c, std::ostream* os) { *os << c.name; }

inline constexpr LookupFailure kLookupFailures[] = {
    {"NoSuchName", 3, "Host not found", 1},
    {"ServerFailure", 2, "Try Again", 2},
    {"FormatError", 1, "No Recovery", 3},
    {"NoAddress", 0, "No Data", 4},
};

inline constexpr const char* kLookupDetail = "get host by name failed in tcp_connect()";

class DnsStub {
  public:
    // rcode: 0 (no error; the answer holds no address), 1 (format error),
    // 2 (server failure), 3 (no such name), ...
    explicit DnsStub(int rcode);
    ~DnsStub();
    DnsStub(const DnsStub&) = delete;
    DnsStub& operator=(const DnsStub&) = delete;

    // Binds UDP port 53 of address (which takes the right to bind a
    // privileged port); false with why() set when that is not possible.
    bool start(const std::string& address);
    const std::string& why() const { return why_; }
    // Whether a query for that name (dotted) has been answered.
    bool wasAsked(const std::string& name) const;

  private:
    void serve();

    int rcode_;
    int socket_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::set<std::string> names_;
    std::string why_;
};

}  // namespace kavorm::test
