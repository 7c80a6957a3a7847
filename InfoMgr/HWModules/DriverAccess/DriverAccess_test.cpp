// The seam without the machine variable makes the real system calls.
#include "DriverAccess.h"

#include <fcntl.h>
#include <linux/cciss_ioctl.h>

#include <link.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace vlm::drv {
namespace {

class RealSeam : public ::testing::Test {
protected:
    // Must run before the first seam call of the process, because the binding reads the variable
    // once and keeps the outcome for all later tests.
    void SetUp() override { ::unsetenv(VLMSIM_MACHINE_ENV); }
};

TEST_F(RealSeam, IsNotSimulatedWithoutTheVariable) { EXPECT_FALSE(IsSimulated()); }

TEST_F(RealSeam, OpensAndClosesRealNodes) {
    const int fd = Open("/dev/null", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Close(fd), 0);
    // The second close shows that the first one really released the descriptor in the kernel.
    errno = 0;
    EXPECT_EQ(Close(fd), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(RealSeam, AbsentControllerNodeFailsToOpen) {
    errno = 0;
    EXPECT_EQ(Open("/dev/cciss/c31d0", O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(RealSeam, DriverIoctlOnAnOrdinaryFileIsRefusedByTheKernel) {
    Node node("/dev/null", O_RDONLY);
    ASSERT_TRUE(node.IsOpen());
    cciss_pci_info_struct info{};
    errno = 0;
    // The null device knows no such request, and `ENOTTY` is the kernel's answer for that.
    EXPECT_EQ(node.Ioctl(CCISS_GETPCIINFO, &info), -1);
    EXPECT_EQ(errno, ENOTTY);
}

TEST_F(RealSeam, NodeClosesItsDescriptorOnce) {
    int fd = -1;
    {
        Node node("/dev/null", O_RDONLY);
        fd = node.Fd();
        ASSERT_GE(fd, 0);
        // The move leaves -1 in `node`, so of the two destructors at the end of the block only
        // that of `moved` closes the descriptor.
        Node moved(std::move(node));
        EXPECT_FALSE(node.IsOpen());
        EXPECT_EQ(moved.Fd(), fd);
    }
    errno = 0;
    EXPECT_EQ(::close(fd), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(RealSeam, SimulatorLibraryIsNeverLoaded) {
    Node node("/dev/null", O_RDONLY);
    std::vector<PciRoute> routes;
    // The status is ignored, since it depends on the rights and firmware of the machine. The call
    // only has to exercise the seam.
    ReadPciRoutes(routes);
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, VLMSIM_LIBRARY_NAME) != nullptr)
                *static_cast<bool*>(found) = true;
            // Returning 0 lets the walk go on to the next loaded object.
            return 0;
        },
        &loaded);
    EXPECT_FALSE(loaded);
}

TEST_F(RealSeam, AbsentPciDeviceReadsAsAllOnes) {
    PciConfigHeader header;
    // 0xF8 is device 31, function 0.
    EXPECT_FALSE(ReadPciConfig(0xFF, 0xF8, header));
    EXPECT_EQ(header.VendorId(), 0xFFFF);
}

}  // namespace
}  // namespace vlm::drv
