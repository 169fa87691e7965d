#include "call_namespaces.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavorm::vocabulary {
namespace {

// The rows whose URI is "<base><prefix>.xsd".
const char* const kServicePrefixes[] = {"VormCommon", "VormCommonPrivate", "VormPrivate"};

}  // namespace

bool CallNamespaces::applyTo(struct soap* soap) {
    const char* base = std::getenv(kServiceUriBaseVariable);
    if (!base || !*base)
        return true;
    if (std::strlen(base) > limits::kMaxServiceUriBaseLength)
        return false;

    std::size_t count = 0;
    for (const Namespace* row = soap->namespaces; row && row->id; ++row) {
        if (count == limits::kMaxNamespaceRows)
            return false;
        rows_[count] = *row;
        for (std::size_t i = 0; i < kServiceRows; ++i) {
            if (std::strcmp(row->id, kServicePrefixes[i]) == 0) {
                std::snprintf(uris_[i], sizeof uris_[i], "%s%s.xsd", base, kServicePrefixes[i]);
                rows_[count].ns = uris_[i];
            }
        }
        ++count;
    }
    rows_[count] = Namespace{};
    soap_set_namespaces(soap, rows_);
    return soap->local_namespaces != nullptr;
}

}  // namespace kavorm::vocabulary
