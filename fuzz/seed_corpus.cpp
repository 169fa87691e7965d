// Writes the fuzz targets' seed corpus from the reply table of the tests:
// every reply as its bytes on the wire (for the reply reader), and the Body's
// content of every reply that has one (for the element dispatch).
//
//   kavorm-fuzz-seeds REPLY_DIR BODY_DIR
#include "targets/read_cases.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The text between the Body's start tag and its end tag; empty when there is none.
std::string bodyContent(const std::string& reply) {
    const std::string start = "<SOAP-ENV:Body>";
    size_t begin = reply.find(start);
    size_t end = reply.rfind("</SOAP-ENV:Body>");
    if (begin == std::string::npos || end == std::string::npos || end < begin + start.size())
        return {};
    begin += start.size();
    return reply.substr(begin, end - begin);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REPLY_DIR BODY_DIR\n", argv[0]);
        return 2;
    }
    const std::string replyDir = argv[1];
    const std::string bodyDir = argv[2];
    for (const auto* table : {&kavorm::test::replyCases(), &kavorm::test::readerDecisionCases()}) {
        for (const kavorm::test::ReplyCase& c : *table) {
            const std::string& reply = c.script.reply;
            if (reply.empty())
                continue;
            if (!writeFile(replyDir + "/" + c.name, reply)) {
                std::fprintf(stderr, "cannot write %s/%s\n", replyDir.c_str(), c.name.c_str());
                return 1;
            }
            std::string body = bodyContent(reply);
            if (!body.empty() && !writeFile(bodyDir + "/" + c.name, body)) {
                std::fprintf(stderr, "cannot write %s/%s\n", bodyDir.c_str(), c.name.c_str());
                return 1;
            }
        }
    }
    return 0;
}
