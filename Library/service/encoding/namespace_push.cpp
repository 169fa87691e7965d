/*
 * Binds a namespace prefix to a URI by pushing a node on the context's nlist stack at the current
 * level. The URI is first sought in the context's local table; a hit stores just the row index, a
 * miss stores index -1 and a copy of the URI. Facts about the build's own table, computed once on
 * first use, replace string compares for rows whose pointers still equal that table's.
 */
#include "service/encoding/namespace_push.h"

#include "service/limits.h"

#include <cstdint>
#include <cstring>

namespace kavorm::xml {
namespace {

// The allocations below check for overflow but not for a cap, so a nonzero cap would be ignored
// here.
static_assert(SOAP_MAXALLOCSIZE == 0, "the runtime's pushes allocate without a size cap");

constexpr size_t kRows = limits::kMaxNamespaceRows;
static_assert(kRows <= 32, "one bit per row");

// For the build's table (namespaces.cpp: its rows never change): each row's
// primary URI's length and, bit r, whether it matches row r's pattern as
// soap_tag_cmp decides.
struct OwnPatterns {
    size_t rows = 0;
    size_t uriLength[kRows] = {};
    std::uint32_t matches[kRows] = {};
};

OwnPatterns makeOwnPatterns() {
    OwnPatterns own;
    size_t rows = 0;
    while (namespaces[rows].id)
        ++rows;
    if (rows > kRows)
        return own;  // no row is known: every pattern is compared
    own.rows = rows;
    for (size_t j = 0; j < rows; ++j) {
        if (!namespaces[j].ns)
            continue;
        own.uriLength[j] = std::strlen(namespaces[j].ns);
        for (size_t r = 0; r < rows; ++r) {
            if (namespaces[r].in && soap_tag_cmp(namespaces[j].ns, namespaces[r].in) == 0)
                own.matches[j] |= std::uint32_t{1} << r;
        }
    }
    return own;
}

const OwnPatterns& ownPatterns() {
    static const OwnPatterns own = makeOwnPatterns();
    return own;
}

// The lowest row of the build's table whose primary URI is `uri` (length
// n), or -1.
int ownRowOf(const OwnPatterns& own, const char* uri, size_t n) {
    for (size_t j = 0; j < own.rows; ++j) {
        // A row without a primary URI also has length 0, so the null test keeps an empty `uri`
        // from reaching memcmp with it.
        if (own.uriLength[j] == n && namespaces[j].ns && std::memcmp(namespaces[j].ns, uri, n) == 0)
            return static_cast<int>(j);
    }
    return -1;
}

}  // namespace

struct soap_nlist* pushBinding(struct soap* soap, const char* prefix, size_t n, const char* uri, size_t uriLength) {
    const OwnPatterns& own = ownPatterns();
    size_t k = uriLength + 1;
    const int known = ownRowOf(own, uri, uriLength);
    short i = -1;
    struct Namespace* p = soap->local_namespaces;
    if (p) {
        for (i = 0; p->id; p++, i++) {
            // A row that is the build's own: its primary URI and pattern
            // compared with `uri` above.
            const size_t row = static_cast<size_t>(i);
            const bool ownRow = row < own.rows;
            if (p->ns) {
                // `known` is the lowest own row with this URI, so up to it an index compare
                // suffices: with known 3, rows 0 to 2 differ and row 3 matches. Later rows may
                // repeat the URI and need strcmp.
                const bool same =
                    ownRow && p->ns == namespaces[row].ns && (known < 0 || row <= static_cast<size_t>(known))
                        ? static_cast<int>(row) == known
                        : std::strcmp(uri, p->ns) == 0;
                if (same)
                    break;
            }
            // A row whose pattern has already been bound to a URI accepts that URI alone; its
            // pattern is not tried again.
            if (p->out) {
                if (std::strcmp(uri, p->out) == 0)
                    break;
            } else if (p->in) {
                const bool matches = known >= 0 && ownRow && p->in == namespaces[row].in
                                         ? (own.matches[known] >> row) & 1u
                                         : soap_tag_cmp(uri, p->in) == 0;
                if (matches) {
                    p->out = static_cast<char*>(SOAP_MALLOC(soap, k));
                    if (p->out)
                        std::memcpy(p->out, uri, k);
                    break;
                }
            }
        }
        if (!p->id)
            i = -1;
    }
    // The row supplies the URI, so the node needs no room for it.
    if (i >= 0)
        k = 0;
    size_t size = 0;
    struct soap_nlist* np = nullptr;
    // The struct already holds one byte of `id`, which covers the prefix's terminator: with n = 2
    // and a 10-character URI, 2 + 11 bytes are added.
    if (!__builtin_add_overflow(sizeof(struct soap_nlist), n, &size) && !__builtin_add_overflow(size, k, &size))
        np = static_cast<struct soap_nlist*>(SOAP_MALLOC(soap, size));
    if (!np) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    np->next = soap->nlist;
    soap->nlist = np;
    np->level = soap->level;
    np->index = i;
    std::memcpy(np->id, prefix, n + 1);
    if (i < 0) {
        char* ns = np->id + n + 1;
        std::memcpy(ns, uri, k);
        np->ns = ns;
    } else {
        np->ns = nullptr;
    }
    return np;
}

struct soap_nlist* pushBinding(struct soap* soap, const char* prefix, const char* uri) {
    return pushBinding(soap, prefix, std::strlen(prefix), uri, std::strlen(uri));
}

}  // namespace kavorm::xml
