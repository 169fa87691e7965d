// kavorm-get against simulated modules: output formats, whole values and
// single reads, failures with their reasons on standard error, the library's
// own lines kept out of the output, the default time limit, the progress
// line, exit codes and option parsing.
#include "hex_text.h"
#include "support/simulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kavorm::test {
namespace {

std::string getProgram() { return KAVORM_GET_PROGRAM; }

using hex::toHex;

// 100000 bytes: more than the first buffer kavorm-get reads into.
std::string longValue() {
    // The bytes run through 0 to 250 in steps of 7, modulo 251: 0, 7, 14 and on to 245, then 252 %
    // 251 = 1. As 251 is prime the pattern repeats only every 251 bytes, so a lost or doubled
    // block of, say, 4096 bytes shifts all that follows and shows in the comparison. 0xFF never
    // occurs, and the last byte is 99999 * 7 % 251 = 205, so the value ends in neither a zero nor
    // the fill byte.
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 251));
    return bytes;
}

// The text the simulators read: "key=value" lines, with "hex:" for exact bytes, and "!key ..."
// lines that make a key misbehave. A plain text value is answered with a terminating zero and a
// hex one without: the tests expect "quote" to end in 00 but "latin1" to be just 6772fc. "counter"
// needs both of its lines, a value and the rule that changes it. Several tests share these keys,
// so changing a value here means changing their expected output.
const std::string kValues =
    "hostname=kavorm-io-01\n"
    "blob=hex:00ff0041ff\n"
    "zeros=hex:000000\n"
    "quote=say \"hi\"\\now\n"
    "wide=hex:" +
    toHex(std::string(2000, 'w')) +
    "\n"
    "long=hex:" +
    toHex(longValue()) +
    "\n"
    "!bad fault-server\n"
    "!errno20 module-failure=-1,20\n"
    "!broken malformed\n"
    "counter=kavorm-io-01\n"
    "!counter changing\n"
    "utf8=gr\xc3\xbc\xc3\x9f e \xe2\x82\xac \xf0\x9f\x98\x80\n"
    "latin1=hex:6772fc\n";

// The simulators are static because GoogleTest builds a new fixture object for each test, while
// the suite set-up runs once before the first of them. The tests therefore share the same
// processes and must not stop or alter them; a test that needs a simulator's log starts its own.
class KavormGet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        simulator_ = new SimulatorProcess({"--quiet"}, kValues);
        // The same key with another value, so that a line of output shows which host was really
        // read.
        second_ = new SimulatorProcess({"--quiet"}, "hostname=kavorm-io-02\n");
        // It holds the same values as the first simulator, so a read that fails here fails for the
        // silence and not for an unknown key.
        silent_ = new SimulatorProcess({"--quiet", "--fault", "silence"}, kValues);
    }
    static void TearDownTestSuite() {
        delete simulator_;
        delete second_;
        delete silent_;
    }
    static std::string host() { return simulator_->address(); }
    static SimulatorProcess* simulator_;
    static SimulatorProcess* second_;
    static SimulatorProcess* silent_;
};
SimulatorProcess* KavormGet::simulator_ = nullptr;
SimulatorProcess* KavormGet::second_ = nullptr;
SimulatorProcess* KavormGet::silent_ = nullptr;

// One run of the program. Both streams are compared whole, so a row also fails on an unexpected
// extra line. The texts are std::string and not C strings because raw output can hold zero bytes.
struct GetCase {
    std::string name;
    std::vector<std::string> args;  // "@1", "@2", "@silent" stand for the simulators' addresses
    int exitCode;
    std::string out;  // exact standard output
    std::string err;  // exact standard error
};

// Some rows turn on the last byte of a value. Text output leaves out one terminating zero: "zeros"
// is 00 00 00 and shows as \x00\x00. Whole-value reads keep a trailing FF, so "blob" comes out as
// 00ff0041ff, while a single --size read takes it for the fill and gives 00ff0041. Other rows fix
// the layout: the address precedes the key only when several hosts are given, and one failed read
// makes the exit code 1 although the good values are still printed.
TEST_F(KavormGet, PrintsValuesAndReasons) {
    const std::string a = host(), b = second_->address(), s = silent_->address();
    const std::string w(2000, 'w');
    // Built once, because both the arguments and the expected reason of the "Refused" row must
    // name the same address.
    const std::string refused = "127.0.0.1:" + std::to_string([] {
                                    // A port on which nothing listens.
                                    SimulatorProcess probe({"--quiet"}, "");
                                    // The port has to be asked for while the probe still runs.
                                    // Stopping it then frees the port, and the row relies on no
                                    // other process taking it before the connection is tried.
                                    int port = probe.port();
                                    probe.stop();
                                    return port;
                                }());
    // clang-format off
    const GetCase cases[] = {
        {"OldForm", {a, "hostname"}, 0, "hostname = \"kavorm-io-01\"\n", ""},
        {"SeveralKeys", {a, "-k", "hostname", "--key", "blob", "--key=zeros"}, 0,
         "hostname = \"kavorm-io-01\"\nblob = \"\\x00\\xff\\x00A\\xff\"\nzeros = \"\\x00\\x00\"\n", ""},
        {"Escapes", {a, "quote"}, 0, "quote = \"say \\\"hi\\\"\\\\now\"\n", ""},
        {"SeveralHostsInOrder", {b, a, "-k", "hostname", "--parallel", "1"}, 0,
         b + " hostname = \"kavorm-io-02\"\n" + a + " hostname = \"kavorm-io-01\"\n", ""},
        {"Hex", {"--format", "hex", a, "-k", "blob", "-k", "zeros"}, 0, "blob = 00ff0041ff\nzeros = 000000\n", ""},
        {"Raw", {"--format=raw", a, "blob"}, 0, std::string("\x00\xff\x00\x41\xff", 5), ""},
        {"Json", {"--format", "json", a, "-k", "blob", "-k", "bad"}, 1,
         "{\"host\":\"" + a + "\",\"key\":\"blob\",\"ok\":true,\"rc\":0,\"value\":null,"
         "\"hex\":\"00ff0041ff\",\"reason\":null}\n"
         "{\"host\":\"" + a + "\",\"key\":\"bad\",\"ok\":false,\"rc\":-8,\"value\":null,\"hex\":null,"
         "\"reason\":\"the module answered with a SOAP Fault \\\"Server\\\" (return code -8)\"}\n",
         "kavorm-get: " + a + " bad: the module answered with a SOAP Fault \"Server\" (return code -8)\n"},
        // JSON text only where the bytes are UTF-8; the hex is always exact.
        {"JsonUtf8", {"--format", "json", a, "-k", "utf8", "-k", "latin1", "-k", "quote"}, 0,
         "{\"host\":\"" + a + "\",\"key\":\"utf8\",\"ok\":true,\"rc\":0,"
         "\"value\":\"gr\xc3\xbc\xc3\x9f e \xe2\x82\xac \xf0\x9f\x98\x80\","
         "\"hex\":\"6772c3bcc39f2065" "20e282ac20f09f988000\",\"reason\":null}\n"
         "{\"host\":\"" + a + "\",\"key\":\"latin1\",\"ok\":true,\"rc\":0,\"value\":null,"
         "\"hex\":\"6772fc\",\"reason\":null}\n"
         "{\"host\":\"" + a + "\",\"key\":\"quote\",\"ok\":true,\"rc\":0,"
         "\"value\":\"say \\\"hi\\\"\\\\now\",\"hex\":\"" + toHex(std::string("say \"hi\"\\now") + '\0') +
         "\",\"reason\":null}\n", ""},
        // Whole values, never cut.
        {"WideValue", {a, "wide"}, 0, "wide = \"" + w + "\"\n", ""},
        {"LongValue", {"--format", "hex", a, "long"}, 0, "long = " + toHex(longValue()) + "\n", ""},
        // Failures: nothing on standard output, the reason on standard error.
        {"UnknownKey", {a, "nope"}, 1, "",
         "kavorm-get: " + a + " nope: module failure: iReturnValue -1, syserrno 2 (return code -18)\n"},
        {"FailureThatReturnsZero", {a, "errno20"}, 1, "",
         "kavorm-get: " + a + " errno20: module failure: iReturnValue -1, syserrno 20 (return code 0)\n"},
        {"MalformedReply", {a, "broken"}, 1, "",
         "kavorm-get: " + a + " broken: the reply holds a malformed number or a wrong type (return code -6)\n"},
        {"Refused", {refused, "hostname"}, 1, "",
         "kavorm-get: " + refused + " hostname: connection impossible: Connection refused (return code -1)\n"},
        {"SilentWithTimeout", {"--timeout", "300", s, "hostname"}, 1, "",
         "kavorm-get: " + s + " hostname: the connection ended, or no reply came within the time limit (return code -11)\n"},
        {"SomeFail", {a, s, "-k", "hostname", "--timeout=300"}, 1, a + " hostname = \"kavorm-io-01\"\n",
         "kavorm-get: " + s + " hostname: the connection ended, or no reply came within the time limit (return code -11)\n"},
        // A value that differs at every read cannot be told apart from its fill.
        {"ChangingValue", {a, "counter"}, 1, "",
         "kavorm-get: " + a + " counter: the value changed between reads (3 tries)\n"},
        {"EndOfOptions", {"-k", "hostname", "--", a}, 0, "hostname = \"kavorm-io-01\"\n", ""},
        // --size: one read of at most N bytes, into a buffer filled with 0xFF.
        {"SizeKeepsTheTerminatingZero", {"--size", "100", "--format", "hex", a, "hostname"}, 0,
         "hostname = " + toHex(std::string("kavorm-io-01") + '\0') + "\n", ""},
        {"SizeCutsALongerValue", {"--size=3", a, "hostname"}, 0, "hostname = \"kav\"\n",
         "kavorm-get: " + a + " hostname: the value fills all 3 bytes of --size and may be longer\n"},
        {"SizeCannotTellTrailingFFFromTheFill", {"--size", "100", "--format", "hex", a, "blob"}, 0,
         "blob = 00ff0041\n", ""},
        {"SizeZero", {"--size", "0", "--format", "json", a, "hostname"}, 0,
         "{\"host\":\"" + a + "\",\"key\":\"hostname\",\"ok\":true,\"rc\":0,\"value\":\"\",\"hex\":\"\",\"reason\":null}\n", ""},
        {"SizeOfAFailure", {"--size", "10", a, "errno20"}, 1, "",
         "kavorm-get: " + a + " errno20: module failure: iReturnValue -1, syserrno 20 (return code 0)\n"},
    };
    // clang-format on
    for (const GetCase& c : cases) {
        // Names the row in each failure message. The checks below are EXPECT and not ASSERT, so
        // one bad row does not hide the results of those after it.
        SCOPED_TRACE(c.name);
        ProgramRun run = runProgram(getProgram(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// The caller owns the file and removes it. A second call with the same name in the same process
// overwrites the first file.
std::string writeWorkFile(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(KAVORM_TEST_WORK_DIR);
    // The process id keeps test processes that run at the same time from writing to each other's
    // files.
    const std::string path = std::string(KAVORM_TEST_WORK_DIR) + "/" + name + "-" + std::to_string(getpid());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path reaches the program that reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Four things must be passed over: a full-line comment, a comment after a host, an empty line and
// the blanks around a host. The last line holds an address behind '#', so reading it by mistake
// would add a third line of output. The results are expected in the order of the file, with no
// --parallel option to force it.
TEST_F(KavormGet, ReadsTheHostsOfAFile) {
    const std::string path = writeWorkFile(
        "hosts", "# the fleet\n" + host() + "   # bench 3, left\n\n  " + second_->address() + "  \n#" + host() + "\n");
    ProgramRun run = runProgram(getProgram(), {"--hosts-file", path, "-k", "hostname"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              host() + " hostname = \"kavorm-io-01\"\n" + second_->address() + " hostname = \"kavorm-io-02\"\n");
    std::remove(path.c_str());
}

TEST(KavormGetHostsFile, RefusesALineWithoutAUsableHost) {
    struct Case {
        std::string text, errHas;
    };
    const Case cases[] = {
        {"127.0.0.1:5555\n\n127.0.0.1:99999 # too high\n", "line 3: \"127.0.0.1:99999\": the port must be"},
        {"# two on a line\n127.0.0.1 127.0.0.2\n", "line 2: \"127.0.0.1 127.0.0.2\": a host holds no blank"},
        {":5555\n", "line 1: \":5555\": no host before the port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = writeWorkFile("bad-hosts", c.text);
        ProgramRun run = runProgram(getProgram(), {"--hosts-file", path, "-k", "hostname"});
        // Exit code 2 stands for wrong usage, as with bad options; 1 would mean that a read was
        // tried and failed.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("kavorm-get: the hosts file " + path + ", " + c.errHas), std::string::npos) << run.err;
        std::remove(path.c_str());
    }
}

// Without --timeout and KAVORM_TIMEOUT_MS (or with a blank one, which the
// library takes as unset) a silent module still ends its read, within the
// tool's own limit.
TEST_F(KavormGet, EndsOnASilentModuleWithoutBeingToldALimit) {
    // An optional without a value stands for the variable being absent from the program's
    // environment, which keeps a setting in the tester's own shell from deciding the result. The
    // second pass sets it to blanks instead. Each pass has to wait out the tool's own limit, so
    // this test is slow by nature.
    for (std::optional<std::string> variable : {std::optional<std::string>(), std::optional<std::string>(" \t")}) {
        SCOPED_TRACE(variable ? "blank KAVORM_TIMEOUT_MS" : "no KAVORM_TIMEOUT_MS");
        ProgramOptions options;
        options.environment = {{"KAVORM_TIMEOUT_MS", variable}};
        ProgramRun run = runProgram({getProgram(), silent_->address(), "hostname"}, options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kavorm-get: " + silent_->address() +
                               " hostname: the connection ended, or no reply came within the time limit (return "
                               "code -11)\n");
    }
}

// A KAVORM_TIMEOUT_MS the library cannot read refuses every read; the
// reason names it.
TEST_F(KavormGet, SaysWhyTheLibraryRefusesAReadForItsSetting) {
    // The host is the simulator that answers, and "hostname" is a key it knows, so the setting
    // alone can make this read fail.
    ProgramOptions options;
    // The text starts with a digit on purpose: a parser that stopped at the first other character
    // would take it as 5 and go on.
    options.environment = {{"KAVORM_TIMEOUT_MS", "5s"}};
    ProgramRun run = runProgram({getProgram(), host(), "hostname"}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kavorm-get: " + host() +
                           " hostname: connection impossible: the library refused the call: KAVORM_TIMEOUT_MS=\"5s\" "
                           "is not a number of milliseconds from 0 to 2147483647 (return code -1)\n");
}

// How many requests for `key` the simulator's log shows.
size_t requestsLogged(const std::string& log, const std::string& key) {
    // The key is searched for with its quotes, the blank before and the colon after, so counting
    // "host" would not also count "hostname". Each line adds the truth value of the search, 0 or
    // 1, and so counts once at most.
    size_t n = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        n += line.find(" \"" + key + "\": ") != std::string::npos;
    return n;
}

TEST(KavormGetReads, SizeMakesOneRead) {
    struct Case {
        std::string name;
        std::vector<std::string> options;
        std::string key;
        // True asks for exactly one request, false for two or more. The upper end is left open
        // because a whole-value read may try again.
        bool onlyOneRead;
    };
    const Case cases[] = {
        {"WholeValue", {}, "hostname", false},
        {"OneRead", {"--size", "64"}, "hostname", true},
        // A value that changes at every read is read once, so it is read.
        {"ChangingValue", {"--size", "64"}, "counter", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Started without --quiet, since the requests are counted from its log, and anew for each
        // case, so that the count begins at zero.
        SimulatorProcess simulator({}, kValues);
        std::vector<std::string> args = c.options;
        args.push_back(simulator.address());
        args.push_back(c.key);
        ProgramRun run = runProgram(getProgram(), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The simulator is stopped first and its standard error taken from the finished run, so
        // the log is complete when it is counted.
        const size_t reads = requestsLogged(simulator.stop().err, c.key);
        // One read cannot tell the end of a value from the fill of the buffer, so a whole value
        // takes at least two reads that can be compared. With --size the tool does without that
        // comparison, which is why "counter" succeeds here but fails in the whole-value test.
        if (c.onlyOneRead)
            EXPECT_EQ(reads, 1u);
        else
            EXPECT_GE(reads, 2u);
    }
}

struct TerminalRun {
    // Stays -1 when the terminal or the pipe cannot be made, and is also -1 when the program is
    // ended by a signal. No caller expects -1, so such a run fails its test.
    int exitCode = -1;
    std::string terminal, out;  // what reached the terminal, and standard output when it is not the terminal
};

// Runs kavorm-get with standard error (and, with `outputToo`, standard
// output) on a terminal.
TerminalRun runOnTerminal(const std::vector<std::string>& args, bool outputToo) {
    TerminalRun result;
    // The program writes to the slave side, which it sees as a real terminal; the test reads the
    // same bytes from the master side.
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return result;
    // The pipe is made even when the output goes to the terminal. It then carries no data, but the
    // loop below can wait for the end of both in the same way.
    int out[2];
    if (pipe(out) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outputToo ? slave : out[1], 1);
        dup2(slave, 2);
        // execv takes pointers to non-const char but does not change the strings, so the casts are
        // sound. The pointers refer into `args`, which lives until the call.
        std::vector<char*> argv{const_cast<char*>(KAVORM_GET_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit, unlike exit, does not flush the output buffers
        // copied from the test process by fork, which would print their contents twice.
        _exit(127);
    }
    // The parent must give up its own copies of the slave and of the pipe's writing end. While it
    // held them, neither reading side would ever report its end, even after the program had
    // exited.
    close(slave);
    close(out[1]);
    char buffer[4096];
    // The position matters: the first entry is the terminal and the second the pipe, and the loop
    // picks the string to append to by comparing addresses with the first.
    pollfd p[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        // Gives up after ten seconds in which neither side had anything to read. The time starts
        // again with each call, so it limits a pause and not the whole run.
        if (poll(p, 2, 10000) <= 0)
            break;
        for (auto& q : p) {
            // POLLHUP and POLLERR count as readable because a side whose writer is gone may report
            // only these; the read below then fetches what is left or finds the end.
            if (q.fd < 0 || !(q.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(q.fd, buffer, sizeof buffer);
            // An error counts as the end as well as 0 does: on Linux, reading the master fails
            // with EIO once the last slave descriptor is closed.
            if (n <= 0) {
                // poll skips negative descriptors, so a finished side no longer wakes the loop.
                // Only the copy in the array is changed; `master` and `out[0]` keep their values
                // for the close calls below.
                q.fd = -1;
                --open;
            } else {
                (&q == &p[0] ? result.terminal : result.out).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    // Waiting comes after reading, because a program with much output would block on a full pipe
    // and never exit if nobody emptied it.
    waitpid(pid, &status, 0);
    close(master);
    close(out[0]);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The lines a terminal shows for `bytes`: '\r' returns to the start of the
// line, "ESC [K" erases to its end, other bytes overwrite.
std::vector<std::string> screenLines(const std::string& bytes) {
    // Begins with one empty line, so lines.back() is valid from the first byte. For example, "4 of
    // 4\rab" gives "abof 4", and "4 of 4\rab" followed by ESC [K gives "ab". Columns are counted
    // in bytes, and long lines are not wrapped at a terminal's width.
    std::vector<std::string> lines(1);
    size_t column = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string& line = lines.back();
        if (bytes[i] == '\r') {
            column = 0;
        } else if (bytes[i] == '\n') {
            lines.emplace_back();
            // A terminal normally turns '\n' into "\r\n" on output, so the column is mostly 0
            // already; setting it here covers a bare '\n' too.
            column = 0;
        } else if (bytes.compare(i, 3, "\033[K") == 0) {
            // erase throws if its position lies beyond the end of the string, so the column is
            // limited to the length. At the end of the line it removes nothing.
            line.erase(std::min(column, line.size()));
            // The escape sequence is three bytes long: two are skipped here and the third by the
            // loop's own step.
            i += 2;
        } else {
            if (column < line.size())
                line[column] = bytes[i];
            else
                line.push_back(bytes[i]);
            ++column;
        }
    }
    // Drops the empty line left after a final '\n' or after a progress line that was erased. Just
    // one is dropped, so further empty lines would still show up in a comparison.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

TEST_F(KavormGet, ShowsProgressOnlyOnATerminal) {
    // Two hosts with two keys make 4 reads. Neither simulator knows "nope", so 2 of them fail and
    // the exit code is 1.
    const std::vector<std::string> args{host(), second_->address(), "-k", "hostname", "-k", "nope"};
    // The run without a terminal is the reference: its output and its failure lines are what the
    // terminal run is compared with below.
    ProgramRun piped = runProgram(getProgram(), args);
    EXPECT_EQ(piped.err.find("done"), std::string::npos) << piped.err;

    TerminalRun terminal = runOnTerminal(args, false);
    EXPECT_EQ(terminal.exitCode, 1);
    EXPECT_NE(terminal.terminal.find("of 4 done"), std::string::npos) << terminal.terminal;
    EXPECT_NE(terminal.terminal.find("4 of 4 done, 2 failed"), std::string::npos) << terminal.terminal;
    EXPECT_EQ(terminal.out, piped.out);  // the output itself is the same
    // Once the run is over the terminal shows the failures alone.
    std::vector<std::string> failures;
    // getline takes off the '\n', which gives the lines the same form as those from screenLines.
    std::istringstream errLines(piped.err);
    for (std::string line; std::getline(errLines, line);)
        failures.push_back(line);
    // Compares what remains visible and not the raw bytes, which still contain the progress texts
    // found above.
    EXPECT_EQ(screenLines(terminal.terminal), failures);
}

// With the output on the same terminal, the progress line is cleared before
// each line of output: every line shows whole, nothing of the progress left.
TEST_F(KavormGet, ClearsTheProgressBeforeEachLineOnTheTerminal) {
    const std::string a = host(), b = second_->address();
    // --parallel 1 fixes the order of the reads. Output and failures share one screen here, so the
    // expected lines depend on it: value then failure for the first host, then the same for the
    // second.
    TerminalRun run = runOnTerminal({a, b, "-k", "hostname", "-k", "nope", "--parallel", "1"}, true);
    EXPECT_EQ(run.exitCode, 1);
    const std::string nope = " nope: module failure: iReturnValue -1, syserrno 2 (return code -18)";
    const std::vector<std::string> expected{a + " hostname = \"kavorm-io-01\"", "kavorm-get: " + a + nope,
                                            b + " hostname = \"kavorm-io-02\"", "kavorm-get: " + b + nope};
    EXPECT_EQ(screenLines(run.terminal), expected) << run.terminal;
}

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    // Parts to be found somewhere in the output, not whole texts, so the help text can grow
    // without breaking the rows.
    std::string outHas, errHas;
};

// No simulator is needed: the rows end at the help text, the version or a usage error before a
// host is read. Limits are tested just past their edge where that matters: port 65536 is one above
// the highest, and 67108865 is 64 * 1024 * 1024 + 1. "+80" checks that a sign is refused even
// though a number parser might accept it, and the twenty-digit port that a number too big for 64
// bits is refused and not wrapped round.
TEST(KavormGetOptions, AreParsedStrictly) {
    // clang-format off
    const UsageCase cases[] = {
        {"Help", {"--help"}, 0, "usage: kavorm-get [options] HOST[:PORT]... -k KEY...", ""},
        {"HelpWins", {"--help", "some-host"}, 0, "usage:", ""},
        {"ShortHelp", {"-h"}, 0, "--hosts-file FILE", ""},
        {"Version", {"--version"}, 0, "kavorm-get ", ""},
        {"ShortVersion", {"-V"}, 0, "kavorm-get ", ""},
        {"Nothing", {}, 2, "", "give the keys with -k KEY"},
        {"HostAlone", {"127.0.0.1"}, 2, "", "give the keys with -k KEY"},
        {"KeysWithoutHost", {"-k", "hostname"}, 2, "", "no host given"},
        {"KeyWithoutValue", {"127.0.0.1", "-k"}, 2, "", "--key needs a key"},
        {"UnknownOption", {"--colour", "127.0.0.1", "k"}, 2, "", "unknown option \"--colour\""},
        {"ParallelZero", {"--parallel", "0", "127.0.0.1", "k"}, 2, "", "--parallel needs a number from 1 to 1024"},
        {"ParallelText", {"--parallel=many", "127.0.0.1", "k"}, 2, "", "not \"many\""},
        {"TimeoutNegative", {"--timeout", "-5", "127.0.0.1", "k"}, 2, "", "--timeout needs milliseconds"},
        {"UnknownFormat", {"--format", "xml", "127.0.0.1", "k"}, 2, "", "--format needs text, raw, hex or json"},
        {"RawOfTwo", {"--format", "raw", "127.0.0.1", "-k", "a", "-k", "b"}, 2, "", "--format raw reads one value"},
        {"MissingHostsFile", {"--hosts-file", "no-such-hosts.txt", "-k", "a"}, 2, "", "cannot read the hosts file"},
        {"HelpNamesTheDefaultLimit", {"--help"}, 0, "else 5000;", ""},
        {"SizeNegative", {"--size", "-1", "127.0.0.1", "k"}, 2, "", "--size needs a number of bytes from 0 to"},
        {"SizeTooLarge", {"--size=67108865", "127.0.0.1", "k"}, 2, "", "not \"67108865\""},
        // Hosts: HOST or HOST:PORT, the port 1 to 65535 in digits only.
        {"PortTooHigh", {"127.0.0.1:99999", "k"}, 2, "", "\"127.0.0.1:99999\": the port must be a number from 1 to 65535"},
        {"PortWithText", {"127.0.0.1:5555abc", "k"}, 2, "", "\"127.0.0.1:5555abc\": the port must be"},
        {"PortNotANumber", {"127.0.0.1:abc", "k"}, 2, "", "\"127.0.0.1:abc\": the port must be"},
        {"PortEmpty", {"127.0.0.1:", "k"}, 2, "", "\"127.0.0.1:\": the port must be"},
        {"PortZero", {"127.0.0.1:0", "k"}, 2, "", "\"127.0.0.1:0\": the port must be"},
        {"PortSigned", {"127.0.0.1:+80", "k"}, 2, "", "\"127.0.0.1:+80\": the port must be"},
        {"PortOfManyDigits", {"127.0.0.1:99999999999999999999", "k"}, 2, "", "the port must be"},
        {"SecondColon", {"127.0.0.1:5555:1", "k"}, 2, "", "\"127.0.0.1:5555:1\": the port must be"},
        {"PortAlone", {":5555", "k"}, 2, "", "\":5555\": no host before the port"},
        {"EmptyHost", {"", "k"}, 2, "", "an empty host"},
        {"HostWithBlank", {"-k", "k", "--", " 127.0.0.1"}, 2, "", "a host holds no blank"},
        {"BadHostAmongGood", {"127.0.0.1:5555", "127.0.0.1:65536", "-k", "k"}, 2, "", "\"127.0.0.1:65536\""},
    };
    // clang-format on
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = runProgram(getProgram(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        // Each usage error must also point to the help. Rows that end with 0 are left out, as they
        // have nothing to correct.
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("Try 'kavorm-get --help'."), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace kavorm::test
