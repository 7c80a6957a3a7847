// Shared by the tests of the wizard steps: a service answering every kind of
// value it is given, and the statements an option list writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "dialog/Presentation.h"
#include "dialog/testing/DialogFakes.h"

namespace PageTesting {

using Lines = std::vector<std::string>;

// Keeps the id of every value it is asked, in order.
class StepFake : public DialogTesting::FakeGetService {
public:
    std::map<int, std::vector<std::int32_t>> intLists;
    std::map<int, std::vector<std::uint64_t>> quadLists;
    std::map<int, std::uint64_t> quads;
    std::map<int, std::vector<std::string>> textLists;
    std::map<int, std::vector<std::uint16_t>> percentLists;
    std::map<int, std::uint16_t> percents;
    std::vector<int> asked;

    // Each read is also counted (and may throw) as in the plain fake.
    std::vector<std::int32_t> GetIntList(int id) override { return FakeGetService::GetIntList(id), Find(intLists, id); }
    std::int32_t GetInt(int id) override { return asked.push_back(id), FakeGetService::GetInt(id); }
    std::vector<std::uint64_t> GetQuadList(int id) override {
        return FakeGetService::GetQuadList(id), Find(quadLists, id);
    }
    std::uint64_t GetQuad(int id) override { return FakeGetService::GetQuad(id), Find(quads, id); }
    std::vector<std::string> GetStringList(int id) override {
        return FakeGetService::GetStringList(id), Find(textLists, id);
    }
    std::string GetString(int id) override { return asked.push_back(id), FakeGetService::GetString(id); }
    std::vector<std::uint16_t> GetPercentList(int id) override {
        return FakeGetService::GetPercentList(id), Find(percentLists, id);
    }
    std::uint16_t GetPercent(int id) override { return FakeGetService::GetPercent(id), Find(percents, id); }

private:
    template <class Map>
    typename Map::mapped_type Find(const Map& map, int id) {
        asked.push_back(id);
        const auto it = map.find(id);
        return it == map.end() ? typename Map::mapped_type{} : it->second;
    }
};

inline Lines Write(Presentation& page, const std::string& name) {
    DialogTesting::RecordingOutput out;
    page.WriteTag(name, out);
    return out.lines;
}

// The lines that begin with the prefix, in order.
inline Lines Starting(const Lines& lines, const std::string& prefix) {
    Lines kept;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    return kept;
}

inline std::string Call(const std::string& tag) { return "LoadString(\"" + tag + "\")"; }

// The statements of option i of a choice list.
inline Lines Option(int i, const std::string& name, const std::string& description, const std::string& id,
                    bool checked) {
    const std::string o = "option[" + std::to_string(i) + "]";
    return {o + " = new Object();\n",
            o + ".link = \"\";\n",
            o + ".name = " + (name.empty() ? "\"\"" : name) + ";\n",
            o + ".description = " + (description.empty() ? "\"\"" : description) + ";\n",
            o + ".id = \"" + id + "\";\n",
            o + ".checked = " + (checked ? "true" : "false") + ";\n"};
}

// The id and checked statements of option i of the list named array.
inline Lines Choice(int i, const std::string& id, bool checked, const std::string& array = "option") {
    const std::string o = array + "[" + std::to_string(i) + "]";
    return {o + ".id = \"" + id + "\";\n", o + ".checked = " + (checked ? "true" : "false") + ";\n"};
}

inline Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace PageTesting
