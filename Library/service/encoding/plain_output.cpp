/*
 * Decides from the context alone, changing nothing in it, whether an element's tags need the
 * runtime's own writer.
 */
#include "service/encoding/plain_output.h"

namespace kavorm::xml {

bool plainElementOutput(const struct soap* soap) {
    if (soap->mode & (SOAP_XML_DOM | SOAP_XML_INDENT | SOAP_XML_CANONICAL | SOAP_XML_DEFAULTNS))
        return false;
#ifndef WITH_LEANER
    if (soap->feltbegout || soap->feltendout)
        return false;
#endif
#ifdef WITH_DOM
    if (soap->wsuid)
        return false;
#endif
    // Entries stay listed after their tag with visible cleared, so a non-empty list alone refuses
    // nothing.
    for (const struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
        if (tp->visible)
            return false;
    }
    // A set null refuses only together with a position above 0; level equal to maxlevel already
    // refuses.
    return !soap->encoding && !soap->mustUnderstand && !(soap->null && soap->position > 0) &&
           soap->level < soap->maxlevel;
}

}  // namespace kavorm::xml
