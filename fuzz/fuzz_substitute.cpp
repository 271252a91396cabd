// Input: a pattern, a NUL, a subject, a NUL, a template. After a match the
// expansion must equal one computed here from the tables; then, with a byte
// of a referenced slot overwritten by a NUL, regsub must report the damage
// and keep what it expanded before it.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

// The template rules, applied to the tables directly. The copy of a slot
// that meets a NUL in the subject ends the expansion there.
std::string expand(const regexp& record, const std::string& source) {
    std::string out;
    for (std::size_t at = 0; at < source.size();) {
        const char c = source[at];
        const char after = at + 1 < source.size() ? source[at + 1] : '\0';
        int slot = -1;
        if (c == '&') {
            slot = 0;
            at += 1;
        } else if (c == '\\' && after >= '0' && after <= '9') {
            slot = after - '0';
            at += 2;
        } else if (c == '\\' && (after == '\\' || after == '&')) {
            out += after;
            at += 2;
        } else {
            out += c;
            at += 1;
        }
        if (slot < 0 || record.match_start[slot] == nullptr || record.match_end[slot] == nullptr) continue;
        for (const char* p = record.match_start[slot]; p < record.match_end[slot]; ++p) {
            if (*p == '\0') return out;
            out += *p;
        }
    }
    return out;
}

// The text up to the first NUL: what a C caller would read.
std::string c_text(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ErrorWatch watch;
    const std::vector<std::string> texts = fuzz::split(data, size, 3);
    const std::string& pattern = texts[0];
    const std::string& source = texts[2];
    std::vector<char> subject(texts[1].c_str(), texts[1].c_str() + texts[1].size() + 1);

    RegexpPtr record = regexp_compile(pattern.c_str());
    if (!record || regexp_execute(record.get(), subject.data()) != 1) return 0;

    fuzz::watch_errors();
    std::string dest = "left over from before";
    regsub(record.get(), source.c_str(), dest);
    const std::string expected = expand(*record, source);
    fuzz::require(fuzz::reported().empty(), "an expansion from a fresh match reports nothing", fuzz::reports());
    fuzz::require(dest == expected, "regsub gives the expansion of the template",
                  "expected " + quoted(expected) + ", got " + quoted(dest));

    // Damage the subject inside the first slot that the template copies and
    // that is not empty, if any, at a spot chosen from the input.
    const char* damaged = nullptr;
    for (std::size_t at = 0; at < source.size() && damaged == nullptr; ++at) {
        int slot = -1;
        if (source[at] == '&') slot = 0;
        else if (source[at] == '\\' && at + 1 < source.size() && source[at + 1] >= '0' && source[at + 1] <= '9')
            slot = source[at + 1] - '0';
        if (slot >= 0 && record->match_start[slot] != nullptr && record->match_end[slot] > record->match_start[slot])
            damaged = record->match_start[slot] + size % (record->match_end[slot] - record->match_start[slot]);
        if (source[at] == '\\') ++at;
    }
    if (damaged == nullptr) return 0;
    subject[static_cast<std::size_t>(damaged - subject.data())] = '\0';
    const std::string cut = expand(*record, source);
    fuzz::watch_errors();
    dest = "left over from before";
    regsub(record.get(), source.c_str(), dest);
    fuzz::require(fuzz::reported().size() == 1 && fuzz::reported()[0] == "damaged match string",
                  "a NUL inside a copied slot is reported as damage", fuzz::reports());
    fuzz::require(c_text(dest) == cut, "a damaged expansion keeps what came before the damage",
                  "expected " + quoted(cut) + ", got " + quoted(dest));
    return 0;
}
