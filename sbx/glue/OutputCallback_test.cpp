// Output callbacks: the stream callback writes one flushed line per text, and
// a source takes the finished page in a counted handle.
#include "glue/OutputCallback.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Checks where written text ends up, when it is flushed, and how long a finished page lives.
// String streams capture the output, a counting buffer sees the flushes, and a page that counts
// its own destruction shows when the last handle is gone.
TEST(OstreamOutputCallbackTest, EachWriteIsOneLineAndClonesWriteToTheSameStream) {
    std::ostringstream stream;
    Glue::OstreamOutputCallback out(stream);
    EXPECT_TRUE(out.IsValidCallback());
    out.Write("x");
    out.Write("y");
    EXPECT_EQ(stream.str(), "x\ny\n");
    std::unique_ptr<OutputCallback> clone = out.Clone();
    // An empty text still makes a line, hence the second newline in a row. Flush is the base
    // class's empty default and adds nothing.
    clone->Write("");
    clone->Flush();
    EXPECT_EQ(stream.str(), "x\ny\n\n");
}

// A stream buffer that counts how often it is synchronised (flushed).
class CountingBuffer : public std::stringbuf {
public:
    int syncs = 0;

protected:
    // std::endl flushes the stream, which reaches the buffer as one sync call per write.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

TEST(OstreamOutputCallbackTest, EveryWriteFlushesTheStream) {
    CountingBuffer buffer;
    std::ostream stream(&buffer);
    Glue::OstreamOutputCallback out(stream);
    out.Write("a = 1;");
    EXPECT_EQ(buffer.syncs, 1);
    out.Write("b = 2;");
    EXPECT_EQ(buffer.syncs, 2);
}

class CountedPage : public OutputCallbackSink {
public:
    // The counter is held by reference and written in the destructor, so it must outlive the page.
    explicit CountedPage(int& destroyed) : destroyed_(destroyed) {}
    ~CountedPage() override { ++destroyed_; }
    void WriteTag(const std::string& name, OutputCallback& out) override { out.Write(name + " = 1;"); }

private:
    int& destroyed_;
};

class KeepingSource : public OutputCallbackSource {
public:
    // Copying the handle makes the source a holder of the page in its own right.
    void SetSink(CountedHandle<OutputCallbackSink> sink) override { page = sink; }
    CountedHandle<OutputCallbackSink> page;
};

TEST(OutputCallbackSourceTest, TheSourceKeepsThePageUntilItLetsGo) {
    int destroyed = 0;
    std::ostringstream stream;
    {
        KeepingSource source;
        EXPECT_TRUE(source.IsValid());
        // The handle passed in is a temporary; after this statement the source's copy alone keeps
        // the page alive.
        source.SetSink(CountedHandle<OutputCallbackSink>(new CountedPage(destroyed)));
        EXPECT_EQ(destroyed, 0);
        ASSERT_TRUE(source.page.Get()->IsValid());
        Glue::OstreamOutputCallback out(stream);
        source.page.Get()->WriteTag("redirect", out);
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(stream.str(), "redirect = 1;\n");
}

}  // namespace
