// The value side of every service interface: a value is asked for by value
// id through the operation of the kind expected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/RowRegistry.h"
#include "values/QSignature.h"

namespace Service {

class GetService : public CSignature {
public:
    GetService() = default;
    GetService(const GetService&) = delete;
    GetService& operator=(const GetService&) = delete;
    virtual ~GetService();

    virtual bool IsValid() const { return HasValidSignature(); }
    // One operation per kind, 1 to 8. Kinds 5 and 6 carry two percentages in
    // 16 bits, the first in the low byte.
    virtual std::vector<std::int32_t> GetIntList(int valueId) = 0;
    virtual std::int32_t GetInt(int valueId) = 0;
    virtual std::vector<std::uint64_t> GetQuadList(int valueId) = 0;
    virtual std::uint64_t GetQuad(int valueId) = 0;
    virtual std::vector<std::uint16_t> GetPercentList(int valueId) = 0;
    virtual std::uint16_t GetPercent(int valueId) = 0;
    virtual std::vector<std::string> GetStringList(int valueId) = 0;
    virtual std::string GetString(int valueId) = 0;

    bool HasValidSignature() const { return CSignature::IsValid(); }
    void RegisterRow(int id, int kind, int rowIndex) { rows_.RegisterRow(id, kind, rowIndex); }
    int FindRow(int id, int kind) const { return rows_.FindRow(id, kind); }
    static bool IsRowFound(int rowIndex) { return rowIndex != kRowNotFound; }

private:
    RowRegistry rows_;
};

}  // namespace Service
