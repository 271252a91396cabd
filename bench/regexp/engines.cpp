/*
 * Puts the engine and its peers behind Searcher and checks the engine's groups against PCRE2.
 * make_searcher translates the pattern into the dialect of the chosen peer, compiles it and gives
 * the compiled form to a searcher, which owns it from then on; search reduces the engine's own
 * result to a SearchAnswer. Some searchers write into buffers they keep between calls, so one
 * object must not be searched from two threads at once. SlotChecker compiles a pattern for both
 * engines and compares group positions line by line, while program_nodes measures the compiled
 * program.
 */
#include "bench/regexp/engines.h"

// Must come before the include: it makes the generic pcre2_ names stand for the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>
#include <regex.h>

#include <regex>
#include <vector>

#include "bench/regexp/translate.h"
#include "regexp/node_program.h"
#include "regexp/regexp.h"

// The switch has no default, so a compiler can warn when a new engine is left out. The final
// return serves values outside the enumeration.
const char* engine_name(EngineKind kind) {
    switch (kind) {
    case EngineKind::Ours: return "ours";
    case EngineKind::Pcre2: return "pcre2";
    case EngineKind::Pcre2Jit: return "pcre2-jit";
    case EngineKind::Re2Sub: return "re2-sub";
    case EngineKind::Re2: return "re2";
    case EngineKind::Posix: return "posix";
    case EngineKind::StdRegex: return "std::regex";
    }
    return "?";
}

namespace {

class OursSearcher : public Searcher {
public:
    explicit OursSearcher(RegexpPtr record) : record_(std::move(record)) {}
    // The corpus keeps a NUL after each line, which the length takes in, as
    // the commands give their lines.
    int search(const char* line, std::size_t length) override {
        // The result is passed on unchanged, unlike those of the peers, so the numbers in
        // SearchAnswer have to agree with the engine's own.
        return regexp_execute_n(record_.get(), line, length + 1);
    }

private:
    RegexpPtr record_;
};

// A positive result is a match. Zero would mean too few offset pairs, which cannot happen with
// match data created from the pattern. Exhausted limits are kept apart from a plain miss, because
// a search that gave up has not answered.
int pcre2_answer(int rc) {
    if (rc > 0) return MATCH;
    if (rc == PCRE2_ERROR_NOMATCH) return NO_MATCH;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        return LIMIT_ERROR;
    }
    return ENGINE_ERROR;
}

// Returns null and fills in error on failure, and leaves error untouched on success. The caller
// owns the code. The options let a dot match a newline and a dollar match only at the very end of
// the subject.
pcre2_code* compile_pcre2(const std::string& translated, std::string& error) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                         PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &code, &offset, nullptr);
    if (compiled == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        error = reinterpret_cast<const char*>(message);
    }
    return compiled;
}

// Takes ownership of the code and frees it with everything else. Without the JIT the stack and
// context stay null, which the PCRE2 free functions accept.
class Pcre2Searcher : public Searcher {
public:
    Pcre2Searcher(pcre2_code* code, bool jit) : code_(code), jit_(jit) {
        // Sized from the pattern, so there is room for every group, and allocated once so that the
        // timed searches do not pay for it.
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        if (jit_) {
            // A stack of 1 MB instead of the default 32 kB, so that the JIT
            // gives up only where it really must.
            stack_ = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
            context_ = pcre2_match_context_create(nullptr);
            // A null callback tells PCRE2 that the last argument is the stack itself. The stack
            // takes effect only through the context that search passes along.
            pcre2_jit_stack_assign(context_, nullptr, stack_);
        }
    }
    ~Pcre2Searcher() override {
        pcre2_match_context_free(context_);
        pcre2_jit_stack_free(stack_);
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    int search(const char* line, std::size_t length) override {
        const auto subject = reinterpret_cast<PCRE2_SPTR>(line);
        // pcre2_jit_match skips the checks of pcre2_match and needs code that went through
        // pcre2_jit_compile, which make_searcher has done whenever jit_ is set. Code for the plain
        // kind is never JIT-compiled, so pcre2_match runs the interpreter there.
        return pcre2_answer(jit_ ? pcre2_jit_match(code_, subject, length, 0, 0, data_, context_)
                                 : pcre2_match(code_, subject, length, 0, 0, data_, nullptr));
    }

private:
    pcre2_code* code_;
    bool jit_;
    pcre2_match_data* data_ = nullptr;
    pcre2_jit_stack* stack_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};

// Serves two kinds: with submatches RE2 must find the position of every group, without them it
// only has to say whether there is a match, which can take less work.
class Re2Searcher : public Searcher {
public:
    Re2Searcher(const std::string& translated, const RE2::Options& options, bool submatches)
        : re_(translated, options), submatches_(submatches) {
        // One more than the groups, for the whole match: two groups need three entries. For a
        // failed pattern the vector stays empty, and make_searcher discards the object.
        if (re_.ok()) groups_.resize(static_cast<std::size_t>(re_.NumberOfCapturingGroups()) + 1);
    }
    const RE2& re() const { return re_; }
    int search(const char* line, std::size_t length) override {
        const re2::StringPiece text(line, length);
        if (!submatches_) return RE2::PartialMatch(text, re_) ? MATCH : NO_MATCH;
        // Unanchored, so that a match may start anywhere in the line, as with the other engines.
        return re_.Match(text, 0, length, RE2::UNANCHORED, groups_.data(), static_cast<int>(groups_.size()))
                   ? MATCH
                   : NO_MATCH;
    }

private:
    RE2 re_;
    bool submatches_;
    std::vector<re2::StringPiece> groups_;
};

class PosixSearcher : public Searcher {
public:
    // Takes over the compiled pattern; make_searcher does not free its local one, so regfree runs
    // once, here.
    explicit PosixSearcher(const regex_t& compiled) : compiled_(compiled) {}
    ~PosixSearcher() override { regfree(&compiled_); }
    int search(const char* line, std::size_t) override {
        // regexec has no length argument and reads up to the NUL, so it relies on the terminator
        // that Searcher::search requires.
        return regexec(&compiled_, line, 0, nullptr, 0) == 0 ? MATCH : NO_MATCH;
    }

private:
    regex_t compiled_;
};

class StdRegexSearcher : public Searcher {
public:
    // Throws std::regex_error for a pattern it rejects, which make_searcher turns into a null
    // result.
    explicit StdRegexSearcher(const std::string& translated) : re_(translated, std::regex::ECMAScript) {}
    int search(const char* line, std::size_t length) override {
        try {
            return std::regex_search(line, line + length, re_) ? MATCH : NO_MATCH;
        } catch (const std::regex_error&) {
            return LIMIT_ERROR;
        }
    }

private:
    std::regex re_;
};

}  // namespace

// Each case either sets both searcher and translated or returns null with a reason in error.
std::unique_ptr<Searcher> make_searcher(EngineKind kind, const std::string& pattern, std::string& error) {
    std::unique_ptr<Searcher> searcher;
    std::string translated;
    switch (kind) {
    case EngineKind::Ours: {
        RegexpPtr record = regexp_compile(pattern.c_str());
        if (!record) {
            error = "does not compile";
            return nullptr;
        }
        searcher = std::make_unique<OursSearcher>(std::move(record));
        translated = pattern;
        break;
    }
    case EngineKind::Pcre2:
    case EngineKind::Pcre2Jit: {
        if (!translate_pattern(pattern, Dialect::Pcre2, translated)) {
            error = "no translation";
            return nullptr;
        }
        pcre2_code* code = compile_pcre2(translated, error);
        // compile_pcre2 has already written the reason.
        if (code == nullptr) return nullptr;
        if (kind == EngineKind::Pcre2Jit) {
            const int rc = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
            if (rc != 0) {
                // No searcher owns the code yet, so it has to be freed here.
                pcre2_code_free(code);
                error = "JIT compile failed";
                return nullptr;
            }
        }
        searcher = std::make_unique<Pcre2Searcher>(code, kind == EngineKind::Pcre2Jit);
        break;
    }
    case EngineKind::Re2Sub:
    case EngineKind::Re2: {
        if (!translate_pattern(pattern, Dialect::Re2, translated)) {
            error = "no translation";
            return nullptr;
        }
        RE2::Options options;
        // Latin-1 makes RE2 work on single bytes instead of UTF-8 sequences, and dot_nl matches
        // the DOTALL given to PCRE2. Logging is off because the reason goes back through error.
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_dot_nl(true);
        options.set_log_errors(false);
        // Held by its concrete type at first, since re() is not part of Searcher.
        auto re2 = std::make_unique<Re2Searcher>(translated, options, kind == EngineKind::Re2Sub);
        if (!re2->re().ok()) {
            error = re2->re().error();
            return nullptr;
        }
        searcher = std::move(re2);
        break;
    }
    case EngineKind::Posix: {
        if (!translate_pattern(pattern, Dialect::Posix, translated)) {
            error = "no translation";
            return nullptr;
        }
        regex_t compiled;
        const int rc = regcomp(&compiled, translated.c_str(), REG_EXTENDED | REG_NOSUB);
        if (rc != 0) {
            char message[256];
            regerror(rc, &compiled, message, sizeof message);
            error = message;
            return nullptr;
        }
        searcher = std::make_unique<PosixSearcher>(compiled);
        break;
    }
    case EngineKind::StdRegex: {
        if (!translate_pattern(pattern, Dialect::Ecma, translated)) {
            error = "no translation";
            return nullptr;
        }
        try {
            searcher = std::make_unique<StdRegexSearcher>(translated);
        } catch (const std::regex_error& failure) {
            error = failure.what();
            return nullptr;
        }
        break;
    }
    }
    searcher->translated_ = translated;
    return searcher;
}

int program_nodes(const std::string& pattern) {
    const RegexpPtr record = regexp_compile(pattern.c_str());
    if (!record) return 0;
    // The top-level OP_END is the last node written, and the program's layout
    // is fixed: a 3-byte header, then a NUL-terminated operand for literals and
    // sets; the operand node of OP_STAR and OP_PLUS follows as a node of its own.
    int nodes = 0;
    // Starts at the second byte of the code and relies on OP_END to stop. A literal node holding
    // "ab" takes 3 + 2 + 1 = 6 bytes, so the next node begins six bytes on.
    for (const unsigned char* node = record->code + 1;;) {
        const unsigned char kind = *node;
        ++nodes;
        if (kind == OP_END) return nodes;
        node += 3;
        if (kind == OP_LITERAL || kind == OP_IN_SET || kind == OP_NOT_IN_SET) {
            while (*node != 0) ++node;
            ++node;
        }
    }
}

// Defined here so that the header needs no PCRE2 types; the destructor must therefore be in this
// file too, where the type is complete.
struct SlotChecker::State {
    RegexpPtr record;
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    int slots = 0;
};

// Every early return leaves ready_ false, and agrees may be called only when ready() is true. What
// was compiled until then is still released by the destructor.
SlotChecker::SlotChecker(const std::string& pattern) : state_(std::make_unique<State>()) {
    std::string translated;
    std::string error;
    state_->record = regexp_compile(pattern.c_str());
    if (!state_->record || !translate_pattern(pattern, Dialect::Pcre2, translated)) return;
    state_->code = compile_pcre2(translated, error);
    if (state_->code == nullptr) return;
    std::uint32_t captures = 0;
    pcre2_pattern_info(state_->code, PCRE2_INFO_CAPTURECOUNT, &captures);
    // Slot 0 is the whole match, so two groups give three slots. Patterns with more slots than the
    // engine's tables hold are left unchecked.
    state_->slots = static_cast<int>(captures) + 1;
    if (state_->slots > SUBMATCH_SLOTS) return;
    state_->data = pcre2_match_data_create_from_pattern(state_->code, nullptr);
    ready_ = true;
}

SlotChecker::~SlotChecker() {
    pcre2_match_data_free(state_->data);
    pcre2_code_free(state_->code);
}

bool SlotChecker::agrees(const char* line, std::size_t length, std::string& difference) {
    regexp* record = state_->record.get();
    const int ours = regexp_execute(record, line);
    const int rc = pcre2_match(state_->code, reinterpret_cast<PCRE2_SPTR>(line), length, 0, 0, state_->data, nullptr);
    // Positions mean something only when both engines matched; a miss or a limit on either side
    // counts as agreement here.
    if (ours != 1 || rc <= 0) return true;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(state_->data);
    for (int slot = 0; slot < state_->slots; ++slot) {
        // The offsets lie in pairs: slot 2 is at vector[4] and vector[5]. Groups that took no part
        // hold PCRE2_UNSET, so the loop can cover all slots whatever rc is.
        const PCRE2_SIZE start = vector[2 * slot];
        const PCRE2_SIZE end = vector[2 * slot + 1];
        const bool peer_set = start != PCRE2_UNSET;
        const bool ours_set = record->match_start[slot] != nullptr && record->match_end[slot] != nullptr;
        bool same = peer_set == ours_set;
        if (same && ours_set) {
            // The engine stores pointers into the line, so subtracting its start gives offsets
            // comparable with PCRE2's.
            same = static_cast<PCRE2_SIZE>(record->match_start[slot] - line) == start &&
                   static_cast<PCRE2_SIZE>(record->match_end[slot] - line) == end;
        }
        if (!same) {
            // Only the first differing slot is described, for example "slot 1: ours 4..9, pcre2
            // unset".
            difference = "slot " + std::to_string(slot) + ": ours ";
            difference += ours_set ? std::to_string(record->match_start[slot] - line) + ".." +
                                         std::to_string(record->match_end[slot] - line)
                                   : std::string("unset");
            difference += ", pcre2 ";
            difference += peer_set ? std::to_string(start) + ".." + std::to_string(end) : std::string("unset");
            return false;
        }
    }
    return true;
}
