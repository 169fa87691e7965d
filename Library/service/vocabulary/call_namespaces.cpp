/*
 * Gives one call its own namespace table, with the service URIs rebuilt on a base from the
 * environment. applyTo copies the context's rows, points the matching ones at strings held in this
 * object, and installs the copy.
 */
#include "service/vocabulary/call_namespaces.h"

#include "settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavorm::vocabulary {
namespace {

// The rows whose URI is "<base><prefix>.xsd".
const char* const kServicePrefixes[] = {"VormCommon", "VormCommonPrivate", "VormPrivate"};

}  // namespace

bool CallNamespaces::applyTo(struct soap* soap, const settings::Environment& environment) {
    const std::string_view base = settings::trim(environment.value(settings::Variable::ServiceUriBase));
    if (base.empty())
        return true;
    if (base.size() > limits::kMaxServiceUriBaseLength) {
        settings::reportRefused(kServiceUriBaseVariable, "is longer than 1000 characters");
        return false;
    }
    // The "%.*s" below takes its precision as an int, and the view need not end in a zero.
    const int length = static_cast<int>(base.size());

    std::size_t count = 0;
    for (const Namespace* row = soap->namespaces; row && row->id; ++row) {
        // Stopping here keeps the last element of rows_ free for the end row.
        if (count == limits::kMaxNamespaceRows)
            return false;
        rows_[count] = *row;
        for (std::size_t i = 0; i < kServiceRows; ++i) {
            if (std::strcmp(row->id, kServicePrefixes[i]) == 0) {
                std::snprintf(uris_[i], sizeof uris_[i], "%.*s%s.xsd", length, base.data(), kServicePrefixes[i]);
                rows_[count].ns = uris_[i];
            }
        }
        ++count;
    }
    // The null id marks the end, as the loop above expects.
    rows_[count] = Namespace{};
    soap_set_namespaces(soap, rows_);
    return soap->local_namespaces != nullptr;
}

}  // namespace kavorm::vocabulary
