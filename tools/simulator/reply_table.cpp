/*
 * Turns the replies text into answers stored by request type. parseReplies hands each line that is
 * neither blank nor a comment to elementLine, which settles the reply element first and then takes
 * the other words as its fields or as fault modes. A line works on a copy of the request's answer,
 * stored only when the whole line is good; so several lines for one request add up, and a bad line
 * leaves the earlier answer as it was.
 */
#include "reply_table.h"

#include "module_model.h"
#include "record_values.h"

#include <sstream>

namespace kavorm::simulator {
namespace {

// The whole part before the first "=" must equal a path, so a mere beginning of one does not
// match; later "=" signs belong to the value.
bool isFieldOf(const catalogue::Record& reply, const std::string& word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos)
        return false;
    for (const catalogue::FieldPath& p : catalogue::fieldPaths(reply))
        if (word.compare(0, eq, p.path) == 0 && p.path.size() == eq)
            return true;
    return false;
}

std::string elementLine(const std::string& line, ReplyTable& table) {
    std::istringstream in(line);
    std::string name, word;
    in >> name;
    const catalogue::Record* request = catalogue::find(name, true);
    if (!request)
        return "\"" + name + "\" is no request element (or its local name is not unique)";
    ElementAnswer answer = table.elements[request->type];
    std::vector<std::string> words;
    while (in >> word)
        words.push_back(word);
    if (words.empty())
        return "nothing to change for " + std::string(request->name);
    // The reply element is settled in a pass of its own, since "reply=" may stand after the fields
    // that must be checked against it. The last one wins.
    for (const std::string& w : words) {
        if (w.rfind("reply=", 0) != 0)
            continue;
        answer.reply = catalogue::find(w.substr(6));
        if (!answer.reply || answer.reply->isRequest())
            return "\"" + w.substr(6) + "\" is no reply element";
    }
    const catalogue::Record& reply = answer.reply ? *answer.reply : *ModuleModel::replyOf(request->type);
    // Fields are set on a throwaway record just to learn whether their values are accepted; the
    // table keeps only the text.
    struct soap scratch;
    void* data = catalogue::create(&scratch, reply);
    std::string error;
    for (const std::string& w : words) {
        if (w.rfind("reply=", 0) == 0)
            continue;
        if (isFieldOf(reply, w)) {
            const auto eq = w.find('=');
            error = catalogue::setField(&scratch, reply, data, w.substr(0, eq), w.substr(eq + 1));
            if (!error.empty()) {
                error = std::string(reply.name) + " " + error;
                break;
            }
            answer.fields.emplace_back(w.substr(0, eq), w.substr(eq + 1));
        } else if (!(error = applyMode(w, answer.behaviour)).empty()) {
            error += " (nor a field of " + std::string(reply.name) + ")";
            break;
        }
    }
    // The loop above leaves by break, not return, so that this memory is released after an error
    // too.
    soap_destroy(&scratch);
    soap_end(&scratch);
    if (error.empty())
        table.elements[request->type] = answer;
    return error;
}

}  // namespace

std::string parseReplies(const std::string& text, ReplyTable& table) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string error = elementLine(line, table);
        if (!error.empty())
            return "line " + std::to_string(number) + ": " + error;
    }
    return "";
}

}  // namespace kavorm::simulator
