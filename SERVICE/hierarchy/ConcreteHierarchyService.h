// The object tree of one controller sent node by node: the controller, its
// unassigned physical drives, its arrays with their drives, logical drives
// and unused-space marker, then its tape devices; and whether a node ends
// its branch.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Hierarchy.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"

class QScsiController;

namespace Service {

// The last children of one walk of the tree, by level.
class LastChildImpl : public HierarchyReceiver {
public:
    explicit LastChildImpl(Hierarchy& tree);
    ~LastChildImpl() override;

    bool IsValid() const override { return marker_.IsValid() && HierarchyReceiver::IsValid(); }
    bool Contains(const std::string& focusKey, int level) const;

    void ReportController(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }
    void ReportArray(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }
    void ReportLogicalDrive(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }
    void ReportArrayDrive(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }
    void ReportUnassignedDrive(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }
    void ReportOther(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }
    void ReportTapeDrive(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }
    void ReportUnusedSpace(ServiceValue level, std::string key) override { Receive(level, std::move(key)); }

private:
    struct Node {
        int level;
        std::string key;
    };
    void Receive(const ServiceValue& level, std::string key);

    CSignature marker_;
    std::vector<Node> pending_;
    std::multimap<int, std::string> lastChildren_;
};

class ConcreteHierarchyService : public Hierarchy {
public:
    // A path without a controller gives a service that is not valid and
    // sends nothing.
    explicit ConcreteHierarchyService(std::unique_ptr<ContextCapsule> path);
    ConcreteHierarchyService(const ConcreteHierarchyService&) = delete;
    ConcreteHierarchyService& operator=(const ConcreteHierarchyService&) = delete;
    ~ConcreteHierarchyService() override;

    bool IsValid() const override;
    void SendHierarchy(HierarchyReceiver& receiver) override;
    // The index of last children is built at the first call, from one walk.
    bool Contains(std::string focusKey, ServiceValue level) override;

    // "FOCUS".
    std::string GetFocus();

    const GetServiceMethodTables<ConcreteHierarchyService>& GetMethodTables() const;

private:
    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
    std::unique_ptr<LastChildImpl> lastChildren_;
};

}  // namespace Service
