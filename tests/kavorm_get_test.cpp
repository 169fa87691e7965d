// kavorm-get against simulated modules: output formats, whole values,
// failures with their reasons on standard error, the library's own lines
// kept out of the output, exit codes and option parsing.
#include "hex_text.h"
#include "simulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kavorm::test {
namespace {

std::string getProgram() { return KAVORM_GET_PROGRAM; }

using hex::toHex;

// 100000 bytes: more than the first buffer kavorm-get reads into.
std::string longValue() {
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes.push_back(static_cast<char>(i * 7 % 251));
    return bytes;
}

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
    "!counter changing\n";

class KavormGet : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        simulator_ = new SimulatorProcess({"--quiet"}, kValues);
        second_ = new SimulatorProcess({"--quiet"}, "hostname=kavorm-io-02\n");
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

struct GetCase {
    std::string name;
    std::vector<std::string> args;  // "@1", "@2", "@silent" stand for the simulators' addresses
    int exitCode;
    std::string out;  // exact standard output
    std::string err;  // exact standard error
};

TEST_F(KavormGet, PrintsValuesAndReasons) {
    const std::string a = host(), b = second_->address(), s = silent_->address();
    const std::string w(2000, 'w');
    const std::string refused = "127.0.0.1:" + std::to_string([] {
                                    // A port on which nothing listens.
                                    SimulatorProcess probe({"--quiet"}, "");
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
         "{\"host\":\"" + a + "\",\"key\":\"blob\",\"ok\":true,\"rc\":0,\"value\":\"\\u0000\\u00ff\\u0000A\\u00ff\","
         "\"hex\":\"00ff0041ff\",\"reason\":null}\n"
         "{\"host\":\"" + a + "\",\"key\":\"bad\",\"ok\":false,\"rc\":-8,\"value\":null,\"hex\":null,"
         "\"reason\":\"the module answered with a SOAP Fault \\\"Server\\\" (return code -8)\"}\n",
         "kavorm-get: " + a + " bad: the module answered with a SOAP Fault \"Server\" (return code -8)\n"},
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
    };
    // clang-format on
    for (const GetCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = runProgram(getProgram(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST_F(KavormGet, ReadsTheHostsOfAFile) {
    const std::string path = std::string(KAVORM_TEST_WORK_DIR) + "/hosts-" + std::to_string(getpid()) + ".txt";
    std::filesystem::create_directories(KAVORM_TEST_WORK_DIR);
    std::ofstream(path) << "# the fleet\n" << host() << "\n\n  " << second_->address() << "  \n";
    ProgramRun run = runProgram(getProgram(), {"--hosts-file", path, "-k", "hostname"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              host() + " hostname = \"kavorm-io-01\"\n" + second_->address() + " hostname = \"kavorm-io-02\"\n");
    std::remove(path.c_str());
}

TEST_F(KavormGet, ShowsProgressOnlyOnATerminal) {
    const std::vector<std::string> args{host(), second_->address(), "-k", "hostname", "-k", "nope"};
    ProgramRun piped = runProgram(getProgram(), args);
    EXPECT_EQ(piped.err.find("done"), std::string::npos) << piped.err;

    // The same with standard error on a terminal.
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(slave, 2);
        std::vector<char*> argv{const_cast<char*>(KAVORM_GET_PROGRAM)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    close(out[1]);
    std::string terminal, stdoutText;
    char buffer[4096];
    pollfd p[2] = {{master, POLLIN, 0}, {out[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        if (poll(p, 2, 10000) <= 0)
            break;
        for (auto& q : p) {
            if (q.fd < 0 || !(q.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(q.fd, buffer, sizeof buffer);
            if (n <= 0) {
                q.fd = -1;
                --open;
            } else {
                (&q == &p[0] ? terminal : stdoutText).append(buffer, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    close(out[0]);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(terminal.find("of 4 done"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("4 of 4 done, 2 failed"), std::string::npos) << terminal;
    EXPECT_EQ(stdoutText, piped.out);  // the output itself is the same
}

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    std::string outHas, errHas;
};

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
    };
    // clang-format on
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = runProgram(getProgram(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        if (c.exitCode == 2) {
            EXPECT_NE(run.err.find("Try 'kavorm-get --help'."), std::string::npos) << run.err;
        }
    }
}

}  // namespace
}  // namespace kavorm::test
