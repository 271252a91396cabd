// Finding whether a subject holds a match, and where the leftmost one
// begins, without the slots. One pass reads the subject backwards, from its
// end to the first position a match may begin at, and keeps at each
// position the set of the states of the decoded program (the states that
// take a byte: a set, a character, a byte of a literal, a repeat) that take
// the byte there and lead on to the end of the program: the nodes that
// consume nothing after the state reach the end at once, or reach a state
// of the set of the next position. A match begins at a position where the
// nodes from the program's start reach the end at once or a state of that
// position's set; the last such position the pass meets is the leftmost.
// The order of the ways does not matter for either answer, so a strategy
// that fills the slots afterwards runs from that position and finds there
// the match it would have found after failing at every position before it.
// An assertion is passed wherever it can hold as far as regexp/node.h tells
// without the subject's bytes ("^" at the first position, "_" before the
// NUL): one that needs those bytes would be taken to hold anywhere, and the
// pass would then answer a position no later than the leftmost match, and
// none only where there is none, which is all that the strategy that runs
// from its answer needs.
//
// The sets and their transitions, one per byte, are built lazily into a
// cache, in the manner of a lazy DFA run backwards, which the record keeps
// from one search to the next, so that the lines of a file share it. Each byte costs one
// table look-up once its transition is known, and the building of a
// transition costs at most the program's states and the links between
// them, so the work stays within a bound of states x (subject length + 1)
// whatever the cache does. The cache holds at most MAX_SETS sets; when it
// is full it starts afresh from the current set, and after MAX_FLUSHES of
// those the answer is left to the strategy that follows, since a subject
// that keeps making new sets gains nothing from them; the flushes are
// counted per search.
//
// It runs only on programs without damage, whose nodes report nothing, so
// that looking first leaves the engine's messages as they were.
#include "regexp/leftmost.h"

#include "regexp/work.h"

#include <algorithm>
#include <map>
#include <memory>

namespace regexp_internal {
namespace {

constexpr std::size_t MAX_SETS = 1024;
constexpr int MAX_FLUSHES = 4;
constexpr std::int32_t UNKNOWN = -1;
constexpr std::int32_t AT_NUL = -2;  // stands for the set of the NUL's position, which takes no byte

}  // namespace

class LeftmostScan {
public:
    explicit LeftmostScan(const Program& program)
        : program_(program),
          nodes_(program.nodes.data()),
          operands_(program.operands()),
          owner_(static_cast<std::size_t>(program.simulation_states)),
          listed_(static_cast<std::size_t>(program.simulation_states), 0),
          walked_(2 * program.nodes.size(), 0),
          after_(static_cast<std::size_t>(program.simulation_states)) {
        // Which node and which byte of it each state stands for.
        for (std::size_t n = 0; n < program.nodes.size(); ++n) {
            const Node& node = program.nodes[n];
            owner_[n] = {static_cast<std::int32_t>(n), 0};
            if (node.op == D_PLUS) owner_[static_cast<std::size_t>(node.repeating_state)] = {static_cast<std::int32_t>(n), 1};
            for (std::int32_t k = 1; k < byte_states(node); ++k)
                owner_[static_cast<std::size_t>(node.later_states + k - 1)] = {static_cast<std::int32_t>(n), k};
        }
        for (std::size_t id = 0; id < owner_.size(); ++id) {
            const Node& node = nodes_[owner_[id].node];
            if (byte_states(node) == 0 && node.op != D_STAR && node.op != D_PLUS) continue;
            consuming_.push_back(static_cast<std::int32_t>(id));
            begin_follow();
            follow(owner_[id]);
            after_[id] = std::move(building_);
        }
        for (int first = 0; first < 2; ++first) {
            begin_follow();
            add(program.start, 0, first == 1, false);
            from_start_[first] = std::move(building_);
        }
        std::fill(std::begin(before_nul_), std::end(before_nul_), UNKNOWN);
        // When every way to the end passes "_" and the program cannot end
        // without a byte, a position whose set is empty leads on to no
        // match, and neither can any before it: its set is built from the
        // empty one, so only states that end at once could join it.
        dead_ends_ = !from_start_[0].ends && !from_start_[1].ends &&
                     std::none_of(consuming_.begin(), consuming_.end(),
                                  [&](std::int32_t id) { return after_[static_cast<std::size_t>(id)].ends; });
    }

    Leftmost run(Subject& subject, const Byte* from, const Byte*& start) {
        const Byte* const text_ = subject.text();
        const Byte* end = subject.end();
        flushes_ = 0;
        count_steps(static_cast<std::uint64_t>(end - from));  // the most bytes the pass reads
        const Byte* leftmost = nullptr;
        const Follow& at_nul = from_start_[end == text_ ? 1 : 0];
        if (at_nul.ends || at_nul.ends_at_nul) leftmost = end;
        if (end != from) {
            const Byte* p = end - 1;
            std::int32_t current = before_nul_[*p];
            if (current == UNKNOWN) {
                current = step(AT_NUL, *p);
                if (current == UNKNOWN) return Leftmost::UNKNOWN;
            }
            for (;;) {
                const std::uint8_t begins = begins_[static_cast<std::size_t>(current)];
                if (begins == DEAD) break;
                if (p == text_ ? reaches(from_start_[1], sets_[static_cast<std::size_t>(current)]) : begins != 0)
                    leftmost = p;
                if (p == from) break;
                --p;
                std::int32_t next = transitions_[256 * static_cast<std::size_t>(current) + *p];
                if (next == UNKNOWN) {
                    next = step(current, *p);
                    if (next == UNKNOWN) return Leftmost::UNKNOWN;
                }
                current = next;
            }
        }
        if (leftmost == nullptr) return Leftmost::NONE;
        start = leftmost;
        return Leftmost::FOUND;
    }

private:
    // What the nodes that consume nothing lead to from a place in the
    // program: the states that take a byte there, and whether the end of
    // the program is reached at once, or reached if the position is the NUL
    // (a way through "_").
    struct Follow {
        std::vector<std::int32_t> states;
        bool ends = false;
        bool ends_at_nul = false;
    };
    struct Owner {
        std::int32_t node;
        std::int32_t step;
    };
    struct Item {
        std::int32_t node;
        std::int32_t step;
        bool past_line_end;
    };

    const Program& program_;
    const Node* nodes_;
    const Operands operands_;
    std::vector<Owner> owner_;
    std::vector<std::uint32_t> listed_;  // per state: the generation it was last listed in
    std::vector<std::uint32_t> walked_;  // per node and mode: the generation it was last followed in
    std::uint32_t generation_ = 0;
    std::vector<std::int32_t> consuming_;  // the states that take a byte, ascending
    std::vector<Follow> after_;            // per state: what follows once it has taken its byte
    Follow from_start_[2];                 // from the program's start; [1]: at the subject's first position
    std::vector<std::vector<std::int32_t>> sets_;  // each sorted
    // Per set: a match begins where it holds (1), at a position after the
    // first, or it is empty and no earlier position leads on (DEAD). Kept
    // apart from the sets, so that the pass reads one byte a position.
    std::vector<std::uint8_t> begins_;
    static constexpr std::uint8_t DEAD = 2;
    bool dead_ends_ = false;
    std::map<std::vector<std::int32_t>, std::int32_t> known_;
    std::vector<std::int32_t> transitions_;
    std::int32_t before_nul_[256];  // the set of the position before the NUL, by its byte
    int flushes_ = 0;
    std::vector<Item> work_;
    Follow building_;

    std::int32_t state_of(std::int32_t n, std::int32_t step) const {
        const Node& node = nodes_[n];
        if (step == 0) return n;
        return node.op == D_PLUS ? node.repeating_state : node.later_states + step - 1;
    }

    void begin_follow() {
        ++generation_;
        building_ = Follow{};
    }

    void keep(std::int32_t n, std::int32_t step) {
        const auto id = static_cast<std::size_t>(state_of(n, step));
        if (listed_[id] == generation_) return;
        listed_[id] = generation_;
        building_.states.push_back(static_cast<std::int32_t>(id));
    }

    // Follows the nodes that consume nothing from (n, step), keeping the
    // states that take a byte. Past a "_" only the NUL can come, so there
    // nothing that takes a byte is kept, and the end counts only for it.
    void add(std::int32_t n, std::int32_t step, bool at_start, bool past_line_end) {
        work_.push_back({n, step, past_line_end});
        while (!work_.empty()) {
            const Item item = work_.back();
            work_.pop_back();
            const bool past = item.past_line_end;
            if (item.step > 0) {
                if (!past) keep(item.node, item.step);
                if (nodes_[item.node].op != D_PLUS) continue;
            } else {
                std::uint32_t& walked = walked_[2 * static_cast<std::size_t>(item.node) + (past ? 1 : 0)];
                if (walked == generation_) continue;
                walked = generation_;
            }
            const Node& node = nodes_[item.node];
            // An assertion is passed wherever it can hold; a byte node takes
            // a byte.
            const auto assertion = [&](auto kind) {
                if (!kind.only_at_first || at_start) work_.push_back({node.next, 0, past || kind.only_at_nul});
            };
            const auto byte_node = [&](auto) {
                if (!past) keep(item.node, 0);
            };
            if (visit_meaning(node.op, assertion, byte_node)) continue;
            switch (node.op) {
                case D_END:
                    if (past) {
                        building_.ends_at_nul = true;
                    } else {
                        building_.ends = true;
                    }
                    break;
                case D_STAR:
                    if (!past) keep(item.node, 0);
                    work_.push_back({node.next, 0, past});
                    break;
                case D_PLUS:
                    // Before its first repeat it only takes a byte; after it
                    // (step 1, kept above) the program may go on.
                    if (item.step == 0) {
                        if (!past) keep(item.node, 0);
                    } else {
                        work_.push_back({node.next, 0, past});
                    }
                    break;
                case D_CHOICE:
                    work_.push_back({node.next_way, 0, past});
                    work_.push_back({node.way, 0, past});
                    break;
                case D_GROUP_START:
                case D_GROUP_END:
                    work_.push_back({node.next, 0, past});
                    break;
            }
        }
    }

    // Follows what comes after a state once it has taken its byte, at a
    // position after the first.
    void follow(const Owner& owner) {
        const Node& node = nodes_[owner.node];
        if (node.op == D_STAR) {
            keep(owner.node, 0);
            add(node.next, 0, false, false);
        } else if (node.op == D_PLUS) {
            add(owner.node, 1, false, false);
        } else if (owner.step + 1 < byte_states(node)) {
            keep(owner.node, owner.step + 1);
        } else {
            add(node.next, 0, false, false);
        }
    }

    bool takes(const Owner& owner, Byte c) const {
        const Node& node = nodes_[owner.node];
        if (node.op == D_STAR || node.op == D_PLUS) return program_.table(node.table)[c] != 0;
        return in_class(operands_, byte_class(operands_, node, owner.step), c);
    }

    // Whether `follow` reaches the end at once or a state of the sorted
    // `states`.
    static bool reaches(const Follow& follow, const std::vector<std::int32_t>& states) {
        if (follow.ends) return true;
        return std::any_of(follow.states.begin(), follow.states.end(), [&](std::int32_t id) {
            return std::binary_search(states.begin(), states.end(), id);
        });
    }

    // The set at a position whose byte is c, given the set of the position
    // after it (`from`, AT_NUL for the position before the NUL); UNKNOWN
    // when the cache gave up.
    std::int32_t step(std::int32_t from, Byte c) {
        const bool before_nul = from == AT_NUL;
        count_steps(consuming_.size());
        ++generation_;
        if (!before_nul)
            for (std::int32_t id : sets_[static_cast<std::size_t>(from)])
                listed_[static_cast<std::size_t>(id)] = generation_;
        std::vector<std::int32_t> states;
        for (std::int32_t id : consuming_) {
            if (!takes(owner_[static_cast<std::size_t>(id)], c)) continue;
            const Follow& after = after_[static_cast<std::size_t>(id)];
            const bool leads = after.ends || (before_nul && after.ends_at_nul) ||
                               std::any_of(after.states.begin(), after.states.end(), [&](std::int32_t next) {
                                   return listed_[static_cast<std::size_t>(next)] == generation_;
                               });
            if (leads) states.push_back(id);
        }
        const int flushes_before = flushes_;
        const std::int32_t next = find_set(std::move(states));
        // After a flush the old set's row is gone; the new set's row is
        // filled as the pass meets its bytes.
        if (next != UNKNOWN && flushes_ == flushes_before) {
            if (before_nul) {
                before_nul_[c] = next;
            } else {
                transitions_[256 * static_cast<std::size_t>(from) + c] = next;
            }
        }
        return next;
    }

    // The index of the set of these (ascending) states, made when new, or
    // UNKNOWN when the cache gave up.
    std::int32_t find_set(std::vector<std::int32_t> states) {
        const auto found = known_.find(states);
        if (found != known_.end()) return found->second;
        if (sets_.size() == MAX_SETS) {
            if (++flushes_ > MAX_FLUSHES) return UNKNOWN;
            sets_.clear();
            begins_.clear();
            known_.clear();
            transitions_.clear();
            std::fill(std::begin(before_nul_), std::end(before_nul_), UNKNOWN);
        }
        const auto index = static_cast<std::int32_t>(sets_.size());
        begins_.push_back(dead_ends_ && states.empty() ? DEAD : reaches(from_start_[0], states) ? 1 : 0);
        known_.emplace(states, index);
        sets_.push_back(std::move(states));
        transitions_.resize(transitions_.size() + 256, UNKNOWN);
        return index;
    }
};

LeftmostMemory::LeftmostMemory() = default;
LeftmostMemory::~LeftmostMemory() = default;

Leftmost find_leftmost(const Program& program, Subject& subject, const Byte* from, const Byte*& start,
                       LeftmostMemory* memory) {
    if (memory == nullptr) return LeftmostScan(program).run(subject, from, start);
    if (memory->scan == nullptr) memory->scan = std::make_unique<LeftmostScan>(program);
    return memory->scan->run(subject, from, start);
}

}  // namespace regexp_internal
