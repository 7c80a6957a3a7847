// Small service classes for the interface tests: they count their lives, so a
// test can tell that each was deleted exactly once.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "interfaces/ServiceMethodTables.h"

namespace Service::Testing {

// Constructions and destructions of every test service since the last Reset.
struct Lives {
    static inline int made = 0;
    static inline int deleted = 0;
    static void Reset() { made = deleted = 0; }
};

// The construction argument: an owning holder, as the factory passes one.
struct Argument {
    bool throwInConstructor = false;
    bool throwInTables = false;
    bool valid = true;
};
using ArgumentHolder = std::unique_ptr<Argument>;

class CountedService {
public:
    explicit CountedService(ArgumentHolder argument) : argument_(std::move(argument)) {
        if (argument_ && argument_->throwInConstructor) throw std::runtime_error("service refused");
        ++Lives::made;
    }
    CountedService(const CountedService&) = delete;
    CountedService& operator=(const CountedService&) = delete;
    ~CountedService() { ++Lives::deleted; }

    bool IsValid() const { return !argument_ || argument_->valid; }

protected:
    bool TablesThrow() const { return argument_ && argument_->throwInTables; }

private:
    ArgumentHolder argument_;
};

// A creator whose service constructor throws, and one whose registration
// throws, leave the caller's holder empty, nothing allocated, and the
// service deleted once when it was made.
inline void ExpectFailedCreationsLeaveNothing(const std::function<void(ArgumentHolder&)>& create) {
    struct Case {
        const char* name;
        Argument argument;
        int made;
    };
    const Case cases[] = {
        {"the constructor throws", {.throwInConstructor = true}, 0},
        {"the registration throws", {.throwInTables = true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lives::Reset();
        ArgumentHolder holder = std::make_unique<Argument>(c.argument);
        EXPECT_THROW(create(holder), std::runtime_error);
        EXPECT_EQ(holder, nullptr);
        EXPECT_EQ(Lives::made, c.made);
        EXPECT_EQ(Lives::deleted, c.made);
    }
}

}  // namespace Service::Testing
