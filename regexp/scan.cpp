// The scans over a subject. A needle is looked for by its keys, its one or
// two rarest positions. A rarest key of one byte is found with strchr and the
// needle checked around each hit, which needs no subject length: no position
// holds the NUL, so a check stops there. A rarest key of several bytes (a
// letter in both cases) is looked for together with the second key, sixteen
// places at a time where SSE2 is available (always on x86-64, on x86 where
// the processor has it, as it tells at load) and one at a time elsewhere. The first of a few
// bytes over a bounded range is found sixteen places at a time in the same
// way.
//
// The start scan looks for the first of at most four bytes a match can
// begin with. Where the byte after a first byte can rule a start out, it
// looks for a first byte and a byte that can follow it together, sixteen
// places at a time: where first bytes are common and seldom begin a match,
// stopping at each would cost more than the scan. Otherwise one first byte
// is found with strchr, a few with a scan of aligned blocks of 32; both
// stop at the NUL, so that the start scan needs no subject length.
//
// The needle scans read no byte past the subject's NUL: the strchr-led ones
// stop there, and a block of sixteen that would run past the end is moved
// back to overlap the block before it. The start scan's blocks are aligned
// and end at or after the NUL; being aligned, they lie within pages the
// subject is in, which is what lets them read past its ends.
#include "regexp/scan.h"

#include <algorithm>
#include <cstdint>


namespace regexp_internal {

#if defined(REGEXP_SSE2) && !defined(__SSE2__)
const bool HAS_SSE2 = (__builtin_cpu_init(), __builtin_cpu_supports("sse2"));
#endif

namespace {

// How often each ASCII byte occurs in real text, per 100,000 bytes:
// counted over the configuration files and the documentation of a Linux
// system (1.25 MB in 488 files) and a theme. Bytes not listed, and every
// byte above 0x7F, occur less than once. ('L' 249 against 'M' 189: a key
// of "LoadModule" is its 'M'.)
constexpr std::uint16_t PER_100K[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 833, 2874, 0, 0, 9, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    14900, 46, 344, 628, 42, 13, 20, 170, 350, 362, 314, 118, 601, 2717, 1079, 896,
    282, 284, 241, 119, 115, 77, 114, 52, 95, 66, 463, 111, 528, 520, 539, 18,
    72, 345, 170, 379, 263, 293, 133, 194, 77, 296, 39, 42, 249, 189, 209, 195,
    213, 15, 176, 372, 424, 147, 82, 84, 46, 71, 10, 88, 31, 87, 7, 254,
    46, 4857, 1292, 2677, 2117, 7404, 1715, 1503, 2213, 4966, 156, 473, 3189, 1902, 4416, 4814,
    1845, 93, 3901, 4272, 5668, 2133, 691, 777, 336, 1100, 103, 46, 12, 46, 14, 0,
};

// How common a byte is in configuration files and logs, higher is more
// common: by its kind, and capital letters, which stand at the heads of
// words and so tie often, by how often each occurs in real text.
int byte_commonness(unsigned char byte) {
    static const char by_frequency[] = "etaoinsrhldcumfpgwybvkxjqz";
    if (byte == ' ') return 255;
    if (byte >= 'a' && byte <= 'z') return 250 - static_cast<int>(std::strchr(by_frequency, byte) - by_frequency) * 3;
    if (byte >= '0' && byte <= '9') return 170;
    if (byte >= 'A' && byte <= 'Z') return 120 + PER_100K[byte] / 100;
    if (byte == '=' || byte == '.' || byte == '-' || byte == '_' || byte == '/' || byte == '\\' || byte == ':' ||
        byte == '\t' || byte == '"' || byte == ',')
        return 100;
    if (byte < 0x80 && byte >= 0x20) return 60;
    return 10;
}

// Whether position i of the needle holds at `p`.
inline bool holds_one(const Byte* p, const Needle& needle, const std::uint8_t* tables, std::size_t i) {
    const std::int32_t c = needle.classes[i];
    return c < 0 ? p[i] == needle.text[i] : tables[256 * static_cast<std::size_t>(c) + p[i]] != 0;
}

// Whether the subject at `p`, which has at least the needle's length left,
// holds the needle.
inline bool holds_at(const Byte* p, const Needle& needle, const std::uint8_t* tables) {
    for (std::size_t i = 0; i < needle.length(); ++i)
        if (!holds_one(p, needle, tables, i)) return false;
    return true;
}

inline bool key_holds(const Byte* p, const Needle& needle, int key) {
    const Byte c = p[needle.key_at[key]];
    const Byte* bytes = needle.key_bytes[key];
    return (c == bytes[0]) | (c == bytes[1]) | (c == bytes[2]) | (c == bytes[3]);
}

#if defined(REGEXP_SSE2)
// Bit i: the key whose bytes fill `lanes` is byte i of `chunk`. Lanes 2
// and 3 are looked at only when there are four.
template <bool FOUR_KEYS>
REGEXP_SSE2_CODE inline unsigned key_hits(__m128i chunk, const Byte (*lanes)[16]) {
    auto equal = [&](int lane) REGEXP_SSE2_CODE {
        return _mm_cmpeq_epi8(chunk, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes[lane])));
    };
    __m128i hits = _mm_or_si128(equal(0), equal(1));
    if (FOUR_KEYS) hits = _mm_or_si128(hits, _mm_or_si128(equal(2), equal(3)));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

// Bit i: the key whose bytes fill `lanes` holds at at[i].
template <bool FOUR_KEYS>
REGEXP_SSE2_CODE inline unsigned key_mask(const Byte* at, const Byte (*lanes)[16]) {
    return key_hits<FOUR_KEYS>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), lanes);
}

// find_needle over [p, last] sixteen places at a time, where last - p >= 15;
// the last block overlaps the one before instead of reading past the
// subject.
template <bool FOUR_KEYS>
REGEXP_SSE2_CODE const Byte* scan_needle(const Byte* p, const Byte* last, const Needle& needle,
                                         const std::uint8_t* tables) {
    const Byte* at0 = p + needle.key_at[0];
    const bool two = needle.keys > 1;
    const std::ptrdiff_t apart = two ? static_cast<std::ptrdiff_t>(needle.key_at[1] - needle.key_at[0]) : 0;
    for (const Byte* next = p;;) {
        const Byte* block = last - next < 15 ? last - 15 : next;
        const Byte* key = at0 + (block - p);
        unsigned mask = key_mask<FOUR_KEYS>(key, needle.key_lanes[0]) & (0xFFFFu << (next - block));
        if (two && mask != 0) mask &= key_mask<FOUR_KEYS>(key + apart, needle.key_lanes[1]);
        for (; mask != 0; mask &= mask - 1) {
            const Byte* at = block + __builtin_ctz(mask);
            if (holds_at(at, needle, tables)) return at;
        }
        if (block == last - 15) return nullptr;
        next = block + 16;
    }
}
#endif

}  // namespace

int choose_keys(Needle& needle, const std::vector<std::uint8_t>& tables) {
    int commonness[2] = {-1, -1};
    needle.keys = 0;
    for (std::size_t i = 0; i < needle.length(); ++i) {
        unsigned char bytes[4] = {};
        int count = 0;
        int common = 0;
        if (needle.classes[i] < 0) {
            bytes[count++] = needle.text[i];
            common = byte_commonness(needle.text[i]);
        } else {
            const std::uint8_t* members = tables.data() + 256 * static_cast<std::size_t>(needle.classes[i]);
            for (int b = 1; b < 256 && count <= 4; ++b) {
                if (!members[b]) continue;
                if (count < 4) bytes[count] = static_cast<unsigned char>(b);
                ++count;
                common = std::max(common, byte_commonness(static_cast<unsigned char>(b)));
            }
            if (count > 4) continue;
            common += 8 * (count - 1);
        }
        int k = needle.keys;
        if (k == 2 && common >= commonness[1]) continue;
        if (k == 2) k = 1;
        if (k == 1 && common < commonness[0]) {
            commonness[1] = commonness[0];
            needle.key_at[1] = needle.key_at[0];
            needle.key_count[1] = needle.key_count[0];
            std::memcpy(needle.key_bytes[1], needle.key_bytes[0], 4);
            k = 0;
        }
        commonness[k] = common;
        needle.key_at[k] = i;
        needle.key_count[k] = count;
        for (int lane = 0; lane < 4; ++lane) needle.key_bytes[k][lane] = bytes[lane < count ? lane : 0];
        needle.keys = std::min(needle.keys + 1, 2);
    }
    for (int k = 0; k < 2; ++k)
        for (int lane = 0; lane < 4; ++lane) std::memset(needle.key_lanes[k][lane], needle.key_bytes[k][lane], 16);
    needle.commonness = commonness[0];
    return commonness[0];
}

namespace {

// A needle whose rarest key is one byte: each hit of that byte that
// next_hit(from) finds is checked around it.
template <typename NextHit>
const Byte* find_by_one_key(const Byte* text, const Needle& needle, const std::uint8_t* tables, NextHit next_hit) {
    const std::size_t length = needle.length();
    const std::size_t at0 = needle.key_at[0];
    for (const Byte* hit = next_hit(text); hit != nullptr; hit = next_hit(hit + 1)) {
        if (static_cast<std::size_t>(hit - text) < at0) continue;
        const Byte* p = hit - at0;
        std::size_t i = at0 + 1;
        while (i < length && holds_one(p, needle, tables, i)) ++i;
        if (i < length) continue;
        for (i = 0; i < at0 && holds_one(p, needle, tables, i);) ++i;
        if (i == at0) return p;
    }
    return nullptr;
}

// The needle at or after `text`, beginning at `last` at the latest.
const Byte* find_by_two_keys(const Byte* text, const Byte* last, const Needle& needle, const std::uint8_t* tables) {
#if defined(REGEXP_SSE2)
    if (has_sse2() && last - text >= 15) {
        if (std::max(needle.key_count[0], needle.key_count[needle.keys - 1]) <= 2)
            return scan_needle<false>(text, last, needle, tables);
        return scan_needle<true>(text, last, needle, tables);
    }
#endif
    const int second = needle.keys > 1 ? 1 : 0;
    for (const Byte* p = text; p <= last; ++p)
        if (key_holds(p, needle, 0) && key_holds(p, needle, second) && holds_at(p, needle, tables)) return p;
    return nullptr;
}

#if defined(REGEXP_SSE2)
// find_needle where even the rarest key is common: both keys are checked
// together, sixteen places at a time, where strchr would stop at nearly
// every byte of the rarest. The places are those of the later key, read in
// aligned blocks that stop at the NUL, with the earlier key read from the
// bytes before them, so that no subject length is needed. The first block
// holds the later key's first place, which is checked to lie within the
// subject; the bytes before a block are read only where they lie in its
// page or in the subject. An aligned block never crosses a page, and the
// next one is read only when this one holds no NUL, so the reads past the
// subject's bytes cannot fault; they are kept out of AddressSanitizer's
// checks. False, and nothing scanned, where the bytes before the first
// block cannot be read so.
template <bool FOUR_KEYS>
__attribute__((no_sanitize("address"))) REGEXP_SSE2_CODE bool find_by_keys_to_nul(Subject& subject,
                                                                                   const Needle& needle,
                                                                                   const std::uint8_t* tables,
                                                                                   const Byte*& found) {
    constexpr std::uintptr_t PAGE = 4096;  // the smallest page of the systems the engine runs on
    const Byte* text = subject.text();
    const int later = needle.keys > 1 && needle.key_at[1] > needle.key_at[0] ? 1 : 0;
    const int earlier = needle.keys > 1 ? 1 - later : 0;
    const std::size_t at_later = needle.key_at[later];
    const std::size_t apart = at_later - needle.key_at[earlier];
    for (const Byte* p = text; p < text + at_later; ++p) {
        if (*p == 0) {
            subject.found_end(p);
            found = nullptr;
            return true;
        }
    }
    const Byte* first = text + at_later;
    const auto* block = reinterpret_cast<const Byte*>(reinterpret_cast<std::uintptr_t>(first) & ~std::uintptr_t{15});
    if (block - apart < text && (reinterpret_cast<std::uintptr_t>(block) & (PAGE - 1)) < apart) return false;
    const __m128i zero = _mm_setzero_si128();
    for (unsigned live = 0xFFFFu << (first - block) & 0xFFFFu;; block += 16, live = 0xFFFFu) {
        // The loads stay in this function, which AddressSanitizer leaves alone.
        const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block - apart));
        const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero))) & live;
        unsigned hits = key_hits<FOUR_KEYS>(chunk, needle.key_lanes[later]) &
                        key_hits<FOUR_KEYS>(before, needle.key_lanes[earlier]) & live;
        if (ends != 0) hits &= (ends & (0u - ends)) - 1;
        // A check stops at the NUL, which no position of the needle holds.
        for (; hits != 0; hits &= hits - 1) {
            const Byte* p = block + __builtin_ctz(hits) - at_later;
            if (holds_at(p, needle, tables)) {
                found = p;
                return true;
            }
        }
        if (ends != 0) {
            subject.found_end(block + __builtin_ctz(ends));
            found = nullptr;
            return true;
        }
    }
}
#endif

}  // namespace

const Byte* find_needle(Subject& subject, const Needle& needle, const std::uint8_t* tables) {
    const Byte* text = subject.text();
    const std::size_t length = needle.length();
    if (length == 0) return text;
#if defined(REGEXP_SSE2)
    if (has_sse2() && length > 1 && needle.commonness >= COMMON_KEY) {
        const Byte* found = nullptr;
        const bool scanned = std::max(needle.key_count[0], needle.key_count[needle.keys - 1]) <= 2
                                 ? find_by_keys_to_nul<false>(subject, needle, tables, found)
                                 : find_by_keys_to_nul<true>(subject, needle, tables, found);
        if (scanned) return found;
    }
#endif
    if (needle.key_count[0] == 1) {
        // No position of the needle holds the NUL, so a check stops there.
        const Byte key = needle.key_bytes[0][0];
        if (length == 1) return find_byte(text, key);
        return find_by_one_key(text, needle, tables, [key](const Byte* from) { return find_byte(from, key); });
    }
    const auto room = static_cast<std::size_t>(subject.end() - text);
    if (length > room) return nullptr;
    return find_by_two_keys(text, text + (room - length), needle, tables);
}

const Byte* find_needle_in(const Byte* begin, const Byte* end, const Needle& needle, const std::uint8_t* tables) {
    const std::size_t length = needle.length();
    if (length == 0) return begin;
    const auto room = static_cast<std::size_t>(end - begin);
    if (length > room) return nullptr;
    const Byte* last = begin + (room - length);
    if (needle.key_count[0] == 1) {
        const Byte key = needle.key_bytes[0][0];
        const Byte* key_end = last + needle.key_at[0] + 1;
        return find_by_one_key(begin, needle, tables, [key, key_end](const Byte* from) {
            return from < key_end ? static_cast<const Byte*>(std::memchr(from, key, static_cast<std::size_t>(key_end - from)))
                                  : nullptr;
        });
    }
    return find_by_two_keys(begin, last, needle, tables);
}

void prepare_start_scan(StartBytes& starts) {
    const int count = std::min(starts.later_count, 4);
    for (int lane = 0; lane < 4; ++lane) {
        const Byte first = starts.later_bytes[lane < count ? lane : 0];
        Byte follow[2] = {};
        int follows = 3;  // more than two: not checked
        if (!starts.pairs.empty()) {
            follows = 0;
            for (int b = 0; b < 256 && follows <= 2; ++b) {
                const Byte pair[2] = {first, static_cast<Byte>(b)};
                if (!starts.pair_can_begin(pair)) continue;
                if (follows < 2) follow[follows] = static_cast<Byte>(b);
                ++follows;
            }
            if (follows == 1) follow[1] = follow[0];
        }
        std::memset(starts.lanes[lane][0], first, 16);
        std::memset(starts.lanes[lane][1], follow[0], 16);
        std::memset(starts.lanes[lane][2], follow[1], 16);
        std::memset(starts.lanes[lane][3], follows <= 2 ? 0 : 0xFF, 16);
    }
}

namespace {

#if defined(REGEXP_SSE2)
REGEXP_SSE2_CODE inline __m128i lane_of(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

// The first of the later bytes or the NUL from `at` on, thirty-two places
// at a time (lanes past later_count repeat the first).
//
// This scan and the next read whole aligned blocks: an aligned block never
// crosses a page, so reading the rest of the block that holds the NUL, and
// the part of the first block before `at`, cannot fault. Those reads go past
// the subject's bytes on purpose, so they are kept out of AddressSanitizer's
// checks; the bytes they read are masked off before they count.
template <int LANES>
__attribute__((no_sanitize("address"))) REGEXP_SSE2_CODE const Byte* find_later_or_end(const StartBytes& starts,
                                                                                        const Byte* at) {
    constexpr std::uintptr_t BLOCK = 32;
    const __m128i zero = _mm_setzero_si128();
    __m128i first[LANES];
    for (int lane = 0; lane < LANES; ++lane) first[lane] = lane_of(starts.lanes[lane][0]);
    // The loads stay in this function, which AddressSanitizer leaves alone.
    auto stops = [&](__m128i half) REGEXP_SSE2_CODE {
        __m128i hits = _mm_cmpeq_epi8(half, zero);
        for (int lane = 0; lane < LANES; ++lane) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(half, first[lane]));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    };
    const auto* block = reinterpret_cast<const Byte*>(reinterpret_cast<std::uintptr_t>(at) & ~(BLOCK - 1));
    std::uint32_t live = ~std::uint32_t{0} << (at - block);
    for (;; block += BLOCK, live = ~std::uint32_t{0}) {
        const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16));
        const std::uint32_t mask = (stops(low) | stops(high) << 16) & live;
        if (mask != 0) return block + __builtin_ctz(mask);
    }
}

// Bit i: byte i of `half` is the lane's first byte, and byte i of `after`
// one that can follow it (any byte, for a lane with more than two).
REGEXP_SSE2_CODE inline unsigned lane_starts(__m128i half, __m128i after, const std::uint8_t (*lane)[16]) {
    const __m128i first = _mm_cmpeq_epi8(half, lane_of(lane[0]));
    const __m128i follows = _mm_or_si128(_mm_cmpeq_epi8(after, lane_of(lane[1])), _mm_cmpeq_epi8(after, lane_of(lane[2])));
    const __m128i follow = _mm_or_si128(follows, lane_of(lane[3]));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(first, follow)));
}

// The first place from `at` on where a later byte is followed by a byte the
// lanes let follow it, or the NUL, sixteen places at a time. Each block is
// checked whole, without a branch for each first byte in it, which is what
// makes it the faster scan where first bytes are common and seldom begin a
// match. The next block is loaded only when this one holds no NUL from `at`
// on, and so begins within the subject; without it, a candidate lies before
// the NUL and its follower in the block.
template <int LANES>
__attribute__((no_sanitize("address"))) REGEXP_SSE2_CODE const Byte* find_pair_or_end(const StartBytes& starts,
                                                                                       const Byte* at) {
    const auto* block = reinterpret_cast<const Byte*>(reinterpret_cast<std::uintptr_t>(at) & ~std::uintptr_t{15});
    unsigned live = 0xFFFFu << (at - block);
    const __m128i zero = _mm_setzero_si128();
    __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    for (;;) {
        const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero))) & live;
        const __m128i next = nul == 0 ? _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16)) : zero;
        const __m128i after = _mm_or_si128(_mm_srli_si128(chunk, 1), _mm_slli_si128(next, 15));
        unsigned found = 0;
        for (int lane = 0; lane < LANES; ++lane) found |= lane_starts(chunk, after, starts.lanes[lane]);
        found &= live;
        if (nul != 0) found &= (nul & (0u - nul)) - 1;
        // The lanes are exact unless a first byte has more than two followers.
        for (; found != 0; found &= found - 1) {
            const Byte* start = block + __builtin_ctz(found);
            if (starts.pair_can_begin(start)) return start;
        }
        if (nul != 0) return block + __builtin_ctz(nul);
        block += 16;
        live = 0xFFFFu;
        chunk = next;
    }
}
#endif

// The first of the later bytes from `at` on, or the NUL, or null when the
// subject holds none and its NUL was not looked for.
const Byte* find_later(const StartBytes& starts, const Byte* at) {
    // strchr is as fast as the block scans where the byte is rare, and
    // faster on many systems: it may use wider vectors.
    if (starts.later_count == 1) return find_byte(at, starts.later_bytes[0]);
#if defined(REGEXP_SSE2)
    if (has_sse2()) {
        if (starts.later_count == 2) return find_later_or_end<2>(starts, at);
        return find_later_or_end<4>(starts, at);
    }
#endif
    while (*at != 0 && !starts.later[*at]) ++at;
    return at;
}

}  // namespace

const Byte* find_start(const StartBytes& starts, Subject& subject, const Byte* at) {
    const Byte* found = nullptr;
    if (starts.pairs.empty()) {
        // The hinted position is often a first byte already.
        found = starts.later[*at] ? at : find_later(starts, at);
    } else {
        // The next start is often right here or one further, where a search
        // goes on after an attempt. A first byte is never the NUL, so the
        // byte after it can be read.
        for (int near = 0; near < 2; ++near, ++at) {
            if (starts.later[*at] && starts.pair_can_begin(at)) return at;
            if (*at == 0) {
                subject.found_end(at);
                return nullptr;
            }
        }
#if defined(REGEXP_SSE2)
        if (has_sse2()) {
            if (starts.later_count == 1) {
                found = find_pair_or_end<1>(starts, at);
            } else if (starts.later_count == 2) {
                found = find_pair_or_end<2>(starts, at);
            } else {
                found = find_pair_or_end<4>(starts, at);
            }
            if (found == nullptr || *found != 0) return found;
            subject.found_end(found);
            return nullptr;
        }
#endif
        // A first byte is never the NUL, so the byte after it can be read.
        for (found = at; *found != 0 && !(starts.later[*found] && starts.pair_can_begin(found));) ++found;
    }
    if (found == nullptr || *found != 0) return found;
    subject.found_end(found);
    return nullptr;
}

RunRanges ranges_of(const std::uint8_t* table) {
    RunRanges ranges;
    for (int b = 1; b < 256;) {
        if (!table[b]) {
            ++b;
            continue;
        }
        int last = b;
        while (last + 1 < 256 && table[last + 1]) ++last;
        if (ranges.count == 3) return RunRanges{};
        std::memset(ranges.low[ranges.count], b, 16);
        std::memset(ranges.span[ranges.count], last - b, 16);
        ++ranges.count;
        b = last + 1;
    }
    return ranges;
}

#if defined(REGEXP_SSE2)
namespace {

// find_first_of's vector part: the first of the bytes in the whole blocks
// of sixteen from p, or the place after them.
REGEXP_SSE2_CODE const Byte* first_of_in_blocks(const Byte* p, const Byte* end, const Byte* bytes, int count) {
    const __m128i b0 = _mm_set1_epi8(static_cast<char>(bytes[0]));
    const __m128i b1 = _mm_set1_epi8(static_cast<char>(bytes[count > 1 ? 1 : 0]));
    const __m128i b2 = _mm_set1_epi8(static_cast<char>(bytes[count > 2 ? 2 : 1]));
    const __m128i b3 = _mm_set1_epi8(static_cast<char>(bytes[count > 3 ? 3 : 1]));
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, b0), _mm_cmpeq_epi8(chunk, b1)),
                                          _mm_or_si128(_mm_cmpeq_epi8(chunk, b2), _mm_cmpeq_epi8(chunk, b3)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
    return p;
}

}  // namespace
#endif

const Byte* find_first_of(const Byte* p, const Byte* end, const std::uint8_t* table,
                          [[maybe_unused]] const Byte* bytes, [[maybe_unused]] int count) {
#if defined(REGEXP_SSE2)
    // The loop below stops at once at a byte the blocks found.
    if (has_sse2() && count <= 4) p = first_of_in_blocks(p, end, bytes, count);
#endif
    for (; p < end; ++p)
        if (table[*p]) return p;
    return nullptr;
}

}  // namespace regexp_internal
