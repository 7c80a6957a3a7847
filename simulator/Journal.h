// The optional journal: one line per driver call, appended to the file named
// by VLM_SIM_JOURNAL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Bytes.h"

namespace vlmsim {

class Journal {
public:
    explicit Journal(std::string path) : path_(std::move(path)) {}
    bool Enabled() const { return !path_.empty(); }
    // Appends "pid <text>\n" in one write, so lines of processes never mix.
    void Record(const std::string& text) const;

private:
    std::string path_;
};

}  // namespace vlmsim
