// A focusable service for the tests of the page writers: it answers the
// values set for the key it is focused on and keeps every focus it is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "base/GetService.h"

namespace DialogTesting {

struct ItemFixture {
    std::map<int, std::int32_t> ints = {};
    std::map<int, std::uint64_t> quads = {};
    std::map<int, std::string> texts = {};
    std::map<int, std::vector<std::string>> textLists = {};
    std::map<int, std::uint16_t> percents = {};
};

class FocusableFake : public Service::GetService, public Service::Focussable {
public:
    explicit FocusableFake(std::string home = "") : home_(home), focus_(std::move(home)) {}

    std::map<std::string, ItemFixture> items;  // by focus key
    std::vector<std::string> foci;             // every SetFocus, in order
    // Text value ids read, with the focus they were read at.
    std::vector<std::pair<std::string, int>> textReads;

    const std::string& CurrentFocus() const { return focus_; }

    void SetFocus(const std::string& key) override {
        foci.push_back(key);
        focus_ = key;
    }
    std::string GetFocusKey() override { return home_; }

    std::vector<std::int32_t> GetIntList(int) override { return {}; }
    std::int32_t GetInt(int id) override { return Find(Current().ints, id, 0); }
    std::vector<std::uint64_t> GetQuadList(int) override { return {}; }
    std::uint64_t GetQuad(int id) override { return Find(Current().quads, id, std::uint64_t{0}); }
    std::vector<std::uint16_t> GetPercentList(int) override { return {}; }
    std::uint16_t GetPercent(int id) override { return Find(Current().percents, id, std::uint16_t{0}); }
    std::vector<std::string> GetStringList(int id) override {
        return Find(Current().textLists, id, std::vector<std::string>{});
    }
    std::string GetString(int id) override {
        textReads.emplace_back(focus_, id);
        return Find(Current().texts, id, std::string());
    }

private:
    template <class Map, class Value>
    static Value Find(const Map& map, int id, Value absent) {
        const auto it = map.find(id);
        return it == map.end() ? absent : it->second;
    }
    const ItemFixture& Current() const {
        static const ItemFixture kNone;
        const auto it = items.find(focus_);
        return it == items.end() ? kNone : it->second;
    }

    std::string home_;
    std::string focus_;
};

}  // namespace DialogTesting
