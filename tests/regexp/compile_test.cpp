// The compiler: exact programs, search hints, set contents, size limits and
// every error it reports.
#include "regexp_test_support.h"

#include <cstring>

namespace {

// Copies the whole program, from its leading 0x9C to the end node, so the bytes can be compared
// after the record is gone. Programs hold zero bytes inside node offsets, so the length has to
// come from the record's state and not from a search for a terminator.
std::vector<unsigned char> program_of(const regexp* record) {
    const unsigned char* code = regexp_internal::code_of(record);
    // Two pointers cannot become unsigned char elements, so the braces pick the vector's
    // iterator-range constructor, not a list of two values.
    return {code, code + regexp_internal::RecordState::of(*record).program_size()};
}

// A pattern with the exact program and hints it must compile to. A zero start_char means no such
// hint, and anchored is 1 only for the pattern that opens with "^".
struct WorkedProgram {
    const char* pattern;
    std::vector<unsigned char> bytes;
    char start_char;
    char anchored;
    const char* must_text;  // null: no such hint
};

// After the leading byte every node is an opcode, a two-byte distance to its successor (high byte
// first), then an operand if it has one. For "abc" the alternative at 1 has distance 10 and leads
// to the end node at 11; the literal at 4 has distance 7 and leads there too, its text and NUL
// filling 7 to 10.
TEST(Compiler, WorkedProgramsComeOutByteForByte) {
    const WorkedProgram cases[] = {
        {"abc", {0x9C, 0x06, 0x00, 0x0A, 0x08, 0x00, 0x07, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00, 0x00}, 'a', 0, nullptr},
        {"a*b",
         {0x9C, 0x06, 0x00, 0x10, 0x0A, 0x00, 0x08, 0x08, 0x00, 0x00, 0x61, 0x00, 0x08, 0x00, 0x05, 0x62, 0x00, 0x00,
          0x00, 0x00},
         0, 0, "b"},
        {"ab*",
         {0x9C, 0x06, 0x00, 0x10, 0x08, 0x00, 0x05, 0x61, 0x00, 0x0A, 0x00, 0x08, 0x08, 0x00, 0x00, 0x62, 0x00, 0x00,
          0x00, 0x00},
         'a', 0, nullptr},
        {"^ab_",
         {0x9C, 0x06, 0x00, 0x0F, 0x01, 0x00, 0x03, 0x08, 0x00, 0x06, 0x61, 0x62, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00,
          0x00},
         0, 1, nullptr},
        {"(ab)*",
         {0x9C, 0x06, 0x00, 0x1E, 0x06, 0x00, 0x15, 0x15, 0x00, 0x03, 0x06, 0x00, 0x09, 0x08, 0x00, 0x06, 0x61,
          0x62, 0x00, 0x1F, 0x00, 0x03, 0x07, 0x00, 0x12, 0x06, 0x00, 0x03, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00},
         0, 0, nullptr},
        {"", {0x9C, 0x06, 0x00, 0x06, 0x09, 0x00, 0x03, 0x00, 0x00, 0x00}, 0, 0, nullptr},
    };
    for (const WorkedProgram& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexpPtr record = regexp_compile(c.pattern);
        // The assertion leaves the whole test, not just this round, because the lines below
        // dereference the record; later patterns are then not tried.
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(program_of(record.get()), c.bytes);
        EXPECT_EQ(record->start_char, c.start_char);
        EXPECT_EQ(record->anchored, c.anchored);
        if (c.must_text == nullptr) {
            // A missing hint must show in both fields: a null text with a length left over would
            // fail here.
            EXPECT_EQ(record->must_text, nullptr);
            EXPECT_EQ(record->must_length, 0);
        } else {
            ASSERT_NE(record->must_text, nullptr);
            EXPECT_STREQ(record->must_text, c.must_text);
            EXPECT_EQ(record->must_length, static_cast<std::int32_t>(std::strlen(c.must_text)));
        }
    }
}

TEST(Compiler, OperatorPiecesHaveTheirShapes) {
    // "+" on a group: the atom, a choice looping back to it, and the way out.
    RegexpPtr plus = regexp_compile("(a)+");
    ASSERT_NE(plus, nullptr);
    // The back distance is subtracted: the loop node lies at 21, and 21 - 0x11 = 4, the group's
    // start. The choice at 18 leads to its other alternative at 24, whose empty node at 27 goes on
    // to the end at 30.
    const std::vector<unsigned char> plus_bytes = {
        0x9C, 0x06, 0x00, 0x1D,              // top alternative
        0x15, 0x00, 0x03,                    // group 1 start
        0x06, 0x00, 0x08,                    // its only alternative
        0x08, 0x00, 0x05, 0x61, 0x00,        // 'a'
        0x1F, 0x00, 0x03,                    // group 1 end
        0x06, 0x00, 0x06, 0x07, 0x00, 0x11,  // loop choice, back to the group
        0x06, 0x00, 0x03, 0x09, 0x00, 0x03,  // way out
        0x00, 0x00, 0x00};
    EXPECT_EQ(program_of(plus.get()), plus_bytes);

    // "?" on a one-character atom: the atom as first alternative, then empty.
    RegexpPtr optional = regexp_compile("a?b");
    ASSERT_NE(optional, nullptr);
    // Both ways meet in the empty node at 15: 'a' at 7 has distance 8, and the second alternative
    // at 12 has distance 3. From there distance 3 reaches 'b' at 18.
    const std::vector<unsigned char> optional_bytes = {
        0x9C, 0x06, 0x00, 0x16,        // top alternative
        0x06, 0x00, 0x08,              // first way
        0x08, 0x00, 0x08, 0x61, 0x00,  // 'a', on to 'b'
        0x06, 0x00, 0x03,              // second way
        0x09, 0x00, 0x03,              // empty, on to 'b'
        0x08, 0x00, 0x05, 0x62, 0x00,  // 'b'
        0x00, 0x00, 0x00};
    EXPECT_EQ(program_of(optional.get()), optional_bytes);
    EXPECT_STREQ(optional->must_text, "b");

    // A run split before its operator: 'ab' then 'c' under a star.
    RegexpPtr split = regexp_compile("abc*");
    ASSERT_NE(split, nullptr);
    // The star binds to 'c' alone, so the literal before it must stop at "ab". The repeated
    // literal at 13 has distance 0, no successor; the way on belongs to the star node at 10, whose
    // distance 8 leads to the end at 18.
    const std::vector<unsigned char> split_bytes = {0x9C, 0x06, 0x00, 0x11, 0x08, 0x00, 0x06, 0x61, 0x62,
                                                    0x00, 0x0A, 0x00, 0x08, 0x08, 0x00, 0x00, 0x63, 0x00,
                                                    0x00, 0x00, 0x00};
    EXPECT_EQ(program_of(split.get()), split_bytes);
}

struct HintCase {
    const char* pattern;
    char start_char;
    char anchored;
    const char* must_text;
};

TEST(Compiler, SearchHints) {
    // A match of "a?b" may begin with 'a' or 'b', so there is no start character, but "b" is
    // always needed. With two top-level alternatives neither side is needed in every match, so
    // "a*(bcd)*ef|g" gets no text although "ef" is on one side.
    const HintCase cases[] = {
        {"ab|cd", 0, 0, nullptr},     // two top-level alternatives
        {"(^a)", 0, 0, nullptr},      // first node is a group start
        {"^a", 0, 1, nullptr},
        {"ab*", 'a', 0, nullptr},     // no skippable first piece
        {"a?b", 0, 0, "b"},
        {"x*ab.cd", 0, 0, "cd"},      // the later of equally long literals
        {".*abc(defg)hi", 0, 0, "abc"},  // literals inside groups do not count
        {"a*(bcd)*ef|g", 0, 0, nullptr},
        {"[xy]?long.*z+", 0, 0, "long"},  // a literal under "+" is not on the chain
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->start_char, c.start_char);
        EXPECT_EQ(record->anchored, c.anchored);
        if (c.must_text == nullptr) {
            EXPECT_EQ(record->must_text, nullptr);
        } else {
            ASSERT_NE(record->must_text, nullptr);
            EXPECT_STREQ(record->must_text, c.must_text);
            EXPECT_EQ(record->must_length, static_cast<std::int32_t>(std::strlen(c.must_text)));
            // The hint points into the record's own program.
            const unsigned char* code = regexp_internal::code_of(record.get());
            const auto* text = reinterpret_cast<const unsigned char*>(record->must_text);
            // A hint that pointed to a separate copy of the text would fail these bounds. In "a?b"
            // the text lies at offset 21 of a 26-byte program.
            EXPECT_GT(text, code);
            EXPECT_LT(text, code + regexp_internal::RecordState::of(*record).program_size());
        }
    }
}

// The members of a compiled set, read back from its program.
std::string set_members(const char* pattern) {
    // Works only for a pattern that is one set with no operator after it, because the set's node
    // is then the first one inside the top alternative.
    RegexpPtr record = regexp_compile(pattern);
    if (record == nullptr) return "<error>";
    // Skips the leading byte and the three-byte alternative node, which has no operand.
    const unsigned char* node = regexp_internal::code_of(record.get()) + 4;
    // Negation lives in the opcode alone and the stored members are the same either way, so a "^"
    // is put in front to tell the two kinds apart.
    std::string members = node[0] == OP_NOT_IN_SET ? "^" : "";
    members += reinterpret_cast<const char*>(node + 3);
    return members;
}

TEST(Compiler, SetsKeepTheirMembersInOrder) {
    // A "]" right after "[" or "[^" is a member, as is a "-" at either end, and a backslash
    // escapes nothing. In "[a-c-e]" the first range adds a, b and c, then "-e" goes on from c and
    // adds only d and e. Repeats are kept, as "[aa]" shows.
    const std::pair<const char*, const char*> cases[] = {
        {"[a-a]", "a"},       {"[a-]", "a-"},      {"[-a]", "-a"},   {"[]a]", "]a"},
        {"[^]a]", "^]a"},     {"[]-a]", "]^_`a"},  {"[a-c-e]", "abcde"}, {"[\\]", "\\"},
        {"[a^.*(_]", "a^.*(_"}, {"[aa]", "aa"},   {"[^-]", "^-"},
    };
    for (const auto& [pattern, members] : cases) EXPECT_EQ(set_members(pattern), members) << pattern;
}

TEST(Compiler, ProgramSizeLimit) {
    // A one-literal pattern of n characters takes n + 11 program bytes.
    const std::string fits(32755, 'x');
    // The 11 extra bytes are the leading byte, three for the alternative, three for the literal's
    // head, its NUL and three for the end node. So 32755 characters give 32766 bytes, and one
    // character more is refused.
    RegexpPtr largest = regexp_compile(fits.c_str());
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(regexp_internal::RecordState::of(*largest).program_size(), 32766);

    ErrorLog log;
    const std::string too_long(32756, 'x');
    std::string error;
    EXPECT_EQ(regexp_compile(too_long.c_str(), &error), nullptr);
    EXPECT_EQ(error, "regexp too big");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"regexp too big"});

    std::string sets;
    // Each set lists 94 members and takes 3 + 94 + 1 = 98 bytes. With 7 bytes around them, 334
    // sets make 32739 and fit, while 335 make 32837 and do not.
    for (int i = 0; i < 334; ++i) sets += "[!-~]";
    EXPECT_NE(regexp_compile(sets.c_str()), nullptr);
    sets += "[!-~]";
    // The log still holds the refusal of the long literal, and the comparison below expects
    // exactly one message.
    log.messages().clear();
    EXPECT_EQ(regexp_compile(sets.c_str()), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"regexp too big"});
}

TEST(Compiler, ErrorMessages) {
    // Nine groups are the limit, so the tenth "(" is refused as soon as it is met: nine pairs and
    // a lone "(" report "too many ()", not "unmatched ()". An operand that can match nothing is
    // refused under "*" and "+" only; "?" takes it.
    const std::pair<const char*, const char*> cases[] = {
        {"(((((((((())))))))))", "too many ()"},
        {"()()()()()()()()()(", "too many ()"},
        {"(", "unmatched ()"},
        {"(a", "unmatched ()"},
        {")", "unmatched ()"},
        {"a)", "unmatched ()"},
        {"^*", "*+ operand could be empty"},
        {"_+", "*+ operand could be empty"},
        {"(a*)*", "*+ operand could be empty"},
        {"(a|)+", "*+ operand could be empty"},
        {"()*", "*+ operand could be empty"},
        {"a**", "nested *?+"},
        {"a*?", "nested *?+"},
        {"a+*", "nested *?+"},
        {"[b-a]", "invalid [] range"},
        {"[]", "unmatched []"},
        {"[^]", "unmatched []"},
        {"[a-", "unmatched []"},
        {"*a", "?+* follows nothing"},
        {"a|*b", "?+* follows nothing"},
        {"(*a)", "?+* follows nothing"},
        {"ab\\", "trailing \\"},
    };
    // The caller is handed the reason, and the hook hears the same one.
    for (const auto& [pattern, message] : cases) {
        SCOPED_TRACE(pattern);
        // A new log for each pattern, so that a second message for the same error would make the
        // list differ.
        ErrorLog log;
        std::string error;
        EXPECT_EQ(regexp_compile(pattern, &error), nullptr);
        EXPECT_EQ(error, message);
        EXPECT_EQ(log.messages(), std::vector<std::string>{message});
    }
    ErrorLog log;
    std::string error;
    EXPECT_EQ(regexp_compile(nullptr, &error), nullptr);
    EXPECT_EQ(error, "NULL argument");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"NULL argument"});
}

TEST(Compiler, ReasonWithoutAHook) {
    // The reason must reach the caller with no hook installed, so a handler left behind by another
    // test would make this one meaningless.
    ASSERT_EQ(error_handler, nullptr);
    std::string error = "earlier";
    // A failed compile replaces the text the string held before, here "earlier".
    EXPECT_EQ(regexp_compile("a**", &error), nullptr);
    EXPECT_EQ(error, "nested *?+");
    // A compile that succeeds leaves the caller's text alone.
    EXPECT_NE(regexp_compile("a*", &error), nullptr);
    EXPECT_EQ(error, "nested *?+");
}

TEST(Compiler, GroupCount) {
    const std::pair<const char*, int> cases[] = {
        {"abc", 0},
        {"\\(a\\)", 0},  // escaped parentheses are ordinary
        {"[()]", 0},       // and so are parentheses in a set
        {"(a)", 1},
        {"(a)|(b)", 2},
        {"((a)(b))*", 3},
        {"()x", 1},
        {"(((((((((a)))))))))", 9},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", 9},
    };
    // Groups are counted as written in the pattern, nested and repeated ones once each:
    // "((a)(b))*" has 3 however often the star passes.
    for (const auto& [pattern, groups] : cases) {
        RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr) << pattern;
        EXPECT_EQ(regexp_group_count(record.get()), groups) << pattern;
    }
}

TEST(Compiler, AcceptedEdgePatterns) {
    // These sit next to the refused patterns. "?" may follow something that can be empty, since it
    // never loops; "a_b" compiles although it can match nothing; "$", braces and a "]" outside a
    // set are ordinary characters.
    const char* const cases[] = {"^?",        "(a*)?",   "(a|)?", "a_b", "\\\\", "(((((((((a)))))))))",
                                 "(a)(b)(c)(d)(e)(f)(g)(h)(i)", "b$", "{}&]-", "a|"};
    for (const char* pattern : cases) {
        ErrorLog log;
        EXPECT_NE(regexp_compile(pattern), nullptr) << pattern;
        EXPECT_TRUE(log.messages().empty()) << pattern;
    }
}

TEST(Compiler, NextNode) {
    RegexpPtr record = regexp_compile("(ab)*");
    ASSERT_NE(record, nullptr);
    const unsigned char* code = regexp_internal::code_of(record.get());
    // The program is the one spelled out for "(ab)*" above: the top alternative at 1 has distance
    // 0x1E and reaches 31.
    EXPECT_EQ(next_node(code + 1), code + 31);   // forward
    // The same two distance bytes are subtracted for this opcode: 22 - 0x12 = 4, the alternative
    // that opens the loop.
    EXPECT_EQ(next_node(code + 22), code + 4);   // OP_LOOP_BACK goes back
    EXPECT_EQ(next_node(code + 31), nullptr);    // OP_END has no successor
}

}  // namespace
