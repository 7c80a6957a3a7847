// Validity markers: live objects are valid, destroyed ones and their copies are not.
#include "values/QSignature.h"

#include <gtest/gtest.h>

#include <new>

namespace {

template <class Marker>
void ExpectCopiesCarryTheMarker() {
    Marker live;
    EXPECT_TRUE(live.IsValid());
    EXPECT_EQ(live.GetMarker(), kSignatureAlive);
    Marker copyOfLive(live);
    EXPECT_TRUE(copyOfLive.IsValid());

    alignas(Marker) unsigned char storage[sizeof(Marker)];
    auto* dead = new (storage) Marker;
    dead->~Marker();
    // The point of the marker: a stale object still reads as destroyed.
    Marker copyOfDead(*std::launder(dead));
    EXPECT_EQ(copyOfDead.GetMarker(), kSignatureDestroyed);
    EXPECT_FALSE(copyOfDead.IsValid());

    Marker assigned;
    assigned = copyOfDead;
    EXPECT_FALSE(assigned.IsValid());
}

TEST(QSignatureTest, CopyOfDestroyedObjectIsNotValidAndCopyOfLiveOneIs) { ExpectCopiesCarryTheMarker<QSignature>(); }

TEST(CSignatureTest, CopyOfDestroyedObjectIsNotValidAndCopyOfLiveOneIs) { ExpectCopiesCarryTheMarker<CSignature>(); }

}  // namespace
