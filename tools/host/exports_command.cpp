/*
 * Looks up the library's exports by name and, where the platform has ordinals, by ordinal, calls
 * those that need no text or buffer, and puts each outcome into the result sink. The helpers turn
 * a null address into the text "unresolved", so a failed lookup is reported and the remaining
 * checks still run. The exit code rests on the lookups by name alone; a failed lookup by ordinal
 * shows only in the results.
 */
#include <string>

#include "commands.h"
#include "exports.h"

namespace kavorm::host {
namespace {

std::string callConstant(void* address) {
    return address == nullptr ? "unresolved" : std::to_string(as<ConstantFn>(address)());
}

std::string callDllMain(const Module& module, void* address, std::uint32_t reason) {
    if (address == nullptr) {
        return "unresolved";
    }
    return std::to_string(as<DllMainFn>(address)(module.handle(), reason, nullptr));
}

// The ordinal's address is tested first, as two null addresses would otherwise compare equal and
// be reported as "same".
std::string sameAddress(void* byOrdinal, void* byName) {
    if (byOrdinal == nullptr)
        return "unresolved";
    return byOrdinal == byName ? "same" : "different";
}

}  // namespace

// Keys: "<export>.name", "<export>.ordinal.<n>" for the call results;
// "<export>.ordinal.<n>.address" compares the ordinal's address with the
// name's; "ordinal.<n>" for slots that must stay empty.
int runExports(const Module& module, ResultSink& results) {
    void* constant = module.byName(kConstantName);
    void* dllMain = module.byName(kDllMainName);
    void* read = module.byName(kReadName);
    results.put(std::string(kConstantName) + ".name", callConstant(constant));
    // Windows numbers process detach 0, process attach 1, thread attach 2 and thread detach 3, so
    // counting up from 0 sends a detach first.
    for (std::uint32_t reason = 0; reason <= 3; ++reason) {
        results.put(std::string(kDllMainName) + ".name.reason." + std::to_string(reason),
                    callDllMain(module, dllMain, reason));
    }
    results.put(std::string(kReadName) + ".name", read == nullptr ? "unresolved" : "resolved");

    // Without ordinals no ordinal keys are written at all, rather than a run of "unresolved".
    if (Module::hasOrdinals()) {
        const std::string constantKey = std::string(kConstantName) + ".ordinal." + std::to_string(kConstantOrdinal);
        const std::string dllMainKey = std::string(kDllMainName) + ".ordinal." + std::to_string(kDllMainOrdinal);
        const std::string readKey = std::string(kReadName) + ".ordinal." + std::to_string(kReadOrdinal);
        void* constantByOrdinal = module.byOrdinal(kConstantOrdinal);
        void* dllMainByOrdinal = module.byOrdinal(kDllMainOrdinal);
        void* readByOrdinal = module.byOrdinal(kReadOrdinal);
        results.put(constantKey, callConstant(constantByOrdinal));
        results.put(constantKey + ".address", sameAddress(constantByOrdinal, constant));
        for (std::uint32_t reason = 0; reason <= 3; ++reason) {
            results.put(dllMainKey + ".reason." + std::to_string(reason),
                        callDllMain(module, dllMainByOrdinal, reason));
        }
        results.put(dllMainKey + ".address", sameAddress(dllMainByOrdinal, dllMain));
        // The read export is only compared, not called, as it needs a host, a key and a buffer.
        results.put(readKey + ".address", sameAddress(readByOrdinal, read));
        // Slots around the filled ones: the first and last empty ordinal and
        // the first one past the table.
        for (unsigned ordinal : {3u, 99u, 101u}) {
            results.put("ordinal." + std::to_string(ordinal),
                        module.byOrdinal(ordinal) == nullptr ? "unresolved" : "resolved");
        }
    }
    // DllMain is a Windows export; elsewhere the library need not have it.
    const bool dllMainOk = dllMain != nullptr || !Module::hasOrdinals();
    return constant != nullptr && read != nullptr && dllMainOk ? kExitOk : kExitMissingExport;
}

}  // namespace kavorm::host
