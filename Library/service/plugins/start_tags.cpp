#include "service/plugins/start_tags.h"

#include "service/limits.h"
#include "service/runtime/context_plugin.h"

#include <cstring>

namespace kavorm::starts {
namespace {

const char kPluginId[] = "kavorm-start-tags";

// Rows of the namespace table whose URI in use is followed here: those with
// a pattern of further URIs, among the first kRows.
constexpr int kRows = static_cast<int>(limits::kMaxNamespaceRows);

struct State {
    bool active;              // between beginMessage and endMessage
    bool unresolvable;        // an href without "#" was read
    unsigned skippedTargets;  // elements with an id the skipping rule reads, open
    short version;            // the version the message is read in
    char* inUse[kRows];       // each followed row's URI in use (our copies), null for none
    bool followed[kRows];     // the row has a pattern
    int followedEnd;          // one past the last followed row
    // The rows of the table last counted (the runtime keeps one table for
    // a message).
    const struct Namespace* countedTable;
    int countedRows;
    int (*previous)(struct soap*, const char*);
};

State* stateOf(struct soap* soap) { return plugins::stateOf<State>(soap, kPluginId); }

char* copyOf(struct soap* soap, const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(SOAP_MALLOC(soap, n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// Sets `*slot` (a URI in use, held in a block of its own) to `uri`.
bool setText(struct soap* soap, char** slot, const char* uri) {
    if (*slot && uri && std::strcmp(*slot, uri) == 0)
        return true;
    if (*slot)
        SOAP_FREE(soap, *slot);
    *slot = nullptr;
    if (!uri)
        return true;
    *slot = copyOf(soap, uri);
    return *slot != nullptr;
}

int rowCount(const struct soap* soap) {
    int n = 0;
    for (const struct Namespace* p = soap->local_namespaces; p && p->id; ++p)
        ++n;
    return n;
}

// rowCount() of the message's table, counted once.
int rowCount(const struct soap* soap, State& st) {
    if (!soap->local_namespaces || soap->local_namespaces != st.countedTable) {
        st.countedTable = soap->local_namespaces;
        st.countedRows = rowCount(soap);
    }
    return st.countedRows;
}

// The URI that the namespace binding `np` of the element just parsed
// declares: kept in the binding when no row took it, else the value of the
// element's own "xmlns" attribute for that prefix.
const char* declaredUri(const struct soap* soap, const struct soap_nlist* np) {
    if (np->index < 0)
        return np->ns;
    for (const struct soap_attribute* a = soap->attributes; a; a = a->next) {
        if (a->visible != 2 || !a->value || std::strncmp(a->name, "xmlns", 5) != 0)
            continue;
        const char* prefix = a->name[5] == ':' ? a->name + 6 : a->name[5] ? nullptr : a->name + 5;
        if (prefix && std::strcmp(prefix, np->id) == 0)
            return a->value;
    }
    return nullptr;
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the `n` characters at `text` match the `n` at `pattern`: "-" any
// character, letters of either case alike.
bool sameCharacters(const char* text, const char* pattern, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != pattern[i] && pattern[i] != '-' && folded(text[i]) != folded(pattern[i]))
            return false;
    }
    return true;
}

// Whether `uri` matches a row's pattern, as the runtime's soap_tag_cmp
// decides it: "*" any run of characters, "-" any one, letters of either case
// alike, the text ending at its first NUL or double quote. A pattern with
// one "*" (every row of the table) matches by its two ends, without the
// runtime's search through every place the run could end; any other goes
// to the runtime's matcher.
bool matchesPattern(const char* uri, const char* pattern) {
    const char* star = std::strchr(pattern, '*');
    if (!star || std::strchr(star + 1, '*'))
        return soap_tag_cmp(uri, pattern) == 0;
    const size_t head = static_cast<size_t>(star - pattern);
    const size_t tail = std::strlen(star + 1);
    const size_t n = std::strcspn(uri, "\"");
    return n >= head && n - head >= tail && sameCharacters(uri + n - tail, star + 1, tail) &&
           sameCharacters(uri, pattern, head);
}

// The row a declaration of `uri` binds to, by the rules in table order: the
// row's primary URI (the row's URI in use is cleared), its URI in use, or,
// when it has none, its pattern (the URI becomes its URI in use); -1 for none.
int bindRow(struct soap* soap, State& st, const char* uri, int rows, bool& failed) {
    const struct Namespace* table = soap->local_namespaces;
    for (int i = 0; i < rows; ++i) {
        const struct Namespace& row = table[i];
        const bool followed = i < kRows && st.followed[i];
        if (row.ns && std::strcmp(uri, row.ns) == 0) {
            if (followed)
                setText(soap, &st.inUse[i], nullptr);
            return i;
        }
        const char* inUse = followed ? st.inUse[i] : row.out;
        if (inUse) {
            if (std::strcmp(uri, inUse) == 0)
                return i;
        } else if (followed && row.in && matchesPattern(uri, row.in)) {
            failed = !setText(soap, &st.inUse[i], uri);
            return i;
        }
    }
    return -1;
}

// Reverses the first `n` bindings of soap->nlist in place.
void reverseFirst(struct soap* soap, int n) {
    struct soap_nlist* rest = soap->nlist;
    for (int i = 0; i < n; ++i)
        rest = rest->next;
    struct soap_nlist* done = rest;
    struct soap_nlist* np = soap->nlist;
    for (int i = 0; i < n; ++i) {
        struct soap_nlist* next = np->next;
        np->next = done;
        done = np;
        np = next;
    }
    soap->nlist = done;
}

// Binds the element's own declarations again, in the order written, by our
// rules; returns whether a binding changed. The runtime's pushes differ
// only in never clearing a URI in use.
bool rebind(struct soap* soap, State& st, int own, int rows, bool& failed) {
    bool changed = false;
    reverseFirst(soap, own);
    struct soap_nlist* np = soap->nlist;
    for (int i = 0; i < own && !failed; ++i, np = np->next) {
        const char* uri = declaredUri(soap, np);
        if (!uri)
            continue;  // not the runtime's own binding: left as it is
        const int row = bindRow(soap, st, uri, rows, failed);
        if (row == np->index || (row < 0 && np->index >= 0))
            continue;  // an unbound declaration keeps its URI in the binding only
        np->index = static_cast<short>(row);
        np->ns = nullptr;
        changed = true;
    }
    reverseFirst(soap, own);
    return changed;
}

void copyValue(char* to, size_t size, const char* from) {
    const size_t n = strnlen(from, size - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// "#" and `value`, truncated to the runtime's buffer; a value that begins
// with "#" itself (a SOAP 1.2 ref) keeps one.
void copyReference(char* to, size_t size, const char* value, bool skipHash) {
    to[0] = '#';
    copyValue(to + 1, size - 1, skipHash && *value == '#' ? value + 1 : value);
}

bool is(struct soap* soap, const char* name, const char* expected) {
    return soap_match_tag(soap, name, expected) == SOAP_OK;
}

// An actor or role other than the context's and the "next" one addresses
// the element to someone else.
void noteAddressee(struct soap* soap, const char* value, const char* next) {
    if ((!soap->actor || std::strcmp(soap->actor, value)) && std::strcmp(value, next))
        soap->other = 1;
}

bool isTrue(const char* value) { return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0; }

// What the runtime derives from an element's attributes, derived again after
// its bindings or version were mended, in the message's version; in SOAP 1.2
// only "id" defines a target, and encodingStyle settles no version.
void rederiveAttributes(struct soap* soap) {
    clearDerived(soap);
    const bool tree = (soap->imode & SOAP_XML_TREE) != 0, graph = (soap->mode & SOAP_XML_GRAPH) != 0;
    for (const struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
        if (!tp->visible || !tp->value)
            continue;
        const char* name = tp->name;
        const char* value = tp->value;
        if (std::strcmp(name, "id") == 0) {
            if ((soap->version > 0 && !tree) || graph)
                copyReference(soap->id, sizeof soap->id, value, false);
        } else if (std::strcmp(name, "href") == 0) {
            if ((soap->version == 1 && !tree) || graph ||
                ((soap->mode & (SOAP_ENC_MTOM | SOAP_ENC_DIME)) && *value != '#'))
                copyValue(soap->href, sizeof soap->href, value);
        } else if (std::strcmp(name, "ref") == 0) {
            if ((soap->version == 2 && !tree) || graph)
                copyReference(soap->href, sizeof soap->href, value, true);
        } else if (is(soap, name, "xsi:type")) {
            copyValue(soap->type, sizeof soap->type, value);
        } else if ((is(soap, name, "xsi:null") || is(soap, name, "xsi:nil")) && isTrue(value)) {
            soap->null = 1;
        } else if (is(soap, name, "SOAP-ENV:encodingStyle")) {
            if (!soap->encodingStyle)
                soap->encodingStyle = "";  // as the runtime marks an encodingStyle read
        } else if (soap->version == 1) {
            if (is(soap, name, "SOAP-ENC:arrayType")) {
                const char* bracket = std::strrchr(value, '[');
                if (bracket && static_cast<size_t>(bracket - value) < sizeof soap->arrayType) {
                    const size_t n = static_cast<size_t>(bracket - value);
                    std::memcpy(soap->arrayType, value, n);
                    soap->arrayType[n] = '\0';
                    copyValue(soap->arraySize, sizeof soap->arraySize, bracket);
                } else {
                    copyValue(soap->arrayType, sizeof soap->arrayType, value);
                }
            } else if (is(soap, name, "SOAP-ENC:offset")) {
                copyValue(soap->arrayOffset, sizeof soap->arrayOffset, value);
            } else if (is(soap, name, "SOAP-ENC:position")) {
                soap->position = soap_getposition(value, soap->positions);
            } else if (is(soap, name, "SOAP-ENC:root")) {
                soap->root = isTrue(value);
            } else if (is(soap, name, "SOAP-ENV:mustUnderstand") && isTrue(value)) {
                soap->mustUnderstand = 1;
            } else if (is(soap, name, "SOAP-ENV:actor")) {
                noteAddressee(soap, value, "http://schemas.xmlsoap.org/soap/actor/next");
            }
        } else if (soap->version == 2) {
            if (is(soap, name, "SOAP-ENC:ref")) {
                copyReference(soap->href, sizeof soap->href, value, true);
            } else if (is(soap, name, "SOAP-ENC:itemType")) {
                copyValue(soap->arrayType, sizeof soap->arrayType, value);
            } else if (is(soap, name, "SOAP-ENC:arraySize")) {
                copyValue(soap->arraySize, sizeof soap->arraySize, value);
            } else if (is(soap, name, "SOAP-ENV:mustUnderstand") && isTrue(value)) {
                soap->mustUnderstand = 1;
            } else if (is(soap, name, "SOAP-ENV:role")) {
                noteAddressee(soap, value, "http://www.w3.org/2003/05/soap-envelope/role/next");
            }
        } else if (is(soap, name, "wsdl:required") && std::strcmp(value, "true") == 0) {
            soap->mustUnderstand = 1;
        }
    }
}

// The runtime's row URIs in use made ours again (its encodingStyle reading
// rewrites row 2's); false when memory runs out.
bool restoreRows(struct soap* soap, State& st, int rows) {
    struct Namespace* table = soap->local_namespaces;
    for (int i = 0; i < rows && i < st.followedEnd; ++i) {
        if (!st.followed[i])
            continue;
        char*& out = table[i].out;
        if (out && st.inUse[i] && std::strcmp(out, st.inUse[i]) == 0)
            continue;
        if (!out && !st.inUse[i])
            continue;
        if (out)
            SOAP_FREE(soap, out);
        out = st.inUse[i] ? copyOf(soap, st.inUse[i]) : nullptr;
        if (st.inUse[i] && !out)
            return false;
    }
    return true;
}

// Whether a followed row has a URI in use, ours or the runtime's. Where none
// has one, the runtime bound each declaration of the start tag just read as
// our rules bind it (by a row's primary URI, or to no row): a binding by a
// row's pattern would have given the row a URI in use, and only a URI in use
// is what a declaration of a primary URI clears. Nothing to bind again, and
// no row to make ours again.
bool anyUriInUse(const struct soap* soap, const State& st, int rows) {
    const struct Namespace* table = soap->local_namespaces;
    for (int i = 0; i < rows && i < st.followedEnd; ++i) {
        if (st.followed[i] && (st.inUse[i] || table[i].out))
            return true;
    }
    return false;
}

// The runtime's element-start callback: after the start tag and its
// attributes are read.
int onStartTag(struct soap* soap, const char* tag) {
    State* st = stateOf(soap);
    if (!st)
        return SOAP_OK;
    if (st->previous && st->previous(soap, tag))
        return soap->error;
    if (!st->active || !soap->local_namespaces)
        return SOAP_OK;
    int own = 0;
    for (const struct soap_nlist* np = soap->nlist; np && np->level == soap->level; np = np->next)
        ++own;
    const int rows = rowCount(soap, *st);
    const bool inUse = anyUriInUse(soap, *st, rows);
    bool failed = false;
    bool rederive = own > 0 && inUse && rebind(soap, *st, own, rows, failed);
    if (soap->version != st->version) {
        soap->version = st->version;  // the runtime read an encodingStyle attribute as a new version
        rederive = true;
    }
    if (soap->version == 2 && *soap->id)
        rederive = true;  // possibly a SOAP-ENC:id
    if (failed || (inUse && !restoreRows(soap, *st, rows)))
        return soap->error = SOAP_EOM;
    if (rederive)
        rederiveAttributes(soap);
    return SOAP_OK;
}

void release(struct soap* soap, State& st) {
    for (char*& uri : st.inUse) {
        if (uri)
            setText(soap, &uri, nullptr);
    }
}

int attach(struct soap* soap, State& st, void*) {
    plugins::takeHook(soap->feltbegin, st.previous, onStartTag);
    return SOAP_OK;
}

constexpr plugins::Spec<State> kPlugin{kPluginId, false, attach, nullptr, release};

}  // namespace

int install(struct soap* soap) {
    if (stateOf(soap))
        return SOAP_OK;
    if (plugins::install<State, kPlugin>(soap) || !stateOf(soap))
        return soap->error = SOAP_EOM;
    return SOAP_OK;
}

int beginMessage(struct soap* soap) {
    if (install(soap))
        return soap->error;
    State* st = stateOf(soap);
    st->active = true;
    st->unresolvable = false;
    st->skippedTargets = 0;
    st->version = soap->version;
    st->countedTable = nullptr;
    const int rows = rowCount(soap, *st);
    st->followedEnd = 0;
    for (int i = 0; i < kRows; ++i) {
        const struct Namespace* row = i < rows ? &soap->local_namespaces[i] : nullptr;
        st->followed[i] = row && row->in;
        if (st->followed[i])
            st->followedEnd = i + 1;
        const char* uri = st->followed[i] ? row->out : nullptr;
        if ((uri || st->inUse[i]) && !setText(soap, &st->inUse[i], uri))
            return soap->error = SOAP_EOM;
    }
    return SOAP_OK;
}

int settle(struct soap* soap, short version, const char* encodingUri) {
    soap->version = version;
    State* st = stateOf(soap);
    if (!st || !st->active)
        return SOAP_OK;
    st->version = version;
    const int rows = rowCount(soap, *st);
    if (encodingUri && rows > 1 && st->followed[1] && !setText(soap, &st->inUse[1], encodingUri))
        return soap->error = SOAP_EOM;
    if (!restoreRows(soap, *st, rows))
        return soap->error = SOAP_EOM;
    return SOAP_OK;
}

void noteUnresolvable(struct soap* soap) {
    if (State* st = stateOf(soap))
        st->unresolvable = true;
}

int endMessage(struct soap* soap) {
    State* st = stateOf(soap);
    if (!st)
        return SOAP_OK;
    st->active = false;
    return st->unresolvable ? soap->error = SOAP_MISSING_ID : SOAP_OK;
}

bool enterSkippedTarget(struct soap* soap) {
    State* st = stateOf(soap);
    if (!st)
        return true;
    if (st->skippedTargets >= limits::kMaxNestedSkippedTargets) {
        soap->error = SOAP_LEVEL;
        return false;
    }
    ++st->skippedTargets;
    return true;
}

void leaveSkippedTarget(struct soap* soap) {
    if (State* st = stateOf(soap); st && st->skippedTargets)
        --st->skippedTargets;
}

void clearDerived(struct soap* soap) {
    soap->id[0] = soap->href[0] = soap->type[0] = '\0';
    soap->arrayType[0] = soap->arraySize[0] = soap->arrayOffset[0] = '\0';
    soap->other = 0;
    soap->root = -1;
    soap->position = 0;
    soap->null = 0;
    soap->mustUnderstand = 0;
}

bool isOwnCallback(int (*callback)(struct soap*, const char*)) { return callback == onStartTag; }

bool patternMatches(const char* uri, const char* pattern) { return matchesPattern(uri, pattern); }

}  // namespace kavorm::starts
