// The simulator of one process: the machine file, the journal and the
// descriptors this process holds on simulated nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CcissDriver.h"
#include "IdaDriver.h"
#include "MachineStore.h"
#include "Journal.h"
#include "QlaDriver.h"
#include "vlmsim/VlmSim.h"

namespace vlmsim {

// The name by which this machine's host holds controller lock leases.
constexpr char kLocalHost[] = "local";

class Simulator {
public:
    Simulator(std::string machine_path, std::string journal_path);

    // The process's simulator, set up from the environment on first use.
    static Simulator& ProcessWide();

    int Open(const char* path, int flags);
    int Close(int fd);
    int Ioctl(int fd, unsigned long request, void* arg);
    int PciRoutes(VlmSimPciRoute* entries, int capacity);
    int PciConfig(int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]);

private:
    // Runs `work` on the machine; reports a machine file that cannot be used
    // once on standard error and sets errno to ENODEV.
    bool Transact(const std::function<bool(Machine&)>& work, std::optional<size_t> touched = std::nullopt);
    int OpensOf(const CcissNode& node) const;
    // The lpfc diagnostic device (SimulatorLpfc.cpp).
    int OpenLpfc(int flags);
    bool CloseLpfc(int fd, int& result);
    bool IoctlLpfc(int fd, unsigned long request, void* arg, int& result);
    // The QLogic drivers' HBA API nodes (SimulatorQla.cpp); false when the
    // path or descriptor is not one of theirs.
    bool OpenQla(const char* path, int flags, int& fd);
    bool CloseQla(int fd, int& result);
    bool IoctlQla(int fd, unsigned long request, void* arg, int& result);
    int OpensOf(const IdaNode& node) const;
    int OpenIda(const std::string& name, const IdaNode& node, int flags);
    int IoctlIda(int fd, unsigned long request, void* arg);
    void RecordOpen(const std::string& name, int flags, int fd, int error);
    // The errno `check` finds for an open on the machine, or ENODEV when the
    // machine file cannot be used.
    int OpenError(const std::function<int(Machine&)>& check);
    // Runs one driver call on the machine; when the machine file cannot be used
    // the call fails with ENODEV and its journal line is what `unreachable`
    // gives, and the failure.
    // `touched`: the one controller the call may change, when it is known.
    DriverCall CallDriver(const std::function<DriverCall(Machine&)>& run,
                          const std::function<std::string()>& unreachable,
                          std::optional<size_t> touched = std::nullopt);
    // Journals the call; its result, with errno set when it failed.
    int Finish(const DriverCall& call);
    // A new descriptor of /dev/null for a node, or -1 with errno.
    int ReserveDescriptor();
    // A descriptor of its own for a node, which `keep` files under the nodes
    // lock; -1 with `error` set when none can be had.
    int OpenNode(int& error, const std::function<void(int)>& keep);

    MachineStore store_;
    Journal journal_;
    std::mutex nodes_mutex_;
    std::map<int, CcissNode> nodes_;        // descriptor -> node
    std::set<int> lpfc_fds_;                // descriptors of /dev/lpfcdfc
    std::map<int, IdaNode> ida_nodes_;      // descriptor -> ida node
    std::map<int, QlaDescriptor> qla_fds_;  // descriptors of the QLogic drivers' nodes
    bool reported_ = false;
    int null_fd_ = -1;  // held open, copied for every node opened
    // Descriptors of closed nodes, kept open and handed out before new copies.
    static constexpr size_t kSpareDescriptors = 16;
    std::vector<int> spare_fds_;
};

// The PCI routing table and configuration headers of a machine.
std::vector<VlmSimPciRoute> PciRoutesOf(const Machine& m);
bool PciHeaderOf(const Machine& m, int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]);

}  // namespace vlmsim
