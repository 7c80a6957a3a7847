// A hierarchy service for the tests of the tree pages: it reports the nodes
// it was given, in that order, the way the hierarchy service walks, and
// answers the texts set for its own value ids.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/GetService.h"
#include "base/Hierarchy.h"

namespace DialogTesting {

// Each value picks one Report call in SendHierarchy. That switch has no default, so a new kind
// without a case of its own would be passed over in silence.
enum class NodeKind { Controller, Array, LogicalDrive, ArrayDrive, UnassignedDrive, TapeDrive, UnusedSpace, Other };

struct TreeNode {
    NodeKind kind;
    // Passed to the receiver as given: nothing checks that the levels of successive nodes form a
    // proper tree.
    int level;
    std::string key;
};

class TreeService : public Service::GetService, public Service::Hierarchy {
public:
    explicit TreeService(std::vector<TreeNode> nodes) : nodes_(std::move(nodes)) {}
    // Counts the calls of SendHierarchy, also those made with no nodes, so a test can tell one
    // walk from several.
    int walks = 0;
    std::map<int, std::string> texts;

    // The qualified name matters: a plain IsValid() would call this override again without end.
    bool IsValid() const override { return Service::GetService::IsValid(); }
    std::vector<std::int32_t> GetIntList(int) override { return {}; }
    std::int32_t GetInt(int) override { return 0; }
    std::vector<std::uint64_t> GetQuadList(int) override { return {}; }
    std::uint64_t GetQuad(int) override { return 0; }
    std::vector<std::uint16_t> GetPercentList(int) override { return {}; }
    std::uint16_t GetPercent(int) override { return 0; }
    std::vector<std::string> GetStringList(int) override { return {}; }
    // The lookup uses find, so asking for an unset id gives an empty text and adds no entry to
    // texts.
    std::string GetString(int id) override {
        const auto it = texts.find(id);
        return it == texts.end() ? "" : it->second;
    }

    void SendHierarchy(Service::HierarchyReceiver& receiver) override {
        ++walks;
        for (const TreeNode& node : nodes_) {
            switch (node.kind) {
                case NodeKind::Controller: receiver.ReportController(node.level, node.key); break;
                case NodeKind::Array: receiver.ReportArray(node.level, node.key); break;
                case NodeKind::LogicalDrive: receiver.ReportLogicalDrive(node.level, node.key); break;
                case NodeKind::ArrayDrive: receiver.ReportArrayDrive(node.level, node.key); break;
                case NodeKind::UnassignedDrive: receiver.ReportUnassignedDrive(node.level, node.key); break;
                case NodeKind::TapeDrive: receiver.ReportTapeDrive(node.level, node.key); break;
                case NodeKind::UnusedSpace: receiver.ReportUnusedSpace(node.level, node.key); break;
                case NodeKind::Other: receiver.ReportOther(node.level, node.key); break;
            }
        }
    }
    bool Contains(std::string, ServiceValue) override { return false; }

private:
    // Not changed after construction, so a second walk reports the same nodes in the same order.
    std::vector<TreeNode> nodes_;
};

}  // namespace DialogTesting
