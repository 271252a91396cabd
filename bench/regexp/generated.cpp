/*
 * Makes search patterns out of the corpus itself. draw_pattern cuts a random line into tokens,
 * takes a few neighbouring ones, has piece_for turn each into a literal or something looser, and
 * may add a group and anchors. generate_patterns repeats this until it has enough patterns that
 * pass its filters, so the corpus must be varied enough to supply count different ones.
 */
#include "bench/regexp/generated.h"

#include <algorithm>
#include <cctype>

#include "bench/regexp/random.h"
#include "regexp/regexp.h"

namespace {

enum class TokenKind { Letters, Digits, Blanks, Other };

struct Token {
    TokenKind kind;
    std::string text;
};

// Takes an unsigned char because the ctype functions are undefined for negative values other than
// EOF.
TokenKind kind_of(unsigned char c) {
    if (std::isalpha(c)) return TokenKind::Letters;
    if (std::isdigit(c)) return TokenKind::Digits;
    if (c == ' ' || c == '\t') return TokenKind::Blanks;
    return TokenKind::Other;
}

std::vector<Token> tokens_of(const std::string& line) {
    std::vector<Token> tokens;
    for (const char c : line) {
        const TokenKind kind = kind_of(static_cast<unsigned char>(c));
        // Runs of one kind are joined, but each character of kind Other stands alone, so that
        // piece_for can look at just one: foo12-- becomes foo, 12, - and -.
        if (tokens.empty() || kind == TokenKind::Other || tokens.back().kind != kind) {
            tokens.push_back({kind, std::string(1, c)});
        } else {
            tokens.back().text += c;
        }
    }
    return tokens;
}

std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (regexp_is_special(c)) out += '\\';
        out += c;
    }
    return out;
}

bool all_lower(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

// One token as a piece of pattern that still matches it; `other` is a word
// from elsewhere in the corpus for an alternation.
std::string piece_for(Random& random, const Token& token, const std::string& other) {
    // A single roll picks the form, so the limits below are cumulative percentages.
    const std::size_t roll = random.below(100);
    switch (token.kind) {
    case TokenKind::Letters:
        if (roll < 45) return token.text;
        if (roll < 60) return all_lower(token.text) ? "[a-z]+" : "[A-Za-z]+";
        if (roll < 68) return all_lower(token.text) ? "[a-z]*" : "[A-Za-z]*";
        if (roll < 74) return ".*";
        // When the other word equals this one the alternation would be pointless, and the roll
        // goes on to the "?" form.
        if (roll < 88 && other != token.text) {
            return random.chance(50) ? "(" + token.text + "|" + other + ")" : "(" + other + "|" + token.text + ")";
        }
        {
            // "?" after a character of the word: the word still matches.
            const std::size_t at = random.below(token.text.size());
            // With "bar" and at = 1 this gives "ba?r". Tokens are never empty, so there is always
            // a character to choose.
            return token.text.substr(0, at + 1) + "?" + token.text.substr(at + 1);
        }
    case TokenKind::Digits:
        if (roll < 50) return "[0-9]+";
        if (roll < 80) return token.text;
        return "[0-9]*";
    case TokenKind::Blanks:
        if (roll < 50) return escaped(token.text);
        // Runs containing a tab go on to the class, since " +" would not match them.
        if (token.text.find('\t') == std::string::npos && roll < 80) return " +";
        return "[\t ]*";
    case TokenKind::Other: {
        const char c = token.text[0];
        if (roll < 70) return escaped(token.text);
        if (roll < 85) return ".";
        // The excluded character must differ from the token's own, or the piece would no longer
        // match it.
        const char excluded = c == '"' ? '\\' : '"';
        return std::string("[^") + excluded + "]";
    }
    }
    return escaped(token.text);
}

// Tries 20 random lines for a word of three letters or more, then settles for a fixed one, so it
// always ends.
std::string word_from(Random& random, const Corpus& corpus) {
    for (int tries = 0; tries < 20; ++tries) {
        const std::size_t i = random.below(corpus.size());
        for (const Token& token : tokens_of(std::string(corpus.line(i), corpus.length(i)))) {
            if (token.kind == TokenKind::Letters && token.text.size() >= 3 && random.chance(30)) return token.text;
        }
    }
    return "Theme";
}

std::string draw_pattern(Random& random, const Corpus& corpus) {
    std::vector<Token> tokens;
    // Blank lines have no tokens and are drawn again; the corpus needs at least one line with two
    // tokens for this to end.
    while (tokens.size() < 2) {
        const std::size_t i = random.below(corpus.size());
        tokens = tokens_of(std::string(corpus.line(i), corpus.length(i)));
    }
    const std::size_t length = std::min(tokens.size(), 2 + random.below(5));
    // Keeps the run inside the line: with 5 tokens and a length of 3, first is 0 to 2.
    const std::size_t first = random.below(tokens.size() - length + 1);
    std::vector<std::string> pieces;
    for (std::size_t t = first; t < first + length; ++t) {
        pieces.push_back(piece_for(random, tokens[t], word_from(random, corpus)));
    }
    // A stretch of pieces in a group of its own now and then.
    if (pieces.size() >= 2 && random.chance(35)) {
        const std::size_t from = random.below(pieces.size() - 1);
        // Always after from, so a group spans at least two pieces: with 4 pieces and from = 1, to
        // is 2 or 3.
        const std::size_t to = from + 1 + random.below(pieces.size() - from - 1);
        pieces[from] = "(" + pieces[from];
        pieces[to] += ")";
    }
    std::string pattern;
    if (first == 0 && random.chance(50)) pattern += '^';
    for (const std::string& piece : pieces) pattern += piece;
    if (first + length == tokens.size() && random.chance(50)) pattern += '_';
    return pattern;
}

}  // namespace

std::vector<std::string> generate_patterns(const Corpus& corpus, std::size_t count, std::uint64_t seed) {
    Random random(seed);
    std::vector<std::string> patterns;
    while (patterns.size() < count) {
        const std::string pattern = draw_pattern(random, corpus);
        // A pattern that is only runs and wildcards, or one met before,
        // says nothing new.
        if (std::find(patterns.begin(), patterns.end(), pattern) != patterns.end()) continue;
        // For example, "[a-z]+ .*" is dropped, while any character outside this set, such as a b,
        // keeps the pattern.
        if (pattern.find_first_not_of("[]azAZ09^_.*+-\t ()") == std::string::npos) continue;
        if (regexp_compile(pattern.c_str()) == nullptr) continue;
        patterns.push_back(pattern);
    }
    return patterns;
}
