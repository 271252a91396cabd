#include "bench/regexp/translate.h"

#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

using Members = std::bitset<256>;

std::string hex_byte(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
    return buffer;
}

void append_literal(unsigned char byte, Dialect dialect, std::string& out) {
    switch (dialect) {
    case Dialect::Pcre2:
    case Dialect::Re2:
        if (std::isalnum(byte) || byte == ' ') {
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte >= 0x7f) {
            out += hex_byte(byte);
        } else {
            // A backslash before punctuation always means the character itself.
            out += '\\';
            out += static_cast<char>(byte);
        }
        return;
    case Dialect::Posix:
        if (byte != 0 && std::strchr(".[()*+?{|^$\\", byte) != nullptr) out += '\\';
        out += static_cast<char>(byte);
        return;
    case Dialect::Ecma:
        if (byte != 0 && std::strchr("^$\\.*+?()[]{}|/", byte) != nullptr) out += '\\';
        out += static_cast<char>(byte);
        return;
    }
}

// PCRE2 and RE2 (in Latin-1 mode) read \xHH as that byte, so runs of members
// become unambiguous byte ranges.
void append_hex_set(const Members& members, bool negated, std::string& out) {
    out += negated ? "[^" : "[";
    for (int value = 0; value < 256;) {
        if (!members[value]) {
            ++value;
            continue;
        }
        int last = value;
        while (last + 1 < 256 && members[last + 1]) ++last;
        out += hex_byte(static_cast<unsigned char>(value));
        if (last > value) {
            out += '-';
            out += hex_byte(static_cast<unsigned char>(last));
        }
        value = last + 1;
    }
    out += ']';
}

// POSIX brackets have no escapes: "]" must come first, "-" last, "^" anywhere
// but first, and "[" must not be followed by ".", ":" or "=". Members are
// listed one by one so that no locale collation order is involved.
void append_posix_set(const Members& members, bool negated, std::string& out) {
    std::string body;
    if (members[']']) body += ']';
    for (int value = 1; value < 256; ++value) {
        if (!members[value] || std::strchr("]-^[", value) != nullptr) continue;
        body += static_cast<char>(value);
    }
    if (members['[']) body += '[';
    if (members['^']) {
        if (body.empty() && !negated) {
            if (!members['-']) {
                out += "\\^";
                return;
            }
            body += "-^";
        } else {
            body += '^';
        }
    }
    if (members['-'] && body.find('-') == std::string::npos) body += '-';
    out += negated ? "[^" : "[";
    out += body;
    out += ']';
}

void append_ecma_set(const Members& members, bool negated, std::string& out) {
    out += negated ? "[^" : "[";
    for (int value = 1; value < 256; ++value) {
        if (!members[value]) continue;
        if (std::strchr("\\]^-[", value) != nullptr) out += '\\';
        out += static_cast<char>(value);
    }
    out += ']';
}

// Reads a set the way the engine does, from just after the "[": a leading "]"
// or "-" is a member, a range starts one past the byte before the "-", and a
// "-" before the closing "]" is a member.
bool read_set(const std::string& pattern, std::size_t& pos, Members& members, bool& negated) {
    const auto at = [&](std::size_t index) {
        return index < pattern.size() ? static_cast<unsigned char>(pattern[index]) : 0;
    };
    negated = false;
    if (at(pos) == '^') {
        negated = true;
        ++pos;
    }
    if (at(pos) == ']' || at(pos) == '-') members.set(at(pos++));
    while (at(pos) != 0 && at(pos) != ']') {
        if (at(pos) == '-') {
            ++pos;
            if (at(pos) == ']' || at(pos) == 0) {
                members.set('-');
                continue;
            }
            const int first = at(pos - 2) + 1;
            const int last = at(pos);
            if (first > last + 1) return false;
            for (int value = first; value <= last; ++value) members.set(value);
            ++pos;
        } else {
            members.set(at(pos++));
        }
    }
    if (at(pos) != ']') return false;
    ++pos;
    return true;
}

}  // namespace

bool translate_pattern(const std::string& pattern, Dialect dialect, std::string& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        const unsigned char c = static_cast<unsigned char>(pattern[pos++]);
        switch (c) {
        case '^':
        case '.':
        case '(':
        case ')':
        case '|':
        case '*':
        case '+':
        case '?':
            out += static_cast<char>(c);
            break;
        case '_':
            // PCRE2 gets PCRE2_DOLLAR_ENDONLY; RE2, POSIX and ECMAScript "$"
            // already means the end of the subject outside multi-line mode.
            out += '$';
            break;
        case '\\':
            if (pos >= pattern.size()) return false;
            append_literal(static_cast<unsigned char>(pattern[pos++]), dialect, out);
            break;
        case '[': {
            Members members;
            bool negated = false;
            if (!read_set(pattern, pos, members, negated)) return false;
            if (dialect == Dialect::Posix) {
                append_posix_set(members, negated, out);
            } else if (dialect == Dialect::Ecma) {
                append_ecma_set(members, negated, out);
            } else {
                append_hex_set(members, negated, out);
            }
            break;
        }
        default:
            append_literal(c, dialect, out);
            break;
        }
    }
    return true;
}

std::string printable(const std::string& text) {
    std::string shown;
    for (const char ch : text) {
        const unsigned char byte = static_cast<unsigned char>(ch);
        if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte >= 0x7f) {
            shown += hex_byte(byte);
        } else {
            shown += ch;
        }
    }
    return shown;
}
