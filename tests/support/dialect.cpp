/*
 * Parses a pattern by recursive descent and, in the same pass, writes its PCRE2 translation and
 * gathers what the search hints are derived from. Control runs from read_pattern through
 * alternation, branch, piece and atom, and atom calls alternation again for a group. These methods
 * share one cursor, the output string and the error text, and pass flags upward through reference
 * parameters. A Reader serves a single pattern, since nothing resets that state. The functions
 * after the class apply the hints to a subject, judge pattern size and quote bytes.
 */
#include "tests/support/dialect.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The piece cannot match the empty string, which * and + demand of their operand.
constexpr int NONEMPTY = 1;
constexpr int SINGLE_CHAR = 2;
// A match may begin without this piece's text. It is set by * and ?, and a branch passes it up
// from its first piece only.
constexpr int SKIPPABLE_START = 4;

// What a character does outside a set.
enum class Role { ORDINARY, ANCHOR, ANY, SET, GROUP, ALTERNATIVE, OPERATOR, ESCAPE };

Role role_of(char c) {
    switch (c) {
        case '^':  // the first position
        case '_':  // the end
            return Role::ANCHOR;
        case '.':
            return Role::ANY;
        case '[':
            return Role::SET;
        case '(':
        case ')':
            return Role::GROUP;
        case '|':
            return Role::ALTERNATIVE;
        case '*':
        case '+':
        case '?':
            return Role::OPERATOR;
        case '\\':
            return Role::ESCAPE;
        default:
            return Role::ORDINARY;
    }
}

// role_of answers ORDINARY for NUL, so the end marker from at() has to be excluded here.
bool is_ordinary(char c) { return c != '\0' && role_of(c) == Role::ORDINARY; }
bool is_operator(char c) { return role_of(c) == Role::OPERATOR; }

// Letters and digits stand for themselves and every other byte becomes a hex escape, so no literal
// can act as PCRE2 syntax: "a" stays "a", "*" becomes \x{2a}.
std::string pcre2_byte(unsigned char byte) {
    if (byte < 0x80 && std::isalnum(byte)) return std::string(1, static_cast<char>(byte));
    char text[8];
    std::snprintf(text, sizeof text, "\\x{%02x}", byte);
    return text;
}

// What the hints need to know about one piece of the top-level branch.
struct Piece {
    bool literal = false;     // an ordinary-character run or an escaped character
    bool line_start = false;  // "^"
    bool has_operator = false;
    std::string text;
};

class Reader {
public:
    explicit Reader(std::string pattern) : text_(std::move(pattern)) {}

    DialectReading read() {
        DialectReading result;
        int flags = 0;
        int branches = 0;
        if (!alternation(false, flags, branches)) {
            result.error = error_;
            return result;
        }
        result.ok = true;
        result.groups = next_group_ - 1;
        result.pcre2 = out_;
        if (branches != 1) return result;
        // An operator on the first piece, even +, rules out both hints: "ab" gives start character
        // 'a', "a+b" gives none.
        if (!pieces_.empty() && !pieces_.front().has_operator) {
            if (pieces_.front().literal) result.start_char = pieces_.front().text[0];
            else if (pieces_.front().line_start) result.anchored = true;
        }
        if (flags & SKIPPABLE_START) {
            for (const Piece& piece : pieces_) {
                if (!piece.literal || piece.has_operator) continue;
                // The longest literal wins and, because of >=, the later one of equals: "x*ab.cd"
                // requires "cd".
                if (piece.text.size() >= result.must_text.size()) {
                    result.must_text = piece.text;
                    result.has_must = true;
                }
            }
        }
        return result;
    }

private:
    // NUL means the end and nothing else, because read_pattern has already cut the pattern at its
    // first NUL.
    char at() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool fail(const char* message) {
        error_ = message;
        return false;
    }

    bool alternation(bool group, int& flags, int& branches) {
        flags = NONEMPTY;
        if (group) {
            // Numbering starts at 1, so the ninth group is the last one accepted.
            if (next_group_ >= 10) return fail("too many ()");
            ++next_group_;
            out_ += '(';
        }
        for (;;) {
            int branch_flags = 0;
            if (!branch(branch_flags)) return false;
            ++branches;
            // One branch that can be empty makes the whole alternation so: "(a|b*)" loses
            // NONEMPTY, and "(a|b*)*" is then refused.
            if (!(branch_flags & NONEMPTY)) flags &= ~NONEMPTY;
            flags |= branch_flags & SKIPPABLE_START;
            if (at() != '|') break;
            ++pos_;
            out_ += '|';
        }
        if (group) {
            if (at() != ')') return fail("unmatched ()");
            ++pos_;
            out_ += ')';
            return true;
        }
        if (pos_ < text_.size()) return fail(at() == ')' ? "unmatched ()" : "junk on end");
        return true;
    }

    bool branch(int& flags) {
        flags = 0;
        bool first = true;
        // Starting afresh for each top-level branch is harmless to the hints, which are used only
        // when there is a single branch.
        if (depth_ == 0) pieces_.clear();
        while (at() != '\0' && at() != '|' && at() != ')') {
            int piece_flags = 0;
            Piece info;
            if (!piece(piece_flags, info)) return false;
            flags |= piece_flags & NONEMPTY;
            if (first) flags |= piece_flags & SKIPPABLE_START;
            first = false;
            if (depth_ == 0) pieces_.push_back(info);
        }
        return true;
    }

    bool piece(int& flags, Piece& info) {
        // Remembers where the atom's output begins, so that an operator found afterwards can wrap
        // all of it: "a+" becomes "(?:a)+".
        const std::size_t atom_out = out_.size();
        int atom_flags = 0;
        if (!atom(atom_flags, info)) return false;
        const char op = at();
        if (!is_operator(op)) {
            flags = atom_flags;
            return true;
        }
        // Only ? may follow an operand that can be empty: "(a*)?" is accepted, "(a*)+" is refused.
        if (!(atom_flags & NONEMPTY) && op != '?') return fail("*+ operand could be empty");
        flags = op == '+' ? NONEMPTY : SKIPPABLE_START;
        info.has_operator = true;
        // The atom may have produced several PCRE2 items (an anchor is a
        // group of its own already, but wrapping costs nothing).
        out_.insert(atom_out, "(?:");
        out_ += ')';
        out_ += op;
        ++pos_;
        if (is_operator(at())) return fail("nested *?+");
        return true;
    }

    bool atom(int& flags, Piece& info) {
        flags = 0;
        const char c = at();
        ++pos_;
        switch (c) {
        case '^':
            out_ += "(?:\\A)";
            info.line_start = true;
            return true;
        case '_':
            // PCRE2's "$" would also match before a final newline, while \z matches at the very
            // end only.
            out_ += "(?:\\z)";
            return true;
        case '.':
            out_ += '.';
            flags = NONEMPTY | SINGLE_CHAR;
            return true;
        case '[':
            flags = NONEMPTY | SINGLE_CHAR;
            return set();
        case '(': {
            int group_flags = 0;
            int branches = 0;
            // The depth keeps pieces inside the group out of pieces_, where the group appears as
            // one non-literal piece. Its SKIPPABLE_START still travels up, so "(a*)bc" requires
            // "bc".
            ++depth_;
            const bool ok = alternation(true, group_flags, branches);
            --depth_;
            flags = group_flags & (NONEMPTY | SKIPPABLE_START);
            return ok;
        }
        case '\0':
        case '|':
        case ')':
            return fail("internal urp");
        case '*':
        case '+':
        case '?':
            return fail("?+* follows nothing");
        case '\\':
            if (at() == '\0') return fail("trailing \\");
            info.literal = true;
            info.text = std::string(1, at());
            out_ += pcre2_byte(static_cast<unsigned char>(at()));
            ++pos_;
            flags = NONEMPTY | SINGLE_CHAR;
            return true;
        default:
            break;
        }
        --pos_;
        std::size_t length = 0;
        while (pos_ + length < text_.size() && is_ordinary(text_[pos_ + length])) ++length;
        // An operator binds to one character, so a longer run gives its last one back: "abc*" is
        // read as "ab" and then "c*".
        if (length > 1 && is_operator(pos_ + length < text_.size() ? text_[pos_ + length] : '\0')) --length;
        info.literal = true;
        info.text = text_.substr(pos_, length);
        for (char byte : info.text) out_ += pcre2_byte(static_cast<unsigned char>(byte));
        pos_ += length;
        flags = NONEMPTY | (length == 1 ? SINGLE_CHAR : 0);
        return true;
    }

    bool set() {
        bool negated = false;
        if (at() == '^') {
            negated = true;
            ++pos_;
        }
        std::vector<unsigned char> members;
        // In first place, after any "^", these two are plain members, so "[]a]" holds "]" and "a".
        if (at() == ']' || at() == '-') {
            members.push_back(static_cast<unsigned char>(at()));
            ++pos_;
        }
        while (at() != '\0' && at() != ']') {
            if (at() != '-') {
                members.push_back(static_cast<unsigned char>(at()));
                ++pos_;
                continue;
            }
            ++pos_;
            if (at() == ']' || at() == '\0') {
                members.push_back('-');
                continue;
            }
            // The range starts after the byte written before the "-",
            // whatever that byte was, even the end of an earlier range.
            const int first = static_cast<unsigned char>(text_[pos_ - 2]) + 1;
            const int last = static_cast<unsigned char>(at());
            // The byte before the "-" is already a member, so the range adds only what follows it.
            // "a-c" adds b and c; "a-a" has first 98 and last 97 and adds nothing; "b-a" has 99 >
            // 98 and is refused.
            if (first > last + 1) return fail("invalid [] range");
            for (int byte = first; byte <= last; ++byte) members.push_back(static_cast<unsigned char>(byte));
            ++pos_;
        }
        if (at() != ']') return fail("unmatched []");
        ++pos_;
        // There is at least one member here, since a leading "]" counts as one, so PCRE2 is not
        // handed an empty set.
        out_ += negated ? "[^" : "[";
        for (unsigned char byte : members) out_ += pcre2_byte(byte);
        out_ += ']';
        return true;
    }

    std::string text_;
    std::size_t pos_ = 0;
    int next_group_ = 1;
    int depth_ = 0;
    std::string out_;
    std::string error_;
    std::vector<Piece> pieces_;
};

}  // namespace

DialectReading read_pattern(const std::string& pattern) {
    return Reader(pattern.substr(0, pattern.find('\0'))).read();
}

bool too_big_is_plausible(const std::string& pattern) {
    // The product must reach 98301, so the shortest pattern that qualifies has 386 bytes (98430);
    // 385 bytes give 98175.
    return pattern.size() * 255 >= 3 * 32767;
}

bool runs_an_attempt(const DialectReading& reading, const std::string& subject) {
    if (reading.has_must && subject.find(reading.must_text) == std::string::npos) return false;
    // A zero start_char means that no start character is known, so an attempt cannot be ruled out.
    if (reading.anchored || reading.start_char == 0) return true;
    return subject.find(reading.start_char) != std::string::npos;
}

std::string quoted(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            // Exactly three octal digits are written, the most a C octal escape takes, so a digit
            // that follows in the data is not absorbed: newline then "1" gives \0121.
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}
