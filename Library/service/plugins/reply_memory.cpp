#include "service/plugins/reply_memory.h"

#include "service/runtime/context_plugin.h"
#include "settings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kavorm::memory {
namespace {

const char kPluginId[] = "kavorm-reply-memory";

struct Budget {
    size_t limit;
    size_t held;      // bytes the runtime and our readers hold now
    size_t received;  // bytes received of the current message
    bool exhausted;   // the limit was passed or an allocation failed
};

Budget* budgetOf(struct soap* soap) { return plugins::stateOf<Budget>(soap, kPluginId); }

// Each block starts with its size and whether it was counted, so that its
// release gives back exactly what its allocation took.
struct alignas(std::max_align_t) Header {
    size_t size;
    bool counted;
};

// A copy of the context counts its own blocks from nothing. Once the budget
// is deleted with its context, blocks released after it are no longer counted.
void holdNothing(Budget& copy) { copy.held = 0; }

int attach(struct soap*, Budget& budget, void* arg) {
    budget.limit = *static_cast<const size_t*>(arg);
    return SOAP_OK;
}

constexpr plugins::Spec<Budget> kPlugin{kPluginId, true, attach, holdNothing};

}  // namespace

bool readLimit(size_t* limit, const settings::Environment& environment) {
    const settings::Number n =
        settings::readNumber(environment, settings::Variable::MaxReplyBytes, 1, "a number of bytes");
    if (n.reading == settings::Number::Reading::Unreadable)
        return false;
    *limit = n.reading == settings::Number::Reading::Value ? static_cast<size_t>(n.value) : kDefaultLimit;
    return true;
}

int install(struct soap* soap, size_t limit) { return plugins::install<Budget, kPlugin>(soap, &limit); }

size_t held(struct soap* soap) {
    Budget* budget = budgetOf(soap);
    return budget ? budget->held : 0;
}

bool counts(struct soap* soap) { return budgetOf(soap) != nullptr; }

// What malloc uses for a block, by the larger of the two targets' rules:
// glibc puts one size word (8 bytes, 4 on 32 bits) in front of a block and
// rounds to 16 bytes, 32 bytes at least; the Windows heap puts 8 bytes in
// front and rounds to 8. Blocks of 128 KiB and more may come from the system
// in whole pages (glibc's mmap threshold, Windows' large blocks), with a few
// words of bookkeeping in front.
constexpr size_t kBookkeeping = 8;
constexpr size_t kGranule = 16;
constexpr size_t kSmallest = 32;
constexpr size_t kLargeBlock = size_t{128} << 10;
constexpr size_t kLargeBookkeeping = 64;
constexpr size_t kPage = 4096;

namespace {

// charge(), inline in the allocation callbacks.
inline size_t chargeOf(size_t size) {
    size_t total = 0;
    if (size >= kLargeBlock)
        return __builtin_add_overflow(size, kLargeBookkeeping + kPage - 1, &total) ? 0 : total & ~(kPage - 1);
    total = (size + kBookkeeping + kGranule - 1) & ~(kGranule - 1);
    return total < kSmallest ? kSmallest : total;
}

// Whether `charged` more bytes stay within what the budget allows.
inline bool fits(const Budget& budget, size_t charged) {
    return !budget.exhausted && charged <= budget.limit - budget.held;
}

// Gives `charged` bytes back, never below nothing.
inline void giveBack(Budget& budget, size_t charged) {
    budget.held -= charged < budget.held ? charged : budget.held;
}

}  // namespace

size_t charge(size_t size) { return chargeOf(size); }

bool countReceived(struct soap* soap, size_t n) {
    Budget* budget = budgetOf(soap);
    if (!budget)
        return true;
    if (budget->exhausted || n > budget->limit - budget->received) {
        budget->exhausted = true;
        return false;
    }
    budget->received += n;
    return true;
}

void restartReceived(struct soap* soap) {
    if (Budget* budget = budgetOf(soap))
        budget->received = 0;
}

int outcome(struct soap* soap, int code) {
    Budget* budget = budgetOf(soap);
    if (budget && budget->exhausted)
        return soap->error = SOAP_EOM;
    return code;
}

bool holdBlock(struct soap* soap, size_t size) {
    Budget* budget = budgetOf(soap);
    if (!budget)
        return true;
    const size_t charged = chargeOf(size);
    if (!charged || !fits(*budget, charged))
        return false;
    budget->held += charged;
    return true;
}

void releaseBlock(struct soap* soap, size_t size) {
    if (Budget* budget = budgetOf(soap))
        giveBack(*budget, chargeOf(size));
}

void noteFailedAllocation(struct soap* soap) {
    if (Budget* budget = budgetOf(soap))
        budget->exhausted = true;
}

}  // namespace kavorm::memory

void* kavorm_runtime_malloc(struct soap* soap, size_t size) {
    using kavorm::memory::Header;
    kavorm::memory::Budget* budget = kavorm::memory::budgetOf(soap);
    const size_t total = size + sizeof(Header);
    const size_t charged = size > SIZE_MAX - sizeof(Header) ? 0 : kavorm::memory::chargeOf(total);
    if (!charged || (budget && !kavorm::memory::fits(*budget, charged))) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    auto* header = static_cast<Header*>(std::malloc(total));
    if (!header) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    header->size = charged;
    header->counted = budget != nullptr;
    if (budget)
        budget->held += charged;
    return header + 1;
}

void kavorm_runtime_free(struct soap* soap, void* p) {
    using kavorm::memory::Header;
    if (!p)
        return;
    Header* header = static_cast<Header*>(p) - 1;
    if (header->counted) {
        kavorm::memory::Budget* budget = kavorm::memory::budgetOf(soap);
        if (budget)
            kavorm::memory::giveBack(*budget, header->size);
    }
    std::free(header);
}

void* kavorm_runtime_realloc(struct soap* soap, void* p, size_t size) {
    using kavorm::memory::Header;
    if (!p)
        return kavorm_runtime_malloc(soap, size);
    kavorm::memory::Budget* budget = kavorm::memory::budgetOf(soap);
    Header* header = static_cast<Header*>(p) - 1;
    const bool counted = header->counted && budget;
    const size_t total = size + sizeof(Header);
    const size_t charged = size > SIZE_MAX - sizeof(Header) ? 0 : kavorm::memory::chargeOf(total);
    const size_t others = counted ? budget->held - (header->size < budget->held ? header->size : budget->held) : 0;
    if (!charged || (counted && (budget->exhausted || charged > budget->limit - others))) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    auto* moved = static_cast<Header*>(std::realloc(header, total));
    if (!moved) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    moved->size = charged;
    if (counted)
        budget->held = others + charged;
    return moved + 1;
}
