// Every reply of the shared table (read_cases.h) and every fuzz seed, by
// name: the texts the scans are tested on besides generated ones.
#pragma once

#include "targets/read_cases.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::test {

inline std::vector<std::pair<std::string, std::string>> repliesAndSeeds() {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto* cases : {&replyCases(), &readerDecisionCases(), &refusalCases()})
        for (const ReplyCase& c : *cases)
            texts.emplace_back(c.name, c.script.reply);
    namespace fs = std::filesystem;
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KAVORM_SOURCE_DIR) / "fuzz" / "seeds"))
        if (entry.is_regular_file())
            seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        texts.emplace_back(seed.filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return texts;
}

}  // namespace kavorm::test
