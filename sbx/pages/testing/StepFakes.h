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

class StepFake : public DialogTesting::FakeGetService {
public:
    std::map<int, std::vector<std::int32_t>> intLists;
    std::map<int, std::vector<std::uint64_t>> quadLists;
    std::map<int, std::uint64_t> quads;
    std::map<int, std::vector<std::string>> textLists;
    std::map<int, std::vector<std::uint16_t>> percentLists;
    std::map<int, std::uint16_t> percents;

    std::vector<std::int32_t> GetIntList(int id) override { return FakeGetService::GetIntList(id), Find(intLists, id); }
    std::vector<std::uint64_t> GetQuadList(int id) override {
        return FakeGetService::GetQuadList(id), Find(quadLists, id);
    }
    std::uint64_t GetQuad(int id) override { return FakeGetService::GetQuad(id), Find(quads, id); }
    std::vector<std::string> GetStringList(int id) override {
        return FakeGetService::GetStringList(id), Find(textLists, id);
    }
    std::vector<std::uint16_t> GetPercentList(int id) override {
        return FakeGetService::GetPercentList(id), Find(percentLists, id);
    }
    std::uint16_t GetPercent(int id) override { return FakeGetService::GetPercent(id), Find(percents, id); }

private:
    template <class Map>
    static typename Map::mapped_type Find(const Map& map, int id) {
        const auto it = map.find(id);
        return it == map.end() ? typename Map::mapped_type{} : it->second;
    }
};

inline Lines Write(Presentation& page, const std::string& name) {
    DialogTesting::RecordingOutput out;
    page.WriteTag(name, out);
    return out.lines;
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

inline Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace PageTesting
