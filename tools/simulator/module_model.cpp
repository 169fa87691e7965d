/*
 * Answers a service request by looking its type number up in kOperations, creating the paired
 * reply element and calling the perform overload for that pair. The overloads read and change one
 * ModuleState through a Ctx, and put reply bytes in the soap context's memory.
 * ModuleModel::perform wraps each call: under the mutex it copies the state, runs the operation,
 * puts the copy back if the state grew past kMaxStateBytes, and saves the state when its text
 * differs from the text last saved. Files sent in pieces collect in the state between requests
 * until a piece with a non-zero ulEOF ends them.
 */
#include "module_model.h"

#include "hex_text.h"
#include "record_values.h"
#include "request_reader.h"
#include "value_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

namespace kavorm::simulator {
namespace {

using Clock = std::chrono::steady_clock;

// The MMC cards the module has, and the size of each.
constexpr unsigned kMmcCards = 2;
// 4 << 30 is 4294967296, one more than 32 bits can hold, so the constant has to be unsigned long
// long and GetMMCSize sends it in two halves.
constexpr unsigned long long kMmcBytes = 4ULL << 30;
// Temperature channels: modules 0 to 3, channels 0 to 15 on each.
constexpr unsigned kModules = 4, kChannels = 16;
// Longest host name in bytes, without a terminating zero, since nameOf has dropped that before the
// length is checked.
constexpr std::size_t kMaxName = 255;
// All that the state may hold (values, names, files and their pieces, MMC
// images, settings by option): no client fills the simulator's memory, or
// each save of the state, past it. A request that would take the state past
// it changes nothing and fails with ENOSPC.
constexpr std::size_t kMaxStateBytes = std::size_t{64} << 20;

// What an operation works on.
struct Ctx {
    // Refers to ModuleModel's own state, so a Ctx may be used only while the model's mutex is
    // held.
    ModuleState& s;
    struct soap* soap;
    // Kept outside ModuleState, so putting back the old state does not put this back. That is
    // enough, because reboot, which sets it, never adds to the bytes held.
    Clock::time_point& bootedAt;
};

template <typename Status>
void fail(Status& status, int error) {
    // Works for each reply type that has these two fields. Replies that also carry a value nest
    // their status, so callers pass r.sResponse, or r.sResponse.sResponse where it lies two deep.
    status.iReturnValue = -1;
    status.syserrno = error;
}

long long systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Bytes into a reply's byte array, from the context's memory.
void putBytes(struct soap* soap, kv_unsignedByteArray& array, const std::string& bytes) {
    // The extra byte keeps the request above zero bytes for an empty string, so an empty array
    // still gets a real pointer. It is not counted in __size.
    auto* p = static_cast<unsigned char*>(soap_malloc(soap, bytes.size() + 1));
    if (!p)
        return;
    std::memcpy(p, bytes.data(), bytes.size());
    array.__ptr = p;
    array.__size = static_cast<int>(bytes.size());
    array.__offset = 0;
}

// A name in a reply: its text and a terminating zero.
void putName(struct soap* soap, kv_unsignedByteArray& array, const std::string& name) {
    // The zero counts in the size: "ab" goes out as 3 bytes.
    putBytes(soap, array, name + '\0');
}

std::string bytesOf(const unsigned char* p, int size) {
    // A null pointer and a size of zero or less all give an empty string. Without the size test, a
    // negative int would turn into a huge std::size_t.
    return p && size > 0 ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size)) : "";
}

// A name in a request, with or without its terminating zero; nullopt when
// the field is absent.
std::optional<std::string> nameOf(const std::string& bytes) {
    std::string name = bytes;
    // Takes off one zero only: "ab\0" becomes "ab", while "ab\0\0" keeps a zero that SetHostname
    // then refuses.
    if (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}
std::optional<std::string> nameOf(const kv_base64Binary* b) {
    // An absent field gives nullopt, but a field present with no bytes gives an empty name.
    // Callers rely on the difference to tell a missing argument from an empty one.
    return b ? nameOf(bytesOf(b->__ptr, b->__size)) : std::nullopt;
}
std::optional<std::string> nameOf(const kv_unsignedByteArray* a) {
    return a ? nameOf(bytesOf(a->__ptr, a->__size)) : std::nullopt;
}

// A configuration key: its bytes before the first zero, as the library sends it.
std::string keyOf(const kv_unsignedByteArray* a) {
    const std::string bytes = a ? bytesOf(a->__ptr, a->__size) : "";
    // Without a zero, find returns npos and substr keeps all the bytes. "a\0b" becomes "a", and a
    // key that starts with a zero becomes empty.
    return bytes.substr(0, bytes.find('\0'));
}

// The pointer leads into s.subsystems and stays good for the whole operation, as no operation adds
// or removes a subsystem.
Subsystem* subsystemById(ModuleState& s, unsigned id) {
    for (Subsystem& sub : s.subsystems)
        if (sub.id == id)
            return &sub;
    return nullptr;
}
Subsystem* subsystemByName(ModuleState& s, const std::optional<std::string>& name) {
    // An absent name matches nothing, so callers answer it with ENOENT just like an unknown name.
    // Of two subsystems with one name, the first is found.
    for (Subsystem& sub : s.subsystems)
        if (name && sub.name == *name)
            return &sub;
    return nullptr;
}
std::optional<unsigned> stateIdOf(const Subsystem& sub, const std::optional<std::string>& name) {
    // A state's ID is its position in sub.states: with the states "stopped" and "running",
    // "running" has ID 1. Reordering the list therefore changes the IDs that clients see.
    for (std::size_t i = 0; i < sub.states.size(); ++i)
        if (name && sub.states[i] == *name)
            return static_cast<unsigned>(i);
    return std::nullopt;
}
void setSubsystemState(ModuleState& s, const char* name, const char* state) {
    // Does nothing when the state has no such subsystem, or the subsystem no such state, so
    // operations can call this whatever subsystems the module was given.
    if (Subsystem* sub = subsystemByName(s, std::string(name)))
        if (auto id = stateIdOf(*sub, std::string(state)))
            sub->state = *id;
}

// What the state holds, counting each entry of a map with its node.
std::size_t heldBytes(const ModuleState& s) {
    // A flat allowance for an entry's overhead, so that many tiny entries count towards the limit
    // too. An entry with a 3-byte key and a 5-byte value counts as 72 bytes.
    constexpr std::size_t kNode = 64;
    std::size_t n = s.hostname.size() + s.moduleType.size() + s.user.size() + s.password.size() +
                    s.backupUpload.size() + s.autoConfiguration.size() + s.autoConfigurationUpload.size() +
                    s.firmwareUpload.size() + (s.filterTimes.size() + s.channels.size()) * kNode;
    for (const auto& [key, value] : s.values)
        n += key.size() + value.size() + kNode;
    for (const auto& [index, image] : s.mmc)
        n += image.bytes.size() + image.signature.size() + kNode;
    for (const Subsystem& sub : s.subsystems) {
        n += sub.name.size() + kNode;
        for (const std::string& state : sub.states)
            n += state.size();
    }
    return n;
}

// Appends a piece of a file sent in pieces; true when `eof` ends it.
bool takePiece(std::string& upload, const std::string& piece, unsigned eof) {
    // The piece is added before eof is looked at, so the last piece may carry data or be empty.
    // The buffer is not cleared here: the caller does that once it has used the whole file.
    upload += piece;
    return eof != 0;
}

// A configuration file in the values file's form: its values, or nullopt.
std::optional<std::map<std::string, std::string>> valuesOf(const std::string& text) {
    ValueTable table;
    // parseValues returns its error as text, so an empty result means success. One bad entry
    // rejects the whole file.
    if (!parseValues(text, table).empty())
        return std::nullopt;
    std::map<std::string, std::string> values;
    // A key that the file lists without a value is left out, so it neither sets nor empties that
    // key.
    for (const auto& [key, entry] : table.keys)
        if (entry.hasValue)
            values[key] = entry.bytes;
    return values;
}

std::string backupText(const ModuleState& s) {
    // Values are written in hex so that line breaks and zeros in them survive the line-based form.
    // A key "k" with the value "AB" becomes "k=hex:" and the digits 41 42. valuesOf reads this
    // text back when a backup is applied.
    std::string text = "# configuration backup of " + s.hostname + "\n";
    for (const auto& [key, value] : s.values)
        text += key + "=hex:" + hex::toHex(value) + "\n";
    return text;
}

void reboot(Ctx& c) {
    // Uptime starts again from here, and the system clock takes the hardware clock's offset, so a
    // SetTime that was not followed by SysToHardwareClock is lost.
    c.bootedAt = Clock::now();
    c.s.clockOffset = c.s.hardwareClockOffset;
    c.s.timerRunning = false;
    // Half-received files are dropped; otherwise the next upload would be appended to their
    // remains. Values, host name, channels and MMC images stay.
    c.s.backupUpload.clear();
    c.s.autoConfigurationUpload.clear();
    c.s.firmwareUpload.clear();
}

Channel* channelOf(ModuleState& s, unsigned module, unsigned channel) {
    // Looking up a channel in range creates it with default fields if it is not there yet, so null
    // means only that module or channel is out of range. Operations that just read should not call
    // this, as they would add to the state.
    return module < kModules && channel < kChannels ? &s.channels[{module, channel}] : nullptr;
}

// --- VormCommon: clock and uptime. ---

void perform(Ctx& c, const VormCommon__GetTime&, VormCommon__GetTimeResponse& r) {
    // The state holds an offset from the host's clock, not a time, so the simulated clock runs on
    // between requests. The 64-bit second count goes out in two halves: 0x100000005 gives
    // ulHighTime 1 and ulLowTime 5.
    const auto t = static_cast<unsigned long long>(systemSeconds() + c.s.clockOffset);
    r.ulLowTime = static_cast<unsigned>(t & 0xffffffffu);
    r.ulHighTime = static_cast<unsigned>(t >> 32);
}
void perform(Ctx& c, const VormCommon__SetTime& q, VormCommon__Response&) {
    // The cast to 64 bits must come before the shift, or the high half would be lost. With the
    // host at 1000 and a request for 1600, the offset becomes 600, and ten seconds later GetTime
    // answers 1610.
    const auto t = (static_cast<unsigned long long>(q.ulHighTime) << 32) | q.ulLowTime;
    c.s.clockOffset = static_cast<long long>(t) - systemSeconds();
}
void perform(Ctx& c, const VormCommon__HardwareClockToSys&, VormCommon__Response&) {
    c.s.clockOffset = c.s.hardwareClockOffset;
}
void perform(Ctx& c, const VormCommon__SysToHardwareClock&, VormCommon__Response&) {
    c.s.hardwareClockOffset = c.s.clockOffset;
}
void perform(Ctx& c, const VormCommon__GetUpTime&, VormCommon__GetUpTimeResponse& r) {
    // Measured on the steady clock, so neither SetTime nor a change of the host's clock moves the
    // uptime.
    const auto up = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - c.bootedAt).count();
    r.ulUpTime = static_cast<unsigned>(up);
}

// --- VormCommon: identity and administration. ---

void perform(Ctx& c, const VormCommon__GetModuleType&, VormCommon__ByteArrayResponse& r) {
    putName(c.soap, r.sArray, c.s.moduleType);
}
void perform(Ctx& c, const VormCommon__GetHostname&, VormCommon__ByteArrayResponse& r) {
    putName(c.soap, r.sArray, c.s.hostname);
}
void perform(Ctx& c, const VormCommon__SetHostname& q, VormCommon__Response& r) {
    const auto name = nameOf(q.bHostname);
    // A zero inside the name is refused because replies end names with a zero, and a reader would
    // take the name to stop there.
    if (!name || name->empty() || name->find('\0') != std::string::npos)
        return fail(r, EINVAL);
    if (name->size() > kMaxName)
        return fail(r, ENAMETOOLONG);
    c.s.hostname = *name;
}
void perform(Ctx&, const VormCommon__GetClientConnections&, VormCommon__unsignedLongResponse& r) {
    r.ulValue = static_cast<unsigned>(openConnections());
}
void perform(Ctx& c, const VormCommon__Reboot&, VormCommon__Response&) { reboot(c); }
void perform(Ctx& c, const VormCommon__ResetAllIOFunctionalities&, VormCommon__Response&) {
    // Only the running flag is reset: the timer's parameters stay, and GetHardwareTriggerState
    // goes on reporting the first two.
    c.s.timerRunning = false;
    c.s.filterTimes.clear();
    c.s.channels.clear();
}
void perform(Ctx& c, const VormCommon__DataserverRestart&, VormCommon__Response&) {
    setSubsystemState(c.s, "dataserver", "running");
}
void perform(Ctx& c, const VormCommon__ChangePassword& q, VormCommon__Response& r) {
    const auto user = nameOf(q.PreviousUser), password = nameOf(q.PreviousPassword);
    const auto newUser = nameOf(q.NewUser), newPassword = nameOf(q.NewPassword);
    // Missing fields are refused before the credentials are compared, since the comparison
    // dereferences the optionals. User and password change together, after all checks have passed.
    if (!user || !password || !newUser || !newPassword || newUser->empty())
        return fail(r, EINVAL);
    if (*user != c.s.user || *password != c.s.password)
        return fail(r, EACCES);
    c.s.user = *newUser;
    c.s.password = *newPassword;
}
void perform(Ctx& c, const VormCommon__Strerror& q, VormCommon__ByteArrayResponse& r) {
    putName(c.soap, r.sArray, std::strerror(q.errnum));
}

// --- VormCommon: configuration files. ---

void perform(Ctx& c, const VormCommon__GetConfigurationBackupFile&, VormCommon__FileResponse& r) {
    // The whole file goes out in one reply, so ulEOF is always 1. putBytes is used and not
    // putName, as a terminating zero would become part of the file.
    putBytes(c.soap, r.sArray, backupText(c.s));
    r.ulEOF = 1;
}
void perform(Ctx& c, const VormCommon__ApplyConfigurationBackupFile& q, VormCommon__Response& r) {
    const std::string piece = q.ByteArrayInput ? bytesOf(q.ByteArrayInput->__ptr, q.ByteArrayInput->__size) : "";
    if (!takePiece(c.s.backupUpload, piece, q.ulEOF))
        return;
    // The buffer is emptied before the result is checked, so that a file that does not parse is
    // not left in front of the next upload.
    auto values = valuesOf(c.s.backupUpload);
    c.s.backupUpload.clear();
    if (!values)
        return fail(r, EINVAL);
    // Replaces the whole map: keys missing from the backup disappear. StartAutoConfiguration, in
    // contrast, merges its values into the map.
    c.s.values = *values;
}
void perform(Ctx& c, const VormCommon__GetAutoConfigurationFile&, VormCommon__GetAutoConfigurationFileResponse& r) {
    putBytes(c.soap, r.bArray, c.s.autoConfiguration);
    r.ulEOF = 1;
}
void perform(Ctx& c, const VormCommon__SetAutoConfigurationFile& q, VormCommon__Response&) {
    const std::string piece = q.ByteArrayInput ? bytesOf(q.ByteArrayInput->__ptr, q.ByteArrayInput->__size) : "";
    if (!takePiece(c.s.autoConfigurationUpload, piece, q.ulEOF))
        return;
    // The stored file changes only when the last piece has come; until then
    // GetAutoConfigurationFile returns the earlier one. The text is not parsed here, so an error
    // in it first shows as EINVAL from StartAutoConfiguration.
    c.s.autoConfiguration = c.s.autoConfigurationUpload;
    c.s.autoConfigurationUpload.clear();
}
void perform(Ctx& c, const VormCommon__StartAutoConfiguration&, VormCommon__Response& r) {
    auto values = valuesOf(c.s.autoConfiguration);
    if (!values)
        return fail(r, EINVAL);
    // Keys that the file does not name keep their values. The parse is finished before this loop,
    // so a bad file changes nothing.
    for (const auto& [key, value] : *values)
        c.s.values[key] = value;
}

// --- VormCommon: hardware trigger and synchronisation timer. ---

void perform(Ctx& c, const VormCommon__GetHardwareTriggerState&, VormCommon__GetHardwareTriggerStateResponse& r) {
    r.ulState = c.s.timerRunning ? 1 : 0;
    // The first two entries are the time base and the reload value, in the order in which
    // InitAndStartSynchroTimer stores them.
    r.ulInfo01 = c.s.timer[0];
    r.ulInfo02 = c.s.timer[1];
}
void perform(Ctx& c, const VormCommon__GetHardwareTriggerFilterTime& q,
             VormCommon__GetHardwareTriggerFilterTimeResponse& r) {
    // find is used and not operator[], so asking about an option that was never set answers 0
    // without adding an entry to the state.
    auto it = c.s.filterTimes.find(q.ulOption);
    r.ulFilterTime = it == c.s.filterTimes.end() ? 0 : it->second;
    r.ulInfo01 = q.ulOption;
}
void perform(Ctx& c, const VormCommon__SetHardwareTriggerFilterTime& q, VormCommon__Response&) {
    c.s.filterTimes[q.ulOption] = q.ulFilterTime;
}
void perform(Ctx& c, const VormCommon__InitAndStartSynchroTimer& q, VormCommon__Response& r) {
    // Checked before anything is stored, so a refused start leaves a running timer and its
    // parameters as they were.
    if (q.ulTimeBase == 0)
        return fail(r, EINVAL);
    c.s.timer = {q.ulTimeBase, q.ulReloadValue, q.ulNbrOfCycle, q.ulGenerateTriggerMode,
                 q.ulOption01, q.ulOption02,    q.ulOption03,   q.ulOption04};
    c.s.timerRunning = true;
}
void perform(Ctx& c, const VormCommon__StopAndReleaseSynchroTimer&, VormCommon__Response&) { c.s.timerRunning = false; }

// --- VormCommon: temperature supervision. ---

void perform(Ctx& c, const VormCommon__GetModuleTemperatureValueAndStatus&,
             VormCommon__GetModuleTemperatureValueAndStatusResponse& r) {
    r.dTemperatureValue = c.s.temperature;
    // 1 means below the minimal level, 2 above the maximal one, and 0 in between with both levels
    // included. With levels 5 and 60, 4.9 gives 1, 60 gives 0 and 60.1 gives 2.
    r.ulTemperatureStatus = c.s.temperature < c.s.minimalWarning ? 1 : c.s.temperature > c.s.maximalWarning ? 2 : 0;
}
void perform(Ctx& c, const VormCommon__SetModuleTemperatureWarningLevels& q, VormCommon__Response& r) {
    // NaN needs its own test: any ordering comparison with it is false, so it would pass the check
    // of the order. Equal levels are accepted.
    if (std::isnan(q.dMinimalWarningLevel) || std::isnan(q.dMaximalWarningLevel) ||
        q.dMinimalWarningLevel > q.dMaximalWarningLevel)
        return fail(r, EINVAL);
    c.s.minimalWarning = q.dMinimalWarningLevel;
    c.s.maximalWarning = q.dMaximalWarningLevel;
}

// --- VormCommon: subsystems. ---

void perform(Ctx& c, const VormCommon__GetSubSystemState& q, VormCommon__unsignedLongResponse& r) {
    const Subsystem* sub = subsystemById(c.s, q.SubsystemID);
    if (!sub)
        return fail(r.sResponse, ENOENT);
    r.ulValue = sub->state;
}
void perform(Ctx& c, const VormCommon__GetSubsystemNameFromID& q, VormCommon__ByteArrayResponse& r) {
    const Subsystem* sub = subsystemById(c.s, q.SubsystemID);
    if (!sub)
        return fail(r.sResponse, ENOENT);
    putName(c.soap, r.sArray, sub->name);
}
void perform(Ctx& c, const VormCommon__GetSubsystemIDFromName& q, VormCommon__unsignedLongResponse& r) {
    const Subsystem* sub = subsystemByName(c.s, nameOf(q.SubsystemName));
    if (!sub)
        return fail(r.sResponse, ENOENT);
    r.ulValue = sub->id;
}
void perform(Ctx& c, const VormCommon__GetStateNameFromID& q, VormCommon__ByteArrayResponse& r) {
    const Subsystem* sub = subsystemById(c.s, q.SubsystemID);
    // The bound is checked first because StateID comes from the client and operator[] below does
    // not check it.
    if (!sub || q.StateID >= sub->states.size())
        return fail(r.sResponse, ENOENT);
    putName(c.soap, r.sArray, sub->states[q.StateID]);
}
void perform(Ctx& c, const VormCommon__GetStateIDFromName& q, VormCommon__unsignedLongResponse& r) {
    const Subsystem* sub = subsystemById(c.s, q.SubsystemID);
    // An unknown subsystem and an unknown state both end as nullopt, and so as the same ENOENT.
    const auto id = sub ? stateIdOf(*sub, nameOf(q.StateName)) : std::nullopt;
    if (!id)
        return fail(r.sResponse, ENOENT);
    r.ulValue = *id;
}

// --- VormCommonPrivate. ---

void perform(Ctx& c, const VormCommonPrivate__GetConfigurationValue& q, VormCommonPrivate__ByteArrayResponse& r) {
    auto it = c.s.values.find(keyOf(q.key));
    if (it == c.s.values.end()) {
        fail(r.sResponse, ENOENT);
        // An unknown key still gets an empty array beside the error. A key stored with an empty
        // value gives the same array, so only the status tells the two apart.
        putBytes(c.soap, r.sArray, "");
        return;
    }
    putBytes(c.soap, r.sArray, it->second);
}
void perform(Ctx& c, const VormCommonPrivate__GetSubsystemAndSubsystemStatusValue& q,
             VormCommonPrivate__GetSubsystemAndSubsystemStatusValueResponse& r) {
    const Subsystem* sub = subsystemByName(c.s, nameOf(q.SubsystemName));
    if (!sub)
        return fail(r.sResponse, ENOENT);
    // Without a state name the question is about the current state, and ulInfo is then 1. With the
    // states "stopped" and "running" and the subsystem running, asking for "stopped" gives value 0
    // and ulInfo 0.
    const auto state = q.SubsystemStateName ? stateIdOf(*sub, nameOf(q.SubsystemStateName)) : sub->state;
    if (!state)
        return fail(r.sResponse, ENOENT);
    r.ulSubsystemValue = sub->id;
    r.ulSubsystemStateValue = *state;
    r.ulInfo = *state == sub->state ? 1 : 0;
}
void perform(Ctx& c, const VormCommonPrivate__GetSubsystemStatus& q, VormCommonPrivate__unsignedlongResponse& r) {
    const Subsystem* sub = subsystemByName(c.s, nameOf(q.subsystemname));
    if (!sub)
        return fail(r.sResponse.sResponse, ENOENT);
    r.ulValue = sub->state;
    // sub->state must be a valid index into sub->states; setSubsystemState keeps it so by storing
    // only positions it has found.
    putName(c.soap, r.sResponse.sArray, sub->states.at(sub->state));
}
void perform(Ctx& c, const VormCommonPrivate__ForceReboot&, VormCommonPrivate__Response&) { reboot(c); }
void perform(Ctx& c, const VormCommonPrivate__SetConfigurationValue& q, VormCommonPrivate__Response& r) {
    const std::string key = keyOf(q.key);
    if (key.empty())
        return fail(r, EINVAL);
    // An absent value removes the key, and removing an unknown key succeeds. A value that is
    // present but empty is stored, so the key stays. Unlike the key, the value may contain zeros.
    if (q.value)
        c.s.values[key] = bytesOf(q.value->__ptr, q.value->__size);
    else
        c.s.values.erase(key);
}
void perform(Ctx& c, const VormCommonPrivate__FirmwareUpdate& q, VormCommonPrivate__Response&) {
    const std::string piece = q.pByteArrayInput ? bytesOf(q.pByteArrayInput->__ptr, q.pByteArrayInput->__size) : "";
    if (!takePiece(c.s.firmwareUpload, piece, q.ulEOF)) {
        setSubsystemState(c.s, "update", "receiving");
        return;
    }
    // The size must be taken before the buffer is cleared: only the size and the count of updates
    // are kept, not the firmware's bytes. A file sent as one piece with ulEOF set goes straight to
    // "done".
    c.s.firmwareSize = c.s.firmwareUpload.size();
    ++c.s.firmwareUpdates;
    c.s.firmwareUpload.clear();
    setSubsystemState(c.s, "update", "done");
}
void perform(Ctx& c, const VormCommonPrivate__MMCValidate& q, VormCommonPrivate__Response& r) {
    if (q.index >= kMmcCards)
        return fail(r, ENODEV);
    auto it = c.s.mmc.find(q.index);
    // An index past the last card gives ENODEV, while a card whose image has not been fully
    // received gives ENOENT.
    if (it == c.s.mmc.end() || !it->second.complete)
        return fail(r, ENOENT);
}
void perform(Ctx& c, const VormCommonPrivate__MMCUpdate& q, VormCommonPrivate__Response& r) {
    if (q.index >= kMmcCards)
        return fail(r, ENODEV);
    MmcImage& image = c.s.mmc[q.index];
    // A finished image stays until the next update for the card begins. The first piece of that
    // update discards its bytes, signature and complete flag, so MMCValidate fails again until the
    // new image ends.
    if (image.complete)
        image = MmcImage{};  // a new image begins
    // The signature may come with any piece: a later one replaces it, and a piece without one
    // leaves it alone. The length is given as 16 so that zeros among the bytes do not cut it
    // short.
    if (q.Signature)
        image.signature.assign(reinterpret_cast<const char*>(q.Signature->ulValue.item), 16);
    const std::string piece = q.pByteArrayInput ? bytesOf(q.pByteArrayInput->__ptr, q.pByteArrayInput->__size) : "";
    if (image.bytes.size() + piece.size() > kMmcBytes)
        return fail(r, ENOSPC);
    image.complete = takePiece(image.bytes, piece, q.ulEOF);
}
void perform(Ctx&, const VormCommonPrivate__GetMMCSize& q, VormCommonPrivate__unsigned64Response& r) {
    if (q.index >= kMmcCards)
        return fail(r.sResponse.sResponse, ENODEV);
    // For 4294967296 bytes the high half is 1 and the low half 0.
    r.ulHigh = static_cast<unsigned>(kMmcBytes >> 32);
    r.ulLow = static_cast<unsigned>(kMmcBytes & 0xffffffffu);
}

// --- VormPrivate: temperature channels. ---

void perform(Ctx& c, const VormPrivate__TemperatureWarningEnableDisableChannel& q,
             VormPrivate__unsignedLongResponse& r) {
    Channel* channel = channelOf(c.s, q.ulModule, q.ulChannel);
    if (!channel) {
        r.iReturnValue = -1;
        return;
    }
    // Neither this nor TemperatureWarningChannelInit touches the fields the other sets, so a
    // client may call them in either order.
    channel->warningEnabled = q.ulFlag != 0;
    r.ulValue = channel->warningEnabled ? 1 : 0;
}
void perform(Ctx& c, const VormPrivate__TemperatureWarningChannelRelease& q, VormPrivate__Response& r) {
    Channel* channel = channelOf(c.s, q.ulModule, q.ulChannel);
    // The lookup serves as the range check; an entry it has just created is erased again below.
    // Releasing a channel that was never used therefore succeeds.
    if (!channel)
        return fail(r, EINVAL);
    c.s.channels.erase({q.ulModule, q.ulChannel});
}
void perform(Ctx& c, const VormPrivate__TemperatureWarningChannelInit& q, VormPrivate__Response& r) {
    Channel* channel = channelOf(c.s, q.ulModule, q.ulChannel);
    if (!channel || std::isnan(q.dTemperatureValue))
        return fail(r, EINVAL);
    channel->initialised = true;
    channel->warningLevel = q.dTemperatureValue;
}
void perform(Ctx& c, const VormPrivate__TemperatureReadDirectValue& q, VormPrivate__DoubleResponse& r) {
    // The range is tested directly and not through channelOf, so that a read creates no channel.
    if (q.ulModule >= kModules || q.ulChannel >= kChannels)
        return fail(r.sResponse, EINVAL);
    // Each channel gets a reading of its own that follows from the module's temperature: at 40
    // degrees, module 1, channel 4 reads 40 + 2 - 1 = 41.
    r.dValue = c.s.temperature + 0.5 * q.ulChannel - 1.0 * q.ulModule;
}

// One request and its reply element, with what the model does.
struct Operation {
    // Both numbers are gSOAP type numbers. The function takes untyped pointers, so they must point
    // to records of exactly these two types.
    int request;
    int reply;
    void (*perform)(Ctx&, const void* request, void* reply);
};

// The casts let overload resolution pick the perform function for the pair, so a pair without an
// overload does not compile. The lambda captures nothing, which lets it convert to a plain
// function pointer. A new operation needs an overload and a row in the table.
#define KAVORM_OPERATION(REQUEST, REPLY)                                                                             \
  Operation {                                                                                                        \
    SOAP_TYPE_##REQUEST, SOAP_TYPE_##REPLY,                                                                          \
        [](Ctx& c, const void* q, void* r) { perform(c, *static_cast<const REQUEST*>(q), *static_cast<REPLY*>(r)); } \
  }

// clang-format off
const Operation kOperations[] = {
    KAVORM_OPERATION(VormCommon__GetTime, VormCommon__GetTimeResponse),
    KAVORM_OPERATION(VormCommon__SetTime, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__HardwareClockToSys, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__SysToHardwareClock, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__GetUpTime, VormCommon__GetUpTimeResponse),
    KAVORM_OPERATION(VormCommon__GetModuleType, VormCommon__ByteArrayResponse),
    KAVORM_OPERATION(VormCommon__GetHostname, VormCommon__ByteArrayResponse),
    KAVORM_OPERATION(VormCommon__SetHostname, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__GetClientConnections, VormCommon__unsignedLongResponse),
    KAVORM_OPERATION(VormCommon__Reboot, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__ResetAllIOFunctionalities, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__DataserverRestart, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__ChangePassword, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__Strerror, VormCommon__ByteArrayResponse),
    KAVORM_OPERATION(VormCommon__GetConfigurationBackupFile, VormCommon__FileResponse),
    KAVORM_OPERATION(VormCommon__ApplyConfigurationBackupFile, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__GetAutoConfigurationFile, VormCommon__GetAutoConfigurationFileResponse),
    KAVORM_OPERATION(VormCommon__SetAutoConfigurationFile, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__StartAutoConfiguration, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__GetHardwareTriggerState, VormCommon__GetHardwareTriggerStateResponse),
    KAVORM_OPERATION(VormCommon__GetHardwareTriggerFilterTime, VormCommon__GetHardwareTriggerFilterTimeResponse),
    KAVORM_OPERATION(VormCommon__SetHardwareTriggerFilterTime, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__InitAndStartSynchroTimer, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__StopAndReleaseSynchroTimer, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__GetModuleTemperatureValueAndStatus,
                     VormCommon__GetModuleTemperatureValueAndStatusResponse),
    KAVORM_OPERATION(VormCommon__SetModuleTemperatureWarningLevels, VormCommon__Response),
    KAVORM_OPERATION(VormCommon__GetSubSystemState, VormCommon__unsignedLongResponse),
    KAVORM_OPERATION(VormCommon__GetSubsystemNameFromID, VormCommon__ByteArrayResponse),
    KAVORM_OPERATION(VormCommon__GetSubsystemIDFromName, VormCommon__unsignedLongResponse),
    KAVORM_OPERATION(VormCommon__GetStateNameFromID, VormCommon__ByteArrayResponse),
    KAVORM_OPERATION(VormCommon__GetStateIDFromName, VormCommon__unsignedLongResponse),
    KAVORM_OPERATION(VormCommonPrivate__GetConfigurationValue, VormCommonPrivate__ByteArrayResponse),
    KAVORM_OPERATION(VormCommonPrivate__GetSubsystemAndSubsystemStatusValue,
                     VormCommonPrivate__GetSubsystemAndSubsystemStatusValueResponse),
    KAVORM_OPERATION(VormCommonPrivate__GetSubsystemStatus, VormCommonPrivate__unsignedlongResponse),
    KAVORM_OPERATION(VormCommonPrivate__ForceReboot, VormCommonPrivate__Response),
    KAVORM_OPERATION(VormCommonPrivate__SetConfigurationValue, VormCommonPrivate__Response),
    KAVORM_OPERATION(VormCommonPrivate__FirmwareUpdate, VormCommonPrivate__Response),
    KAVORM_OPERATION(VormCommonPrivate__MMCValidate, VormCommonPrivate__Response),
    KAVORM_OPERATION(VormCommonPrivate__MMCUpdate, VormCommonPrivate__Response),
    KAVORM_OPERATION(VormCommonPrivate__GetMMCSize, VormCommonPrivate__unsigned64Response),
    KAVORM_OPERATION(VormPrivate__TemperatureWarningEnableDisableChannel, VormPrivate__unsignedLongResponse),
    KAVORM_OPERATION(VormPrivate__TemperatureWarningChannelRelease, VormPrivate__Response),
    KAVORM_OPERATION(VormPrivate__TemperatureWarningChannelInit, VormPrivate__Response),
    KAVORM_OPERATION(VormPrivate__TemperatureReadDirectValue, VormPrivate__DoubleResponse),
};
// clang-format on

const Operation* operationOf(int requestType) {
    for (const Operation& op : kOperations)
        if (op.request == requestType)
            return &op;
    return nullptr;
}

}  // namespace

// saved_ starts out empty, so with a state path the first request writes the file even if it
// changed nothing.
ModuleModel::ModuleModel(ModuleState initial, std::string statePath)
    : state_(std::move(initial)), bootedAt_(Clock::now()), statePath_(std::move(statePath)) {}

const catalogue::Record* ModuleModel::replyOf(int requestType) {
    const Operation* op = operationOf(requestType);
    // Reads only constant tables, so it needs neither a model nor the lock.
    return op ? catalogue::byType(op->reply) : nullptr;
}

void* ModuleModel::perform(int requestType, const void* request, struct soap* soap, std::string& saveError) {
    const Operation* op = operationOf(requestType);
    if (!op)
        return nullptr;
    // Each reply type in kOperations must be known to the catalogue, as the result of byType is
    // dereferenced unchecked. The reply is made before the lock is taken, since it belongs to this
    // request alone.
    void* reply = catalogue::create(soap, *catalogue::byType(op->reply));
    if (!reply)
        return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy lets an operation change the state freely, without working out beforehand how much
    // it will add.
    ModuleState before = state_;
    const std::size_t held = heldBytes(state_);
    Ctx c{state_, soap, bootedAt_};
    op->perform(c, request, reply);
    const std::size_t after = heldBytes(state_);
    // Both conditions are needed: a state that was already over the limit, perhaps from its file,
    // can still be read and reduced, and only a request that makes it larger is undone.
    if (after > kMaxStateBytes && after > held) {
        state_ = std::move(before);
        catalogue::setStatus(*catalogue::byType(op->reply), reply, -1, ENOSPC);
    }
    if (!statePath_.empty()) {
        // Comparing the text shows whether anything worth saving changed, so operations need not
        // report it. This runs under the lock, so two requests cannot write the file at once or
        // save states out of order.
        std::string text = stateText(state_);
        if (text != saved_) {
            // After a failed save saved_ keeps the old text, so the next request tries again even
            // if it changes nothing. The change stays in memory, and the reply is still returned.
            saveError = saveText(statePath_, text);
            if (saveError.empty())
                saved_ = std::move(text);
        }
    }
    return reply;
}

ModuleState ModuleModel::state() const {
    // The copy is made under the lock, so the caller gets a consistent state that later requests
    // do not alter.
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

std::string saveText(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    {
        // The inner scope closes the file before the rename. The flush is tested explicitly
        // because an error met in the destructor would go unseen.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
            return "cannot write " + partial + ": " + std::strerror(errno);
    }
    // The partial file lies in the same directory, and so normally on the same file system, where
    // a POSIX rename replaces the target in one step. A failure up to here leaves the earlier file
    // at `path` as it was.
    if (std::rename(partial.c_str(), path.c_str()) != 0)
        return "cannot rename " + partial + " to " + path + ": " + std::strerror(errno);
    return "";
}

}  // namespace kavorm::simulator
