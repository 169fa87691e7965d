/*
 * Turns a parsed request into reply XML and a short text saying what was answered. behaviourFor
 * layers the settings, and answerFor carries out the resulting behaviour. Requests that cannot be
 * served and configured faults return before the model is asked, so they leave its state alone.
 * Otherwise the model's result or a made-up module failure is adjusted field by field, written as
 * XML and, if so configured, damaged last.
 */
#include "answer.h"

#include "hex_text.h"
#include "module_model.h"
#include "record_values.h"
#include "reply_table.h"
#include "reply_writer.h"

#include <atomic>
#include <cstring>

namespace kavorm::simulator {
namespace {

using catalogue::Record;

// Null when there is no reply table, the request has no record, or the table has no entry for its
// type. The result points into the settings' table.
const ElementAnswer* elementAnswerOf(const Request& request, const ServiceSettings& s) {
    if (!s.replies || !request.record)
        return nullptr;
    auto it = s.replies->elements.find(request.type);
    return it == s.replies->elements.end() ? nullptr : &it->second;
}

// The service's own namespaces, for a request in another one.
std::string serviceNamespaces(const struct Namespace* table) {
    std::string text;
    // The table ends at the row whose id is null.
    for (const Namespace* row = table; row && row->id; ++row) {
        if (std::strncmp(row->id, "Vorm", 4) != 0)
            continue;
        text += (text.empty() ? "\"" : ", \"") + std::string(row->ns) + "\"";
    }
    return text;
}

std::string notServed(const Request& request, const ServiceSettings& s) {
    std::string text = "operation " + request.element;
    if (!request.elementNamespace.empty())
        text += " of namespace \"" + request.elementNamespace + "\"";
    return text + " is not served (the service's namespaces: " + serviceNamespaces(s.namespaces) + ")";
}

// "changing": in a successful reply, the number of the answer is appended
// to each byte array, or added to the first unsigned number where there is
// no byte array.
void change(struct soap* soap, const Record& reply, void* data) {
    // One counter for the whole process, shared by all requests; being atomic, it gives
    // simultaneous answers different numbers. The first is 1.
    static std::atomic<unsigned long> answers{0};
    const std::string number = std::to_string(++answers);
    bool changed = false;
    for (const catalogue::Shown& f : catalogue::show(reply, data)) {
        // Just the fields directly in the reply are considered: optional arrays and arrays inside
        // embedded records stay as they are.
        if (f.kind != catalogue::Kind::ByteArray)
            continue;
        // Passed as hexadecimal because plain text would gain a terminating zero. On the third
        // answer the bytes "abc" become "abc3".
        catalogue::setField(soap, reply, data, f.name, "hex:" + hex::toHex(f.bytes + number));
        changed = true;
    }
    for (const catalogue::Shown& f : catalogue::show(reply, data)) {
        if (changed || f.kind != catalogue::Kind::ULong)
            continue;
        // The mask keeps the sum within the 32 bits that setField accepts: 4294967295 plus 1
        // becomes 0.
        catalogue::setField(soap, reply, data, f.name,
                            std::to_string((std::stoul(f.number) + std::stoul(number)) & 0xffffffffUL));
        changed = true;
    }
}

// Gives "0/5" for return value 0 with syserrno 5, and "0" where the record has no syserrno. A
// missing return value is shown as 0.
std::string statusText(const catalogue::StatusPair& status) {
    return std::to_string(status.returnValue.value_or(0)) +
           (status.syserrno ? "/" + std::to_string(*status.syserrno) : "");
}

}  // namespace

// The layers go from general to specific: the defaults, then the entry for the request's element,
// then the entry for the requested key, so the key has the last word.
Behaviour behaviourFor(const Request& request, const ServiceSettings& s) {
    Behaviour b = s.defaults;
    if (const ElementAnswer* element = elementAnswerOf(request, s))
        b = b.overriddenBy(element->behaviour);
    if (request.configurationValue) {
        // `values` is used without a test and must be set whenever a configuration value can be
        // requested.
        auto it = s.values->keys.find(request.key);
        if (it != s.values->keys.end())
            b = b.overriddenBy(it->second.behaviour);
    }
    return b;
}

Answer answerFor(const Request& request, const Behaviour& b, const ServiceSettings& s) {
    const struct Namespace* namespaces = s.namespaces;
    // Has to come before the general error test, which would also catch this case but report a
    // bare error number without the element and the namespaces served.
    if (request.error == SOAP_TAG_MISMATCH && !request.element.empty() && !request.record)
        return {faultReply(namespaces, true, notServed(request, s)), true,
                notServed(request, s) + ", SOAP Fault Client"};
    if (request.error) {
        std::string text = "request not understood (error " + std::to_string(request.error) + ")";
        if (request.error == SOAP_VERSIONMISMATCH && !request.element.empty())
            text += " at " + request.element +
                    (request.elementNamespace.empty() ? "" : " of namespace \"" + request.elementNamespace + "\"");
        return {faultReply(namespaces, true, text), true,
                "unreadable request (error " + std::to_string(request.error) + "), SOAP Fault Client"};
    }
    // A request that was read without error can still be of a type for which the model has no
    // reply.
    const Record* modelReply = ModuleModel::replyOf(request.type);
    if (!modelReply)
        return {faultReply(namespaces, true, "operation " + request.element + " is not served"), true,
                "operation " + request.element + " not served, SOAP Fault Client"};

    // With no content configured, the model's ordinary value is sent.
    const Content content = b.content.value_or(Content::Value);
    switch (content) {
    case Content::FaultClient:
        return {faultReply(namespaces, true, "the module refuses the request"), true, "SOAP Fault Client"};
    case Content::FaultServer: return {faultReply(namespaces, false, "the module failed"), true, "SOAP Fault Server"};
    case Content::ModuleFailure:
    case Content::Value:
    case Content::Malformed: break;
    }

    const ElementAnswer* over = elementAnswerOf(request, s);
    // A configured reply record takes the place of the one the model would use.
    const Record& reply = over && over->reply ? *over->reply : *modelReply;
    // Owns the context in which the reply's data is allocated, so it has to live until the XML has
    // been written.
    ReplyMessage message(namespaces);
    Answer a;
    void* data = nullptr;
    if (content == Content::ModuleFailure) {
        // The module failed: nothing is done.
        data = catalogue::create(message.soap(), reply);
        if (data)
            catalogue::setStatus(reply, data, b.returnValue.value_or(-1), b.syserrno.value_or(5));
        a.what = "module failure " + std::to_string(b.returnValue.value_or(-1)) + "/" +
                 std::to_string(b.syserrno.value_or(5));
    } else {
        std::string saveError;
        // Runs even when another reply record is configured, so the request still takes effect in
        // the model.
        void* done = s.model->perform(request.type, request.record, message.soap(), saveError);
        // A failed save is logged, and the request is answered all the same.
        if (!saveError.empty())
            s.log->line("the state was not saved: " + saveError);
        // The addresses tell whether the reply record was replaced. If so, a new record with
        // default fields is created; if the model returned null, that null is kept and leads to
        // the out-of-memory fault below.
        data = &reply == modelReply || !done ? done : catalogue::create(message.soap(), reply);
        if (data && data != done) {
            // Of the model's result, a replaced reply record takes over the status pair and
            // nothing else.
            const catalogue::StatusPair status = catalogue::statusOf(*modelReply, done);
            catalogue::setStatus(reply, data, status.returnValue.value_or(0), status.syserrno.value_or(0));
        }
    }
    if (!data)
        return {faultReply(namespaces, false, "out of memory"), true, "out of memory, SOAP Fault Server"};
    // Applied after the model's values and the failure status, so the configured fields win over
    // both.
    if (over)
        for (const auto& [path, text] : over->fields)
            catalogue::setField(message.soap(), reply, data, path, text);

    // Read after the configured fields are in place: a return value set there decides whether the
    // reply counts as successful and may be changed.
    const catalogue::StatusPair status = catalogue::statusOf(reply, data);
    if (content != Content::ModuleFailure && b.changing.value_or(false) && status.returnValue.value_or(0) == 0)
        change(message.soap(), reply, data);
    a.xml = message.write(reply, data);
    // The text for a module failure was set where the failure was made.
    if (content == Content::ModuleFailure) {
    } else if (request.configurationValue && &reply == modelReply) {
        // The cast relies on the model answering a configuration value request with this record
        // type, which is why a replaced reply record takes the other branch.
        const auto* value = static_cast<const VormCommonPrivate__ByteArrayResponse*>(data);
        a.what = status.returnValue.value_or(0) == 0 ? "value " + std::to_string(value->sArray.__size) + " bytes"
                                                     : "unknown key";
    } else {
        a.what = std::string(reply.name) + " " + statusText(status);
    }
    if (content == Content::Malformed) {
        // Works on the finished XML, so it has to follow the writing.
        a.xml = malformed(a.xml);
        a.what += ", malformed";
    }
    return a;
}

}  // namespace kavorm::simulator
