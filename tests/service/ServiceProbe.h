// A driver for the services of request steps: each step gets a new factory
// from its user, its focus and the stamp the previous step left; within a
// step it points focussable services at a key, reads values and runs
// commands, and prints what it sees, one line each.
//
// Script lines (blank lines and lines starting with '#' are skipped):
//   step <user> <focus key or -> [flagged]   a new factory; prints its error
//   stamp <text>                              the stamp the next step sends
//   focus <service> <key>                     sets the Get service's focus
//   get <service> <kind> <value id>           prints the value (lists in order)
//   set <service> <command> <kind> [value]    prints every hook and error
// Kinds are 1 to 8 as in the method tables; list values are comma-separated.
// Services are built at their first use within a step and kept to its end.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/GetService.h"
#include "base/SetService.h"
#include "glue/StateTag.h"
#include "factory/ServiceFactory.h"
#include "model/keys/CountedHandle.h"

namespace Service::Testing {

class ServiceProbe {
public:
    ServiceProbe();
    ~ServiceProbe();

    // Runs the lines in order and answers what they printed.
    std::vector<std::string> Run(const std::string& script);

private:
    void Step(const std::vector<std::string>& words);
    void Focus(const std::vector<std::string>& words);
    void Get(const std::vector<std::string>& words);
    void Set(const std::vector<std::string>& words);
    GetService* GetSide(int serviceId);
    SetService* SetSide(int serviceId);
    void EndStep();

    std::vector<std::string> out_;
    Glue::StateTag stamp_;
    Glue::Focus focus_;
    std::unique_ptr<ServiceFactory> factory_;
    std::map<int, CountedHandle<GetService>> gets_;
    std::map<int, CountedHandle<SetService>> sets_;
};

}  // namespace Service::Testing
