// Serializers of the SOAP-encoded arrays unsignedByteArray, unsignedLongArray
// and unsignedShortArray.
#include "base_types.h"
#include "item_runs.h"
#include "message_memory.h"
#include "service/limits.h"
#include "reply_memory.h"
#include "xml_reading.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kavorm;

static_assert(SOAP_MAXDIMS == limits::kMaxPositionIndices, "the runtime keeps the indices of a position");

// Items first set aside for an array of undetermined size.
constexpr size_t kFirstCapacity = 1024;

// Parses the numbers "d1,d2,..." (commas or blanks between them) from `p`
// up to `end` into `dims`. Returns false when a number is missing or
// negative, or another character comes before `end`.
bool parseNumberList(const char* p, char end, std::vector<std::int64_t>& dims) {
    dims.clear();
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p < '0' || *p > '9')
            return false;
        std::int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p - '0');
            if (v > limits::kMaxBracketNumber)
                return false;
            ++p;
        }
        dims.push_back(v);
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == end)
            return true;
        if (*p >= '0' && *p <= '9')
            continue;  // blank-separated
        return false;
    }
}

// Parses "[d1,d2,...]" into `dims`.
bool parseBracketList(const char* text, std::vector<std::int64_t>& dims) {
    const char* p = std::strchr(text, '[');
    return p && parseNumberList(p + 1, ']', dims);
}

// The declared size: in SOAP 1.1 the bracketed part of SOAP-ENC:arrayType.
// SOAP 1.2 gives the size in SOAP-ENC:arraySize as the number itself, without
// brackets (the form our writer gives it), so there the whole text is the
// list of numbers, blank-separated as in SOAP 1.2 ("2 3"); "*" or any other
// text leaves the size undetermined. A bracketed SOAP 1.2 size reads as in
// SOAP 1.1.
bool parseDeclaredSize(const struct soap* soap, std::vector<std::int64_t>& dims) {
    if (soap->version == 2 && !std::strchr(soap->arraySize, '['))
        return parseNumberList(soap->arraySize, '\0', dims);
    return parseBracketList(soap->arraySize, dims);
}

// Row-major index of `index` within `dims` (missing dims: one-dimensional).
std::int64_t rowMajor(const std::vector<std::int64_t>& index, const std::vector<std::int64_t>& dims) {
    std::int64_t flat = 0;
    for (size_t i = 0; i < index.size(); ++i) {
        std::int64_t extent = i < dims.size() ? dims[i] : 0;
        flat = i == 0 ? index[i] : flat * extent + index[i];
    }
    return flat;
}

struct ArrayShape {
    bool known = false;       // declared size usable for allocation
    std::int64_t size = 0;    // declared items minus the offset
    std::int64_t offset = 0;  // SOAP-ENC:offset, row-major
    std::vector<std::int64_t> dims;
};

ArrayShape readShape(const struct soap* soap) {
    ArrayShape shape;
    std::vector<std::int64_t> offsets;
    if (*soap->arrayOffset && parseBracketList(soap->arrayOffset, offsets))
        shape.offset = offsets.size() == 1 ? offsets[0] : 0;
    bool haveDims = *soap->arraySize && parseDeclaredSize(soap, shape.dims);
    if (*soap->arrayOffset && offsets.size() > 1 && haveDims)
        shape.offset = rowMajor(offsets, shape.dims);
    if (!haveDims)
        return shape;
    std::int64_t product = 1;
    for (std::int64_t d : shape.dims) {
        product *= d;
        if (product > limits::kMaxDeclaredItems)
            return shape;
    }
    product -= shape.offset;
    if (product < 0)
        return shape;
    shape.known = true;
    shape.size = product;
    return shape;
}

// Position of the item just peeked, relative to the array's first item;
// returns false when the item has no position attribute.
bool itemPosition(const struct soap* soap, const ArrayShape& shape, std::int64_t& position) {
    if (soap->position <= 0)
        return false;
    std::vector<std::int64_t> index(soap->positions, soap->positions + soap->position);
    position = rowMajor(index, shape.dims) - shape.offset;
    return true;
}

template <typename Array, typename Item>
struct ArrayKind {
    const char* itemType;  // "xsd:unsignedByte"
    int typeId;            // SOAP_TYPE_unsignedByteArray
    int itemTypeId;        // SOAP_TYPE_xsd__unsignedByte
    Item* (*readItem)(struct soap*, const char*, Item*, const char*);
    int (*writeItem)(struct soap*, const char*, int, const Item*, const char*);
};

template <typename Array>
void markArray(struct soap* soap, const Array* a, int typeId) {
    if (a->__ptr)
        soap_array_reference(soap, a, reinterpret_cast<const struct soap_array*>(&a->__ptr), 1, typeId);
}

template <typename Array, typename Item>
int writeArray(struct soap* soap, const char* tag, int id, const Array* a, const char* type,
               const ArrayKind<Array, Item>& kind) {
    if (!a->__ptr) {
        if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, kind.typeId), nullptr))
            return soap->error;
        return soap_element_end_out(soap, tag);
    }
    id = soap_element_id(soap, tag, id, a, reinterpret_cast<const struct soap_array*>(&a->__ptr), 1, type, kind.typeId,
                         nullptr);
    if (id < 0)
        return soap->error;
    char size[64];
    if (soap_element(soap, tag, id, "SOAP-ENC:Array"))
        return soap->error;
    if (soap->version == 2) {
        std::snprintf(size, sizeof size, "%d", a->__size + a->__offset);
        if (soap_attribute(soap, "SOAP-ENC:itemType", kind.itemType) ||
            soap_attribute(soap, "SOAP-ENC:arraySize", size))
            return soap->error;
    } else {
        char offset[32];
        std::snprintf(offset, sizeof offset, "[%d]", a->__offset);
        std::snprintf(size, sizeof size, "%s[%d", kind.itemType, a->__size + a->__offset);
        std::strcat(size, "]");
        if (soap_attribute(soap, "SOAP-ENC:offset", offset) || soap_attribute(soap, "SOAP-ENC:arrayType", size))
            return soap->error;
    }
    if (soap_element_start_end_out(soap, nullptr))
        return soap->error;
    if (items::canWritePlainItems(soap, kind.itemTypeId)) {
        if (items::writePlainItems(soap, a->__ptr, static_cast<size_t>(a->__size)))
            return soap->error;
    } else {
        for (int i = 0; i < a->__size; ++i) {
            if (kind.writeItem(soap, "item", -1, &a->__ptr[i], ""))
                return soap->error;
        }
    }
    return soap_element_end_out(soap, tag);
}

// The items of a known-size array that no child has written are 0. Until the
// first position, children write the items in order, so only those from
// `next` on are left: they are cleared once, before a position moves the
// reading, or when the reader leaves the array (also on an error).
template <typename Item>
struct UnwrittenItems {
    Item* items;
    size_t n;
    const std::int64_t& next;
    bool cleared = false;
    void clear() {
        if (!cleared && items)
            std::memset(items + next, 0, (n - static_cast<size_t>(next)) * sizeof(Item));
        cleared = true;
    }
    ~UnwrittenItems() { clear(); }
};

// Ids and references of the items read while this lives are on shaky
// grounds: the runtime keeps them for moving with their block and resolves
// them at the end of the message.
struct ShakyGrounds {
    struct soap* soap;
    short before = soap_begin_shaky(soap);
    ~ShakyGrounds() { soap_end_shaky(soap, before); }
};

// Items of an array of undetermined size, one after another until no child
// follows, into one block of message memory that doubles as it fills (only
// the part written is touched) and is cut to the items read at the end. An
// item may be a reference or a reference's target: the block moves, the
// runtime's notes of them move with it.
template <typename Array, typename Item>
bool readUndetermined(struct soap* soap, Array* a, const ArrayKind<Array, Item>& kind) {
    ShakyGrounds shaky{soap};
    Item* items = nullptr;
    size_t size = 0, capacity = 0;
    for (;;) {
        if (size == capacity && size < limits::kMaxItems) {
            size_t grown = capacity ? std::min(capacity * 2, limits::kMaxItems) : kFirstCapacity;
            items = static_cast<Item*>(memory::resize(soap, items, grown * sizeof(Item)));
            if (!items)
                return false;
            capacity = grown;
        }
        size_t run = items::readPlainRun(soap, items + size, capacity - size);
        size += run;
        if (run && size == capacity)
            continue;
        if (soap_peek_element(soap)) {
            if (soap->error == SOAP_NO_TAG)
                break;
            return false;
        }
        if (size >= limits::kMaxItems) {
            soap->error = SOAP_EOM;  // more items than the array's count can hold
            return false;
        }
        items[size] = Item{};
        if (!kind.readItem(soap, nullptr, &items[size], kind.itemType))
            return false;
        ++size;
    }
    if (size == 0) {
        soap_dealloc(soap, items);
        return true;
    }
    a->__ptr = static_cast<Item*>(memory::resize(soap, items, size * sizeof(Item)));
    if (!a->__ptr)
        return false;
    a->__size = static_cast<int>(size);
    return true;
}

template <typename Array, typename Item>
Array* readArray(struct soap* soap, const char* tag, Array* a, const ArrayKind<Array, Item>& kind) {
    xml::Start start = xml::startValue(
        soap, tag, a, {kind.typeId, true, nullptr},
        [&](struct soap* s) { return xml::arrayTypeAdmitted(s, kind.itemType); },
        [](struct soap*, Array* value) {
            value->__ptr = nullptr;
            value->__size = 0;
            value->__offset = 0;
        });
    if (start == xml::Start::Error)
        return nullptr;
    if (start == xml::Start::Reference)
        return a;
    ArrayShape shape = readShape(soap);
    a->__offset = static_cast<int>(shape.offset);
    if (start == xml::Start::Empty || soap->null) {
        if (soap->body && soap_element_end_in(soap, tag))
            return nullptr;
        return a;
    }
    if (shape.known) {
        const auto n = static_cast<size_t>(shape.size);
        Item* items = nullptr;
        if (n > 0) {
            items = static_cast<Item*>(soap_malloc(soap, n * sizeof(Item)));
            if (!items)
                return nullptr;
        }
        a->__ptr = items;
        a->__size = static_cast<int>(n);
        std::int64_t next = 0;
        UnwrittenItems<Item> unwritten{items, n, next};
        // Up to n children are read; those after the n-th, positioned or
        // not, are skipped with the rest of the content, as are unpositioned
        // ones that would continue past the last item.
        for (size_t read = 0; read < n; ++read) {
            if (static_cast<size_t>(next) < n) {
                // A run of plain items counts as that many children read.
                const size_t room = std::min(n - static_cast<size_t>(next), n - read);
                const size_t run = items::readPlainRun(soap, items + next, room);
                next += static_cast<std::int64_t>(run);
                read += run;
                if (read >= n)
                    break;
            }
            if (soap_peek_element(soap)) {
                if (soap->error == SOAP_NO_TAG)
                    break;
                return nullptr;
            }
            if (static_cast<size_t>(next) >= n && soap->position <= 0)
                break;
            std::int64_t position = 0;
            if (itemPosition(soap, shape, position)) {
                if (position < 0 || static_cast<size_t>(position) >= n) {
                    soap->error = SOAP_IOB;
                    return nullptr;
                }
                unwritten.clear();
                next = position;
            }
            if (!kind.readItem(soap, nullptr, &items[next], kind.itemType))
                return nullptr;
            ++next;
        }
    } else if (!readUndetermined(soap, a, kind)) {
        return nullptr;
    }
    soap->error = SOAP_OK;
    if (soap_element_end_in(soap, tag))
        return nullptr;
    return a;
}

const ArrayKind<unsignedByteArray, unsigned char> kByteItems{"xsd:unsignedByte", SOAP_TYPE_unsignedByteArray,
                                                             SOAP_TYPE_xsd__unsignedByte, soap_in_xsd__unsignedByte,
                                                             soap_out_xsd__unsignedByte};
const ArrayKind<unsignedLongArray, unsigned int> kLongItems{"xsd:unsignedLong", SOAP_TYPE_unsignedLongArray,
                                                            SOAP_TYPE_xsd__unsignedLong, soap_in_xsd__unsignedLong,
                                                            soap_out_xsd__unsignedLong};
const ArrayKind<unsignedShortArray, unsigned short> kShortItems{
    "xsd:unsignedShort", SOAP_TYPE_unsignedShortArray, SOAP_TYPE_xsd__unsignedShort, soap_in_xsd__unsignedShort,
    soap_out_xsd__unsignedShort};

}  // namespace

#define KAVORM_ARRAY_SERIALIZERS(NAME, KIND)                                                                  \
  SOAP_FMAC1 void SOAP_FMAC2 soap_default_##NAME(struct soap*, NAME* a) {                                     \
    a->__ptr = nullptr;                                                                                       \
    a->__size = 0;                                                                                            \
    a->__offset = 0;                                                                                          \
  }                                                                                                           \
  SOAP_FMAC1 void SOAP_FMAC2 soap_serialize_##NAME(struct soap* soap, const NAME* a) {                        \
    markArray(soap, a, KIND.typeId);                                                                          \
  }                                                                                                           \
  SOAP_FMAC1 int SOAP_FMAC2 soap_out_##NAME(struct soap* soap, const char* tag, int id, const NAME* a,        \
                                            const char* type) {                                               \
    return writeArray(soap, tag, id, a, type, KIND);                                                          \
  }                                                                                                           \
  SOAP_FMAC1 NAME* SOAP_FMAC2 soap_in_##NAME(struct soap* soap, const char* tag, NAME* a, const char*) {      \
    return memory::guarded(soap, static_cast<NAME*>(nullptr), [&] { return readArray(soap, tag, a, KIND); }); \
  }

KAVORM_ARRAY_SERIALIZERS(unsignedByteArray, kByteItems)
KAVORM_ARRAY_SERIALIZERS(unsignedLongArray, kLongItems)
KAVORM_ARRAY_SERIALIZERS(unsignedShortArray, kShortItems)
