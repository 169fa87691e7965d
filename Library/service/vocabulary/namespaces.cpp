// The namespace table of every message. Row order matters: row 1 decides the
// SOAP version, row 2 supplies the encodingStyle value. The third column is a
// pattern of further URIs accepted on input for the same row ("*" any run of
// characters, "-" any one character, letter case ignored).
#include "soapH.h"

#ifndef KAVORM_SERVICE_URI_BASE
#  error "KAVORM_SERVICE_URI_BASE must be set by the build"
#endif

SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", NULL},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", NULL},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", NULL},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", NULL},
    {"VormCommon", KAVORM_SERVICE_URI_BASE "VormCommon.xsd", NULL, NULL},
    {"VormCommonPrivate", KAVORM_SERVICE_URI_BASE "VormCommonPrivate.xsd", NULL, NULL},
    {"VormPrivate", KAVORM_SERVICE_URI_BASE "VormPrivate.xsd", NULL, NULL},
    {NULL, NULL, NULL, NULL},
};
