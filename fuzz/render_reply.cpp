// Writes the reply that fuzz_reply_generator builds from an input file, as
// bytes on the wire: to turn one of its findings into a reply of its own
// (for findings/reply_reader, the differential test, a fake module).
//
//   kavorm-fuzz-render INPUT [OUTPUT]     (standard output without OUTPUT)
#include "reply_generator.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT [OUTPUT]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string reply = kavorm::fuzz::generateReply(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    if (argc == 2)
        return std::fwrite(reply.data(), 1, reply.size(), stdout) == reply.size() ? 0 : 1;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reply.data(), static_cast<std::streamsize>(reply.size()));
    return out ? 0 : 1;
}
