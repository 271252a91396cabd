// Character mode: a UTF-8 pattern over UTF-8 subjects, where "." and a set
// stand for one whole character and an operator takes the whole character
// before it. Held to a table, and to the byte dialect itself: a pattern and
// a subject over one-byte letters answer what their spelling with
// characters of two, three and four bytes answers, offsets mapped.
#include "regexp_test_support.h"

#include <random>

namespace {

struct CharacterCase {
    const char* pattern;
    std::string subject;
    // Byte offsets of the whole match, or {-1, -1} for none.
    int start;
    int end;
};

// ア E3 82 A2, イ E3 82 A4, ソ E3 82 BD, ー E3 83 BC, ひ E3 81 B2,
// é C3 A9, 😀 F0 9F 98 80, the ideographic space E3 80 80.
const std::vector<CharacterCase>& character_cases() {
    static const std::vector<CharacterCase> cases = {
        {".", "ソ", 0, 3},
        {"^._", "ソ", 0, 3},
        {"^.._", "é😀", 0, 6},
        {"a.b", "a😀b", 0, 6},
        {".x", "éx", 0, 3},
        {"[ソー]+", "xソーy", 1, 7},
        {"[^ソ]", "ソa", 3, 4},
        {"[^ア]", "ア", -1, -1},
        {"[^イ]", "ア", 0, 3},
        {"[^a]", "😀", 0, 4},
        {"[^ソ]+", "abソ", 0, 2},
        {"[^ア]*ア", "xyア", 0, 5},
        {"[ぁ-ん]+", "カひらカ", 3, 9},
        {"[a-cア]+", "zbアc", 1, 6},
        {"[　]", "全角　空白", 6, 9},
        {"ソ*x", "ソソx", 0, 7},
        {"アイ*", "アイイ", 0, 9},
        {"アイ*", "ア", 0, 3},
        {"アイ+", "ア", -1, -1},
        {"アイ?ア", "アア", 0, 6},
        {"\\ソ", "xソ", 1, 4},
        {"(ア|イ)+", "xイアイ", 1, 10},
        {".*", "アイ", 0, 6},
        {"ー", "ポート", 3, 6},
        {"[ー]", "ポート", 3, 6},
        {"[^ー]*_", "ポー", 6, 6},
        {"[é-😀]", "aア", 1, 4},
        {"[]ア]", "]", 0, 1},
        {"[-ア]", "x-", 1, 2},
        {"[ア-]", "x-", 1, 2},
        {"[a-z]", "アb", 3, 4},
    };
    return cases;
}

TEST(Characters, AMatchIsOfWholeCharacters) {
    for (const CharacterCase& c : character_cases()) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        RegexpPtr record = regexp_compile(c.pattern, nullptr, REGEXP_CHARACTERS);
        ASSERT_NE(record, nullptr);
        const std::pair<regexp_internal::Strategy, const char*> each[] = {
            {nullptr, "the engine's choice"},
            {strategies::plain_backtracking, "plain"},
            {strategies::marked_backtracking, "marked"},
            {strategies::simulation, "simulation"}};
        for (const auto& [strategy, name] : each) {
            const Outcome o = search(record.get(), c.subject, strategy);
            EXPECT_EQ(o.found, c.start >= 0 ? 1 : 0) << name;
            if (o.found == 1) {
                EXPECT_EQ(o.start[0], c.start) << name;
                EXPECT_EQ(o.end[0], c.end) << name;
            }
        }
    }
}

// The same patterns as bytes: "." takes one byte of a character, a set of
// characters is a set of their bytes, an operator takes the last byte.
TEST(Characters, WithoutTheModeEveryByteIsACharacter) {
    const CharacterCase cases[] = {
        {".", "ソ", 0, 1},
        {"^._", "ソ", -1, -1},
        {"[^イ]", "ア", 2, 3},
        {"アイ+", "アイイ", 0, 6},
        {"アイ*", "アイイ", 0, 6},
        {"ア*", "\xE3\x82x", 0, 2},
    };
    for (const CharacterCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        const Outcome o = search(record.get(), c.subject);
        EXPECT_EQ(o.found, c.start >= 0 ? 1 : 0);
        if (o.found == 1) {
            EXPECT_EQ(o.start[0], c.start);
            EXPECT_EQ(o.end[0], c.end);
        }
    }
}

TEST(Characters, ASetRangeRunsUpward) {
    for (const char* pattern : {"[ん-ぁ]", "[😀-é]", "[ア-a]"}) {
        SCOPED_TRACE(pattern);
        std::string error;
        EXPECT_EQ(regexp_compile(pattern, &error, REGEXP_CHARACTERS), nullptr);
        EXPECT_EQ(error, "invalid [] range");
    }
    for (const char* pattern : {"[ア", "[^ソー"}) {
        SCOPED_TRACE(pattern);
        std::string error;
        EXPECT_EQ(regexp_compile(pattern, &error, REGEXP_CHARACTERS), nullptr);
        EXPECT_EQ(error, "unmatched []");
    }
}

// One-byte letters and the characters that spell them in the mode.
struct Spelling {
    char letter;
    const char* character;
};
// In the letters' order, so that a range spans the same letters.
constexpr Spelling SPELLINGS[] = {{'a', "é"}, {'b', "ア"}, {'c', "ー"}, {'d', "😀"}};

std::string spelled(const std::string& text, std::vector<int>* offsets = nullptr) {
    std::string out;
    for (const char c : text) {
        if (offsets != nullptr) offsets->push_back(static_cast<int>(out.size()));
        const Spelling* spelling = nullptr;
        for (const Spelling& s : SPELLINGS) spelling = s.letter == c ? &s : spelling;
        out += spelling != nullptr ? spelling->character : std::string(1, c);
    }
    if (offsets != nullptr) offsets->push_back(static_cast<int>(out.size()));
    return out;
}

std::string random_character_pattern(std::mt19937& rng, int depth, int& groups) {
    const char* const atoms[] = {"a", "b", "c", "x", "ab", "cx", ".", "[ab]", "[^a]", "[^ax]", "[a-c]", "[b-d]",
                                 "[x-z]", "[^b-c]", "\\d", "^", "_"};
    constexpr int ATOMS = sizeof atoms / sizeof atoms[0];
    std::string pattern;
    const int branches = 1 + static_cast<int>(rng() % 3 == 0);
    for (int b = 0; b < branches; ++b) {
        if (b > 0) pattern += '|';
        const int pieces = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < pieces; ++i) {
            const int pick = static_cast<int>(rng() % (ATOMS + 3));
            if (pick < ATOMS || depth > 2 || groups >= 9) {
                pattern += atoms[pick % ATOMS];
            } else {
                ++groups;
                pattern += "(" + random_character_pattern(rng, depth + 1, groups) + ")";
            }
            const char* const ops[] = {"", "", "*", "+", "?"};
            pattern += ops[rng() % 5];
        }
    }
    return pattern;
}

TEST(Characters, AnswerAsTheBytesTheySpell) {
    std::mt19937 rng(20261230);
    for (int round = 0; round < 3000; ++round) {
        int groups = 0;
        const std::string letters = random_character_pattern(rng, 0, groups);
        RegexpPtr bytes = regexp_compile(letters.c_str());
        if (bytes == nullptr) continue;  // "*" on an atom that can be empty
        const std::string characters = spelled(letters);
        RegexpPtr record = regexp_compile(characters.c_str(), nullptr, REGEXP_CHARACTERS);
        ASSERT_NE(record, nullptr) << characters;
        for (int s = 0; s < 4; ++s) {
            std::string subject;
            const int length = static_cast<int>(rng() % 12);
            for (int i = 0; i < length; ++i) subject += "abcdx"[rng() % 5];
            std::vector<int> offsets;
            const std::string text = spelled(subject, &offsets);
            SCOPED_TRACE(characters + " on " + text + " (" + letters + " on " + subject + ")");
            Outcome expected = search(bytes.get(), subject);
            // After no match the tables tell nothing.
            for (int i = 0; i < SUBMATCH_SLOTS; ++i) {
                const int start = expected.start[i];
                const int end = expected.end[i];
                expected.start[i] = expected.found == 1 && start >= 0 ? offsets[static_cast<std::size_t>(start)] : -1;
                expected.end[i] = expected.found == 1 && end >= 0 ? offsets[static_cast<std::size_t>(end)] : -1;
            }
            const std::pair<regexp_internal::Strategy, const char*> each[] = {
                {nullptr, "the engine's choice"},
                {strategies::plain_backtracking, "plain"},
                {strategies::simulation, "simulation"}};
            for (const auto& [strategy, name] : each) {
                Outcome o = search(record.get(), text, strategy);
                for (int i = 0; o.found == 0 && i < SUBMATCH_SLOTS; ++i) o.start[i] = o.end[i] = -1;
                EXPECT_EQ(o, expected) << name;
            }
        }
    }
}

}  // namespace
