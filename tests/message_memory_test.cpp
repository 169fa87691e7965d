// A block of message memory resized in place stays one of the runtime's own
// blocks: its bytes kept, the blocks around it intact, and the runtime able
// to release it alone or with the rest of the context.
#include "service/runtime/message_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kavorm::test {
namespace {

bool holds(const void* p, size_t n, unsigned char fill) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != fill)
            return false;
    }
    return true;
}

TEST(MessageMemory, AResizedBlockKeepsItsBytesAndItsNeighbours) {
    struct soap soap;
    soap_init(&soap);
    auto* older = static_cast<unsigned char*>(soap_malloc(&soap, 100));
    std::memset(older, 1, 100);
    auto* block = static_cast<unsigned char*>(message_memory::resize(&soap, nullptr, 10));
    std::memset(block, 2, 10);
    auto* newer = static_cast<unsigned char*>(soap_malloc(&soap, 50));
    std::memset(newer, 3, 50);
    // Grown far enough to move, shrunk, grown again: the first bytes stay.
    size_t size = 10;
    for (size_t next : {size_t{1000}, size_t{300000}, size_t{7}, size_t{2000000}, size_t{65}}) {
        block = static_cast<unsigned char*>(message_memory::resize(&soap, block, next));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(holds(block, std::min(size, next), 2)) << next;
        std::memset(block, 2, next);
        size = next;
    }
    EXPECT_TRUE(holds(older, 100, 1));
    EXPECT_TRUE(holds(newer, 50, 3));
    // The runtime finds the block by its place and releases it alone; then
    // the rest, every canary intact.
    soap_dealloc(&soap, block);
    EXPECT_EQ(soap.error, SOAP_OK);
    EXPECT_TRUE(holds(older, 100, 1));
    soap_dealloc(&soap, nullptr);
    EXPECT_EQ(soap.error, SOAP_OK);
    EXPECT_EQ(soap.alist, nullptr);
    soap_done(&soap);
}

TEST(MessageMemory, MemoryOfAnotherKindIsRefused) {
    struct soap soap;
    soap_init(&soap);
    soap_malloc(&soap, 16);
    std::vector<unsigned char> elsewhere(64);
    EXPECT_EQ(message_memory::resize(&soap, elsewhere.data(), 128), nullptr);
    EXPECT_EQ(soap.error, SOAP_EOM);
    soap_end(&soap);
    soap_done(&soap);
}

}  // namespace
}  // namespace kavorm::test
