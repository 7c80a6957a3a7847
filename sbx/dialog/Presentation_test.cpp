// The page frame: variable names become page-tag ids exactly, and the focus
// and user tags write what the service answers as a quoted literal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog/Presentation.h"
#include "dialog/testing/DialogFakes.h"

namespace {

class IdPage : public Presentation {
public:
    ~IdPage() override = default;
    void WriteTagId(int id, OutputCallback&) override { ids.push_back(id); }
    std::vector<int> ids;
};

TEST(Presentation, WriteTagLooksTheNameUpExactly) {
    IdPage page;
    DialogTesting::RecordingOutput out;
    for (const char* name : {"FOCUS", "TAG", "focus", "", "UNKNOWN_COMMAND", "HAS_DATA_LOSS"}) page.WriteTag(name, out);
    EXPECT_EQ(page.ids, (std::vector<int>{79, 232, 243, 243, 243, 84}));
    EXPECT_TRUE(page.IsValid());
}

TEST(Presentation, FocusAndUserTagsWriteTheServiceTextAsALiteral) {
    auto* service = new DialogTesting::FakeGetService;
    const ServiceHandle handle(service);
    DialogTesting::RecordingOutput out;
    WriteFocusTag(handle, out);
    service->texts[79] = "CTR0001-";
    service->texts[232] = "LoadString(\"x\")";
    WriteFocusTag(handle, out);
    WriteUserTag(handle, out);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"focusTag = \"\";\n", "focusTag = \"CTR0001-\";\n",
                                                   "userTag = \"LoadString(\\\"x\\\")\";\n"}));
}

}  // namespace
