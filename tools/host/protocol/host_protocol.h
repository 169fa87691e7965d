// The host program's read command as both of its sides see it: the
// arguments the tests build and the host program parses ("read" HOSTHEX|-
// KEYHEX|- SIZE FILLHEX [FLAG...]), and the keys of the result it reports;
// and the reads command, many reads in one process ("reads" FILE, one read's
// arguments per line). Header only, so that the cross-built host and the
// Linux tests share it.
#pragma once

#include "hex_text.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kavorm::host_protocol {

// One configuration-value read.
struct ReadRequest {
    std::optional<std::string> host;  // nullopt: a null pHost
    std::optional<std::string> key;   // nullopt: a null pKey; the bytes before the first zero are passed
    int valueSize = 0;                // iValueSize
    unsigned char fill = 0;           // the buffer's bytes before the call
    long long bufferBytes = -1;       // bytes of buffer provided; -1: max(valueSize, 0)
    bool nullValue = false;           // pass a null pValue
    bool byOrdinal = false;           // call the read through its ordinal
    std::size_t stackBytes = 0;       // run the read on a thread of this stack size; 0: the main thread
};

// Result keys: the return code, the whole buffer in hex, and whether the
// bytes just past the buffer are intact.
inline constexpr const char* kReturnCode = "rc";
inline constexpr const char* kValue = "value";
inline constexpr const char* kGuard = "guard";
inline constexpr const char* kGuardIntact = "intact";
inline constexpr const char* kGuardOverwritten = "overwritten";
// With a stack size given: the bytes of that stack the read used.
inline constexpr const char* kStackUsed = "stack-used";

inline constexpr const char* kReadUsage =
    "read HOST KEYHEX|- SIZE FILLHEX [null-host] [null-key] [null-value] [buffer=N] [by-ordinal] [hex-host] [stack=N]";
inline constexpr const char* kReadsUsage = "reads FILE";

// What the reads command writes to standard output and to standard error
// after each read, once the library's output is flushed, so that each
// read's output can be told apart. The library's lines are formatted text
// that never holds the record separator (0x1E).
inline constexpr const char* kReadEnd =
    "\x1e"
    "kavorm-host: end of read\x1e";

// The result key of read `index` (from 0) of the reads command: "rc.3".
inline std::string readKey(const char* key, std::size_t index) {
    return std::string(key) + "." + std::to_string(index);
}

using hex::fromHex;
using hex::toHex;

// The read command's arguments after "read": the host and the key as hex
// ("-" for none or the empty text), so that any text survives the Windows
// command line.
inline std::vector<std::string> toArguments(const ReadRequest& read) {
    std::string key = read.key.value_or("");
    key = key.substr(0, key.find('\0'));
    std::vector<std::string> args{read.host && !read.host->empty() ? toHex(*read.host) : "-",
                                  key.empty() ? "-" : toHex(key), std::to_string(read.valueSize), toHex(&read.fill, 1),
                                  "hex-host"};
    if (!read.host)
        args.push_back("null-host");
    if (!read.key)
        args.push_back("null-key");
    if (read.nullValue)
        args.push_back("null-value");
    if (read.bufferBytes >= 0)
        args.push_back("buffer=" + std::to_string(read.bufferBytes));
    if (read.byOrdinal)
        args.push_back("by-ordinal");
    if (read.stackBytes)
        args.push_back("stack=" + std::to_string(read.stackBytes));
    return args;
}

// One line of the reads command's file: the read's arguments, blank-separated
// (every argument toArguments gives is free of blanks).
inline std::string toLine(const ReadRequest& read) {
    std::string line;
    for (const std::string& arg : toArguments(read))
        line += (line.empty() ? "" : " ") + arg;
    return line;
}

inline std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> args;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at)
            args.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return args;
}

// Parses the arguments after "read"; without "hex-host" HOST is the host
// text itself. False for anything malformed.
inline bool fromArguments(const std::vector<std::string>& args, ReadRequest& read) {
    auto parseInt = [](const std::string& text, long long& out) {
        if (text.empty())
            return false;
        char* end = nullptr;
        out = std::strtoll(text.c_str(), &end, 10);
        return *end == '\0';
    };
    if (args.size() < 4)
        return false;
    read = ReadRequest{};
    std::string host = args[0];
    std::string key;
    if (args[1] != "-") {
        auto bytes = fromHex(args[1]);
        if (!bytes)
            return false;
        key.assign(bytes->begin(), bytes->end());
    }
    long long size = 0;
    if (!parseInt(args[2], size) || size < INT_MIN || size > INT_MAX)
        return false;
    read.valueSize = static_cast<int>(size);
    auto fill = fromHex(args[3]);
    if (!fill || fill->size() != 1)
        return false;
    read.fill = (*fill)[0];
    bool nullHost = false, nullKey = false, hexHost = false;
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "null-host")
            nullHost = true;
        else if (flag == "null-key")
            nullKey = true;
        else if (flag == "null-value")
            read.nullValue = true;
        else if (flag == "by-ordinal")
            read.byOrdinal = true;
        else if (flag == "hex-host")
            hexHost = true;
        else if (flag.rfind("buffer=", 0) == 0) {
            if (!parseInt(flag.substr(7), read.bufferBytes) || read.bufferBytes < 0)
                return false;
        } else if (flag.rfind("stack=", 0) == 0) {
            long long bytes = 0;
            if (!parseInt(flag.substr(6), bytes) || bytes <= 0)
                return false;
            read.stackBytes = static_cast<std::size_t>(bytes);
        } else
            return false;
    }
    if (hexHost && host != "-") {
        auto bytes = fromHex(host);
        if (!bytes)
            return false;
        host.assign(bytes->begin(), bytes->end());
    } else if (hexHost) {
        host.clear();
    }
    if (!nullHost)
        read.host = host;
    if (!nullKey)
        read.key = key;
    return true;
}

}  // namespace kavorm::host_protocol
