// The C interface of the simulator library libvlmsim.so, which the driver-access
// seam loads with dlopen when VLM_SIM_MACHINE names a machine file.
#ifndef VLMSIM_VLMSIM_H
#define VLMSIM_VLMSIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The environment variables: the machine file (the only switch) and the journal.
#define VLMSIM_MACHINE_ENV "VLM_SIM_MACHINE"
#define VLMSIM_JOURNAL_ENV "VLM_SIM_JOURNAL"
#define VLMSIM_LIBRARY_NAME "libvlmsim.so"

// One entry of the PCI interrupt-routing table: only bus, device-function
// (device x 8 + function) and slot (0 = system board) are kept.
typedef struct VlmSimPciRoute {
    uint8_t bus;
    uint8_t devfn;
    uint8_t slot;
    uint8_t reserved;
} VlmSimPciRoute;

#define VLMSIM_PCI_HEADER_SIZE 64

// Same contracts as open(2), close(2) and ioctl(2): -1 with errno on failure.
int VlmSimOpen(const char* path, int flags);
int VlmSimClose(int fd);
int VlmSimIoctl(int fd, unsigned long request, void* arg);

// Copies at most `capacity` routing-table entries and returns how many the
// table holds (which may exceed `capacity`), or -1 when there is no table.
int VlmSimPciRoutes(VlmSimPciRoute* entries, int capacity);

// Fills the 64-byte configuration header of (bus, devfn); 0, or -1 (header all
// 0xFF) when no device answers there.
int VlmSimPciConfig(int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]);

#ifdef __cplusplus
}

static_assert(sizeof(VlmSimPciRoute) == 4, "routing entry is four bytes");
#endif

#endif
