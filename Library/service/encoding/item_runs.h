// Runs of plain array items, read and written straight on the runtime's
// buffers.
//
// Reading: a SOAP-encoded array of numbers is mostly "<item>N</item>" over and
// over. While nothing is pending in the runtime's input state, readPlainRun
// takes such items directly from the bytes already received (soap->buf
// between bufidx and buflen) and leaves the context as the general item
// reader would after the last of them. It stops, consuming nothing of it,
// at the first element it does not fully understand (any attribute, another
// name, an entity, a comment, CDATA, a sign, a value out of range, white
// space of another kind than codes 1 to 32, a tag split by the end of the
// received bytes, ...): the general reader then takes that element, and the
// run may resume after it. Every decision stays the general reader's.
// Items of one to three digits are taken several at a time by the vector
// scan the attribute-name count chose (markup::scanInUse): with AVX2 a pair
// of items per 32 bytes, up to four pairs at a step, each pair's form picked
// by its "<" marks and checked and decoded whole; with SSE2 a pair at a
// step, its form found and checked the same way, its digits weighed by the
// form. The others and the last bytes go through a scalar loop that finds
// the same.
//
// Writing: writePlainItems writes items as the general item writer would,
// "<item>" + decimal digits + "</item>" each, without per-item formatting,
// whenever the output settings make that the same bytes.
#pragma once

#include "soapH.h"

#include <cstddef>

namespace kavorm::items {

// Reads up to `room` items of the run at the input into `out`; returns how
// many it read (0: nothing consumed, the general reader goes on). Item is
// unsigned char, unsigned short or unsigned int (xsd:unsignedByte,
// xsd:unsignedShort, xsd:unsignedLong/unsignedInt); values beyond the type's
// range are left to the general reader.
template <typename Item>
size_t readPlainRun(struct soap* soap, Item* out, size_t room);

// The run of readPlainRun in the bytes from `p` up to `end`, into `out`:
// how many items it read, `p` left after the last of them. It loads no byte
// outside [p, end). With markup::useScan(Scan::Bytes) (or ByteLoop) the
// scalar loop alone, the reference the vector scans are tested against.
template <typename Item>
size_t scanPlainRun(const unsigned char*& p, const unsigned char* end, Item* out, size_t room);

// Whether writePlainItems may write items of the type `itemType`
// (SOAP_TYPE_xsd__unsignedByte, ...) itself on this context now.
bool canWritePlainItems(const struct soap* soap, int itemType);

// Writes `count` items (sent or counted as the context's output mode says);
// only when canWritePlainItems(). Returns 0 or the runtime's error.
template <typename Item>
int writePlainItems(struct soap* soap, const Item* items, size_t count);

// For the tests that read and write the same messages with and without the
// runs: turns them off (readPlainRun then reads nothing, canWritePlainItems
// says no) or on again, for every thread; and counts the items readPlainRun
// read, on every thread.
void enablePlainRuns(bool on);
size_t plainItemsRead();

}  // namespace kavorm::items
