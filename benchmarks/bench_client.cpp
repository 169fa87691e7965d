// kavorm-bench-client: the measuring side of the benchmark, built for Linux
// and for Windows (run under Wine), against a module the driver started.
//
//   kavorm-bench-client time PORT KEY REQUESTHEX REPLYBYTES VALUEBYTES DIGEST TAGS BUDGETMS
//       raw exchanges (default socket options, then the library's), library
//       reads, the minimal reader's exchanges, the raw exchanges with the
//       tag scan and the vector minimal reader's exchanges interleaved, each
//       round starting with another of the six, for about BUDGETMS
//       milliseconds (at least kMinRounds rounds); prints "rounds=R
//       raw_default_ns=MEDIAN raw_ns=MEDIAN library_ns=MEDIAN
//       minimal_ns=MEDIAN tagscan_ns=MEDIAN minimal_vector_ns=MEDIAN
//       vector=NAME" (NAME the vector instructions chosen: avx2, sse2 or
//       scalar), then for each of library, minimal, tagscan and
//       minimal_vector over raw_default and raw "K_over_R_permille=P", the
//       median of the rounds' ratios in thousandths.
//   kavorm-bench-client calls PORT KEY VALUEBYTES N
//       N library reads and nothing else (for instruction counts).
//   kavorm-bench-client minimal|minimal-vector PORT REQUESTHEX VALUEBYTES DIGEST N
//       N exchanges of the minimal reader (scalar or vector) and nothing
//       else (for instruction counts).
//   kavorm-bench-client tagscan PORT REQUESTHEX REPLYBYTES TAGS N
//       N raw exchanges with the tag scan and nothing else (for instruction
//       counts).
//   kavorm-bench-client busy PORT REQUESTHEX REPLYBYTES BUDGETMS NS...
//       raw exchanges with the library's socket options and NS nanoseconds
//       of busy waiting per 65536 bytes after each receive, one round of
//       all the NS (each round starting with another) for about BUDGETMS
//       milliseconds; prints "busy_ns=NS median_ns=MEDIAN" per NS.
//   kavorm-bench-client memory PORT WARMKEY KEY VALUEBYTES
//       one read of WARMKEY, then one of KEY; prints "peak_growth=BYTES", how
//       far the second read raised the resident set above where it started
//       (Linux only).
//
// Every read must return 0 with VALUEBYTES bytes, every raw exchange must
// read REPLYBYTES bytes (and with the tag scan find TAGS "<" and ">"), every
// minimal reader's exchange must read a status of 0 and 0 and VALUEBYTES
// bytes whose valueDigest is DIGEST (hexadecimal); anything else ends the
// program with status 1.
#include "hex_text.h"
#include "raw_client.h"

#include "KavormCommonPrivate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMinRounds = 11;
constexpr size_t kExchanges = 6;
// Each round opens six connections: the bound keeps the module's closed
// connections (TIME_WAIT, on its one port) few, about 8000 per run.
constexpr int kMaxRounds = 1333;
constexpr int kWarmUpRounds = 3;

std::string host(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "kavorm-bench-client: %s\n", what);
    std::exit(1);
}

struct Reader {
    std::string endpoint;
    std::string key;
    std::vector<char> value;

    void read() {
        int rc = kavormcommonprivateGetConfigurationValue(endpoint.c_str(), key.c_str(), value.data(),
                                                          static_cast<int>(value.size()));
        if (rc != 0)
            fail("a library read failed");
    }
};

// The minimal reader's exchange, and the check of what it read (outside
// the timed exchange).
struct Minimal {
    std::uint16_t port;
    std::string request;
    std::vector<unsigned char> value;
    std::uint64_t digest;
    kavorm::bench::Vector items = kavorm::bench::Vector::Scalar;
    std::size_t length = 0;
    int returnValue = -1, syserrno = -1;

    void read() {
        kavorm::bench::MinimalReader reader(value.data(), value.size(), items);
        if (!kavorm::bench::minimalExchange(port, request, reader))
            fail((std::string("the minimal reader did not read the reply: ") + reader.error()).c_str());
        length = reader.length();
        returnValue = reader.returnValue();
        syserrno = reader.syserrno();
    }
    void check() const {
        if (returnValue != 0 || syserrno != 0 || length != value.size() ||
            kavorm::bench::valueDigest(value.data(), length) != digest)
            fail("the minimal reader read another status or value than the module sent");
    }
};

long long nanoseconds(Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count(); }

long long median(std::vector<long long> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians of `kinds` exchanges timed in rounds, each round starting
// with another kind, after `warmUpRounds` untimed rounds: about `budgetMs`
// milliseconds, at least kMinRounds and at most kMaxRounds rounds.
// `exchange(which)` is timed, `check(which)` after it is not.
struct Medians {
    size_t rounds = 0;
    std::vector<long long> ns;
    std::vector<std::vector<long long>> times;  // [kind][round]

    // The median over the rounds of kind `which`'s time over kind `over`'s
    // in the same round, in thousandths: the drift of the machine between
    // rounds falls out of it.
    long long pairedPermille(size_t which, size_t over) const {
        std::vector<long long> ratios;
        for (size_t round = 0; round < rounds; ++round)
            ratios.push_back(times[which][round] * 1000 / std::max(times[over][round], 1LL));
        return median(ratios);
    }
};

template <typename Exchange, typename Check>
Medians interleaved(size_t kinds, long long budgetMs, int warmUpRounds, Exchange exchange, Check check) {
    for (int i = 0; i < warmUpRounds; ++i) {
        for (size_t which = 0; which < kinds; ++which) {
            exchange(which);
            check(which);
        }
    }
    std::vector<std::vector<long long>> times(kinds);
    const auto start = Clock::now();
    for (int round = 0; round < kMaxRounds; ++round) {
        if (round >= kMinRounds && nanoseconds(Clock::now() - start) > budgetMs * 1000000)
            break;
        for (size_t turn = 0; turn < kinds; ++turn) {
            const size_t which = (turn + static_cast<size_t>(round)) % kinds;
            const auto t0 = Clock::now();
            exchange(which);
            times[which].push_back(nanoseconds(Clock::now() - t0));
            check(which);
        }
    }
    Medians m;
    m.rounds = times[0].size();
    for (const auto& t : times)
        m.ns.push_back(median(t));
    m.times = std::move(times);
    return m;
}

// The raw exchange with the tag scan, and the check of its count (outside
// the timed exchange).
struct TagScan {
    std::uint16_t port;
    std::string request;
    long long replyBytes, tags;
    long long found = -1;

    void read() {
        if (kavorm::bench::tagScanExchange(port, request, kavorm::bench::widestVector(), found) != replyBytes)
            fail("a raw exchange did not read the whole reply");
    }
    void check() const {
        if (found != tags)
            fail("the tag scan found another number of tags than the reply holds");
    }
};

int timeRounds(std::uint16_t port, Reader& reader, Minimal& minimal, Minimal& vector, TagScan& scan,
               long long budgetMs) {
    using kavorm::bench::SocketOptions;
    auto raw = [&](SocketOptions options) {
        if (kavorm::bench::rawExchange(port, scan.request, options) != scan.replyBytes)
            fail("a raw exchange did not read the whole reply");
    };
    // The six exchanges of a round, in turns 0 to 5: the raw client with the
    // default options, the raw client with the library's, the library, the
    // minimal reader, the raw client with the tag scan, the vector minimal
    // reader.
    auto exchange = [&](size_t which) {
        switch (which) {
        case 0: raw(SocketOptions::Default); break;
        case 1: raw(SocketOptions::Library); break;
        case 2: reader.read(); break;
        case 3: minimal.read(); break;
        case 4: scan.read(); break;
        default: vector.read(); break;
        }
    };
    auto check = [&](size_t which) {
        if (which == 3)
            minimal.check();
        else if (which == 4)
            scan.check();
        else if (which == 5)
            vector.check();
    };
    const Medians m = interleaved(kExchanges, budgetMs, kWarmUpRounds, exchange, check);
    std::printf("rounds=%zu raw_default_ns=%lld raw_ns=%lld library_ns=%lld minimal_ns=%lld tagscan_ns=%lld "
                "minimal_vector_ns=%lld vector=%s",
                m.rounds, m.ns[0], m.ns[1], m.ns[2], m.ns[3], m.ns[4], m.ns[5],
                kavorm::bench::vectorName(kavorm::bench::widestVector()));
    const char* const names[kExchanges] = {"raw_default", "raw", "library", "minimal", "tagscan", "minimal_vector"};
    for (size_t which = 2; which < kExchanges; ++which) {
        for (size_t over = 0; over < 2; ++over)
            std::printf(" %s_over_%s_permille=%lld", names[which], names[over], m.pairedPermille(which, over));
    }
    std::printf("\n");
    return 0;
}

int busyRounds(std::uint16_t port, const std::string& request, long long replyBytes, long long budgetMs,
               const std::vector<long long>& busyNs) {
    auto exchange = [&](size_t which) {
        if (kavorm::bench::busyExchange(port, request, busyNs[which]) != replyBytes)
            fail("a raw exchange did not read the whole reply");
    };
    const Medians m = interleaved(busyNs.size(), budgetMs, 1, exchange, [](size_t) {});
    for (size_t which = 0; which < busyNs.size(); ++which)
        std::printf("busy_ns=%lld median_ns=%lld\n", busyNs[which], m.ns[which]);
    return 0;
}

#ifdef __linux__
long statusKiB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::char_traits<char>::length(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::string(line).compare(0, n, field) == 0) {
            value = std::atol(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return value;
}

int peakGrowth(Reader& warm, Reader& reader) {
    warm.read();
    // Writing 5 resets the peak resident size to the current one.
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f || std::fputs("5", f) < 0 || std::fclose(f) != 0)
        fail("cannot reset the peak resident size");
    const long before = statusKiB("VmRSS");
    reader.read();
    const long peak = statusKiB("VmHWM");
    if (before < 0 || peak < 0)
        fail("cannot read the resident size");
    std::printf("peak_growth=%ld\n", (peak - before) * 1024);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || !kavorm::bench::startSockets())
        fail("usage: time|calls|minimal|minimal-vector|tagscan|busy|memory ... (see the source)");
    const std::string& mode = args[0];
    auto number = [&](size_t i) { return i < args.size() ? std::atoll(args[i].c_str()) : 0; };
    const auto port = static_cast<std::uint16_t>(number(1));
    auto request = [&](size_t i) {
        const auto bytes = kavorm::hex::fromHex(args[i]);
        if (!bytes)
            fail("malformed request text");
        return std::string(bytes->begin(), bytes->end());
    };
    auto minimal = [&](size_t requestAt, size_t bytesAt, size_t digestAt, kavorm::bench::Vector items) {
        return Minimal{port, request(requestAt), std::vector<unsigned char>(static_cast<size_t>(number(bytesAt))),
                       std::strtoull(args[digestAt].c_str(), nullptr, 16), items};
    };
    const kavorm::bench::Vector widest = kavorm::bench::widestVector();
    if (mode == "time" && args.size() == 9) {
        Reader reader{host(port), args[2], std::vector<char>(static_cast<size_t>(number(5)))};
        Minimal scanned = minimal(3, 5, 6, kavorm::bench::Vector::Scalar);
        Minimal vector = minimal(3, 5, 6, widest);
        TagScan scan{port, scanned.request, number(4), number(7)};
        return timeRounds(port, reader, scanned, vector, scan, number(8));
    }
    if (mode == "tagscan" && args.size() == 6) {
        TagScan scan{port, request(2), number(3), number(4)};
        for (long long i = 0; i < number(5); ++i) {
            scan.read();
            scan.check();
        }
        return 0;
    }
    if (mode == "busy" && args.size() > 5) {
        std::vector<long long> busyNs;
        for (size_t i = 5; i < args.size(); ++i)
            busyNs.push_back(number(i));
        return busyRounds(port, request(2), number(3), number(4), busyNs);
    }
    if ((mode == "minimal" || mode == "minimal-vector") && args.size() == 6) {
        Minimal scanned = minimal(2, 3, 4, mode == "minimal" ? kavorm::bench::Vector::Scalar : widest);
        for (long long i = 0; i < number(5); ++i) {
            scanned.read();
            scanned.check();
        }
        return 0;
    }
    if (mode == "calls" && args.size() == 5) {
        Reader reader{host(port), args[2], std::vector<char>(static_cast<size_t>(number(3)))};
        for (long long i = 0; i < number(4); ++i)
            reader.read();
        return 0;
    }
#ifdef __linux__
    if (mode == "memory" && args.size() == 5) {
        Reader warm{host(port), args[2], std::vector<char>(static_cast<size_t>(number(4)))};
        Reader reader{host(port), args[3], std::vector<char>(static_cast<size_t>(number(4)))};
        return peakGrowth(warm, reader);
    }
#endif
    fail("usage: time|calls|minimal|minimal-vector|tagscan|busy|memory ... (see the source)");
}
