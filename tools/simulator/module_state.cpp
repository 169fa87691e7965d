/*
 * Converts a ModuleState to lines of text and back. stateText writes an item as a name and its
 * words; parseState picks the field by that name and draws the words through a Words reader made
 * afresh for the line. Words only remembers that something was wrong, so parseState asks once, at
 * the end of a line, whether the words were good and none is left over. Values go straight into
 * the caller's state as they are read, so after an error the lines before it, and parts of the
 * failing one, have already taken effect.
 */
#include "module_state.h"

#include "hex_text.h"
#include "record_values.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace kavorm::simulator {
namespace {

// The prefix makes even an empty string a word of its own, so the words after it keep their
// places; Words::bytes insists on it.
std::string hexOf(const std::string& bytes) { return "hex:" + hex::toHex(bytes); }

// One line's words after its name, read in turn; any malformed word makes
// the line wrong.
class Words {
  public:
    explicit Words(std::istringstream& in) : in_(in) {}
    bool ok() const { return ok_; }

    std::string bytes() {
        std::string word = next();
        if (word.rfind("hex:", 0) != 0) {
            ok_ = false;
            return "";
        }
        auto b = hex::fromHex(word.substr(4));
        if (!b)
            ok_ = false;
        return b ? std::string(b->begin(), b->end()) : "";
    }
    long long integer(long long low, long long high) {
        const std::string word = next();
        char* end = nullptr;
        const long long n = std::strtoll(word.c_str(), &end, 10);
        // A word such as "12x" leaves end at the "x" and is refused. A number too large for long
        // long comes back from strtoll as its largest or smallest value, which lies outside the
        // ranges used here, so errno need not be read. The number is returned even when refused;
        // callers rely on ok().
        if (word.empty() || *end || n < low || n > high)
            ok_ = false;
        return n;
    }
    unsigned number() { return static_cast<unsigned>(integer(0, 4294967295LL)); }
    bool flag() { return integer(0, 1) != 0; }
    double real() {
        const std::string word = next();
        char* end = nullptr;
        const double d = std::strtod(word.c_str(), &end);
        // An empty word leaves end at its terminating zero, as a good number does, so it needs its
        // own test. Infinities pass.
        if (word.empty() || *end || std::isnan(d))
            ok_ = false;
        return d;
    }
    bool more() {
        // Skipping white space first keeps trailing blanks, or the "\r" of a CRLF line, from
        // counting as another word.
        in_ >> std::ws;
        return !in_.eof();
    }

  private:
    std::string next() {
        std::string word;
        if (!(in_ >> word))
            ok_ = false;
        return word;
    }
    std::istringstream& in_;
    bool ok_ = true;
};

}  // namespace

// The last number of an entry is an index into its state names, counted from 0: "io" with 1 starts
// as "active", "temperature" with 0 as "normal".
std::vector<Subsystem> ModuleState::defaultSubsystems() {
    return {
        {1, "dataserver", {"stopped", "running"}, 1},
        {2, "io", {"idle", "active", "error"}, 1},
        {3, "temperature", {"normal", "warning"}, 0},
        {4, "update", {"idle", "receiving", "done"}, 0},
    };
}

std::string stateText(const ModuleState& s) {
    using catalogue::doubleText;
    std::ostringstream out;
    out << "# kavorm-module-simulator state\n"
        << "clock-offset " << s.clockOffset << "\n"
        << "hardware-clock-offset " << s.hardwareClockOffset << "\n"
        << "hostname " << hexOf(s.hostname) << "\n"
        << "module-type " << hexOf(s.moduleType) << "\n"
        << "user " << hexOf(s.user) << "\n"
        << "password " << hexOf(s.password) << "\n"
        << "temperature " << doubleText(s.temperature) << "\n"
        << "warning-levels " << doubleText(s.minimalWarning) << " " << doubleText(s.maximalWarning) << "\n";
    for (const auto& [option, time] : s.filterTimes)
        out << "filter-time " << option << " " << time << "\n";
    out << "timer " << s.timerRunning;
    for (unsigned v : s.timer)
        out << " " << v;
    // Written even when the list is empty: a new ModuleState holds the default subsystems, and
    // this line is what makes parseState drop them before it appends those that follow.
    out << "\nsubsystems\n";
    for (const Subsystem& sub : s.subsystems) {
        // The state names come last because their number varies; parseState reads them until the
        // line ends.
        out << "subsystem " << sub.id << " " << sub.state << " " << hexOf(sub.name);
        for (const std::string& state : sub.states)
            out << " " << hexOf(state);
        out << "\n";
    }
    out << "values\n";
    for (const auto& [key, value] : s.values)
        out << "value " << hexOf(key) << " " << hexOf(value) << "\n";
    out << "backup-upload " << hexOf(s.backupUpload) << "\n"
        << "auto-configuration " << hexOf(s.autoConfiguration) << "\n"
        << "auto-configuration-upload " << hexOf(s.autoConfigurationUpload) << "\n"
        << "firmware-upload " << hexOf(s.firmwareUpload) << "\n"
        << "firmware " << s.firmwareSize << " " << s.firmwareUpdates << "\n";
    for (const auto& [index, image] : s.mmc)
        out << "mmc " << index << " " << image.complete << " " << hexOf(image.signature) << " " << hexOf(image.bytes)
            << "\n";
    for (const auto& [where, c] : s.channels)
        out << "channel " << where.first << " " << where.second << " " << c.initialised << " " << c.warningEnabled
            << " " << doubleText(c.warningLevel) << "\n";
    return out.str();
}

std::string parseState(const std::string& text, ModuleState& s) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string name;
        // Skipped lines are still counted, so the number in an error is the line's place in the
        // whole text.
        if (!(in >> name) || name[0] == '#')
            continue;
        Words w(in);
        if (name == "clock-offset") {
            s.clockOffset = w.integer(-(1LL << 40), 1LL << 40);
        } else if (name == "hardware-clock-offset") {
            s.hardwareClockOffset = w.integer(-(1LL << 40), 1LL << 40);
        } else if (name == "hostname") {
            s.hostname = w.bytes();
        } else if (name == "module-type") {
            s.moduleType = w.bytes();
        } else if (name == "user") {
            s.user = w.bytes();
        } else if (name == "password") {
            s.password = w.bytes();
        } else if (name == "temperature") {
            s.temperature = w.real();
        } else if (name == "warning-levels") {
            s.minimalWarning = w.real();
            s.maximalWarning = w.real();
        } else if (name == "filter-time") {
            // The option is read into a variable of its own because in a single assignment the
            // right side, the time, could be read first. Entries for options that the text does
            // not name stay as they were.
            const unsigned option = w.number();
            s.filterTimes[option] = w.number();
        } else if (name == "timer") {
            s.timerRunning = w.flag();
            // Takes as many words as the vector already holds, eight by default; fewer or more
            // make the line malformed.
            for (unsigned& v : s.timer)
                v = w.number();
        } else if (name == "subsystems") {
            s.subsystems.clear();
        } else if (name == "subsystem") {
            Subsystem sub;
            sub.id = w.number();
            sub.state = w.number();
            sub.name = w.bytes();
            while (w.ok() && w.more())
                sub.states.push_back(w.bytes());
            s.subsystems.push_back(sub);
        } else if (name == "values") {
            s.values.clear();
        } else if (name == "value") {
            const std::string key = w.bytes();
            s.values[key] = w.bytes();
        } else if (name == "backup-upload") {
            s.backupUpload = w.bytes();
        } else if (name == "auto-configuration") {
            s.autoConfiguration = w.bytes();
        } else if (name == "auto-configuration-upload") {
            s.autoConfigurationUpload = w.bytes();
        } else if (name == "firmware-upload") {
            s.firmwareUpload = w.bytes();
        } else if (name == "firmware") {
            s.firmwareSize = static_cast<unsigned long long>(w.integer(0, 1LL << 40));
            s.firmwareUpdates = w.number();
        } else if (name == "mmc") {
            // Creates the image if the index is new, otherwise overwrites it, so the last line for
            // an index wins.
            MmcImage& image = s.mmc[w.number()];
            image.complete = w.flag();
            image.signature = w.bytes();
            image.bytes = w.bytes();
        } else if (name == "channel") {
            const unsigned module = w.number();
            Channel& c = s.channels[{module, w.number()}];
            c.initialised = w.flag();
            c.warningEnabled = w.flag();
            c.warningLevel = w.real();
        } else {
            return "line " + std::to_string(number) + ": unknown item \"" + name + "\"";
        }
        // Catches both too few and too many words: "warning-levels 0" fails as its second read
        // finds nothing, "temperature 42.5 1" because the "1" is left over.
        if (!w.ok() || w.more())
            return "line " + std::to_string(number) + ": malformed \"" + name + "\" line";
    }
    return "";
}

}  // namespace kavorm::simulator
