// Deterministic corpora, stored NUL-terminated one after another so that
// every engine can search a line in place: lines shaped like LiteStep
// configuration files and application logs (the one the engine's own
// patterns were written for), and lines of theme files with a vocabulary of
// their own, for patterns the engine was never shaped on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class CorpusKind { ConfigAndLog, Theme };

class Corpus {
public:
    // The same kind, count and seed always give the same lines.
    Corpus(CorpusKind kind, std::size_t line_count, std::uint64_t seed);

    std::size_t size() const { return offsets_.size(); }
    const char* line(std::size_t index) const { return text_.data() + offsets_[index]; }
    std::size_t length(std::size_t index) const { return lengths_[index]; }
    std::size_t bytes() const { return text_.size(); }

private:
    std::string text_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> lengths_;
};
