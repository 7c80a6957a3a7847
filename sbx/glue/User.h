// Who acts: the user a request comes from, who may hold a controller image.
#pragma once

#include <string>
#include <utility>

#include "values/QSignature.h"

namespace Glue {

class User {
public:
    User() = default;
    explicit User(std::string name) : name_(std::move(name)) {}

    bool IsValid() const { return signature_.IsValid(); }
    std::string GetName() const { return name_; }
    // Names compare exactly, case included.
    bool operator==(const User& other) const { return name_ == other.name_; }

private:
    CSignature signature_;
    std::string name_;
};

}  // namespace Glue
