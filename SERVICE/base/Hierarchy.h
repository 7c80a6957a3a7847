// The object tree of a controller: the service that sends it node by node,
// and the receiver it is sent to. A node is its depth and its focus key.
#pragma once

#include <string>

#include "base/ServiceValue.h"
#include "values/QSignature.h"

namespace Service {

// Each report does nothing here: a receiver overrides what it draws.
class HierarchyReceiver : public CSignature {
public:
    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void ReportController(ServiceValue /*level*/, std::string /*key*/) {}
    virtual void ReportArray(ServiceValue /*level*/, std::string /*key*/) {}
    virtual void ReportLogicalDrive(ServiceValue /*level*/, std::string /*key*/) {}
    virtual void ReportArrayDrive(ServiceValue /*level*/, std::string /*key*/) {}
    virtual void ReportUnassignedDrive(ServiceValue /*level*/, std::string /*key*/) {}
    virtual void ReportOther(ServiceValue /*level*/, std::string /*key*/) {}
    virtual void ReportTapeDrive(ServiceValue /*level*/, std::string /*key*/) {}
    virtual void ReportUnusedSpace(ServiceValue /*level*/, std::string /*key*/) {}
    virtual ~HierarchyReceiver();
};

class Hierarchy : public CSignature {
public:
    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void SendHierarchy(HierarchyReceiver& receiver) = 0;
    // Whether the node of that key and level is the last child of its parent.
    virtual bool Contains(std::string focusKey, ServiceValue level) = 0;
    virtual ~Hierarchy();
};

}  // namespace Service
