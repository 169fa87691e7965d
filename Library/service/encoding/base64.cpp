// Serializer of "xsd:base64Binary".
#include "service/encoding/base64.h"

#include "service/encoding/xml_reading.h"
#include "service/limits.h"
#include "service/plugins/reply_memory.h"
#include "service/runtime/message_memory.h"

#include <cstring>

namespace kavorm::base64 {
namespace {

// Converts between raw bytes and base64 text, and plugs that conversion into the gSOAP reader and
// writer of one binary element type. On output the bytes are encoded into a string and sent
// between the start and end tags. On input the start tag is handled first, then the text is
// gathered in a growing block, decoded over itself and trimmed to the bytes it gave. The element
// value is a pointer and a count, with null and zero standing for empty content.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet: the index of a character there, or -1. A byte above 127 matches no range
// whether char is signed or not.
int digitOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string encode(const unsigned char* data, size_t size) {
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, so the
    // string does not grow again.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // One byte left: its 8 bits fill two digits, the low 4 bits of the second being zero. 0x4D
    // gives 19 and 16, hence "TQ==".
    if (size - i == 1) {
        unsigned v = unsigned{data[i]} << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.append("==");
    } else if (size - i == 2) {
        // Two bytes left give three digits: 0x4D 0x61 become 19, 22 and 4, hence "TWE=".
        unsigned v = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

bool decode(const char* text, size_t length, unsigned char* out, size_t& size) {
    size = 0;
    unsigned group = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        // Compared as unsigned, so that bytes above 127 do not turn negative. Code 0 is not white
        // space here and is refused by digitOf.
        if (static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32)
            continue;
        if (c == '=')
            break;
        int d = digitOf(c);
        if (d < 0)
            return false;
        group = (group << 6) | static_cast<unsigned>(d);
        if (++count == 4) {
            // Three bytes from four characters, the last of them at i.
            out[size++] = static_cast<unsigned char>(group >> 16);
            out[size++] = static_cast<unsigned char>(group >> 8);
            out[size++] = static_cast<unsigned char>(group);
            group = 0;
            count = 0;
        }
    }
    // Two digits carry 12 bits, of which the low 4 are dropped: "TQ" gives 19 * 64 + 16 = 1232,
    // and 1232 >> 4 is 0x4D.
    if (count == 2) {
        out[size++] = static_cast<unsigned char>(group >> 4);
    } else if (count == 3) {
        // Three digits carry 18 bits, the low 2 dropped: "TWE" gives 79236, whose shifts by 10 and
        // 2 yield 0x4D and 0x61.
        out[size++] = static_cast<unsigned char>(group >> 10);
        out[size++] = static_cast<unsigned char>(group >> 2);
    }
    return true;
}

}  // namespace kavorm::base64

namespace {

// soap_get gives these negative codes for markup, so they cannot be mistaken for a character of
// the content.
constexpr soap_wchar kStartTagCode = static_cast<soap_wchar>(-2);
constexpr soap_wchar kEndTagCode = static_cast<soap_wchar>(-3);

const char* const kBase64Names[] = {"base64Binary", "base64", nullptr};

}  // namespace

SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__base64Binary(struct soap*, struct kv_base64Binary* a) {
    a->__ptr = nullptr;
    a->__size = 0;
}

// The cast lets gSOAP read the record from __ptr on as its own array header, so the order of the
// fields from there matters.
SOAP_FMAC1 void SOAP_FMAC2 soap_serialize_xsd__base64Binary(struct soap* soap, const struct kv_base64Binary* a) {
    if (a->__ptr)
        soap_array_reference(soap, a, reinterpret_cast<const struct soap_array*>(&a->__ptr), 1,
                             SOAP_TYPE_xsd__base64Binary);
}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__base64Binary(struct soap* soap, const char* tag, int id,
                                                     const struct kv_base64Binary* a, const char* type) {
    return kavorm::memory::guarded(soap, SOAP_EOM, [&] {
        std::string text;
        // An empty value skips encoding and is written as an element with empty text.
        if (a->__ptr && a->__size > 0)
            text = kavorm::base64::encode(a->__ptr, static_cast<size_t>(a->__size));
        if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, SOAP_TYPE_xsd__base64Binary), type) ||
            soap_send(soap, text.c_str()))
            return soap->error;
        return soap_element_end_out(soap, tag);
    });
}

namespace {

// Characters of base64 text first set aside.
constexpr size_t kFirstCapacity = 256;

// The content of a base64Binary element whose start has been read: its text
// taken into one block of message memory that doubles as it fills (counted
// against the read's memory limit, never through a container that throws),
// decoded in place and cut to the bytes.
struct kv_base64Binary* readContent(struct soap* soap, const char* tag, struct kv_base64Binary* a) {
    using namespace kavorm;
    char* text = nullptr;
    size_t length = 0, capacity = 0;
    soap_wchar c = soap_get(soap);
    while (c != kStartTagCode && c != kEndTagCode && static_cast<int>(c) != EOF) {
        // Tested before each store, so length stays below capacity at the write. Capacity goes
        // 256, 512, 1024: the 257th character causes the second resize.
        if (length == capacity) {
            size_t grown = kFirstCapacity;
            if (capacity && __builtin_mul_overflow(capacity, size_t{2}, &grown)) {
                soap->error = SOAP_EOM;
                return nullptr;
            }
            auto* block = static_cast<char*>(message_memory::resize(soap, text, grown));
            if (!block)
                return nullptr;
            text = block;
            capacity = grown;
        }
        text[length++] = static_cast<char>(c);
        c = soap_get(soap);
    }
    if (static_cast<int>(c) == EOF) {
        soap->error = SOAP_EOF;
        return nullptr;
    }
    // Puts the tag code back, since soap_element_end_in has to meet it again.
    soap_unget(soap, c);
    auto* bytes = reinterpret_cast<unsigned char*>(text);
    size_t size = 0;
    const bool valid = !text || base64::decode(text, length, bytes, size);
    // The end tag is read before a bad text is reported, so a tag error takes precedence over
    // SOAP_TYPE.
    if (soap_element_end_in(soap, tag))
        return nullptr;
    if (!valid) {
        soap->error = SOAP_TYPE;
        return nullptr;
    }
    if (size > limits::kMaxItems) {
        soap->error = SOAP_EOM;  // more bytes than the value's count can hold
        return nullptr;
    }
    // Reached without text, or with text that holds no byte, such as white space alone. The block
    // is released and the value stays as the start left it.
    if (size == 0) {
        if (text)
            soap_dealloc(soap, text);
        return a;
    }
    // Shrinks the block to the decoded bytes: 400 digits sat in 512 bytes and leave 300.
    a->__ptr = static_cast<unsigned char*>(message_memory::resize(soap, bytes, size));
    if (!a->__ptr)
        return nullptr;
    a->__size = static_cast<int>(size);
    return a;
}

}  // namespace

SOAP_FMAC1 struct kv_base64Binary* SOAP_FMAC2 soap_in_xsd__base64Binary(struct soap* soap, const char* tag,
                                                                        struct kv_base64Binary* a, const char*) {
    using namespace kavorm;
    xml::Start start = xml::startValue(
        soap, tag, a, {SOAP_TYPE_xsd__base64Binary, false, nullptr},
        [](struct soap* s) { return xml::typeAdmitted(s, "xsd:base64Binary", kBase64Names); },
        soap_default_xsd__base64Binary);
    if (start == xml::Start::Error)
        return nullptr;
    // Without content there is no text or end tag left for readContent to consume.
    if (start != xml::Start::Content)
        return a;
    return readContent(soap, tag, a);
}
