/*
 * Keeps a budget for a context in a plugin's state, and charges to it both the bytes received for
 * a message and the blocks the runtime allocates. The allocation functions put a header before
 * each block and hand out the address behind it, so a block from one of them must be resized and
 * released by the others. A refusal or failed allocation sets one flag, which turns down later
 * requests and which outcome() finally turns into SOAP_EOM. A context without the plugin is served
 * without a limit.
 */
#include "reply_memory.h"

#include "plain_objects.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kavorm::memory {
namespace {

const char kVariable[] = "KAVORM_MAX_REPLY_BYTES";
const char kPluginId[] = "kavorm-reply-memory";

struct Budget {
    size_t limit;
    // Includes the block headers and never exceeds limit, so limit - held cannot wrap.
    size_t held;      // bytes the runtime and our readers hold now
    size_t received;  // bytes received of the current message
    // Stays set once set: restartReceived() does not clear it, and a copied context inherits it.
    bool exhausted;   // the limit was passed or an allocation failed
};

Budget* budgetOf(struct soap* soap) {
    return soap ? static_cast<Budget*>(soap_lookup_plugin(soap, kPluginId)) : nullptr;
}

// Each block starts with its size and whether it was counted, so that its
// release gives back exactly what its allocation took.
struct alignas(std::max_align_t) Header {
    // The whole block, this header included. The struct's alignment keeps the address behind it
    // fit for any ordinary type.
    size_t size;
    bool counted;
};

int copyPlugin(struct soap*, struct soap_plugin* dst, struct soap_plugin* src) {
    auto* copy = newPlain<Budget>(*static_cast<const Budget*>(src->data));
    if (!copy)
        return SOAP_EOM;
    // The original's blocks stay charged to the original; the copy has allocated nothing yet.
    copy->held = 0;
    dst->data = copy;
    return SOAP_OK;
}

void deletePlugin(struct soap*, struct soap_plugin* p) {
    deletePlain(static_cast<Budget*>(p->data));
    p->data = nullptr;  // blocks released after this are no longer counted
}

int registerPlugin(struct soap*, struct soap_plugin* p, void* arg) {
    auto* budget = newPlain<Budget>();
    if (!budget)
        return SOAP_EOM;
    // Copied out here because `arg` points to a local variable of install().
    budget->limit = *static_cast<const size_t*>(arg);
    p->id = kPluginId;
    p->data = budget;
    p->fcopy = copyPlugin;
    p->fdelete = deletePlugin;
    return SOAP_OK;
}

}  // namespace

size_t parseLimit(const char* text) {
    if (!text || !*text)
        return kDefaultLimit;
    size_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return kDefaultLimit;
        size_t digit = static_cast<size_t>(*p - '0');
        // Saturates instead of wrapping: "250" goes 2, 25, 250, while a number too large for
        // size_t stays at SIZE_MAX. Text with any non-digit, or a value of 0, gives the default.
        value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
    }
    return value ? value : kDefaultLimit;
}

int install(struct soap* soap) {
    size_t limit = parseLimit(std::getenv(kVariable));
    return soap_register_plugin_arg(soap, registerPlugin, &limit);
}

bool countReceived(struct soap* soap, size_t n) {
    Budget* budget = budgetOf(soap);
    if (!budget)
        return true;
    // Compared by subtraction, as received + n could overflow; received never exceeds limit.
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
    // Overrides even a success code.
    if (budget && budget->exhausted)
        return soap->error = SOAP_EOM;
    return code;
}

void noteFailedAllocation(struct soap* soap) {
    if (Budget* budget = budgetOf(soap))
        budget->exhausted = true;
}

}  // namespace kavorm::memory

void* kavorm_runtime_malloc(struct soap* soap, size_t size) {
    using kavorm::memory::Header;
    kavorm::memory::Budget* budget = kavorm::memory::budgetOf(soap);
    if (size > SIZE_MAX - sizeof(Header)) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    size_t total = size + sizeof(Header);
    if (budget) {
        if (budget->exhausted || total > budget->limit - budget->held) {
            budget->exhausted = true;
            return nullptr;
        }
    }
    auto* header = static_cast<Header*>(std::malloc(total));
    if (!header) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    header->size = total;
    // A block allocated before the plugin exists is marked uncounted, so its release later takes
    // nothing from the budget.
    header->counted = budget != nullptr;
    if (budget)
        budget->held += total;
    return header + 1;
}

void kavorm_runtime_free(struct soap* soap, void* p) {
    using kavorm::memory::Header;
    if (!p)
        return;
    Header* header = static_cast<Header*>(p) - 1;
    if (header->counted) {
        kavorm::memory::Budget* budget = kavorm::memory::budgetOf(soap);
        // Stops at 0, since a wrapped held would upset every later limit check.
        if (budget)
            budget->held -= header->size < budget->held ? header->size : budget->held;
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
    if (size > SIZE_MAX - sizeof(Header)) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    const size_t total = size + sizeof(Header);
    // What is held besides this block, as its new size replaces the old one. With limit 100, held
    // 60 and a block of 20, others is 40 and the block may grow to 60.
    const size_t others = counted ? budget->held - (header->size < budget->held ? header->size : budget->held) : 0;
    if (counted && (budget->exhausted || total > budget->limit - others)) {
        budget->exhausted = true;
        return nullptr;
    }
    // On failure realloc leaves the old block intact, and held still includes it. On success the
    // header moves along, keeping its counted mark.
    auto* moved = static_cast<Header*>(std::realloc(header, total));
    if (!moved) {
        if (budget)
            budget->exhausted = true;
        return nullptr;
    }
    moved->size = total;
    if (counted)
        budget->held = others + total;
    return moved + 1;
}
