// Input: a pattern, a NUL, a subject. Compiles the pattern in character mode
// (any bytes: the compile must not fail on text that is not UTF-8) and, when
// both are UTF-8, searches the subject: a match begins and ends between
// characters, every group too, and the engine's bounded strategies give the
// same answer and tables.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "regexp/execute.h"
#include "tests/support/strategies.h"

namespace {

// Whether text is UTF-8 of scalar values in their shortest form.
bool is_utf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned lead = bytes[at];
        std::size_t length = 1;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else if (lead >= 0x80) {
            return false;
        }
        if (text.size() - at < length) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if (bytes[at + i] < low || bytes[at + i] > high) return false;
            low = 0x80;
            high = 0xBF;
        }
        at += length;
    }
    return true;
}

bool between_characters(const char* at) {
    return (static_cast<unsigned char>(*at) & 0xC0) != 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ErrorWatch watch;
    const std::vector<std::string> texts = fuzz::split(data, size, 2);
    const std::string& pattern = texts[0];
    const std::vector<char> subject(texts[1].c_str(), texts[1].c_str() + texts[1].size() + 1);

    std::string error;
    RegexpPtr record = regexp_compile(pattern.c_str(), &error, REGEXP_CHARACTERS);
    fuzz::require((record != nullptr) == error.empty(), "a compile fails exactly when it gives a reason", error);
    if (!record || !is_utf8(pattern) || !is_utf8(texts[1])) return 0;

    const int found = regexp_execute(record.get(), subject.data());
    fuzz::require(found == 0 || found == 1, "a search answers 0 or 1");
    if (found == 1) {
        for (int slot = 0; slot < SUBMATCH_SLOTS; ++slot) {
            const char* start = record->match_start[slot];
            const char* end = record->match_end[slot];
            if (start == nullptr) continue;
            fuzz::require(between_characters(start) && between_characters(end),
                          "a match and its groups begin and end between characters", std::to_string(slot));
        }
    }
    const fuzz::Tables tables(*record);
    // Plain backtracking has no bound; the public search starts with it.
    const regexp_internal::Strategy strategies[] = {strategies::marked_backtracking, strategies::simulation};
    for (const regexp_internal::Strategy strategy : strategies) {
        const int again = regexp_internal::execute_with(record.get(), subject.data(), strategy);
        fuzz::require(again == found, "every strategy gives the same answer");
        if (found == 1) fuzz::require(fuzz::Tables(*record) == tables, "every strategy gives the same tables");
    }
    return 0;
}
