// The namespace table of one configuration-value read. The service URI base
// (the scheme and host part of "<base>VormCommon.xsd", "<base>VormCommonPrivate.xsd"
// and "<base>VormPrivate.xsd") is fixed by the build; the environment
// variable KAVORM_SERVICE_URI_BASE, when set and not blank, replaces it for
// the call that reads it (blanks around it are ignored). The build's table, shared by every call, is never
// changed: the call's context gets a table of its own.
#pragma once

#include "service/limits.h"
#include "settings.h"
#include "soapH.h"

#include <cstddef>

namespace kavorm::vocabulary {

inline constexpr char kServiceUriBaseVariable[] = "KAVORM_SERVICE_URI_BASE";

// Lives in the read's frame and outlasts the read's context, which points
// at its rows.
class CallNamespaces {
  public:
    // Reads `environment` (by default the environment as it is now) and gives
    // `soap`, a context just initialised with
    // the build's table, this call's table. Returns false when the base is
    // longer than limits::kMaxServiceUriBaseLength (reported on standard
    // error) or the context cannot take the table; true, with the context
    // unchanged, when the variable is unset or blank.
    bool applyTo(struct soap* soap, const settings::Environment& environment = settings::Environment());

  private:
    static constexpr std::size_t kServiceRows = 3;
    static constexpr std::size_t kMaxUriSize = limits::kMaxServiceUriBaseLength + sizeof("VormCommonPrivate.xsd");

    // Written by applyTo before anything reads them: clearing these 3 KiB
    // for every call cost more than the rest of the call's set-up of them.
    Namespace rows_[limits::kMaxNamespaceRows + 1];
    char uris_[kServiceRows][kMaxUriSize];
};

}  // namespace kavorm::vocabulary
