// The scans a search skips ahead with: for a byte, for the first of a few
// bytes, for where a match can begin, and for a needle, a run of byte
// classes that has to hold as a whole. They only answer where something is;
// that a search may pass over the rest follows from the analyses that chose
// what to look for. None reads past the subject's terminating NUL, except
// that the start scan and the run scan read the rest of the aligned block
// that holds it, which cannot fault (regexp/scan.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The vector scans use SSE2: every x86-64 processor has it, and an x86
// build, which runs on processors without it too, compiles them for it on
// their own and asks the processor once, at load, whether to run them.
#if defined(__SSE2__)
#define REGEXP_SSE2 1
#define REGEXP_SSE2_CODE
#elif defined(__i386__) && defined(__GNUC__)
#define REGEXP_SSE2 1
#define REGEXP_SSE2_CODE __attribute__((target("sse2")))
#endif
#if defined(REGEXP_SSE2)
#include <emmintrin.h>
#endif

namespace regexp_internal {

using Byte = unsigned char;

#if defined(__SSE2__)
constexpr bool has_sse2() { return true; }
#elif defined(REGEXP_SSE2)
extern const bool HAS_SSE2;
inline bool has_sse2() { return HAS_SSE2; }
#endif

// A subject whose length is measured only when a step needs it, unless the
// caller knew where its NUL lies or a scan has come upon it first.
class Subject {
public:
    explicit Subject(const Byte* text, const Byte* end = nullptr) : text_(text), end_(end) {}
    const Byte* text() const { return text_; }
    const Byte* end() { return end_from(text_); }
    // The end, measured from `p` (within the subject) when not yet known.
    const Byte* end_from(const Byte* p) {
        if (end_ == nullptr) end_ = p + std::strlen(reinterpret_cast<const char*>(p));
        return end_;
    }
    void found_end(const Byte* nul) { end_ = nul; }

private:
    const Byte* text_;
    const Byte* end_;
};

// The first `c` (not NUL) at or after `p`, or null.
inline const Byte* find_byte(const Byte* p, Byte c) {
    return reinterpret_cast<const Byte*>(std::strchr(reinterpret_cast<const char*>(p), c));
}

// Whether the subject at `p` continues with `text` (which holds no NUL, so
// the comparison stops at the subject's end).
inline bool continues_with(const Byte* p, const Byte* text, std::int32_t length) {
    for (std::int32_t i = 0; i < length; ++i)
        if (p[i] != text[i]) return false;
    return true;
}

// A run of byte classes that a subject is searched for as a whole: position
// i holds the byte text[i] when classes[i] is -1, and otherwise a member of
// the table classes[i] of the program. A scan looks for the one or two
// rarest positions that have at most four members (the keys) and checks the
// whole run only where they hold.
struct Needle {
    std::vector<unsigned char> text;
    std::vector<std::int32_t> classes;
    bool literal = true;  // every position is one byte
    int keys = 0;
    int commonness = -1;  // of the rarest key, as choose_keys rates it
    std::size_t key_at[2] = {};
    int key_count[2] = {};
    unsigned char key_bytes[2][4] = {};  // unused lanes repeat the first byte
    unsigned char key_lanes[2][4][16] = {};  // each byte of key_bytes sixteen times, for a vector scan
    bool empty() const { return text.empty(); }
    std::size_t length() const { return text.size(); }
};

// Where a match can begin, as the start-position scan uses it. At the
// subject's first position a match begins with a byte of `at_start` (index
// 0: the NUL of an empty subject), unless `at_start_any`; its members other
// than the NUL are listed in `at_start_bytes` when there are at most four
// (`at_start_count` counts them all). They include every byte of `later`. At a later
// position it begins with a byte of `later`, unless `later_any`; the members
// are listed in `later_bytes` when there are at most four (`later_count`
// counts them all), and `later_at_end` tells that a match may also begin at
// the NUL.
struct StartBytes {
    bool at_start_any = true;
    std::uint8_t at_start[256] = {};
    int at_start_count = 0;
    unsigned char at_start_bytes[4] = {};
    bool later_any = true;
    bool later_at_end = false;
    std::uint8_t later[256] = {};
    int later_count = 0;
    unsigned char later_bytes[4] = {};
    // Bit b of row c (four words a row): byte b, or the NUL as 0, can
    // follow a first byte c at a later position, and at the first one too
    // when `pairs_at_start`. Empty: not known to narrow the starts, and not
    // checked.
    std::vector<std::uint64_t> pairs;
    bool pairs_at_start = false;
    // The start scan's lanes, one for each of later_bytes (unused lanes
    // repeat the first), each byte sixteen times: that byte, the bytes that
    // can follow it when at most two can (else any two), and all ones when
    // more can.
    std::uint8_t lanes[4][4][16] = {};

    bool pair_can_begin(const Byte* at) const {
        const std::size_t word = 4 * std::size_t{at[0]} + at[1] / 64;
        return (pairs[word] >> (at[1] % 64) & 1) != 0;
    }

    // Whether a match can begin only at the subject's first position.
    bool only_at_start() const { return !later_any && later_count == 0 && !later_at_end; }
};

// The commonness, as choose_keys rates it, of a byte that nearly every line
// of text holds: an 'e', and the space above it.
constexpr int IN_NEARLY_EVERY_LINE = 250;

// The commonness from which a needle's rarest key is looked for together
// with its second rather than with strchr: a lower-case letter, a digit or
// a space, which strchr would stop at in nearly every few bytes.
constexpr int COMMON_KEY = 170;

// Picks the keys of a needle: its two rarest positions among those with at
// most four members, a class counting as common as its commonest member and
// a little more for each further one. Answers the commonness of the rarest
// key, or -1 when no position qualifies.
int choose_keys(Needle& needle, const std::vector<std::uint8_t>& tables);

// The first place of the subject that holds `needle`, or null.
const Byte* find_needle(Subject& subject, const Needle& needle, const std::uint8_t* tables);

// The first place in [begin, end) where all of `needle` lies, or null; the
// bytes may hold NUL, which no needle holds.
const Byte* find_needle_in(const Byte* begin, const Byte* end, const Needle& needle, const std::uint8_t* tables);

// The first byte in [p, end) that `table` holds; `bytes` lists its members
// when there are at most four of them (`count`).
const Byte* find_first_of(const Byte* p, const Byte* end, const std::uint8_t* table, const Byte* bytes, int count);

// A table of bytes as at most three ranges, low[i] to low[i] + span[i],
// each byte sixteen times for a vector scan of a run of its members; count
// 0 where the table needs more ranges.
struct RunRanges {
    int count = 0;
    std::uint8_t low[3][16] = {};
    std::uint8_t span[3][16] = {};
};

RunRanges ranges_of(const std::uint8_t* table);

#if defined(REGEXP_SSE2)
// The members of a block of sixteen, bit i for byte i: b lies in a range
// when b - low, wrapping around, is at most its span.
template <int RANGES>
REGEXP_SSE2_CODE inline unsigned run_members(__m128i chunk, const RunRanges& ranges) {
    __m128i in = _mm_setzero_si128();
    for (int r = 0; r < RANGES; ++r) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ranges.low[r]));
        const __m128i span = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ranges.span[r]));
        const __m128i offset = _mm_sub_epi8(chunk, low);
        in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(in));
}

// The run scan reads the sixteen bytes from `p` when they lie in its page,
// and then aligned blocks, as the start scan does: a page, and an aligned
// block, that holds a byte of the subject lies in the subject's pages, and
// the scan reads on only when all it has read are members, so that they
// hold no NUL and the subject goes on. Those reads go past the subject's
// bytes on purpose, so they are kept out of AddressSanitizer's checks.
template <int RANGES>
__attribute__((no_sanitize("address"))) REGEXP_SSE2_CODE inline const Byte* vector_run_end(const Byte* p,
                                                                                          const RunRanges& ranges) {
    constexpr std::uintptr_t PAGE = 4096;  // the smallest page of the systems the engine runs on
    if ((reinterpret_cast<std::uintptr_t>(p) & (PAGE - 1)) <= PAGE - 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned outside = ~run_members<RANGES>(chunk, ranges) & 0xFFFFu;
        if (outside != 0) return p + __builtin_ctz(outside);
        p += 16;
    }
    const auto* block = reinterpret_cast<const Byte*>(reinterpret_cast<std::uintptr_t>(p) & ~std::uintptr_t{15});
    unsigned live = 0xFFFFu << (p - block) & 0xFFFFu;
    for (;; block += 16, live = 0xFFFFu) {
        const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const unsigned outside = ~run_members<RANGES>(chunk, ranges) & live;
        if (outside != 0) return block + __builtin_ctz(outside);
    }
}
#endif

// The end of the run of `table`'s members that begins at `p`: the first
// byte from `p` on that the table does not hold, the NUL at the latest.
// `ranges` are the table's, as ranges_of gives them.
inline const Byte* run_end(const Byte* p, const std::uint8_t* table, [[maybe_unused]] const RunRanges& ranges) {
#if defined(REGEXP_SSE2)
    if (has_sse2()) {
        if (ranges.count == 1) return vector_run_end<1>(p, ranges);
        if (ranges.count == 2) return vector_run_end<2>(p, ranges);
        if (ranges.count == 3) return vector_run_end<3>(p, ranges);
    }
#endif
    while (table[*p]) ++p;
    return p;
}

// Fills the lanes of the start scan from the later bytes and the pairs.
void prepare_start_scan(StartBytes& starts);

// The first position from `at` (not the subject's first) on where a match
// can begin with one of at most four later bytes and the byte after it, or
// null. The block scans it runs need no subject length; they note the
// subject's end when they come upon it.
const Byte* find_start(const StartBytes& starts, Subject& subject, const Byte* at);

// The first position from `at` on where a match can begin, or null.
inline const Byte* next_start(const StartBytes& starts, Subject& subject, const Byte* at) {
    if (starts.later_any) return at;
    if (at == subject.text()) {
        if (starts.at_start_any) return at;
        if (starts.at_start[*at] &&
            (*at == 0 || !starts.pairs_at_start || starts.pairs.empty() || starts.pair_can_begin(at)))
            return at;
        if (*at == 0) return nullptr;
        ++at;
    }
    const Byte* found = nullptr;
    if (starts.later_count > 4) {
        found = find_first_of(at, subject.end(), starts.later, starts.later_bytes, starts.later_count);
    } else if (starts.later_count > 0) {
        found = find_start(starts, subject, at);
    }
    if (found == nullptr && starts.later_at_end) found = subject.end();
    return found;
}

// next_start for the position a strategy begins at. That is often one where
// the hints found start_char, the one byte a match can begin with: then it
// needs no scan unless the byte after it rules the start out. (A byte a
// match can begin with later can begin one at the first position too.)
inline const Byte* first_start(const StartBytes& starts, Subject& subject, const Byte* from) {
    if (!starts.later_any && starts.later_count == 1 && *from == starts.later_bytes[0] &&
        (starts.pairs.empty() || (from == subject.text() && !starts.pairs_at_start) || starts.pair_can_begin(from)))
        return from;
    return next_start(starts, subject, from);
}

}  // namespace regexp_internal
