// What the simulated module holds, and its text form for --state: one line
// per item, bytes as hex: text.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::simulator {

struct Subsystem {
    unsigned id = 0;
    std::string name;
    std::vector<std::string> states;  // state names by state id
    unsigned state = 0;               // the current state's id
};

struct MmcImage {
    std::string bytes;
    std::string signature;  // the 16 bytes of the last piece that carried one
    bool complete = false;
};

struct Channel {
    bool initialised = false, warningEnabled = false;
    double warningLevel = 0.0;
};

struct ModuleState {
    long long clockOffset = 0;          // the module's clock minus the system clock, in seconds
    long long hardwareClockOffset = 0;  // the same for its hardware clock
    std::string hostname = "kavorm-simulator";
    std::string moduleType = "KAVORM-SIM";
    std::string user = "admin", password = "admin";
    double temperature = 42.5, minimalWarning = 0.0, maximalWarning = 70.0;
    std::map<unsigned, unsigned> filterTimes;  // the hardware trigger's filter time by ulOption
    bool timerRunning = false;
    std::vector<unsigned> timer = std::vector<unsigned>(8, 0u);  // the synchronisation timer's eight settings
    std::vector<Subsystem> subsystems = defaultSubsystems();
    std::map<std::string, std::string> values;  // configuration values by key
    std::string backupUpload;                   // pieces of a backup file being applied
    std::string autoConfiguration, autoConfigurationUpload;
    std::string firmwareUpload;
    unsigned long long firmwareSize = 0;  // of the last complete firmware update
    unsigned firmwareUpdates = 0;
    std::map<unsigned, MmcImage> mmc;                           // by index
    std::map<std::pair<unsigned, unsigned>, Channel> channels;  // by module and channel

    static std::vector<Subsystem> defaultSubsystems();
};

// The state as text, and back: lines absent from the text keep `state`'s
// value; "values" and "subsystems" lines replace those lists with the
// "value" and "subsystem" lines that follow. Returns an empty string, or
// the first error with its line number.
std::string stateText(const ModuleState& state);
std::string parseState(const std::string& text, ModuleState& state);

}  // namespace kavorm::simulator
