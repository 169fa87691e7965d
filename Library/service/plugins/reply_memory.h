// The memory limit of one read: all that a reply makes the library hold
// (the runtime's message memory, attribute values, texts and buffers, and
// our own readers' temporary items and texts) and every byte received count
// against one limit, 64 MiB unless KAVORM_MAX_REPLY_BYTES sets another. Past
// it, every further allocation and receive fails at once and the read ends
// with out of memory (SOAP_EOM). An allocation that fails for any other
// reason ends the read the same way.
#pragma once

#include "service/limits.h"
#include "settings.h"
#include "soapH.h"

#include <cstddef>
#include <new>

namespace kavorm::memory {

constexpr size_t kDefaultLimit = limits::kDefaultReplyMemory;

// Reads KAVORM_MAX_REPLY_BYTES from `environment` (by default the
// environment as it is now) into `limit`: a number of bytes from 1 to
// settings::kMaxNumber, kDefaultLimit when unset or blank. A value that
// cannot be read (settings.h) refuses the call: false, with the reason on
// standard error.
bool readLimit(size_t* limit, const settings::Environment& environment = settings::Environment());

// Installs a limit of `limit` bytes on a fresh context.
int install(struct soap* soap, size_t limit = kDefaultLimit);

// What one block of `size` bytes takes from the limit: what malloc itself
// uses for it, its bookkeeping and rounding included, on either target
// (reply_memory.cpp). 0 when no block of that size can be made.
size_t charge(size_t size);

// The bytes the context's blocks take from its limit now.
size_t held(struct soap* soap);

// Whether the context's blocks count against a limit now: it has one.
bool counts(struct soap* soap);

// Counts `n` more bytes received for the current message (the receive
// chain calls it for every receive, receive_chain.h); false, and the read
// ends with SOAP_EOM, once they pass the limit.
bool countReceived(struct soap* soap, size_t n);

// The count of received bytes starts over for a new message.
void restartReceived(struct soap* soap);

// The read's code once the reply has been read (also left in soap->error):
// SOAP_EOM when the memory limit was passed or an allocation failed during
// the read, else `code`.
int outcome(struct soap* soap, int code);

// A block of `size` bytes of our own (not of the runtime's allocation
// callbacks) counted against the limit: false when it would pass it (or the
// limit has been passed), with the read left to go on: the caller refuses
// what needed the block, as it does when the block cannot be had.
// releaseBlock gives back what holdBlock took (nothing once the limit is
// gone with its context).
bool holdBlock(struct soap* soap, size_t size);
void releaseBlock(struct soap* soap, size_t size);

// Notes that an allocation of ours failed (std::bad_alloc).
void noteFailedAllocation(struct soap* soap);

// Runs `read` so that no exception leaves it into the runtime: an allocation
// that fails inside it makes it return `failed` with soap->error SOAP_EOM.
template <typename R, typename F>
R guarded(struct soap* soap, R failed, F&& read) noexcept {
    try {
        return read();
    } catch (...) {
        noteFailedAllocation(soap);
        soap->error = SOAP_EOM;
        return failed;
    }
}

}  // namespace kavorm::memory
