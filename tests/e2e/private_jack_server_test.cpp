// The private servers the JACK tests start: names from a fixed set, so a slot that a
// killed server left in libjack's registry goes back to the next server of that name.
#include "tests/support/private_jack_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dravo::test {
namespace {

TEST(PrivateJackServer, TakesTheFirstFreeNameAndGetsAKilledServersNameBack)
{
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs jackd (scripts/with-services.sh starts one)";
    CPrivateJackServer first("lumora-naming", "/dev/null");
    ASSERT_TRUE(first.ready()) << first.attempts();
    EXPECT_EQ(first.name(), "lumora-naming-0");

    CPrivateJackServer second("lumora-naming", "/dev/null");
    ASSERT_TRUE(second.ready()) << second.attempts();
    EXPECT_EQ(second.name(), "lumora-naming-1"); // -0 is held by a live server

    // Killed, the first cannot unregister; its name still gets its slot back.
    first.Kill();
    CPrivateJackServer third("lumora-naming", "/dev/null");
    ASSERT_TRUE(third.ready()) << third.attempts();
    EXPECT_EQ(third.name(), "lumora-naming-0");

    EXPECT_TRUE(second.Stop());
    EXPECT_TRUE(third.Stop());
    EXPECT_FALSE(third.ready());
}

} // namespace
} // namespace dravo::test
