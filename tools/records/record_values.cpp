/*
 * Reaches the fields of a record through the catalogue: the field's offset gives the place, and
 * its kind decides the C++ type that place is cast to. Text becomes a value in setField, and
 * values become text or bytes in show; both follow embedded() into nested records by recursion.
 * Arrays and optional records created on the way are allocated from the gSOAP context, so a filled
 * record must not outlive that context's memory. The status functions share one search order, so
 * that the pair replaced is the pair that was read.
 */
#include "record_values.h"

#include "hex_text.h"
#include "number_text.h"
#include "service/limits.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kavorm::catalogue {
namespace {

// Unchecked arithmetic: `data` must be a record of the type that `f` was taken from.
char* at(void* data, const Field& f) { return static_cast<char*>(data) + f.offset; }
const char* at(const void* data, const Field& f) { return static_cast<const char*>(data) + f.offset; }

// Also true for OptionalFixed16Param, whose record is referenced and not held in place; pointsTo
// tells the two apart.
bool embeds(Kind kind) { return embedded(kind) != nullptr; }
// The kinds whose place in the record holds a pointer, with null for an absent value.
bool pointsTo(Kind kind) {
    return kind == Kind::OptionalByteArray || kind == Kind::OptionalBase64 || kind == Kind::OptionalFixed16Param;
}

// strtod itself would skip leading white space, so that is refused first. The whole text must be
// consumed, which refuses "4x", and a value out of range such as 1e999 is refused through errno.
std::optional<double> doubleOf(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (*end || errno == ERANGE)
        return std::nullopt;
    return value;
}

// The extra byte keeps the request above zero for an empty value; it is neither filled nor counted
// in the array's size.
unsigned char* copyOut(struct soap* soap, const std::string& bytes) {
    // Never null: an empty value is an empty array, not an absent one.
    auto* p = static_cast<unsigned char*>(soap_malloc(soap, bytes.size() + 1));
    if (p)
        std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Stores the bytes at `place`, the address of the field itself. A ByteArray lies there directly,
// while the optional kinds get a newly allocated structure and have their pointer replaced. The
// result is empty on success, otherwise the end of a sentence that setField begins with the
// field's name.
std::string setBytes(struct soap* soap, Kind kind, char* place, const std::string& bytes) {
    switch (kind) {
    case Kind::ByteArray:
    case Kind::OptionalByteArray: {
        kv_unsignedByteArray* array = reinterpret_cast<kv_unsignedByteArray*>(place);
        if (kind == Kind::OptionalByteArray) {
            auto*& pointer = *reinterpret_cast<kv_unsignedByteArray**>(place);
            pointer = static_cast<kv_unsignedByteArray*>(soap_malloc(soap, sizeof(kv_unsignedByteArray)));
            array = pointer;
        }
        if (!array || !(array->__ptr = copyOut(soap, bytes)))
            return "out of memory";
        // setField has compared the size with kMaxToolValueBytes before it is narrowed here.
        array->__size = static_cast<int>(bytes.size());
        array->__offset = 0;
        return "";
    }
    case Kind::OptionalBase64: {
        auto*& pointer = *reinterpret_cast<kv_base64Binary**>(place);
        pointer = static_cast<kv_base64Binary*>(soap_malloc(soap, sizeof(kv_base64Binary)));
        if (!pointer || !(pointer->__ptr = copyOut(soap, bytes)))
            return "out of memory";
        pointer->__size = static_cast<int>(bytes.size());
        return "";
    }
    case Kind::Fixed16:
    case Kind::Fixed32: {
        // Plain text arrives with its terminating zero counted: 16 characters make 17 bytes and
        // are refused for the 16-byte kind, while the same characters given as "hex:" fit.
        const std::size_t n = kind == Kind::Fixed16 ? 16 : 32;
        if (bytes.size() > n)
            return "takes at most " + std::to_string(n) + " bytes, not " + std::to_string(bytes.size());
        // Cleared first, so that a shorter value is followed by zeros and nothing of an earlier
        // one remains: "hex:0102" in 16 bytes gives 01 02 and fourteen zeros.
        std::memset(place, 0, n);
        std::memcpy(place, bytes.data(), bytes.size());
        return "";
    }
    default: return "is no byte field";
    }
}

// The embedded record of field `f` in `data`, created when it is a null
// reference.
void* embeddedData(struct soap* soap, const Field& f, void* data) {
    if (!pointsTo(f.kind))
        return at(data, f);
    // A record that is already there is kept, so that several paths into it add up; a new one
    // starts with its defaults.
    void*& pointer = *reinterpret_cast<void**>(at(data, f));
    if (!pointer)
        pointer = create(soap, *embedded(f.kind));
    return pointer;
}

// A null pointer and a size of zero or less both give an empty string.
std::string bytesOf(const unsigned char* p, int size) {
    return p && size > 0 ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size)) : "";
}

}  // namespace

std::optional<std::string> bytesOfText(const std::string& text, std::string& error) {
    // The prefixes are tested first, so a literal text that itself begins with "hex:" or "@" has
    // to be written in hexadecimal.
    if (text.rfind("hex:", 0) == 0) {
        auto bytes = hex::fromHex(text.substr(4));
        if (!bytes) {
            error = "\"" + text.substr(4) + "\" is no even number of hexadecimal digits";
            return std::nullopt;
        }
        return std::string(bytes->begin(), bytes->end());
    }
    if (text.rfind("@", 0) == 0) {
        std::ifstream file(text.substr(1), std::ios::binary);
        if (!file) {
            error = "cannot read " + text.substr(1) + ": " + std::strerror(errno);
            return std::nullopt;
        }
        std::ostringstream bytes;
        // An empty file inserts nothing and puts the string stream into its fail state, but str()
        // still returns the empty string that is wanted.
        bytes << file.rdbuf();
        return bytes.str();
    }
    // "abc" gives four bytes, and an empty text gives one.
    return text + '\0';
}

// Takes one step of the path per call: for "sResponse.iReturnValue" it finds sResponse here and
// calls itself on the record inside with "iReturnValue". The messages are worded to follow a
// subject that the caller supplies. A number that is refused leaves the field as it was.
std::string setField(struct soap* soap, const Record& record, void* data, const std::string& path,
                     const std::string& text) {
    // Without a dot this is npos, and substr(0, npos) then yields the whole path.
    const auto dot = path.find('.');
    const Field* f = record.field(path.substr(0, dot));
    if (!f)
        return "has no field \"" + path.substr(0, dot) + "\"";
    if (dot != std::string::npos) {
        if (!embeds(f->kind))
            return "field \"" + std::string(f->name) + "\" holds no record";
        void* inner = embeddedData(soap, *f, data);
        if (!inner)
            return "out of memory";
        return setField(soap, *embedded(f->kind), inner, path.substr(dot + 1), text);
    }
    const std::string what = std::string(f->name) + " (" + kindName(f->kind) + ")";
    switch (f->kind) {
    case Kind::Int: {
        auto n = tools::parseInteger(text, -2147483647LL - 1, 2147483647LL);
        if (!n)
            return what + " needs a decimal number from -2147483648 to 2147483647, not \"" + text + "\"";
        *reinterpret_cast<int*>(at(data, *f)) = static_cast<int>(*n);
        return "";
    }
    // The member is a 32-bit unsigned int despite the kind's name, hence the upper bound.
    case Kind::ULong: {
        auto n = tools::parseInteger(text, 0, 4294967295LL);
        if (!n)
            return what + " needs a decimal number from 0 to 4294967295, not \"" + text + "\"";
        *reinterpret_cast<unsigned int*>(at(data, *f)) = static_cast<unsigned int>(*n);
        return "";
    }
    case Kind::Double: {
        auto d = doubleOf(text);
        if (!d)
            return what + " needs a number such as 41.5 or -2e3, not \"" + text + "\"";
        *reinterpret_cast<double*>(at(data, *f)) = *d;
        return "";
    }
    case Kind::Status:
    case Kind::PrivateStatus:
    case Kind::ByteArrayStatus:
        // Names the first field of the embedded record as an example of a path that can be set.
        return what + " is a record: set its fields, for example " + f->name + "." +
               embedded(f->kind)->fields.front().name + "=0";
    case Kind::OptionalFixed16Param: {
        // The 16 bytes of the parameter record, given directly.
        void* inner = embeddedData(soap, *f, data);
        if (!inner)
            return "out of memory";
        // The text goes to whichever field stands first in the parameter record, so the order of
        // its fields in the list matters here.
        return setField(soap, *embedded(f->kind), inner, embedded(f->kind)->fields.front().name, text);
    }
    case Kind::ByteArray:
    case Kind::OptionalByteArray:
    case Kind::OptionalBase64:
    case Kind::Fixed16:
    case Kind::Fixed32: {
        std::string error;
        auto bytes = bytesOfText(text, error);
        if (!bytes)
            return what + ": " + error;
        // The limit is in bytes; the shift by 20 turns it into MiB for the message.
        if (bytes->size() > limits::kMaxToolValueBytes)
            return what + ": more than " + std::to_string(limits::kMaxToolValueBytes >> 20) + " MiB";
        error = setBytes(soap, f->kind, at(data, *f), *bytes);
        return error.empty() ? "" : what + " " + error;
    }
    }
    return what + " cannot be set";
}

// Status records are replaced by the paths of their own fields. OptionalFixed16Param stays a
// single entry, because setField takes its bytes directly under the field's own name.
std::vector<FieldPath> fieldPaths(const Record& record) {
    std::vector<FieldPath> paths;
    for (const Field& f : record.fields) {
        if (embeds(f.kind) && f.kind != Kind::OptionalFixed16Param) {
            for (const FieldPath& inner : fieldPaths(*embedded(f.kind)))
                paths.push_back({std::string(f.name) + "." + inner.path, inner.kind});
        } else {
            paths.push_back({f.name, f.kind});
        }
    }
    return paths;
}

// Tries growing precision until the text reads back as the same value: 41.5 gives "4e+01", then
// "42", then "41.5", which matches. For an IEEE double 17 significant digits are enough. NaN
// compares unequal even to itself, so it needs its own test to stop at the first attempt.
std::string doubleText(double value) {
    char text[64];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, value);
        if (std::strtod(text, nullptr) == value || std::isnan(value))
            break;
    }
    return text;
}

// Gives one entry per field in the order of the list. The bytes are copied, so the result stays
// usable when the record is changed afterwards.
std::vector<Shown> show(const Record& record, const void* data) {
    std::vector<Shown> shown;
    for (const Field& f : record.fields) {
        Shown s;
        s.name = f.name;
        s.kind = f.kind;
        const char* p = at(data, f);
        switch (f.kind) {
        case Kind::Int: s.number = std::to_string(*reinterpret_cast<const int*>(p)); break;
        case Kind::ULong: s.number = std::to_string(*reinterpret_cast<const unsigned int*>(p)); break;
        case Kind::Double: s.number = doubleText(*reinterpret_cast<const double*>(p)); break;
        // These records lie inside the outer one, so the field's address is already the address of
        // the inner record.
        case Kind::Status:
        case Kind::PrivateStatus:
        case Kind::ByteArrayStatus: s.fields = show(*embedded(f.kind), p); break;
        case Kind::OptionalFixed16Param: {
            // Here the field holds a pointer, which has to be read before the record can be shown.
            const void* inner = *reinterpret_cast<const void* const*>(p);
            s.present = inner != nullptr;
            if (inner)
                s.fields = show(*embedded(f.kind), inner);
            break;
        }
        case Kind::ByteArray: {
            auto* array = reinterpret_cast<const kv_unsignedByteArray*>(p);
            s.bytes = bytesOf(array->__ptr, array->__size);
            break;
        }
        case Kind::OptionalByteArray: {
            auto* array = *reinterpret_cast<const kv_unsignedByteArray* const*>(p);
            // Tells an absent array from an empty one, since `bytes` is empty for both.
            s.present = array != nullptr;
            if (array)
                s.bytes = bytesOf(array->__ptr, array->__size);
            break;
        }
        case Kind::OptionalBase64: {
            auto* binary = *reinterpret_cast<const kv_base64Binary* const*>(p);
            s.present = binary != nullptr;
            if (binary)
                s.bytes = bytesOf(binary->__ptr, binary->__size);
            break;
        }
        // Shown at full length, zeros at the end included: a value set from two bytes comes back
        // as 16.
        case Kind::Fixed16: s.bytes.assign(p, 16); break;
        case Kind::Fixed32: s.bytes.assign(p, 32); break;
        }
        shown.push_back(std::move(s));
    }
    return shown;
}

// Looks at the record's own fields first and then, depth first, at the records embedded in place.
StatusPair statusOf(const Record& record, const void* data) {
    StatusPair pair;
    if (const Field* f = record.field("iReturnValue"); f && f->kind == Kind::Int)
        pair.returnValue = *reinterpret_cast<const int*>(at(data, *f));
    if (const Field* f = record.field("syserrno"); f && f->kind == Kind::Int)
        pair.syserrno = *reinterpret_cast<const int*>(at(data, *f));
    // Tests whether a value is present, not whether it is nonzero: a return value of 0 also ends
    // the search.
    if (pair.returnValue)
        return pair;
    for (const Field& f : record.fields) {
        // Referenced records are passed over; their place holds a pointer, which may be null.
        if (!embeds(f.kind) || pointsTo(f.kind))
            continue;
        StatusPair inner = statusOf(*embedded(f.kind), at(data, f));
        if (inner.returnValue)
            return inner;
    }
    return pair;
}

// Does nothing when neither the record nor one embedded in place has an iReturnValue of kind Int.
void setStatus(const Record& record, void* data, int returnValue, int syserrno) {
    const Field* r = record.field("iReturnValue");
    if (r && r->kind == Kind::Int) {
        *reinterpret_cast<int*>(at(data, *r)) = returnValue;
        if (const Field* e = record.field("syserrno"); e && e->kind == Kind::Int)
            *reinterpret_cast<int*>(at(data, *e)) = syserrno;
        return;
    }
    for (const Field& f : record.fields) {
        // Asks statusOf whether a pair is present below this field, so that the write descends
        // into the same record as the read.
        if (!embeds(f.kind) || pointsTo(f.kind) || !statusOf(*embedded(f.kind), at(data, f)).returnValue)
            continue;
        setStatus(*embedded(f.kind), at(data, f), returnValue, syserrno);
        return;
    }
}

}  // namespace kavorm::catalogue
