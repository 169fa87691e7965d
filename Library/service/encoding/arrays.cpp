// Serializers of the SOAP-encoded arrays unsignedByteArray, unsignedLongArray
// and unsignedShortArray.
#include "service/encoding/array_shape.h"
#include "service/encoding/base_types.h"
#include "service/encoding/item_runs.h"
#include "service/encoding/xml_reading.h"
#include "service/limits.h"
#include "service/plugins/reply_memory.h"
#include "service/runtime/message_memory.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

using namespace kavorm;

// Items first set aside for an array of undetermined size.
constexpr size_t kFirstCapacity = 1024;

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
    // The declared size, __size + __offset, is written as it is, also where
    // the sum of the two ints passes an int.
    const long long declared = static_cast<long long>(a->__size) + a->__offset;
    if (soap->version == 2) {
        std::snprintf(size, sizeof size, "%lld", declared);
        if (soap_attribute(soap, "SOAP-ENC:itemType", kind.itemType) ||
            soap_attribute(soap, "SOAP-ENC:arraySize", size))
            return soap->error;
    } else {
        char offset[32];
        std::snprintf(offset, sizeof offset, "[%d]", a->__offset);
        std::snprintf(size, sizeof size, "%s[%lld", kind.itemType, declared);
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
    const size_t& next;
    bool cleared = false;
    void clear() {
        if (!cleared && items)
            std::memset(items + next, 0, (n - next) * sizeof(Item));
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

// The items an array declares beyond the size allocated at once (its
// dimensions' product less its offset, at most limits::kMaxItems), or 0
// when it declares none. Only a bound on the block's growth: nothing is
// allocated for items that do not come.
size_t declaredBeyondKnown(const arrays::Shape& shape) {
    if (shape.known || shape.dims.count <= 0)
        return 0;
    std::int64_t items = 1;
    for (int i = 0; i < shape.dims.count; ++i) {
        if (shape.dims.value[i] <= 0)
            return 0;
        if (__builtin_mul_overflow(items, shape.dims.value[i], &items) ||
            items > static_cast<std::int64_t>(limits::kMaxItems))
            return limits::kMaxItems;
    }
    return items > shape.offset ? static_cast<size_t>(items - shape.offset) : 0;
}

// Items of an array of undetermined size, one after another until no child
// follows, into one block of message memory that doubles as it fills (only
// the part written is touched; to `declared` items, then beyond it if more
// come) and is cut to the items read at the end. An
// item may be a reference or a reference's target: the block moves, the
// runtime's notes of them move with it.
template <typename Array, typename Item>
bool readUndetermined(struct soap* soap, Array* a, const ArrayKind<Array, Item>& kind, size_t declared) {
    ShakyGrounds shaky{soap};
    Item* items = nullptr;
    size_t size = 0, capacity = 0;
    for (;;) {
        if (size < capacity)
            size += items::readPlainRun(soap, items + size, capacity - size);
        // The run ended: with the array, at an item it leaves to the general
        // reader, or with the block full. The block grows only for an item
        // that is there, so an array that fills it exactly stays in it.
        if (soap_peek_element(soap)) {
            if (soap->error == SOAP_NO_TAG)
                break;
            return false;
        }
        if (size == capacity) {
            if (size >= limits::kMaxItems) {
                soap->error = SOAP_EOM;  // more items than the array's count can hold
                return false;
            }
            size_t grown = capacity ? std::min(capacity, limits::kMaxItems - capacity) + capacity : kFirstCapacity;
            // Up to the declared size the block grows to it and no further.
            if (declared > capacity && grown > declared)
                grown = declared;
            size_t bytes = 0;
            if (__builtin_mul_overflow(grown, sizeof(Item), &bytes)) {
                soap->error = SOAP_EOM;
                return false;
            }
            items = static_cast<Item*>(message_memory::resize(soap, items, bytes));
            if (!items)
                return false;
            capacity = grown;
        }
        items[size] = Item{};
        if (!kind.readItem(soap, nullptr, &items[size], kind.itemType))
            return false;
        ++size;
    }
    if (size == 0) {
        if (items)
            soap_dealloc(soap, items);  // (a null would release all of the message's memory)
        return true;
    }
    // size * sizeof(Item) bytes are in the block already: no overflow.
    a->__ptr = static_cast<Item*>(message_memory::resize(soap, items, size * sizeof(Item)));
    if (!a->__ptr)
        return false;
    a->__size = static_cast<int>(size);
    return true;
}

// Items of an array of known size n: n items allocated at once, up to n
// children read into them, positioned or in order. Every number that sizes
// or places an item was checked by the shape: n is at most
// limits::kMaxDeclaredItems, and a position is an index below n.
template <typename Array, typename Item>
bool readKnownSize(struct soap* soap, Array* a, const arrays::Shape& shape, const ArrayKind<Array, Item>& kind) {
    static_assert(limits::kMaxDeclaredItems <= INT_MAX, "__size holds every known size");
    if (shape.size < 0 || shape.size > limits::kMaxDeclaredItems) {
        soap->error = SOAP_IOB;
        return false;
    }
    const auto n = static_cast<size_t>(shape.size);
    size_t bytes = 0;
    if (__builtin_mul_overflow(n, sizeof(Item), &bytes)) {
        soap->error = SOAP_EOM;
        return false;
    }
    Item* items = nullptr;
    if (n > 0) {
        items = static_cast<Item*>(soap_malloc(soap, bytes));
        if (!items)
            return false;
    }
    a->__ptr = items;
    a->__size = static_cast<int>(n);
    size_t next = 0;
    UnwrittenItems<Item> unwritten{items, n, next};
    // Up to n children are read; those after the n-th, positioned or not,
    // are skipped with the rest of the content, as are unpositioned ones
    // that would continue past the last item.
    for (size_t read = 0; read < n; ++read) {
        if (next < n) {
            // A run of plain items counts as that many children read.
            const size_t room = std::min(n - next, n - read);
            const size_t run = items::readPlainRun(soap, items + next, room);
            next += run;
            read += run;
            if (read >= n)
                break;
        }
        if (soap_peek_element(soap)) {
            if (soap->error == SOAP_NO_TAG)
                break;
            return false;
        }
        arrays::Indices position;
        const bool positioned = arrays::peekedPosition(soap, position);
        if (next >= n && !positioned)
            break;
        if (positioned) {
            std::int64_t index = 0;
            if (arrays::placeIn(shape, position, index) != arrays::Position::At) {
                soap->error = SOAP_IOB;
                return false;
            }
            unwritten.clear();
            next = static_cast<size_t>(index);
        }
        // An item that is a reference leaves its slot to the reference's
        // resolution, which may never come: the slot holds 0 until then.
        items[next] = Item{};
        if (!kind.readItem(soap, nullptr, &items[next], kind.itemType))
            return false;
        ++next;
    }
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
    const arrays::Shape shape = arrays::readShape(soap);
    if (shape.outside) {
        soap->error = SOAP_IOB;
        return nullptr;
    }
    a->__offset = static_cast<int>(shape.offset);
    if (start == xml::Start::Empty || soap->null) {
        if (soap->body && soap_element_end_in(soap, tag))
            return nullptr;
        return a;
    }
    if (shape.known) {
        if (!readKnownSize(soap, a, shape, kind))
            return nullptr;
    } else if (!readUndetermined(soap, a, kind, declaredBeyondKnown(shape))) {
        return nullptr;
    }
    soap->error = SOAP_OK;
    if (xml::endElement(soap, tag))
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
