// Pvx::FileIo::File and Pvx::AutoBufferT: a closed file does nothing; new buffer bytes are zero.
#include "pvx/FileIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "pvx/AutoBuffer.h"

namespace {

// Runs File first without a descriptor, then on a temporary file where each step depends on the
// position the step before it left, and last checks that a typed buffer keeps its old bytes and
// zeroes the new ones as it grows.
TEST(PvxFile, AClosedFileReadsWritesAndMeasuresNothing) {
    Pvx::FileIo::File file;
    char byte = 'x';
    EXPECT_EQ(file.Read(&byte, 1), 0);
    EXPECT_EQ(file.Write(&byte, 1), 0);
    EXPECT_EQ(file.Length(), 0);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Open("/nonexistent/folder/file", O_RDONLY));
    EXPECT_EQ(file.Descriptor(), -1);
}

TEST(PvxFile, LengthMovesToTheEndAndSetOffSetBackToTheStart) {
    char pattern[] = "/tmp/pvx-file-XXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    // Only the uniquely named file is needed; File opens it again by path.
    close(fd);
    Pvx::FileIo::File file;
    ASSERT_TRUE(file.Open(pattern, O_RDWR));
    ASSERT_EQ(file.Write("abcdef", 6), 6);
    EXPECT_EQ(file.Length(), 6);
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0);  // at the end
    // Length left the position at 6, so without this move the next read would return 0 again.
    ASSERT_TRUE(file.SetOffSet(0));
    EXPECT_EQ(file.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'a');
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.IsOpen());
    unlink(pattern);
}

TEST(PvxAutoBuffer, GrowsWithZeroBytesAndViewsWholeRecords) {
    struct Pair {
        char a, b;
    };
    Pvx::AutoBufferTypedT<Pair> records;
    EXPECT_EQ(records.Buffer(), nullptr);
    EXPECT_EQ(records.End(), nullptr);
    ASSERT_TRUE(records.AllocateRaw(3));
    records.Buffer()[0] = 'x';
    // Growing from 3 to 5 bytes must keep the x at byte 0 and add zeros at bytes 3 and 4.
    ASSERT_TRUE(records.AllocateRaw(5));
    EXPECT_EQ(records.Length(), 5u);
    EXPECT_EQ(records.End() - records.Begin(), 5);
    EXPECT_EQ(records.Count(), 2u);  // the fifth byte is no whole record
    EXPECT_EQ(records.At(0).a, 'x');
    for (size_t i = 1; i < records.Length(); ++i) EXPECT_EQ(records.Buffer()[i], 0);
    // Record 7 would start at byte 14, beyond the 5 held, yet the access is expected to yield a
    // zero.
    EXPECT_EQ(records.At(7).a, 0);
}

}  // namespace
