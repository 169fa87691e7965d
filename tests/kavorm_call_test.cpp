// kavorm-call beside the library: the configuration-value request it sends
// is the library's own, byte for byte; and the record catalogue it builds
// requests and shows replies with reaches every field of every record of
// the vocabulary list.
#include "support/fake_module.h"
#include "support/messages.h"
#include "support/process.h"
#include "targets/read_target.h"

#include "record_catalogue.h"
#include "record_values.h"

#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

std::string callProgram() { return KAVORM_CALL_PROGRAM; }

struct BytesCase {
    std::string name;
    std::string key;
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

TEST(KavormCall, SendsTheConfigurationValueRequestAsTheLibrarySendsIt) {
    const BytesCase cases[] = {
        {"TextKey", "hostname", {}},
        {"EmptyKey", "", {}},
        {"EscapedKey", "a<&>\"b", {}},
        {"OtherServiceUriBase", "hostname", {{"KAVORM_SERVICE_URI_BASE", "urn:bench:"}}},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeModule library({reply(0, 0, {0})});
        ReadCall read;
        read.host = library.host();
        read.key = c.key;
        for (const auto& [name, value] : c.environment)
            read.environment.emplace_back(name, *value);
        // The fake module answers in the build's namespace: read in another, the reply is no match (-7).
        const int expectedRc = c.environment.empty() ? 0 : -7;
        EXPECT_EQ(makeInProcessTarget()->read(read).rc, expectedRc);

        FakeModule tool({reply(0, 0, {0})});
        ProgramOptions options;
        options.environment = c.environment;
        ProgramRun run = runProgram({callProgram(), tool.host(), "GetConfigurationValue", "key=" + c.key}, options);
        EXPECT_EQ(run.exitCode, expectedRc ? 1 : 0) << run.err;
        const std::string sent = tool.received();
        EXPECT_EQ(sent, library.received());
        if (!c.environment.empty()) {
            EXPECT_NE(sent.find("\"urn:bench:VormCommonPrivate.xsd\""), std::string::npos) << sent;
        }
    }
}

// A value of `kind` other than its default, as text, and how it is shown.
struct Sample {
    std::string text;
    std::string number;  // the number kinds
    std::string bytes;   // the byte kinds
};

Sample sampleOf(catalogue::Kind kind) {
    using catalogue::Kind;
    switch (kind) {
    case Kind::Int: return {"-2147483648", "-2147483648", ""};
    case Kind::ULong: return {"4294967295", "4294967295", ""};
    case Kind::Double: return {"-41.25", "-41.25", ""};
    case Kind::Fixed16:
    case Kind::OptionalFixed16Param: return {"hex:00ff7f", "", std::string("\x00\xff\x7f", 3) + std::string(13, '\0')};
    case Kind::Fixed32: return {"hex:01", "", "\x01" + std::string(31, '\0')};
    default: return {"hex:00ff7f", "", std::string("\x00\xff\x7f", 3)};
    }
}

// The shown field at `path`, or null.
const catalogue::Shown* shownAt(const std::vector<catalogue::Shown>& fields, const std::string& path) {
    const auto dot = path.find('.');
    for (const catalogue::Shown& f : fields) {
        if (f.name != path.substr(0, dot))
            continue;
        if (dot == std::string::npos)
            return &f;
        return shownAt(f.fields, path.substr(dot + 1));
    }
    return nullptr;
}

// Every field path of every record: set from text, shown with that value,
// and every other field still at its default.
TEST(RecordCatalogue, SetsAndShowsEveryFieldOfEveryRecord) {
    for (const catalogue::Record& record : catalogue::records()) {
        for (const catalogue::FieldPath& path : catalogue::fieldPaths(record)) {
            SCOPED_TRACE(std::string(record.name) + " " + path.path);
            struct soap soap;
            void* data = catalogue::create(&soap, record);
            const Sample sample = sampleOf(path.kind);
            ASSERT_EQ(catalogue::setField(&soap, record, data, path.path, sample.text), "");
            const std::vector<catalogue::Shown> shown = catalogue::show(record, data);
            for (const catalogue::FieldPath& other : catalogue::fieldPaths(record)) {
                const catalogue::Shown* f = shownAt(shown, other.path);
                ASSERT_NE(f, nullptr) << other.path;
                if (other.path == path.path) {
                    EXPECT_TRUE(f->present);
                    if (other.kind == catalogue::Kind::OptionalFixed16Param)
                        f = &f->fields.at(0);  // the parameter record's 16 bytes
                    EXPECT_EQ(f->number, sample.number);
                    EXPECT_EQ(f->bytes, sample.bytes);
                } else if (f->present && catalogue::embedded(other.kind) == nullptr) {
                    EXPECT_TRUE(f->number == "0" || f->number.empty()) << other.path << " " << f->number;
                    EXPECT_EQ(f->bytes.find_first_not_of('\0'), std::string::npos) << other.path;
                }
            }
            soap_destroy(&soap);
            soap_end(&soap);
        }
    }
}

struct BadValue {
    catalogue::Kind kind;
    std::string text;
};

TEST(RecordCatalogue, RefusesValuesThatDoNotFitTheirKind) {
    using catalogue::Kind;
    const BadValue cases[] = {
        {Kind::Int, "2147483648"},
        {Kind::Int, "1.5"},
        {Kind::Int, ""},
        {Kind::Int, " 1"},
        {Kind::ULong, "-1"},
        {Kind::ULong, "4294967296"},
        {Kind::ULong, "0x10"},
        {Kind::Double, "warm"},
        {Kind::Double, "1e999"},
        {Kind::Double, ""},
        {Kind::ByteArray, "hex:0"},
        {Kind::OptionalBase64, "hex:zz"},
        {Kind::Fixed16, "hex:" + std::string(34, '0')},
        {Kind::OptionalByteArray, "@no-such-file.bin"},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(std::string(catalogue::kindName(c.kind)) + " \"" + c.text + "\"");
        // The first field of this kind in the list, wherever it is.
        const catalogue::Record* record = nullptr;
        std::string path;
        for (const catalogue::Record& r : catalogue::records())
            for (const catalogue::FieldPath& p : catalogue::fieldPaths(r))
                if (!record && p.kind == c.kind) {
                    record = &r;
                    path = p.path;
                }
        ASSERT_NE(record, nullptr);
        struct soap soap;
        void* data = catalogue::create(&soap, *record);
        EXPECT_NE(catalogue::setField(&soap, *record, data, path, c.text), "");
        soap_destroy(&soap);
        soap_end(&soap);
    }
}

}  // namespace
}  // namespace kavorm::test
