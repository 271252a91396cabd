// Times the pattern engine against PCRE2, RE2, glibc regex and std::regex in
// one run: throughput tables for the engine's own patterns over a generated
// corpus of configuration and log lines, for theme patterns over a theme
// corpus of other words, and for patterns drawn from the dialect's grammar
// over that corpus (a seed of the caller's choice draws others), and a table
// of pathological patterns whose cost explodes in plain backtracking. Every
// engine's answers are checked against ours before it is timed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench/regexp/corpus.h"
#include "bench/regexp/engines.h"
#include "bench/regexp/generated.h"
#include "bench/regexp/translate.h"
#include "commands/line_file.h"
#include "regexp/regexp.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change to the system's wall time during a run cannot make an
// interval negative or too long.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The defaults describe a full run, and parse_options overwrites what the command line names. The
// flags in engine_enabled stand in the order of ALL_ENGINES with ours at index 0. An engine added
// to the count without another `true` here would start switched off.
struct Options {
    std::size_t lines = 1000000;
    double budget = 1.5;  // seconds one engine may spend on one pass over the corpus
    // A zero-based index, with -1 for all patterns. It is applied to each set in turn, so a value
    // of 2 runs the third pattern of every set that is printed.
    int only_pattern = -1;
    bool table = true;
    bool pathological = true;
    std::string sets = "bench,theme,generated";
    std::size_t generated = 24;
    // Seeds both the theme corpus and the patterns drawn from it. The corpus of the engine's own
    // patterns has a fixed seed in main, so its figures stay comparable when this one changes.
    std::uint64_t seed = 20261230;
    bool engine_enabled[ENGINE_COUNT] = {true, true, true, true, true, true, true};
};

struct BenchPattern {
    const char* what;
    std::string text;
};

// The throughput set: the kinds of search texts the module's commands get.
const std::vector<BenchPattern>& bench_patterns() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The position in the list gives the number shown in the tables and taken by --pattern, so
    // inserting an entry renumbers those after it.
    static const std::vector<BenchPattern> patterns = {
        {"literal", "LoadModule"},
        {"anchored literal", R"~(^\*NetLoadModule)~"},
        {"set run", "[a-z]+=[0-9]+"},
        {"alternation", "ERROR|WARN|FATAL"},
        {"nested groups", "((Label|Shortcut)(Width|Height|X|Y)) +(-?[0-9]+)"},
        {".* around a literal", ".*Theme.*"},
        {"quoted path", R"~("[^"]*\.dll")~"},
        {"save-variable name", "[\t\t]*([wW][iI][dD][tT][hH]).*"},
        {"example: groups", "(fo+)=(.*)"},
        {"example: optional", "colou?r"},
        {"example: hints", "x*ab.cd"},
        {"example: a.*b", "a.*b"},
        {"log line", R"~(^[0-9]+-[0-9]+-[0-9]+ [0-9:.]+ (ERROR|FATAL) +\[([a-z0-9-]+)\])~"},
        {"dollar is ordinary", "$LiteStepDir$[a-z]+"},
        {"end anchor", R"~(\.dll"_)~"},
        {"bang at line start", "^[\t ]*![A-Za-z]+"},
        {"two key=value", "id=([0-9]+).*status=([0-9]+)"},
    };
    return patterns;
}

// Search texts a theme's bangs use, timed on the theme corpus: settings by
// name, paths, colours, times and dates. Neither they nor their lines were
// used to shape the engine.
const std::vector<BenchPattern>& theme_patterns() {
    // The `~` delimiter matters here: the image path pattern holds a closing parenthesis followed
    // by a quote, which would end a raw string written without a delimiter.
    static const std::vector<BenchPattern> patterns = {
        {"setting name group", "^([A-Za-z]+)Dir "},
        {"setting name run", "^[A-Za-z]*ClockTime"},
        {"hex colour", "#[0-9A-Fa-f]+"},
        {"colour setting", "Color +[0-9A-Fa-f]+_"},
        {"time", "[0-9]+:[0-9]+(:[0-9]+)?"},
        {"alarm setting", "^Alarm(Time|Date) "},
        {"image path", R"~("[^"]*\.(jpg|png|bmp)")~"},
        {"hotkey line", R"~(^\*Hotkey +[A-Za-z+]+ +!)~"},
        {"literal", "Wallpaper"},
        {"comment", "^[\t ]*;"},
        {"variable", "\\$[A-Za-z]+Dir\\$"},
        {"font of two", "^(Label|Taskbar)[A-Za-z]*Font"},
        {"date", "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]"},
        {"module path", R"~(^LoadModule +"[^"]*xlabel)~"},
        {"boolean at end", "(true|false)_"},
        {"negative number", "^[A-Za-z]+ +-[0-9]+"},
        {"rgb groups", R"~(rgb\(([0-9]+),([0-9]+),([0-9]+)\))~"},
    };
    return patterns;
}

// A table of the throughput section: the patterns and the lines they are
// searched in.
struct PatternSet {
    const char* title;
    // A reference, so the corpus must outlive the set. The title is a borrowed pointer too, while
    // the patterns are copied in.
    const Corpus& corpus;
    std::vector<BenchPattern> patterns;
    bool whole_buffer;  // also time the commands' whole-buffer path
};

// ---------------------------------------------------------------- throughput

struct EngineResult {
    bool compiled = false;
    std::string error;
    std::string translated;
    // Starts at infinity so that the first timed round replaces it through std::min. Until then
    // lines_per_second comes out as 0, which the tables take to mean that there is no figure.
    double seconds = std::numeric_limits<double>::infinity();  // best pass
    std::size_t lines = 0;                                      // lines in that pass
    // One entry per corpus line, indexed by line number and not by the order of searching. The
    // element is `signed char` because the codes include negative values and plain `char` is
    // unsigned on some platforms.
    std::vector<signed char> answers;
    std::size_t matches = 0;  // over the lines it searched
    // Counts lines that ended in LIMIT_ERROR or ENGINE_ERROR. They are kept out of
    // `disagreements`, since an engine that gave up has not given a different answer.
    std::size_t limit_errors = 0;
    std::size_t disagreements = 0;
    // Has a meaning just when `disagreements` is above 0; a 0 here may otherwise be the initial
    // value. The comparison runs by rising line number, so this is the lowest such line, not the
    // first one searched.
    std::size_t first_disagreement = 0;
    double lines_per_second() const { return lines > 0 ? static_cast<double>(lines) / seconds : 0; }
};

// One pattern's outcome, with `engines` in the order of ALL_ENGINES. The match count of our own
// engine lives here, because the field of that name in EngineResult is filled for the peers alone.
struct PatternResult {
    std::size_t matches = 0;  // ours, over the whole corpus
    std::size_t slot_differences = 0;
    std::string first_slot_difference;
    bool slots_checked = false;
    EngineResult engines[ENGINE_COUNT];
};

// Marks a line that the budget left out. It must stay different from every value a search can
// return, or the comparison in run_pattern would drop real answers.
constexpr signed char NOT_SEARCHED = -3;
// The step in which the budget is checked and the clock is read. Smaller chunks would put more
// clock overhead into the timings, while larger ones would let an engine overrun its budget
// further and make the interleaving coarser.
constexpr std::size_t CHUNK_LINES = 1000;

// The chunks of lines in a stride order, so that a part of the corpus that
// a slow engine gets through still mixes its kinds of lines as the whole
// does.
struct ChunkOrder {
    // The chunk count is rounded up, so 2500 lines make 3 chunks, the last of 500 lines. If the
    // stride divided the count, every step would land on chunk 0, hence the fallback to 1, which
    // visits the chunks in plain order.
    explicit ChunkOrder(std::size_t total) : total(total), chunks((total + CHUNK_LINES - 1) / CHUNK_LINES) {
        if (chunks % stride == 0) stride = 1;
    }
    std::size_t first(std::size_t k) const { return (k * stride % chunks) * CHUNK_LINES; }
    std::size_t end(std::size_t k) const { return std::min(total, first(k) + CHUNK_LINES); }
    std::size_t total;
    std::size_t chunks;
    std::size_t stride = 7919;  // a prime: it visits every chunk unless it divides their count
};

// The answers, before any timing: each engine searches the corpus chunk by
// chunk until its budget is spent, so that a slow engine is checked (and
// later timed) on a part of it.
void answer_pass(Searcher& searcher, const Corpus& corpus, double budget, EngineResult& result) {
    // time_rounds builds the same order from the same size. That lets `result.lines` alone
    // describe which lines were answered: they are the chunks of the first steps, with no list of
    // them kept.
    const ChunkOrder order(corpus.size());
    const Clock::time_point start = Clock::now();
    for (std::size_t k = 0; k < order.chunks; ++k) {
        for (std::size_t i = order.first(k); i < order.end(k); ++i) {
            result.answers[i] = static_cast<signed char>(searcher.search(corpus.line(i), corpus.length(i)));
        }
        result.lines += order.end(k) - order.first(k);
        // Checked after a whole chunk, so even a very slow engine answers at least one chunk and
        // has a line count above 0. The budget can be overrun by the time one chunk takes.
        if (seconds_since(start) > budget) break;
    }
}

// Timed rounds over the lines each engine answered, interleaved: every
// chunk is searched by one engine after the other, so that a disturbance
// of the machine falls on all of them alike. The best round counts; an
// engine that needed more than half a second for its lines gets one round.
void time_rounds(std::unique_ptr<Searcher> (&searchers)[ENGINE_COUNT], const Corpus& corpus,
                 EngineResult (&engines)[ENGINE_COUNT]) {
    const ChunkOrder order(corpus.size());
    // Adding the answers to a volatile gives the searches a visible effect, so that the optimizer
    // cannot drop calls whose results are otherwise unused.
    volatile int sink = 0;
    for (int round = 0; round < 3; ++round) {
        double spent[ENGINE_COUNT] = {};
        std::size_t done[ENGINE_COUNT] = {};
        bool timing[ENGINE_COUNT] = {};
        for (int e = 0; e < ENGINE_COUNT; ++e) {
            // The first round must be let through by its number, as `seconds` is still infinite
            // then and would fail the half-second test. An engine that did not compile has a null
            // searcher and stays out of all rounds.
            timing[e] = searchers[e] != nullptr && (round == 0 || engines[e].seconds <= 0.5);
        }
        for (std::size_t k = 0; k < order.chunks; ++k) {
            const std::size_t first = order.first(k);
            const std::size_t end = order.end(k);
            for (int e = 0; e < ENGINE_COUNT; ++e) {
                // `done` grows by the same chunk sizes that made up `lines` in answer_pass, so an
                // engine stops exactly after the chunks it answered. Faster engines go on with the
                // rest of the corpus.
                if (!timing[e] || done[e] >= engines[e].lines) continue;
                Searcher& searcher = *searchers[e];
                int answers = 0;
                // The clock is read around a whole chunk and not around a line, so its cost is
                // spread over up to 1000 searches.
                const Clock::time_point start = Clock::now();
                for (std::size_t i = first; i < end; ++i) answers += searcher.search(corpus.line(i), corpus.length(i));
                spent[e] += seconds_since(start);
                done[e] += end - first;
                sink = sink + answers;
            }
        }
        for (int e = 0; e < ENGINE_COUNT; ++e) {
            // The test on `timing` is needed: an engine that sat out this round has spent 0
            // seconds, and that would win the minimum and give it an infinite speed.
            if (timing[e]) engines[e].seconds = std::min(engines[e].seconds, spent[e]);
        }
    }
}

// Runs one pattern through all enabled engines in three stages: answers within the budget, timed
// rounds over those same lines, then the comparison with ours and the check of the groups. The
// searchers of all engines are kept alive together, because time_rounds switches between them at
// every chunk.
PatternResult run_pattern(const std::string& pattern, const Corpus& corpus, const Options& options) {
    PatternResult result;
    std::unique_ptr<Searcher> searchers[ENGINE_COUNT];
    for (int e = 0; e < ENGINE_COUNT; ++e) {
        EngineResult& engine = result.engines[e];
        if (!options.engine_enabled[e]) continue;
        // A null result means that the engine did not take the pattern. The reason is left in
        // `engine.error`, which the agreement section prints later.
        searchers[e] = make_searcher(ALL_ENGINES[e], pattern, engine.error);
        engine.compiled = searchers[e] != nullptr;
        if (engine.compiled) {
            engine.translated = searchers[e]->translated();
            engine.answers.assign(corpus.size(), NOT_SEARCHED);
            answer_pass(*searchers[e], corpus, options.budget, engine);
        }
    }
    time_rounds(searchers, corpus, result.engines);
    const EngineResult& ours = result.engines[0];
    // With our engine switched off or without a compiled pattern there is nothing to compare
    // against. The peers keep their times, while their match and disagreement counts stay 0.
    if (!ours.compiled) return result;
    for (std::size_t i = 0; i < corpus.size(); ++i) result.matches += ours.answers[i] == MATCH;
    for (int e = 1; e < ENGINE_COUNT; ++e) {
        EngineResult& engine = result.engines[e];
        if (!engine.compiled) continue;
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            const int answer = engine.answers[i];
            // Both engines must have searched the line. This also limits the peer's match count to
            // lines that ours answered.
            if (answer == NOT_SEARCHED || ours.answers[i] == NOT_SEARCHED) continue;
            engine.matches += answer == MATCH;
            if (answer == LIMIT_ERROR || answer == ENGINE_ERROR) {
                ++engine.limit_errors;
            } else if (answer != ours.answers[i]) {
                // The old value of the counter is tested, so the line number is stored for the
                // first difference and later ones just add to the count.
                if (engine.disagreements++ == 0) engine.first_disagreement = i;
            }
        }
    }
    // The slot check goes over the whole corpus outside any budget and takes no part in the
    // timings. If the checker is not ready, `slots_checked` stays false and the report says
    // nothing about slots instead of claiming agreement.
    SlotChecker checker(pattern);
    if (checker.ready()) {
        result.slots_checked = true;
        std::string difference;
        for (std::size_t i = 0; i < corpus.size(); ++i) {
            if (!checker.agrees(corpus.line(i), corpus.length(i), difference)) {
                if (result.slot_differences++ == 0) {
                    result.first_slot_difference = "line " + std::to_string(i) + " '" +
                                                   printable(std::string(corpus.line(i), corpus.length(i))) +
                                                   "': " + difference;
                }
            }
        }
    }
    // The answers have been reduced to counts by now, and the caller keeps the results of all
    // patterns. With a million lines and seven engines they would take 7 MB per pattern, or 119 MB
    // for a set of 17.
    for (EngineResult& engine : result.engines) engine.answers = {};
    return result;
}

// Keeps a table column within `width`, which must be at least 2. A text of 40 characters clipped
// to 36 keeps its first 34 and ends in two dots.
std::string clip(const std::string& text, std::size_t width) {
    if (text.size() <= width) return text;
    return text.substr(0, width - 2) + "..";
}

// The whole-buffer path of the line-editing commands: the corpus as one
// buffer of LF-ended lines, regexp_first_candidate and the commands' line
// mapping passing over the lines that cannot match and regexp_execute
// searching only the others, each cut out in place as the commands do.
// Best of `passes` whole passes.
struct BufferResult {
    double seconds = std::numeric_limits<double>::infinity();
    // Both counts come from the last pass. They are not summed over the passes, as each pass walks
    // the same restored buffer.
    std::size_t matches = 0;
    std::size_t searched = 0;
};

// The buffer must not be empty, and it is written to while the function runs: each searched line
// gets a temporary terminator. It is restored line by line, so the caller can pass the same buffer
// for the next pattern. The pattern is compiled once, outside the timed passes.
__attribute__((noinline)) BufferResult time_whole_buffer(const std::string& pattern, std::string& buffer, int passes) {
    BufferResult result;
    const RegexpPtr record = regexp_compile(pattern.c_str());
    char* const begin = &buffer[0];
    char* const end = begin + buffer.size();
    const LineBlock block{begin, end};
    for (int pass = 0; pass < passes; ++pass) {
        std::size_t matches = 0;
        std::size_t searched = 0;
        const Clock::time_point start = Clock::now();
        for (char* from = begin; from < end;) {
            // The candidate found from here on is mapped to the line to search, and lines before
            // it are passed over without a search. A result equal to `end` means that no line is
            // left to try. `from` must sit at the start of a line each time round.
            from = LineHolding(block, from, regexp_first_candidate(record.get(), from, end));
            if (from == end) break;
            char* lf = static_cast<char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
            char* line_end = lf != nullptr ? lf : end;
            // The character under the terminator is saved and put back after the search. Without
            // that, the LF would be lost, and the next pass would find two lines run together.
            const char covered = *line_end;
            *line_end = '\0';
            // The check of the line's first character comes first, so that a line it rules out
            // skips the full search. The length handed to regexp_execute_n counts the terminating
            // zero, hence the + 1.
            matches += regexp_may_begin_with(record.get(), *from) == 1 &&
                       regexp_execute_n(record.get(), from, static_cast<std::size_t>(line_end - from) + 1) == 1;
            // Counts the lines reached through a candidate, including those that the
            // first-character check then turns away.
            ++searched;
            *line_end = covered;
            // Moves past the LF to the next line's start. A last line without an LF sets `from` to
            // `end`, which stops the loop.
            from = lf != nullptr ? lf + 1 : end;
        }
        result.seconds = std::min(result.seconds, seconds_since(start));
        result.matches = matches;
        result.searched = searched;
    }
    return result;
}

void print_whole_buffer(const Corpus& corpus, const std::vector<BenchPattern>& patterns,
                        const std::vector<PatternResult>& results, const std::vector<bool>& ran) {
    std::string buffer;
    // describe_corpus treats bytes() as holding one extra byte per line, which is the room the LF
    // appended below needs.
    buffer.reserve(corpus.bytes());
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        buffer.append(corpus.line(i), corpus.length(i));
        buffer += '\n';
    }
    // Using the enum value as an index relies on EngineKind having the same order as ALL_ENGINES,
    // because the results were stored by position in that array. print_throughput and
    // print_pathological do the same.
    const int jit = static_cast<int>(EngineKind::Pcre2Jit);
    std::printf("\nThe commands' whole-buffer path, ours: million lines per second over the corpus as one buffer\n"
                "(regexp_first_candidate, then regexp_execute_n on the lines that hold them), beside ours line by line\n"
                "and pcre2-jit line by line from the table above:\n\n");
    std::printf("%3s %-36s %9s %10s %10s %10s %9s %9s\n", "#", "pattern", "searched", "buffer", "per line",
                engine_name(EngineKind::Pcre2Jit), "/line", "/jit");
    double log_line = 0, log_jit = 0;
    int count = 0;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (!ran[p]) continue;
        const BufferResult whole = time_whole_buffer(patterns[p].text, buffer, 5);
        // Divides all lines of the corpus by the time, not just the searched ones, so that the
        // rate compares with the line-by-line figures. A million lines passed in 0.02 s give
        // 50.000.
        const double rate = static_cast<double>(corpus.size()) / whole.seconds / 1e6;
        const double line_rate = results[p].engines[0].lines_per_second() / 1e6;
        const double jit_rate = results[p].engines[jit].lines_per_second() / 1e6;
        // A peer left out of the run has no figures to stand beside.
        auto figure = [](double value, int decimals) {
            // Zero stands for "no figure" and is printed as a dash. The ratios below pass 0.0 when
            // their divisor is 0, so the same rule covers them and no division by zero takes
            // place.
            char text[32] = "-";
            if (value > 0) std::snprintf(text, sizeof text, "%.*f", decimals, value);
            return std::string(text);
        };
        std::printf("%3zu %-36s %8.1f%% %10.3f %10s %10s %9s %9s%s\n", p + 1,
                    clip(printable(patterns[p].text), 36).c_str(),
                    100.0 * static_cast<double>(whole.searched) / static_cast<double>(corpus.size()), rate,
                    figure(line_rate, 3).c_str(), figure(jit_rate, 3).c_str(),
                    figure(line_rate > 0 ? rate / line_rate : 0.0, 2).c_str(),
                    figure(jit_rate > 0 ? rate / jit_rate : 0.0, 2).c_str(),
                    line_rate == 0 || whole.matches == results[p].matches ? "" : "  MATCHES DIFFER");
        // Both ratios enter the means together or not at all, so that one `count` serves both sums
        // and the two means cover the same patterns.
        if (line_rate > 0 && jit_rate > 0) {
            log_line += std::log(rate / line_rate);
            log_jit += std::log(rate / jit_rate);
            ++count;
        }
    }
    if (count > 0) {
        std::printf("%3s %-36s %9s %10s %10s %10s %9.2f %9.2f\n", "", "geometric mean", "", "", "", "",
                    std::exp(log_line / count), std::exp(log_jit / count));
    }
}

// Lists the patterns, runs them all, and then prints every table from the stored results.
// `results` and `ran` have an entry for each pattern of the set, also when one alone was asked
// for, so the printed numbers keep their meaning.
void print_throughput(const PatternSet& set, const Options& options) {
    const std::vector<BenchPattern>& patterns = set.patterns;
    const Corpus& corpus = set.corpus;
    std::vector<PatternResult> results(patterns.size());
    std::vector<bool> ran(patterns.size(), false);
    std::printf("\n==== %s\n\nPatterns (ours, then as given to PCRE2 and RE2; \\t stands for a TAB byte here):\n",
                set.title);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (options.only_pattern >= 0 && static_cast<int>(p) != options.only_pattern) continue;
        std::string pcre;
        // This translation is for display. run_pattern hands the original text to make_searcher,
        // and each searcher reports its own translated form.
        translate_pattern(patterns[p].text, Dialect::Pcre2, pcre);
        std::printf("  %2zu %-20s %-48s %s\n", p + 1, patterns[p].what, printable(patterns[p].text).c_str(),
                    printable(pcre).c_str());
    }
    // The runs that follow can take minutes, so the list is pushed out first. Progress goes to
    // stderr and stays out of a report redirected to a file.
    std::fflush(stdout);
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (options.only_pattern >= 0 && static_cast<int>(p) != options.only_pattern) continue;
        results[p] = run_pattern(patterns[p].text, corpus, options);
        ran[p] = true;
        std::fprintf(stderr, "  timed pattern %zu of %zu\n", p + 1, patterns.size());
    }

    std::printf("\nThroughput, million lines per second (answers first checked, then the engines timed chunk by\n"
                "chunk in turn, each given the line's length; best of three rounds; an engine's lines stop after\n"
                "%.1f s, '~' marks one timed on the part of the corpus it got through, chunks spread over the whole):\n\n",
                options.budget);
    std::printf("%3s %-36s %8s", "#", "pattern", "matches");
    for (EngineKind kind : ALL_ENGINES) std::printf(" %10s", engine_name(kind));
    std::printf("\n");
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (!ran[p]) continue;
        std::printf("%3zu %-36s %8zu", p + 1, clip(printable(patterns[p].text), 36).c_str(), results[p].matches);
        for (int e = 0; e < ENGINE_COUNT; ++e) {
            const EngineResult& engine = results[p].engines[e];
            if (!engine.compiled) {
                // Tells an engine that was asked for but did not compile the pattern from one left
                // out of the run.
                std::printf(" %10s", options.engine_enabled[e] ? "error" : "-");
                continue;
            }
            char cell[32];
            std::snprintf(cell, sizeof cell, "%s%.3f", engine.lines < corpus.size() ? "~" : "",
                          engine.lines_per_second() / 1e6);
            std::printf(" %10s", cell);
        }
        std::printf("\n");
    }

    std::printf("\nRatio ours / peer in lines per second (above 1: ours is faster):\n\n");
    std::printf("%3s %-36s", "#", "pattern");
    for (int e = 1; e < ENGINE_COUNT; ++e) std::printf(" %10s", engine_name(ALL_ENGINES[e]));
    std::printf("\n");
    double log_sum[ENGINE_COUNT] = {};
    int log_count[ENGINE_COUNT] = {};
    double worst[ENGINE_COUNT];
    std::size_t worst_pattern[ENGINE_COUNT] = {};
    // Any real ratio is below infinity, so the first one measured is taken. Later ones must be
    // strictly lower, so on a tie the earlier pattern is named.
    std::fill(worst, worst + ENGINE_COUNT, std::numeric_limits<double>::infinity());
    std::vector<std::string> misses;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (!ran[p]) continue;
        std::printf("%3zu %-36s", p + 1, clip(printable(patterns[p].text), 36).c_str());
        const EngineResult& ours = results[p].engines[0];
        for (int e = 1; e < ENGINE_COUNT; ++e) {
            const EngineResult& engine = results[p].engines[e];
            // Leaves out pairs without two usable speeds. A peer with a speed of 0 would otherwise
            // bring a division by zero and spoil that engine's mean.
            if (!ours.compiled || !engine.compiled || engine.lines_per_second() <= 0) {
                std::printf(" %10s", "-");
                continue;
            }
            const double ratio = ours.lines_per_second() / engine.lines_per_second();
            // Logarithms are summed so that the mean is geometric: ratios of 2.00 and 0.50 cancel
            // to 1.00, where a plain average would claim 1.25.
            log_sum[e] += std::log(ratio);
            ++log_count[e];
            if (ratio < worst[e]) {
                worst[e] = ratio;
                worst_pattern[e] = p;
            }
            // The per-pattern target covers these three peers. The ratios against the others are
            // shown without a mark; re2 has a target on its mean further down.
            const bool target = ALL_ENGINES[e] == EngineKind::Pcre2 || ALL_ENGINES[e] == EngineKind::Re2Sub ||
                                ALL_ENGINES[e] == EngineKind::Pcre2Jit;
            if (target && ratio < 1) {
                char miss[160];
                std::snprintf(miss, sizeof miss, "pattern %zu: ours is %.2fx the speed of %s (needs >= 1)", p + 1,
                              ratio, engine_name(ALL_ENGINES[e]));
                misses.push_back(miss);
            }
            // The star or a blank fills the tenth place, so columns line up whether or not the
            // target was met.
            std::printf(" %9.2f%s", ratio, target && ratio < 1 ? "*" : " ");
        }
        std::printf("\n");
    }
    std::printf("%3s %-36s", "", "geometric mean");
    double means[ENGINE_COUNT] = {};
    for (int e = 1; e < ENGINE_COUNT; ++e) {
        // An engine without any ratio has no mean, and its `worst` is still infinity, so both rows
        // print a dash instead.
        if (log_count[e] == 0) {
            std::printf(" %10s", "-");
            continue;
        }
        means[e] = std::exp(log_sum[e] / log_count[e]);
        std::printf(" %9.2f ", means[e]);
    }
    std::printf("\n%3s %-36s", "", "worst (pattern #)");
    for (int e = 1; e < ENGINE_COUNT; ++e) {
        if (log_count[e] == 0) {
            std::printf(" %10s", "-");
            continue;
        }
        char cell[32];
        std::snprintf(cell, sizeof cell, "%.2f (%zu)", worst[e], worst_pattern[e] + 1);
        std::printf(" %10s", cell);
    }
    std::printf("\n('*': below the target of at least the speed of pcre2, pcre2-jit and re2-sub on every pattern)\n");

    std::printf("\nMatching lines found by each engine ('m/k': m matches in the k lines that engine searched):\n\n");
    std::printf("%3s %-36s", "#", "pattern");
    for (EngineKind kind : ALL_ENGINES) std::printf(" %12s", engine_name(kind));
    std::printf("\n");
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (!ran[p]) continue;
        std::printf("%3zu %-36s", p + 1, clip(printable(patterns[p].text), 36).c_str());
        for (int e = 0; e < ENGINE_COUNT; ++e) {
            const EngineResult& engine = results[p].engines[e];
            std::string cell = "-";
            if (engine.compiled) {
                // The column of our own engine takes its count from PatternResult, since
                // run_pattern fills the field in EngineResult from index 1 on.
                cell = std::to_string(e == 0 ? results[p].matches : engine.matches);
                if (engine.lines < corpus.size()) cell += "/" + std::to_string(engine.lines);
            }
            std::printf(" %12s", cell.c_str());
        }
        std::printf("\n");
    }

    std::printf("\nAgreement with ours (match or not, line by line; slots: every group of every match "
                "compared with PCRE2's):\n");
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        if (!ran[p]) continue;
        const PatternResult& result = results[p];
        std::string line;
        // Builds the remarks for the peers. Engines switched off are passed over in silence, so an
        // empty text means that no enabled peer differed, gave up or failed to compile.
        for (int e = 1; e < ENGINE_COUNT; ++e) {
            const EngineResult& engine = result.engines[e];
            if (!options.engine_enabled[e]) continue;
            if (!engine.compiled) {
                line += std::string(" ") + engine_name(ALL_ENGINES[e]) + ": no compile (" + engine.error + ");";
                continue;
            }
            if (engine.disagreements > 0) {
                line += std::string(" ") + engine_name(ALL_ENGINES[e]) + ": " +
                        std::to_string(engine.disagreements) + " lines differ, first line " +
                        std::to_string(engine.first_disagreement) + " '" +
                        clip(printable(std::string(corpus.line(engine.first_disagreement),
                                                   corpus.length(engine.first_disagreement))),
                             70) +
                        "' (pattern given as '" + printable(engine.translated) + "');";
            }
            if (engine.limit_errors > 0) {
                line += std::string(" ") + engine_name(ALL_ENGINES[e]) + ": " +
                        std::to_string(engine.limit_errors) + " lines gave up (limit error);";
            }
        }
        // Must come before the slot text is added, as the line would no longer be empty. A pattern
        // can therefore show agreement on matching and still list differing slots.
        if (line.empty()) line = " all engines agree;";
        if (result.slots_checked) {
            line += result.slot_differences == 0
                        ? " slots agree with pcre2"
                        : " slots differ from pcre2 on " + std::to_string(result.slot_differences) +
                              " lines, first " + result.first_slot_difference;
        }
        std::printf("%3zu%s\n", p + 1, line.c_str());
    }

    if (set.whole_buffer) print_whole_buffer(corpus, patterns, results, ran);

    std::printf("\nThroughput targets (%s):\n", set.title);
    for (const std::string& miss : misses) std::printf("  MISSED %s\n", miss.c_str());
    if (misses.empty()) std::printf("  met: at least as fast as pcre2, pcre2-jit and re2-sub on every pattern\n");
    const int jit = static_cast<int>(EngineKind::Pcre2Jit);
    // The count guards the means: without a single ratio `means` is 0 and would be reported as a
    // missed target, though nothing was measured.
    if (log_count[jit] > 0) {
        std::printf("  %s: geometric mean of ours / pcre2-jit is %.2f (needs >= 1.30), worst %.2f (pattern %zu)\n",
                    means[jit] >= 1.3 ? "met" : "MISSED", means[jit], worst[jit], worst_pattern[jit] + 1);
    }
    const int re2 = static_cast<int>(EngineKind::Re2);
    if (log_count[re2] > 0) {
        std::printf("  %s: geometric mean of ours / re2 is %.2f (needs >= 0.50)\n",
                    means[re2] >= 0.5 ? "met" : "MISSED", means[re2]);
    }
}

// -------------------------------------------------------------- pathological

struct PathologicalCase {
    const char* pattern;
    // Must not be empty, since make_subject takes an index modulo its length. The tail may be
    // empty, as in the case with no y at all.
    const char* unit;  // repeated to fill the subject
    const char* tail;  // ends the subject
    const char* why;
};

// Each subject holds every literal a search aid could ask for, where it
// cannot complete a match, so that the search has to run.
const PathologicalCase kPathological[] = {
    {"(a+)+b", "a", "xb", "b is present but after an x"},
    {"(a|aa)+c", "a", "xc", "c is present but after an x"},
    {"(a|b)*c_", "ab", "cx", "c is present but not at the end"},
    {"(.*)(.*)(.*)=x_", "a", "=xa", "=x is present but not at the end"},
    {"[a-z]*[a-z]*[a-z]*=_", "a", "=a", "= is present but not at the end"},
    {"([a-z]+)+=_", "a", "=a", "= is present but not at the end"},
    {"(x+x+)+y", "x", "", "no y at all"},
    {"(ab|cd)*x_", "abcd", "xa", "x is present but not at the end"},
    {"(a)*x", "a", "x", "matches: one pass of the group per character"},
    {"(ab|cd)*x", "abcd", "x", "matches: one pass of the group per two characters"},
};

// Repeats the unit character by character, leaving room for the tail. For unit "ab", tail "cx" and
// n = 10 it writes 8 characters and appends the tail, giving "ababababcx". The unit may be cut in
// the middle where the tail begins.
std::string make_subject(const PathologicalCase& c, std::size_t n) {
    const std::string tail = c.tail;
    const std::string unit = c.unit;
    std::string subject;
    subject.reserve(n);
    while (subject.size() + tail.size() < n) subject += unit[subject.size() % unit.size()];
    subject += tail;
    // Changes something just when n is shorter than the tail: the last n characters are kept then,
    // so "xb" with n = 1 becomes "b". Otherwise the start index is 0 and the whole subject is
    // returned.
    return subject.substr(subject.size() - std::min(n, subject.size()));
}

// Sent through a pipe as raw bytes, so it has to stay trivially copyable. A std::string in it
// would carry a pointer that means nothing in the parent, hence the fixed array for the error
// text.
struct ChildReport {
    int answer;            // MATCH, NO_MATCH, LIMIT_ERROR or ENGINE_ERROR
    double per_search;     // seconds
    // -1 says that the pattern did not compile, which the parent turns into Outcome::NoCompile.
    long searches;
    char error[120];
};

// Skipped is what a cell holds if no child was started for it. Timeout and Crash are decided by
// the parent from how the child ended, as such a child may have sent no report.
enum class Outcome { Skipped, Done, NoCompile, Timeout, Crash };

struct Cell {
    Outcome outcome = Outcome::Skipped;
    ChildReport report{};
    int signal = 0;
};

// Covers the searches of one child: the first one and the repeats together.
constexpr unsigned kTimeoutSeconds = 2;

// The search runs in a child process that an alarm ends, so that an engine
// that runs away or overflows its stack costs the table one cell.
Cell measure_in_child(EngineKind kind, const std::string& pattern, const std::string& subject) {
    Cell cell;
    cell.outcome = Outcome::Done;
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // Empties the output buffers before the fork, so that the child does not start with a copy of
    // pending text that could be written a second time.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        close(channel[0]);
        ChildReport report{};
        std::string error;
        std::unique_ptr<Searcher> searcher = make_searcher(kind, pattern, error);
        if (!searcher) {
            report.answer = ENGINE_ERROR;
            report.searches = -1;
            std::snprintf(report.error, sizeof report.error, "%s", error.c_str());
        } else {
            // Set after compiling, so compile time does not count against the limit. No handler is
            // installed: the default action of SIGALRM ends the process, which works even while an
            // engine never returns from its search.
            alarm(kTimeoutSeconds);
            Clock::time_point start = Clock::now();
            report.answer = searcher->search(subject.c_str(), subject.size());
            double first = seconds_since(start);
            report.per_search = first;
            report.searches = 1;
            // A search this short is too near the clock's own noise to be trusted alone, so it is
            // repeated. Slow searches keep their single measurement, and an error answer is not
            // worth averaging.
            if (first < 0.05 && report.answer >= 0) {
                // Aims at about 0.05 s of repeats, far below the alarm. A first search of 10
                // microseconds gives about 5000 repeats and one of 0.04 s gives 1. The floor of
                // 1e-8 avoids a division by zero when the clock shows no time, and the cap then
                // holds the count at a million.
                const long repeats = std::max(1L, std::min(1000000L, static_cast<long>(0.05 / std::max(first, 1e-8))));
                start = Clock::now();
                for (long i = 0; i < repeats; ++i) searcher->search(subject.c_str(), subject.size());
                // Replaces the first measurement instead of averaging it in, so the cost of a cold
                // first search drops out of the figure.
                report.per_search = seconds_since(start) / static_cast<double>(repeats);
                report.searches += repeats;
            }
        }
        const ssize_t written = write(channel[1], &report, sizeof report);
        // _exit leaves without running the exit handlers or flushing the stdio buffers that the
        // child inherited from the parent.
        _exit(written == static_cast<ssize_t>(sizeof report) ? 0 : 1);
    }
    // The parent must close its copy of the write end. While that stayed open, read would wait
    // forever for a child that died without sending anything.
    close(channel[1]);
    std::size_t got = 0;
    // read may return fewer bytes than asked for, so the report is gathered piece by piece. End of
    // file or an error leaves `got` short, which is judged below.
    while (got < sizeof cell.report) {
        const ssize_t n = read(channel[0], reinterpret_cast<char*>(&cell.report) + got, sizeof cell.report - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(channel[0]);
    int status = 0;
    // Collects the child's status and keeps it from staying behind as a zombie. Reading first and
    // waiting second means that the report is taken before the status is known.
    waitpid(child, &status, 0);
    // The order of these tests matters. A killed child usually leaves a short report too, and
    // testing the length first would show a timeout as a crash. The fields of the report are
    // looked at once it is known to be complete.
    if (WIFSIGNALED(status)) {
        cell.signal = WTERMSIG(status);
        cell.outcome = cell.signal == SIGALRM ? Outcome::Timeout : Outcome::Crash;
    } else if (got != sizeof cell.report) {
        cell.outcome = Outcome::Crash;
    } else if (cell.report.searches < 0) {
        cell.outcome = Outcome::NoCompile;
    }
    return cell;
}

// Picks the unit from the size of the value, so that 0.00025 s prints as "250.0 us".
std::string format_time(double seconds) {
    char text[32];
    if (seconds < 1e-6) {
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    } else if (seconds < 1e-3) {
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    } else if (seconds < 1) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    }
    return text;
}

// `expected` is the answer of our engine, or -1 when there is none to compare with, which is also
// what the column of our own engine passes. The caller prints a dash for engines switched off, so
// Skipped here stands for a row dropped after a timeout.
std::string describe(const Cell& cell, int expected) {
    switch (cell.outcome) {
    case Outcome::Skipped: return "timeout*";
    case Outcome::NoCompile: return "no compile";
    case Outcome::Timeout: return "timeout";
    // The signal number is 0 for a child that exited by itself without a full report, which shows
    // as "crash:0".
    case Outcome::Crash: return cell.signal == SIGSEGV ? "crash:SEGV" : "crash:" + std::to_string(cell.signal);
    case Outcome::Done: break;
    }
    if (cell.report.answer == LIMIT_ERROR) return "limit error";
    if (cell.report.answer == ENGINE_ERROR) return "error";
    std::string text = format_time(cell.report.per_search);
    if (expected >= 0 && cell.report.answer != expected) text += "!";
    return text;
}

// Runs each pattern at growing lengths, one child per engine and cell, and gathers along the way
// the figures for the targets printed at the end. Our engine is measured first in each row, and
// the peers' cells are described once its answer is known.
void print_pathological(const Options& options) {
    // Must rise, because a timeout at one length makes the longer ones be skipped. The targets
    // below look for 4095 and 1000000 by value, so both have to stay in the list for those targets
    // to be tested at all.
    const std::size_t lengths[] = {10, 20, 30, 1000, 4095, 100000, 1000000};
    std::printf("\nPathological patterns: time per search of one subject of n characters (each engine in a child\n"
                "process, stopped after %u s; 'timeout*': not run, a shorter subject timed out already;\n"
                "'!': the answer differs from ours). ns/state is ours divided by nodes x (n+1), the bound.\n",
                kTimeoutSeconds);
    for (const PathologicalCase& c : kPathological) {
        std::printf("  %-22s subject: \"%s\"... ending in \"%s\": %s\n", c.pattern, c.unit, c.tail, c.why);
    }
    std::printf("\n%-22s %8s %5s %5s %10s %8s", "pattern", "n", "nodes", "match", "ours", "ns/state");
    for (int e = 1; e < ENGINE_COUNT; ++e) std::printf(" %11s", engine_name(ALL_ENGINES[e]));
    std::printf("\n");
    double state_cost_low = std::numeric_limits<double>::infinity();
    double state_cost_high = 0;
    double worst_4095 = 0;
    std::string worst_4095_pattern;
    std::vector<std::string> over_budget;
    std::vector<std::string> over_re2;
    for (const PathologicalCase& c : kPathological) {
        const int nodes = program_nodes(c.pattern);
        // Set afresh for each pattern, so an engine that timed out on one still gets its chance on
        // the next.
        bool timed_out[ENGINE_COUNT] = {};
        for (const std::size_t n : lengths) {
            const std::string subject = make_subject(c, n);
            Cell cells[ENGINE_COUNT];
            for (int e = 0; e < ENGINE_COUNT; ++e) {
                if (!options.engine_enabled[e] || timed_out[e]) continue;
                cells[e] = measure_in_child(ALL_ENGINES[e], c.pattern, subject);
                // A timeout alone ends an engine's row of lengths. After a crash or a limit error
                // it is tried again on the longer subjects.
                if (cells[e].outcome == Outcome::Timeout) timed_out[e] = true;
            }
            const Cell& ours = cells[0];
            const bool ours_done = options.engine_enabled[0] && ours.outcome == Outcome::Done &&
                                   ours.report.answer >= 0;
            // -1 turns off the marking of differing answers in describe and shows the match column
            // as a question mark.
            const int expected = ours_done ? ours.report.answer : -1;
            char state_cost[32] = "-";
            if (ours_done && nodes > 0) {
                // For example, 1 ms on 4095 characters with 10 nodes is 1000000 ns over 10 x 4096
                // states, or 24.41 ns per state. The + 1 counts the position after the last
                // character.
                const double cost =
                    ours.report.per_search * 1e9 / (static_cast<double>(nodes) * static_cast<double>(n + 1));
                std::snprintf(state_cost, sizeof state_cost, "%.2f", cost);
                // Below 1000 characters the fixed cost of a search dominates.
                if (n >= 1000) {
                    state_cost_low = std::min(state_cost_low, cost);
                    state_cost_high = std::max(state_cost_high, cost);
                }
            }
            std::printf("%-22s %8zu %5d %5s %10s %8s", c.pattern, n, nodes,
                        expected < 0 ? "?" : expected == MATCH ? "yes" : "no",
                        options.engine_enabled[0] ? describe(ours, -1).c_str() : "-", state_cost);
            for (int e = 1; e < ENGINE_COUNT; ++e) {
                std::printf(" %11s", options.engine_enabled[e] ? describe(cells[e], expected).c_str() : "-");
            }
            std::printf("\n");
            // A row can take several seconds when engines run into the alarm, so each is shown as
            // soon as it is complete.
            std::fflush(stdout);
            const int re2_sub = static_cast<int>(EngineKind::Re2Sub);
            // Compares the two when both finished with a real answer. If re2-sub timed out,
            // crashed or gave up, the row adds no miss.
            if (n == 1000000 && ours_done && cells[re2_sub].outcome == Outcome::Done &&
                cells[re2_sub].report.answer >= 0 && ours.report.per_search > cells[re2_sub].report.per_search) {
                over_re2.push_back(std::string(c.pattern) + " (" + format_time(ours.report.per_search) + " against " +
                                   format_time(cells[re2_sub].report.per_search) + ")");
            }
            if (n == 4095 && options.engine_enabled[0]) {
                // A search of ours that did not finish with a real answer counts as infinitely
                // slow, so a timeout or crash at this length misses the target instead of dropping
                // out of it.
                const double t = ours_done ? ours.report.per_search : std::numeric_limits<double>::infinity();
                if (t > worst_4095) {
                    worst_4095 = t;
                    worst_4095_pattern = c.pattern;
                }
                if (t >= 0.01) over_budget.push_back(c.pattern);
            }
        }
    }
    if (options.engine_enabled[0]) {
        std::printf("\nPathological target (every row under 10 ms at n = 4095): %s; slowest at 4095: %s (%s)\n",
                    over_budget.empty() ? "met" : "MISSED", worst_4095_pattern.c_str(),
                    format_time(worst_4095).c_str());
        for (const std::string& pattern : over_budget) std::printf("  MISSED %s\n", pattern.c_str());
        std::printf("Pathological target (every row at n = 1000000 at or below re2-sub): %s\n",
                    over_re2.empty() ? "met" : "MISSED");
        for (const std::string& row : over_re2) std::printf("  MISSED %s\n", row.c_str());
        // Stays 0 until a finished row of at least 1000 characters has been measured, and
        // `state_cost_low` would still be infinite then.
        if (state_cost_high > 0) {
            std::printf("Ours per state of the bound, rows with n >= 1000: %.2f to %.2f ns\n", state_cost_low,
                        state_cost_high);
        }
    }
}

void describe_corpus(const char* name, const Corpus& corpus, const char* what) {
    std::size_t longest = 0;
    // Finds the longest line by a full pass. The mean printed below takes one byte per line off
    // bytes() for the line ends, so both figures speak of text alone. The corpus must have at
    // least one line, which parse_options sees to.
    for (std::size_t i = 0; i < corpus.size(); ++i) longest = std::max(longest, corpus.length(i));
    std::printf("%s: %zu lines, %.1f MB, mean %.1f and longest %zu characters per line\n(%s)\n", name,
                corpus.size(), static_cast<double>(corpus.bytes()) / 1e6,
                static_cast<double>(corpus.bytes() - corpus.size()) / static_cast<double>(corpus.size()), longest,
                what);
}

void usage() {
    std::fprintf(stderr,
                 "usage: regexp_bench [--lines N] [--budget SECONDS] [--pattern K] [--engines a,b,...]\n"
                 "                    [--sets bench,theme,generated] [--generated N] [--seed S]\n"
                 "                    [--no-table] [--no-pathological]\n"
                 "engines: ours pcre2 pcre2-jit re2-sub re2 posix std::regex\n");
}

// Returns false for an unknown option and for one whose value is missing, since `has_value` then
// fails and the argument falls through to the last branch. Numbers are read without a check for
// stray text, and a later option overrides an earlier one.
bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--lines" && has_value) {
            options.lines = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--budget" && has_value) {
            options.budget = std::strtod(argv[++i], nullptr);
        } else if (arg == "--pattern" && has_value) {
            // Patterns are numbered from 1 on the command line and from 0 inside, so 3 becomes
            // index 2. A value of 0, or text that is not a number, becomes -1 and selects all
            // patterns.
            options.only_pattern = std::atoi(argv[++i]) - 1;
        } else if (arg == "--engines" && has_value) {
            // The commas around the list and around each name make the search match whole names.
            // Without them "re2-sub" would also switch on re2, and "pcre2-jit" would switch on
            // pcre2.
            const std::string list = std::string(",") + argv[++i] + ",";
            for (int e = 0; e < ENGINE_COUNT; ++e) {
                // Writes every flag, so the list replaces the default choice instead of adding to
                // it. Leaving out "ours" removes the answers that the peers are checked against.
                options.engine_enabled[e] =
                    list.find(std::string(",") + engine_name(ALL_ENGINES[e]) + ",") != std::string::npos;
            }
        } else if (arg == "--sets" && has_value) {
            options.sets = argv[++i];
        } else if (arg == "--generated" && has_value) {
            options.generated = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && has_value) {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--no-table") {
            options.table = false;
        } else if (arg == "--no-pathological") {
            options.pathological = false;
        } else {
            return false;
        }
    }
    // Refuses an empty corpus, for which the means would divide by zero and the whole-buffer path
    // would have no line to walk. A --lines value that is not a number reads as 0 and ends here
    // too.
    return options.lines > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        usage();
        return 2;
    }
    if (options.table) {
        const std::string sets = "," + options.sets + ",";
        // Compares whole names in the same way as --engines, so a set name that is not known just
        // selects nothing.
        auto wanted = [&](const char* name) { return sets.find(std::string(",") + name + ",") != std::string::npos; };
        // Both corpora are built and described whichever sets were asked for. They live until the
        // end of this block, which the references held by the pattern sets rely on.
        const Corpus mixed(CorpusKind::ConfigAndLog, options.lines, 20261222);
        const Corpus theme(CorpusKind::Theme, options.lines, options.seed);
        describe_corpus("Corpus of the engine's own patterns", mixed,
                        "LiteStep-style settings, *Module, !Bang, TAB-led and comment lines, and timestamped logs");
        describe_corpus("Theme corpus", theme, "a theme's settings, paths, colours, times and dates; its own words");
        if (wanted("bench")) {
            print_throughput({"the engine's own patterns, on its corpus", mixed, bench_patterns(), true}, options);
        }
        if (wanted("theme")) print_throughput({"theme patterns, on the theme corpus", theme, theme_patterns(), false}, options);
        if (wanted("generated")) {
            std::vector<BenchPattern> drawn;
            // The same seed made the theme corpus, so one value of --seed fixes the lines and the
            // patterns together and a run can be repeated from its title.
            for (const std::string& pattern : generate_patterns(theme, options.generated, options.seed)) {
                drawn.push_back({"generated", pattern});
            }
            // PatternSet keeps just a pointer to this array, so it has to live until
            // print_throughput returns.
            char title[96];
            std::snprintf(title, sizeof title, "patterns drawn from the grammar over the theme corpus, seed %llu",
                          static_cast<unsigned long long>(options.seed));
            print_throughput({title, theme, drawn, false}, options);
        }
    }
    // Needs neither corpus, since it makes its own subjects; --no-table leaves it as the whole
    // run.
    if (options.pathological) print_pathological(options);
    return 0;
}
