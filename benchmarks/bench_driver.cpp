// kavorm-bench: the read beside a raw-socket client, per value size.
//
//   kavorm-bench --client PATH [--valgrind PATH] [--wine PATH --wine-client EXE
//                --wine-session SCRIPT --wine-prefix DIR] [--work DIR]
//                [--budget-ms N] [--command TEXT] [--commit TEXT] [--output FILE]
//   kavorm-bench --client PATH --valgrind PATH --check BUDGETFILE [--work DIR]
//
// Starts one module process on loopback that answers a key per value size
// (16 B, 1 KiB, 64 KiB, 1 MiB of random bytes), then for each size runs the
// client program (kavorm-bench-client): raw exchanges, library reads, the
// minimal reader's exchanges (scalar and vector) and the raw exchanges with
// the tag scan interleaved (medians, their ratios, the parse rate of the
// reply bytes, and the floor table: each yardstick against the raw client
// of the size's goal), one read in a fresh process for the growth of the
// peak resident set, and, with valgrind, the instructions per call of the
// library, the minimal readers and the tag scan under callgrind. Before
// that, the minimal readers read each reply from memory and refuse broken
// ones, the vector ones as the scalar one, and the tag scan counts each
// reply's tags. With the Wine options it also times the Windows DLL at
// 1 KiB. The table goes to standard output and, with --output, between the
// measured-section markers of that file (the rest of the file is kept).
//
// With --check it only counts the instructions per call under callgrind at
// the sizes the budget file names and exits with 1 when a size costs more
// than its budget line plus the tolerance (a count, not a timing: the same
// inputs give the same count within a few hundred instructions).
#include "support/fake_module.h"
#include "hex_text.h"
#include "support/messages.h"
#include "minimal_reader.h"
#include "module_process.h"
#include "tag_count.h"
#include "support/process.h"

#include "KavormCommonPrivate.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using kavorm::bench::ModuleProcess;
using kavorm::test::ProgramOptions;
using kavorm::test::ProgramRun;
using kavorm::test::runProgram;

const char kBegin[] = "<!-- measured:begin -->";
const char kEnd[] = "<!-- measured:end -->";

struct Size {
    const char* label;
    long long bytes;
    int callgrindCalls;  // reads counted under callgrind
    // The read's time goal: at most `goal` times the raw client's, with the
    // default socket options or (`libraryOptions`) with the library's.
    double goal;
    bool libraryOptions;
};

const Size kSizes[] = {{"16 B", 16, 20, 1.25, false},
                       {"1 KiB", 1024, 20, 1.3, false},
                       {"64 KiB", 65536, 4, 1.5, false},
                       {"1 MiB", 1048576, 2, 1.1, true}};
const long long kWineSize = 1024;
// At the largest size, the raw client with the library's options is also
// timed with these nanoseconds of busy waiting per 65536 bytes received:
// how much time a reader may spend on each receive's bytes before it shows.
const long long kBusyNsPer64KiB[] = {0, 5000, 10000, 20000, 30000};

struct Options {
    std::string client, valgrind, wine, wineClient, wineSession, winePrefix, work = ".", command, output, commit, check;
    long long budgetMs = 3000;
};

// The check's tolerance: a read may cost this many percent more
// instructions than its budget line.
constexpr long long kTolerancePercent = 10;

struct Case {
    Size size;
    std::string key;
    std::vector<int> value;
    std::string reply;
    std::string request;
};

struct Timing {
    long long rounds = 0, rawDefaultNs = 0, rawNs = 0, libraryNs = 0, minimalNs = 0, tagScanNs = 0,
              minimalVectorNs = 0;
    std::string vector;  // the vector instructions the client chose
    // The medians of the rounds' ratios, in thousandths: each of the
    // library, the tag scan and the vector minimal reader over the raw
    // client with the default options and with the library's.
    long long libraryOverDefault = 0, libraryOverRaw = 0, tagScanOverDefault = 0, tagScanOverRaw = 0,
              vectorOverDefault = 0, vectorOverRaw = 0;
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "kavorm-bench: %s\n", what.c_str());
    std::exit(1);
}

// The request bytes the library sends for `c.key`, taken from one read
// against a recording module, which also shows that the reply reads back
// as the value.
void capture(Case& c) {
    kavorm::test::ModuleScript script;
    script.reply = c.reply;
    kavorm::test::FakeModule module(script);
    std::vector<char> value(c.value.size());
    int rc = kavormcommonprivateGetConfigurationValue(module.host().c_str(), c.key.c_str(), value.data(),
                                                      static_cast<int>(value.size()));
    for (size_t i = 0; rc == 0 && i < value.size(); ++i) {
        if (static_cast<unsigned char>(value[i]) != c.value[i])
            rc = 1000;
    }
    if (rc != 0)
        fail("the reply of " + std::string(c.size.label) + " does not read back (" + std::to_string(rc) + ")");
    c.request = module.received();
}

Case makeCase(const Size& size, std::mt19937& random) {
    Case c{size, "bench-" + std::to_string(size.bytes), {}, {}, {}};
    std::uniform_int_distribution<int> byte(0, 255);
    for (long long i = 0; i < size.bytes; ++i)
        c.value.push_back(byte(random));
    c.reply = kavorm::test::reply(0, 0, c.value);
    capture(c);
    return c;
}

std::optional<long long> field(const std::string& out, const std::string& name) {
    size_t at = out.find(name + "=");
    if (at == std::string::npos)
        return std::nullopt;
    return std::atoll(out.c_str() + at + name.size() + 1);
}

// The word after "NAME=" in `out`.
std::optional<std::string> word(const std::string& out, const std::string& name) {
    size_t at = out.find(name + "=");
    if (at == std::string::npos)
        return std::nullopt;
    at += name.size() + 1;
    return out.substr(at, out.find_first_of(" \r\n", at) - at);
}

Timing parseTiming(const ProgramRun& run, const std::string& what) {
    auto rounds = field(run.out, "rounds"), rawDefault = field(run.out, "raw_default_ns"),
         raw = field(run.out, "raw_ns"), library = field(run.out, "library_ns"), minimal = field(run.out, "minimal_ns"),
         tagScan = field(run.out, "tagscan_ns"), minimalVector = field(run.out, "minimal_vector_ns");
    auto vector = word(run.out, "vector");
    if (run.exitCode != 0 || !rounds || !rawDefault || !raw || !library || !minimal || !tagScan || !minimalVector ||
        !vector)
        fail(what + " failed: " + run.out + run.err);
    auto paired = [&](const std::string& name) {
        const auto permille = field(run.out, name + "_permille");
        if (!permille)
            fail(what + " printed no " + name + ": " + run.out);
        return *permille;
    };
    return {*rounds,
            *rawDefault,
            *raw,
            *library,
            *minimal,
            *tagScan,
            *minimalVector,
            *vector,
            paired("library_over_raw_default"),
            paired("library_over_raw"),
            paired("tagscan_over_raw_default"),
            paired("tagscan_over_raw"),
            paired("minimal_vector_over_raw_default"),
            paired("minimal_vector_over_raw")};
}

// The "<" and ">" of the reply, as the tag scan must count them.
long long tagsOf(const std::string& reply) {
    return static_cast<long long>(std::count(reply.begin(), reply.end(), '<') +
                                  std::count(reply.begin(), reply.end(), '>'));
}

// The value's digest as the client reads it (hexadecimal).
std::string digest(const Case& c) {
    const std::vector<unsigned char> bytes(c.value.begin(), c.value.end());
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(kavorm::bench::valueDigest(bytes.data(), bytes.size())));
    return text;
}

std::vector<std::string> timeArgs(const std::string& program, uint16_t port, const Case& c, long long budgetMs) {
    return {program,
            "time",
            std::to_string(port),
            c.key,
            kavorm::hex::toHex(c.request),
            std::to_string(c.reply.size()),
            std::to_string(c.value.size()),
            digest(c),
            std::to_string(tagsOf(c.reply)),
            std::to_string(budgetMs)};
}

using kavorm::bench::Vector;

// The minimal reader (its items read with `items`) over `reply` from
// memory, in receives of `piece` bytes.
bool minimalReads(const std::string& reply, size_t piece, Vector items, std::vector<unsigned char>& value,
                  std::string& error) {
    auto reader = std::make_unique<kavorm::bench::MinimalReader>(value.data(), value.size(), items);
    bool read = true;
    for (size_t at = 0; read && at < reply.size(); at += piece) {
        const size_t n = std::min(piece, reply.size() - at);
        reply.copy(reader->room(), n, at);
        read = reader->received(n);
    }
    read = read && reader->finish() && reader->returnValue() == 0 && reader->syserrno() == 0;
    value.resize(reader->length());
    error = reader->error();
    return read;
}

// `text` as it stands, or in hexadecimal when it holds a control byte.
std::string hexOrText(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < ' ')
            return kavorm::hex::toHex(text);
    }
    return text;
}

// The yardsticks checked before they measure. For the scalar minimal
// reader and each vector one this processor runs: each reply reads back as
// its value, whole and in receives of 1, 5 and 23 bytes (the smaller ones)
// or 4099 bytes (the larger); a reply cut short, with an item above 255,
// with one item fewer than its declared size, declaring one more than the
// value's buffer holds or with a wrong end tag is refused. The vector
// readers take and refuse what the scalar one does, with the same value,
// for replies with items of other forms at places within and across their
// groups of eight. The tag scan counts every "<" and ">" of the reply, from
// every offset of a block.
void checkMinimalReader(const Case& c) {
    const std::vector<unsigned char> sent(c.value.begin(), c.value.end());
    const std::string label(c.size.label);
    const bool small = c.reply.size() < 100000;
    std::vector<size_t> pieces{kavorm::bench::MinimalReader::kReceiveSize};
    if (small)
        pieces.insert(pieces.end(), {1, 5, 23});
    else
        pieces.push_back(4099);
    for (Vector items : kavorm::bench::runnableVectors()) {
        const std::string reader = std::string("the minimal reader (") + kavorm::bench::vectorName(items) + ")";
        for (size_t piece : pieces) {
            std::vector<unsigned char> value(c.value.size());
            std::string error;
            if (!minimalReads(c.reply, piece, items, value, error) || value != sent)
                fail(reader + " does not read the reply of " + label + " in receives of " + std::to_string(piece) +
                     " bytes: " + error);
        }
    }
    const std::string firstItem = "<item>" + std::to_string(c.value[0]) + "</item>";
    const std::string declared = "[" + std::to_string(c.value.size()) + "]";
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string broken = c.reply;
        const size_t at = broken.find(from);
        if (at == std::string::npos)
            fail("the reply of " + label + " does not hold " + from);
        return broken.replace(at, from.size(), to);
    };
    const std::string broken[] = {
        c.reply.substr(0, c.reply.size() - 1), changed(firstItem, "<item>256</item>"), changed(firstItem, ""),
        changed(declared, "[" + std::to_string(c.value.size() + 1) + "]"), changed("</sArray>", "</sArrax>")};
    for (Vector items : kavorm::bench::runnableVectors()) {
        for (const std::string& reply : broken) {
            std::vector<unsigned char> value(c.value.size());
            std::string error;
            if (minimalReads(reply, kavorm::bench::MinimalReader::kReceiveSize, items, value, error))
                fail(std::string("the minimal reader (") + kavorm::bench::vectorName(items) +
                     ") reads a broken reply of " + label);
        }
    }
    // Item `n`'s text replaced by `to` ("<item>V</item>" for V its value).
    std::vector<size_t> itemAt;
    for (size_t at = c.reply.find("<item>"); at != std::string::npos; at = c.reply.find("<item>", at + 1))
        itemAt.push_back(at);
    auto item = [&](size_t n, const std::string& to) {
        std::string other = c.reply;
        const size_t at = itemAt[n], end = other.find("</item>", at) + 7;
        const std::string v = std::to_string(c.value[n]);
        std::string text = to;
        for (size_t p = text.find('V'); p != std::string::npos; p = text.find('V'))
            text.replace(p, 1, v);
        return other.replace(at, end - at, text);
    };
    // Forms the vector readers leave to the scalar one, and broken ones
    // (the last with bytes that weigh nothing as digits, in an item too long).
    const std::string forms[] = {"<item>0V</item>",    "<item>00V</item>",  "<item> V</item>",
                                 "<item>V </item>",    "<item>1000</item>", "<item>256</item>",
                                 "<item>999</item>",   "<item></item>",     "<item>V</itex>",
                                 "<itex>V</item>",     "<item>V</item> ",   "<item>V<item>",
                                 "<item>V</item><i>", "<item>V</item><item>V</item>",
                                 "",                   "<item>V</item\n>",  "<item>V</item>" + std::string(10, '\0')};
    // Not for the largest reply: the table would read it some 500 times.
    std::vector<size_t> places;
    if (c.reply.size() < 4000000)
        places = {0, 1, 7, 8, 9, itemAt.size() / 2, itemAt.size() - 9, itemAt.size() - 1};
    for (size_t n : places) {
        if (n >= itemAt.size())
            continue;
        for (const std::string& form : forms) {
            const std::string reply = item(n, form);
            std::vector<unsigned char> expected(c.value.size());
            std::string error;
            const bool read = minimalReads(reply, kavorm::bench::MinimalReader::kReceiveSize, Vector::Scalar,
                                           expected, error);
            for (Vector items : kavorm::bench::runnableVectors()) {
                std::vector<unsigned char> value(c.value.size());
                if (minimalReads(reply, kavorm::bench::MinimalReader::kReceiveSize, items, value, error) != read ||
                    (read && value != expected))
                    fail(std::string("the minimal reader (") + kavorm::bench::vectorName(items) +
                         ") reads the reply of " + label + " with item " + std::to_string(n) + " as " + hexOrText(form) +
                         " otherwise than the scalar one");
            }
        }
    }
    const long long tags = tagsOf(c.reply);
    for (Vector vector : kavorm::bench::runnableVectors()) {
        for (size_t offset = 0; offset < 64 && offset < c.reply.size(); ++offset) {
            const std::string part = c.reply.substr(offset);
            if (static_cast<long long>(kavorm::bench::countTags(vector, part.data(), part.size())) != tagsOf(part) ||
                (offset == 0 && tagsOf(part) != tags))
                fail(std::string("the tag scan (") + kavorm::bench::vectorName(vector) +
                     ") miscounts the reply of " + label + " from byte " + std::to_string(offset));
        }
    }
}

// Callgrind's instructions per call of `function` (a pattern), counted over
// `calls` calls made by the client program run with `clientArgs`.
std::optional<long long> callgrindPerCall(const Options& o, const std::string& name, const std::string& function,
                                          const std::vector<std::string>& clientArgs, int calls) {
    if (o.valgrind.empty())
        return std::nullopt;
    const std::string out = o.work + "/callgrind-" + name + ".out";
    std::vector<std::string> args{o.valgrind, "--tool=callgrind", "--callgrind-out-file=" + out,
                                  "--toggle-collect=" + function, o.client};
    args.insert(args.end(), clientArgs.begin(), clientArgs.end());
    auto run = runProgram(args, ProgramOptions{{}, {{"LD_BIND_NOW", "1"}}});
    if (run.exitCode != 0)
        fail("callgrind run " + name + " failed: " + run.err);
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
            return std::atoll(line.c_str() + line.find(':') + 1) / calls;
    }
    fail("no totals in " + out);
}

std::optional<long long> instructionsPerCall(const Options& o, uint16_t port, const Case& c) {
    return callgrindPerCall(
        o, std::to_string(c.size.bytes), "kavormcommonprivateGetConfigurationValue",
        {"calls", std::to_string(port), c.key, std::to_string(c.value.size()), std::to_string(c.size.callgrindCalls)},
        c.size.callgrindCalls);
}

// The same count for the minimal reader's exchange (the raw exchange with
// the library's socket options and the scan; `mode` "minimal" or
// "minimal-vector").
std::optional<long long> minimalInstructionsPerCall(const Options& o, uint16_t port, const Case& c,
                                                    const std::string& mode) {
    return callgrindPerCall(o, mode + "-" + std::to_string(c.size.bytes), "kavorm::bench::minimalExchange*",
                            {mode, std::to_string(port), kavorm::hex::toHex(c.request),
                             std::to_string(c.value.size()), digest(c), std::to_string(c.size.callgrindCalls)},
                            c.size.callgrindCalls);
}

// And for the raw exchange with the tag scan.
std::optional<long long> tagScanInstructionsPerCall(const Options& o, uint16_t port, const Case& c) {
    return callgrindPerCall(o, "tagscan-" + std::to_string(c.size.bytes), "kavorm::bench::tagScanExchange*",
                            {"tagscan", std::to_string(port), kavorm::hex::toHex(c.request),
                             std::to_string(c.reply.size()), std::to_string(tagsOf(c.reply)),
                             std::to_string(c.size.callgrindCalls)},
                            c.size.callgrindCalls);
}

std::string grouped(long long v) {
    std::string digits = std::to_string(v), text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

double real(long long v) { return static_cast<double>(v); }

std::string format(const char* f, double v) {
    char text[64];
    std::snprintf(text, sizeof text, f, v);
    return text;
}

std::string duration(long long ns) {
    return ns >= 10000000 ? format("%.1f ms", real(ns) / 1e6) : format("%.1f us", real(ns) / 1e3);
}

std::string parseRate(long long replyBytes, const Timing& t) {
    long long extra = t.libraryNs - t.rawNs;
    if (extra <= 0)
        return "above the raw client's noise";
    double rate = real(replyBytes) / (real(extra) / 1e9);
    return rate >= 1e9 ? format("%.2f GB/s", rate / 1e9) : format("%.0f MB/s", rate / 1e6);
}

std::string machine() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model = "unknown CPU";
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    utsname u{};
    uname(&u);
    return std::to_string(std::thread::hardware_concurrency()) + " cores, " + model + ", " + u.sysname + " " +
           u.release + " " + u.machine + "; load average " + format("%.1f", load) + " at the start";
}

std::string now() {
    std::time_t t = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", std::gmtime(&t));
    return text;
}

void writeOutput(const std::string& path, const std::string& section) {
    std::string text;
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    size_t begin = text.find(kBegin), end = text.find(kEnd);
    std::string block = std::string(kBegin) + "\n" + section + kEnd;
    if (begin != std::string::npos && end != std::string::npos && end > begin)
        text.replace(begin, end + sizeof kEnd - 1 - begin, block);
    else
        text += (text.empty() ? "# Benchmarks\n\n" : "\n") + block + "\n";
    std::ofstream(path) << text;
}

// The budget file: lines "VALUEBYTES INSTRUCTIONS" (instructions per call
// at that value size), "#" comments and blank lines.
std::map<long long, long long> readBudget(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    std::map<long long, long long> budget;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        long long bytes = 0, instructions = 0;
        if (!(words >> bytes >> instructions) || bytes <= 0 || instructions <= 0)
            fail("malformed budget line in " + path + ": " + line);
        budget[bytes] = instructions;
    }
    if (budget.empty())
        fail("no budget lines in " + path);
    return budget;
}

// Counts the instructions per call at each size of the budget file and
// fails when one exceeds its line by more than the tolerance.
int checkBudget(const Options& o, const std::vector<Case>& cases, uint16_t port) {
    const auto budget = readBudget(o.check);
    bool over = false;
    for (const auto& [bytes, allowed] : budget) {
        const Case* c = nullptr;
        for (const Case& each : cases) {
            if (each.size.bytes == bytes)
                c = &each;
        }
        if (!c)
            fail("the budget names a value size the benchmark does not read: " + std::to_string(bytes));
        const long long counted = *instructionsPerCall(o, port, *c);
        const long long limit = allowed + allowed * kTolerancePercent / 100;
        const bool fits = counted <= limit;
        over = over || !fits;
        std::printf("%-7s %12s instructions per call, budget %12s (at most %s): %s\n", c->size.label,
                    grouped(counted).c_str(), grouped(allowed).c_str(), grouped(limit).c_str(),
                    fits ? "within" : "OVER THE BUDGET");
        if (fits && counted < allowed - allowed * kTolerancePercent / 100)
            std::printf("        more than %lld %% below the budget: lower its line\n", kTolerancePercent);
    }
    if (over)
        std::printf(
            "A read costs more instructions than %s allows. If the change must cost them, raise its line "
            "there in the same commit and say why.\n",
            o.check.c_str());
    return over ? 1 : 0;
}

Options parse(int argc, char** argv) {
    Options o;
    std::map<std::string, std::string*> strings{{"--client", &o.client},
                                                {"--valgrind", &o.valgrind},
                                                {"--wine", &o.wine},
                                                {"--wine-client", &o.wineClient},
                                                {"--wine-session", &o.wineSession},
                                                {"--wine-prefix", &o.winePrefix},
                                                {"--work", &o.work},
                                                {"--command", &o.command},
                                                {"--output", &o.output},
                                                {"--commit", &o.commit},
                                                {"--check", &o.check}};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--budget-ms")
            o.budgetMs = std::atoll(argv[i + 1]);
        else if (strings.count(name))
            *strings[name] = argv[i + 1];
        else
            fail("unknown option " + name);
    }
    if (o.client.empty())
        fail("--client is required");
    if (!o.check.empty() && o.valgrind.empty())
        fail("--check needs --valgrind");
    // The programs run in folders of their own.
    for (std::string* path : {&o.client, &o.wineClient, &o.wineSession, &o.winePrefix, &o.work}) {
        if (!path->empty())
            *path = std::filesystem::absolute(*path).string();
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    // The library's diagnostic lines (there should be none) stay out of the table.
    std::mt19937 random(9);
    std::vector<Case> cases;
    std::map<std::string, std::string> replies;
    for (const Size& size : kSizes) {
        cases.push_back(makeCase(size, random));
        replies[cases.back().request] = cases.back().reply;
    }
    const std::string started = now(), host = machine();
    ModuleProcess module(replies);
    if (!o.check.empty())
        return checkBudget(o, cases, module.port());

    for (const Case& c : cases)
        checkMinimalReader(c);
    std::ostringstream table;
    table << "| value | reply bytes | rounds | raw, default options | raw, library's options | library | "
             "library / raw default | library / raw library's options | parse rate | "
             "peak RSS growth per value byte | instructions per call | raw + minimal reader | "
             "library / minimal reader | minimal reader instructions per call |\n"
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    auto ratio = [](long long library, long long raw) { return format("%.2fx", real(library) / real(raw)); };
    // The floor: the yardsticks and the library against the raw client of
    // each size's goal, "over" where a ratio exceeds the goal.
    std::ostringstream floor;
    floor << "\nThe floor: per size, the raw client of the goal (the default socket options; at 1 MiB the "
             "library's), the raw client with the library's options and the tag scan after each receive, the "
             "minimal reader scalar and vector, and the library; each one's time over the goal's raw client as the "
             "median of the rounds' ratios, \"over\" where it exceeds the goal, and in brackets the ratio of the "
             "medians\n\n"
             "| value | goal: library / | raw, default options | raw, library's options | raw + tag scan | "
             "minimal reader, scalar | minimal reader, vector | library | raw + tag scan / goal's raw | "
             "minimal vector / goal's raw | library / goal's raw | vector instructions | "
             "tag scan instructions per call | minimal vector instructions per call |\n"
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    auto floorRow = [&](const Size& size, const std::string& label, const Timing& t,
                        const std::optional<long long>& tagScanInstructions,
                        const std::optional<long long>& vectorInstructions) {
        const long long goalRaw = size.libraryOptions ? t.rawNs : t.rawDefaultNs;
        auto against = [&](long long ns, long long overDefault, long long overRaw) {
            const double paired = real(size.libraryOptions ? overRaw : overDefault) / 1000.0;
            return format("%.2fx", paired) + (paired > size.goal ? " over" : "") + " [" +
                   format("%.2fx", real(ns) / real(goalRaw)) + "]";
        };
        auto count = [](const std::optional<long long>& n) { return n ? grouped(*n) : std::string("not counted"); };
        floor << "| " << label << " | " << format("%.2fx", size.goal)
              << (size.libraryOptions ? " raw, library's options" : " raw, default options") << " | "
              << duration(t.rawDefaultNs) << " | " << duration(t.rawNs) << " | " << duration(t.tagScanNs) << " | "
              << duration(t.minimalNs) << " | " << duration(t.minimalVectorNs) << " | " << duration(t.libraryNs)
              << " | " << against(t.tagScanNs, t.tagScanOverDefault, t.tagScanOverRaw) << " | "
              << against(t.minimalVectorNs, t.vectorOverDefault, t.vectorOverRaw) << " | "
              << against(t.libraryNs, t.libraryOverDefault, t.libraryOverRaw) << " | " << t.vector << " | " << count(tagScanInstructions) << " | "
              << count(vectorInstructions) << " |\n";
    };
    std::optional<long long> largestLibraryNs, largestInstructions;
    for (const Case& c : cases) {
        std::fprintf(stderr, "kavorm-bench: %s\n", c.size.label);
        Timing t = parseTiming(runProgram(timeArgs(o.client, module.port(), c, o.budgetMs)), "timing");
        auto memory = runProgram({o.client, "memory", std::to_string(module.port()), cases.front().key, c.key,
                                  std::to_string(c.value.size())});
        auto growth = field(memory.out, "peak_growth");
        if (memory.exitCode != 0 || !growth)
            fail("memory run failed: " + memory.out + memory.err);
        auto instructions = instructionsPerCall(o, module.port(), c);
        auto minimalInstructions = minimalInstructionsPerCall(o, module.port(), c, "minimal");
        auto vectorInstructions = minimalInstructionsPerCall(o, module.port(), c, "minimal-vector");
        auto tagScanInstructions = tagScanInstructionsPerCall(o, module.port(), c);
        floorRow(c.size, c.size.label, t, tagScanInstructions, vectorInstructions);
        largestLibraryNs = t.libraryNs;
        largestInstructions = instructions;
        table << "| " << c.size.label << " | " << grouped(static_cast<long long>(c.reply.size())) << " | " << t.rounds
              << " | " << duration(t.rawDefaultNs) << " | " << duration(t.rawNs) << " | " << duration(t.libraryNs)
              << " | " << ratio(t.libraryNs, t.rawDefaultNs) << " | " << ratio(t.libraryNs, t.rawNs) << " | "
              << parseRate(static_cast<long long>(c.reply.size()), t) << " | "
              << format("%.2f", real(*growth) / real(c.size.bytes)) << " (" << grouped(*growth / 1024) << " KiB) | "
              << (instructions ? grouped(*instructions) : "no valgrind") << " | " << duration(t.minimalNs) << " | "
              << ratio(t.libraryNs, t.minimalNs) << " | "
              << (minimalInstructions ? grouped(*minimalInstructions) : "no valgrind") << " |\n";
        if (c.size.bytes == kWineSize && !o.wine.empty()) {
            std::fprintf(stderr, "kavorm-bench: %s, Windows DLL under Wine\n", c.size.label);
            const std::string pidFile = o.winePrefix + ".pid";
            if (runProgram({o.wineSession, "start", o.winePrefix, pidFile, "win32"}).exitCode != 0)
                fail("cannot start the Wine session");
            std::vector<std::string> args = timeArgs(o.wineClient, module.port(), c, o.budgetMs);
            // The session script's run command gives the client the tests' Wine environment.
            args.insert(args.begin(), {o.wineSession, "run", o.winePrefix, "win32", o.wine});
            auto run = runProgram(args);
            runProgram({o.wineSession, "stop", o.winePrefix, pidFile, "win32"});
            Timing w = parseTiming(run, "timing under Wine");
            floorRow(c.size, std::string(c.size.label) + ", Windows DLL under Wine", w, std::nullopt, std::nullopt);
            table << "| " << c.size.label << ", Windows DLL under Wine | "
                  << grouped(static_cast<long long>(c.reply.size())) << " | " << w.rounds << " | "
                  << duration(w.rawDefaultNs) << " | " << duration(w.rawNs) << " | " << duration(w.libraryNs) << " | "
                  << ratio(w.libraryNs, w.rawDefaultNs) << " | " << ratio(w.libraryNs, w.rawNs) << " | "
                  << parseRate(static_cast<long long>(c.reply.size()), w) << " | | | " << duration(w.minimalNs) << " | "
                  << ratio(w.libraryNs, w.minimalNs) << " | |\n";
        }
    }
    const Case& largest = cases.back();
    std::fprintf(stderr, "kavorm-bench: %s, busy waiting after each receive\n", largest.size.label);
    std::vector<std::string> busyArgs{o.client,
                                      "busy",
                                      std::to_string(module.port()),
                                      kavorm::hex::toHex(largest.request),
                                      std::to_string(largest.reply.size()),
                                      std::to_string(o.budgetMs)};
    for (long long ns : kBusyNsPer64KiB)
        busyArgs.push_back(std::to_string(ns));
    const auto busy = runProgram(busyArgs);
    if (busy.exitCode != 0)
        fail("busy run failed: " + busy.out + busy.err);
    std::ostringstream busyTable;
    busyTable << "\nAt " << largest.size.label
              << ": the raw client with the library's options, waiting busily after each "
              << "receive for a time per 65536 bytes it returned (the time a reader spends on the bytes); the library "
              << "here: " << (largestLibraryNs ? duration(*largestLibraryNs) : "not measured") << ", "
              << (largestInstructions
                      ? grouped(*largestInstructions * 65536 / static_cast<long long>(largest.reply.size()))
                      : "no valgrind")
              << " instructions per 65536 reply bytes\n\n"
              << "| busy per 65536 bytes | raw + busy | / raw without |\n|---|---|---|\n";
    std::optional<long long> without;
    std::istringstream lines(busy.out);
    for (std::string line; std::getline(lines, line);) {
        auto ns = field(line, "busy_ns"), median = field(line, "median_ns");
        if (!ns || !median)
            fail("malformed busy run line: " + line);
        if (!without)
            without = *median;
        busyTable << "| " << duration(*ns) << " | " << duration(*median) << " | " << ratio(*median, *without) << " |\n";
    }
    table << floor.str() << busyTable.str();
    std::ostringstream section;
    section << "Command: `" << (o.command.empty() ? "kavorm-bench" : o.command) << "`  \n"
            << "Commit: " << (o.commit.empty() ? "not given" : "`" + o.commit + "`") << "  \n"
            << "Machine: " << host << "  \n"
            << "Run: " << started << "; about " << real(o.budgetMs) / 1000.0 << " s of interleaved rounds per size\n\n"
            << table.str();
    std::printf("%s", section.str().c_str());
    if (!o.output.empty())
        writeOutput(o.output, section.str());
    return 0;
}
