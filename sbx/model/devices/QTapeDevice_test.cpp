// Tape devices: address rules, comparison, and properties over the command
// layer's fake call table for statuses and texts the simulator never gives.
#include "model/devices/QTapeDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"
#include "model/devices/TestPathContext.h"

namespace {

// Tries the limits from both sides: 3 and 15 pass, 4 and 16 fail, and the default pair is valid
// only while there is no context.
TEST(QTapeDevice, AddressRules) {
    const DevicePathContext context;
    struct Case {
        const char* name;
        bool withContext;
        unsigned bus, target;
        bool valid;
    };
    const Case cases[] = {
        {"default address without context", false, 224, 255, true},
        {"default address with context", true, 224, 255, false},
        {"last port and target", true, 3, 15, true},
        {"bus 4", true, 4, 0, false},
        {"target 16", true, 0, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A row without a context does not use its bus and target; the default constructor
        // supplies 224 and 255 itself.
        const QTapeDevice tape = c.withContext ? QTapeDevice(c.bus, c.target, context) : QTapeDevice();
        EXPECT_EQ(tape.IsValidAddress(), c.valid);
    }
    // 3 * 16 + 15 = 63, the highest index a valid address reaches.
    EXPECT_EQ(QTapeDevice(3, 15, context).GetDeviceIndex(), 63);
}

TEST(QTapeDevice, ComparedByAddressWhateverTheController) {
    QHostContext host;
    FakeCallTable fake;
    FakeBusInterface bus(host, fake);
    const QCommandCapabilitySet none(QCommandCapabilitySet::Map{});
    QCache first(bus, 1, 4, 64, 32, 32, none), second(bus, 2, 4, 64, 32, 32, none);
    // Tapes a and b share an address but not a cache, while c differs from a in the target alone.
    const QTapeDevice a(1, 6, DevicePathContext(&first)), b(1, 6, DevicePathContext(&second)),
        c(1, 7, DevicePathContext(&first));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(c > a);
    EXPECT_EQ(a.GetCache(), &first);
    EXPECT_EQ(b.GetCache(), &second);

    // A copy's context names the copy.
    QTapeDevice copy(a), assigned;
    // The target of the assignment starts without a context, so this also covers taking one on.
    assigned = b;
    for (const QTapeDevice* tape : std::vector<const QTapeDevice*>{&a, &copy, &assigned}) {
        // GetContext hands out a clone, so this local has to live as long as the part pointer
        // taken from it.
        auto context = tape->GetContext();
        auto* part = dynamic_cast<TapeDeviceContext*>(context.get());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->GetTapeDevice(), tape);
    }
    EXPECT_EQ(assigned.GetCache(), &second);
}

// Turns each call into one line of text in order of arrival, so a single vector comparison checks
// which calls came, with what values and in what sequence.
class Recorder : public ITapeDevicePropertyReceiver {
public:
    void ReceiveStatus(int status) override { calls.push_back("status " + std::to_string(status)); }
    void ReceiveRevisionText(const std::string& text) override { calls.push_back("revision " + text); }
    void ReceiveVendor(const std::string& vendor) override { calls.push_back("vendor " + vendor); }
    void ReceiveProduct(const std::string& product) override { calls.push_back("product " + product); }
    std::vector<std::string> calls;
};

TEST_F(FakeBusTest, TapePropertiesByStatus) {
    struct Case {
        const char* name;
        uint32_t status;
        std::string vendor, product, revision;  // placed at 25, 33 and 49
        std::vector<std::string> calls;
    };
    // Statuses 1 and 7 come with full texts in the reply, which must still go unreported. In the
    // last row the texts of 8, 16 and 64 characters run into each other without a zero byte, so
    // reading past a field would show up as extra characters.
    const Case cases[] = {
        {"good", 0, "TARVEX", "DAT TAPE", "1.0", {"status 0", "revision 1.0", "product DAT TAPE", "vendor TARVEX"}},
        {"not ready", 1, "TARVEX", "DAT TAPE", "1.0", {"status 1"}},
        {"beyond the table", 7, "TARVEX", "DAT TAPE", "1.0", {"status 7"}},
        {"no vendor", 0, "", "DAT TAPE", "1.0", {"status 0", "revision 1.0", "product DAT TAPE"}},
        {"texts filling their fields",
         0,
         "ABCDEFGH",
         "0123456789ABCDEF",
         std::string(64, 'r'),
         {"status 0", "revision " + std::string(64, 'r'), "product 0123456789ABCDEF", "vendor ABCDEFGH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.SetFill(kSlotIdentifyController, 1, 512, 0, 0);
        fake_.SetHandler(kSlotPassThroughSpecialInquiry, [&c](const std::vector<uint64_t>& a) -> int64_t {
            // Pointers arrive as 64-bit integers: a[2] is the reply buffer and a[3] the status
            // word.
            auto* r = reinterpret_cast<unsigned char*>(a[2]);
            // The zeros end any text shorter than its field. The longest revision stops at 49 + 64
            // = 113, inside the 116 bytes.
            std::memset(r, 0, 116);
            std::memcpy(r + 25, c.vendor.data(), c.vendor.size());
            std::memcpy(r + 33, c.product.data(), c.product.size());
            std::memcpy(r + 49, c.revision.data(), c.revision.size());
            std::memcpy(reinterpret_cast<void*>(a[3]), &c.status, sizeof c.status);
            return 0;
        });
        // Built anew for each row, so nothing held from the row before can carry over.
        QCache cache(bus_, 5, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
        const QTapeDevice tape(1, 6, DevicePathContext(&cache));
        Recorder recorder;
        tape.ReportProperties(recorder);
        EXPECT_EQ(recorder.calls, c.calls);
    }
    // The caches of the loop are destroyed by now, so the current cache is cleared and does not
    // outlast them.
    QCurrentCache::Set(nullptr);
}

}  // namespace
