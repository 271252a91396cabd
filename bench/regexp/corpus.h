// A deterministic corpus of lines shaped like LiteStep configuration files
// and application logs, stored NUL-terminated one after another so that every
// engine can search a line in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Corpus {
public:
    // The same count and seed always give the same lines.
    Corpus(std::size_t line_count, std::uint64_t seed);

    std::size_t size() const { return offsets_.size(); }
    const char* line(std::size_t index) const { return text_.data() + offsets_[index]; }
    std::size_t length(std::size_t index) const { return lengths_[index]; }
    std::size_t bytes() const { return text_.size(); }

private:
    std::string text_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> lengths_;
};
