// The register/copy/delete code of the plugins (context_plugin.h) against the
// runtime's own handling of a context's plugins: a second install, a context
// copied with soap_copy (whose plugins the runtime lists in reverse order),
// a plugin whose set-up fails, and the memory limit of a copy.
#include "service/plugins/reply_memory.h"
#include "service/runtime/context_plugin.h"

#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

// What the test plugins did, across every context.
struct Counts {
    int attached = 0;
    int adjusted = 0;
    int released = 0;
};
Counts counts;

struct Probe {
    int value = 0;
    bool adjustedCopy = false;
    int (*keptHook)(struct soap*, const char*, size_t) = nullptr;
};

int probeHook(struct soap* soap, const char* bytes, size_t n) {
    (void)soap, (void)bytes, (void)n;
    return SOAP_OK;
}

int attachProbe(struct soap* soap, Probe& probe, void* arg) {
    ++counts.attached;
    probe.value = arg ? *static_cast<const int*>(arg) : 0;
    plugins::takeHook(soap->fpreparesend, probe.keptHook, probeHook);
    return SOAP_OK;
}

void adjustProbe(Probe& copy) {
    ++counts.adjusted;
    copy.adjustedCopy = true;
}

void releaseProbe(struct soap*, Probe&) { ++counts.released; }

int refuseProbe(struct soap*, Probe&, void*) { return SOAP_FAULT; }

const char kCopiedId[] = "kavorm-test-copied";
const char kSharedId[] = "kavorm-test-shared";
const char kRefusedId[] = "kavorm-test-refused";
constexpr plugins::Spec<Probe> kCopied{kCopiedId, true, attachProbe, adjustProbe, releaseProbe};
constexpr plugins::Spec<Probe> kShared{kSharedId, false, attachProbe, nullptr, releaseProbe};
constexpr plugins::Spec<Probe> kRefused{kRefusedId, true, refuseProbe};

int installCopied(struct soap* soap, int* value = nullptr) { return plugins::install<Probe, kCopied>(soap, value); }
int installShared(struct soap* soap, int* value = nullptr) { return plugins::install<Probe, kShared>(soap, value); }
int installRefused(struct soap* soap) { return plugins::install<Probe, kRefused>(soap); }

Probe* copiedOf(struct soap* soap) { return plugins::stateOf<Probe>(soap, kCopiedId); }
Probe* sharedOf(struct soap* soap) { return plugins::stateOf<Probe>(soap, kSharedId); }

class ContextPlugins : public ::testing::Test {
  protected:
    void SetUp() override { counts = Counts{}; }
};

// A second install of a plugin the context has leaves its state and the
// hooks it took as they are: set up again, it would take its hook from
// itself and then be dropped, so that the hooks taken in between (another
// plugin's) would no longer be called.
TEST_F(ContextPlugins, SecondInstallKeepsTheStateAndTheHooks) {
    struct soap soap;
    const auto runtimeHook = soap.fpreparesend;
    int first = 1, second = 2;
    ASSERT_EQ(installCopied(&soap, &first), SOAP_OK);
    Probe* probe = copiedOf(&soap);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(installCopied(&soap, &second), SOAP_OK);
    EXPECT_EQ(copiedOf(&soap), probe);
    EXPECT_EQ(probe->value, 1);
    EXPECT_EQ(probe->keptHook, runtimeHook);
    EXPECT_EQ(counts.attached, 1);
    EXPECT_EQ(counts.released, 0);
    int plugins = 0;
    for (const struct soap_plugin* p = soap.plugins; p; p = p->next)
        ++plugins;
    EXPECT_EQ(plugins, 1);
}

// Each plugin is found in the copy of a context as in the context itself:
// a copied plugin with a state of its own, adjusted, a shared one with the
// original's, which only the original ends.
TEST_F(ContextPlugins, CopyFindsEachPluginWithItsOwnOrTheSharedState) {
    struct soap soap;
    int copiedValue = 7, sharedValue = 9;
    ASSERT_EQ(installCopied(&soap, &copiedValue), SOAP_OK);
    ASSERT_EQ(installShared(&soap, &sharedValue), SOAP_OK);
    struct soap* copy = soap_copy(&soap);
    ASSERT_NE(copy, nullptr);
    Probe* copied = copiedOf(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, copiedOf(&soap));
    EXPECT_EQ(copied->value, 7);
    EXPECT_TRUE(copied->adjustedCopy);
    EXPECT_FALSE(copiedOf(&soap)->adjustedCopy);
    EXPECT_EQ(sharedOf(copy), sharedOf(&soap));
    EXPECT_EQ(sharedOf(copy)->value, 9);
    EXPECT_EQ(counts.adjusted, 1);

    soap_free(copy);
    EXPECT_EQ(counts.released, 1);  // the copy's own state only
    ASSERT_NE(copiedOf(&soap), nullptr);
    ASSERT_NE(sharedOf(&soap), nullptr);
    EXPECT_EQ(copiedOf(&soap)->value, 7);
    EXPECT_EQ(sharedOf(&soap)->value, 9);
    soap_done(&soap);
    EXPECT_EQ(counts.released, 3);
    EXPECT_EQ(copiedOf(&soap), nullptr);
    EXPECT_EQ(sharedOf(&soap), nullptr);
}

// A plugin whose set-up fails is not registered, returns the code of its
// set-up in soap->error too, and leaves no block of the context behind:
// registered before a memory limit (its state behind the runtime's record
// of it) or after one (its state in a block of its own).
TEST_F(ContextPlugins, FailedSetUpRegistersNothing) {
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "after a limit" : "without a limit");
        struct soap soap;
        if (limited) {
            ASSERT_EQ(memory::install(&soap, size_t{1} << 20), SOAP_OK);
        }
        const size_t held = memory::held(&soap);
        const struct soap_plugin* head = soap.plugins;
        EXPECT_EQ(installRefused(&soap), SOAP_FAULT);
        EXPECT_EQ(soap.error, SOAP_FAULT);
        EXPECT_EQ(plugins::stateOf<Probe>(&soap, kRefusedId), nullptr);
        EXPECT_EQ(soap.plugins, head);
        EXPECT_EQ(memory::held(&soap), held);
    }
}

// A plugin registered after the memory limit takes from it what the
// runtime's record of a plugin takes, its state not counted.
TEST_F(ContextPlugins, StateAfterALimitIsNotCounted) {
    struct soap soap;
    ASSERT_EQ(memory::install(&soap, size_t{1} << 20), SOAP_OK);
    const size_t before = memory::held(&soap);
    ASSERT_EQ(installCopied(&soap), SOAP_OK);
    const size_t record = memory::held(&soap) - before;
    void* block = kavorm_runtime_malloc(&soap, sizeof(struct soap_plugin));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(memory::held(&soap) - before - record, record);
    kavorm_runtime_free(&soap, block);
    EXPECT_EQ(memory::held(&soap) - before, record);
}

// The memory limit of a copy counts the copy's blocks from nothing, those of
// the original stay the original's.
TEST_F(ContextPlugins, CopyCountsItsOwnBlocks) {
    struct soap soap;
    ASSERT_EQ(installShared(&soap), SOAP_OK);
    ASSERT_EQ(memory::install(&soap, size_t{1} << 20), SOAP_OK);
    ASSERT_EQ(installCopied(&soap), SOAP_OK);  // counted: after the limit
    const size_t original = memory::held(&soap);
    EXPECT_GT(original, 0u);
    struct soap* copy = soap_copy(&soap);
    ASSERT_NE(copy, nullptr);
    const size_t copied = memory::held(copy);
    void* block = soap_malloc(copy, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(memory::held(copy), copied);
    EXPECT_EQ(memory::held(&soap), original);
    soap_dealloc(copy, block);
    EXPECT_EQ(memory::held(copy), copied);
    soap_free(copy);
    EXPECT_EQ(memory::held(&soap), original);
}

}  // namespace
}  // namespace kavorm::test
