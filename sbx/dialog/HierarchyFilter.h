// The receiver that turns the hierarchy service's walk of a controller into
// calls of a page's own operations: only the kinds the page set a callback
// for are shown, each with its depth among the shown objects, and after a
// run the filter tells which shown objects are last at their depth under
// their parent. It walks twice: once to record, once to call the page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Hierarchy.h"
#include "dialog/Presentation.h"
#include "values/QSignature.h"

template <class Page>
class HierarchyFilter : public Service::HierarchyReceiver {
public:
    using Callback = void (Page::*)(std::uint16_t depth, std::string key);

    explicit HierarchyFilter(ServiceHandle hierarchy) : hierarchy_(std::move(hierarchy)) {}
    HierarchyFilter(const HierarchyFilter&) = delete;
    HierarchyFilter& operator=(const HierarchyFilter&) = delete;
    ~HierarchyFilter() override = default;

    bool IsValid() const override { return signature_.IsValid() && IsValidService(hierarchy_); }

    void ClearCallbacks() {
        for (Callback& callback : callbacks_) callback = nullptr;
    }
    void SetControllerCallback(Callback callback) { callbacks_[kController] = callback; }
    void SetArrayCallback(Callback callback) { callbacks_[kArray] = callback; }
    void SetLogicalDriveCallback(Callback callback) { callbacks_[kLogicalDrive] = callback; }
    void SetArrayDriveCallback(Callback callback) { callbacks_[kArrayDrive] = callback; }
    void SetUnassignedDriveCallback(Callback callback) { callbacks_[kUnassignedDrive] = callback; }
    void SetTapeDriveCallback(Callback callback) { callbacks_[kTapeDrive] = callback; }
    void SetUnusedSpaceCallback(Callback callback) { callbacks_[kUnusedSpace] = callback; }

    // Records, then calls the page for every shown object in walk order. An
    // exception leaves here with the lists part filled; the next run starts
    // them anew.
    void Run(Page& page) {
        pending_.clear();
        target_ = nullptr;
        last_.clear();
        Walk();
        while (!pending_.empty()) {
            last_.push_back(std::move(pending_.back()));
            pending_.pop_back();
        }
        ancestors_.clear();
        target_ = &page;
        Walk();
        target_ = nullptr;
    }

    bool IsLast(std::uint16_t depth, const std::string& key) const {
        for (const Shown& entry : last_)
            if (entry.depth == depth && entry.key == key) return true;
        return false;
    }

    void ReportController(ServiceValue level, std::string key) override { Report(level, std::move(key), kController); }
    void ReportArray(ServiceValue level, std::string key) override { Report(level, std::move(key), kArray); }
    void ReportLogicalDrive(ServiceValue level, std::string key) override {
        Report(level, std::move(key), kLogicalDrive);
    }
    void ReportArrayDrive(ServiceValue level, std::string key) override { Report(level, std::move(key), kArrayDrive); }
    void ReportUnassignedDrive(ServiceValue level, std::string key) override {
        Report(level, std::move(key), kUnassignedDrive);
    }
    void ReportOther(ServiceValue level, std::string key) override { Report(level, std::move(key), kOther); }
    void ReportTapeDrive(ServiceValue level, std::string key) override { Report(level, std::move(key), kTapeDrive); }
    void ReportUnusedSpace(ServiceValue level, std::string key) override {
        Report(level, std::move(key), kUnusedSpace);
    }

private:
    enum Kind { kOther, kController, kArray, kLogicalDrive, kArrayDrive, kUnassignedDrive, kTapeDrive, kUnusedSpace };
    struct Ancestor {
        std::int32_t level;
        std::string key;
    };
    struct Shown {
        std::uint16_t depth;
        std::string key;
    };

    void Walk() {
        if (auto* hierarchy = dynamic_cast<Service::Hierarchy*>(hierarchy_.Get())) hierarchy->SendHierarchy(*this);
    }

    void Report(ServiceValue level, std::string key, Kind kind) {
        while (!ancestors_.empty() && ancestors_.back().level >= level.Get()) ancestors_.pop_back();
        const Callback callback = callbacks_[kind];
        if (callback == nullptr) return;
        ancestors_.push_back({level.Get(), key});
        const auto depth = static_cast<std::uint16_t>(ancestors_.size() - 1);
        if (target_ != nullptr) {
            (target_->*callback)(depth, std::move(key));
            return;
        }
        while (!pending_.empty() && pending_.back().depth >= depth) {
            if (pending_.back().depth > depth) last_.push_back(std::move(pending_.back()));
            pending_.pop_back();
        }
        pending_.push_back({depth, std::move(key)});
    }

    CSignature signature_;
    Page* target_ = nullptr;
    ServiceHandle hierarchy_;
    Callback callbacks_[8] = {};
    std::vector<Ancestor> ancestors_;
    std::vector<Shown> pending_;
    std::vector<Shown> last_;
};
