// Deciding whether a subject holds a match, without the slots: the states of
// the decoded program that can be active at a position, as one set, built
// lazily into a cache of sets and their transitions, one per byte, in the
// manner of a lazy DFA. A set holds the states that take a byte (a set, a
// character, a byte of a literal, a repeat); the nodes that consume nothing
// are followed when a set is built. An attempt joins at every position where
// one may begin, so the first set that reaches the end of the program tells
// that some match exists; the order of the ways does not matter for that.
//
// Each byte costs one table look-up once its transition is known, and the
// building of a transition costs at most the program's states, so the work
// stays within states x (subject length + 1) whatever the cache does. The
// cache holds at most MAX_SETS sets; when it is full it starts afresh from
// the current set, and after MAX_FLUSHES of those the decision is left to
// the strategy that follows, since a subject that keeps making new sets
// gains nothing from them.
//
// It runs only on programs without damage, whose nodes report nothing, so
// that deciding first leaves the engine's messages as they were.
#include "regexp/decide.h"

#include <algorithm>
#include <map>

namespace regexp_internal {
namespace {

constexpr std::size_t MAX_SETS = 1024;
constexpr int MAX_FLUSHES = 4;
constexpr std::int32_t UNKNOWN = -1;
constexpr std::int32_t MATCHED = -2;

class Decider {
public:
    Decider(const Program& program, const StartBytes& start_bytes, Subject& subject)
        : program_(program),
          nodes_(program.nodes.data()),
          text_(subject.text()),
          unanchored_(!start_bytes.only_at_start()),
          owner_(static_cast<std::size_t>(program.simulation_states)),
          listed_(static_cast<std::size_t>(program.simulation_states), 0),
          walked_(2 * program.nodes.size(), 0) {
        // Which node and which byte of it each state stands for.
        for (std::size_t n = 0; n < program.nodes.size(); ++n) {
            const Node& node = program.nodes[n];
            owner_[n] = {static_cast<std::int32_t>(n), 0};
            if (node.op == D_PLUS) owner_[static_cast<std::size_t>(node.repeating_state)] = {static_cast<std::int32_t>(n), 1};
            if (node.op == D_LITERAL)
                for (std::int32_t k = 1; k < node.length; ++k)
                    owner_[static_cast<std::size_t>(node.literal_states + k - 1)] = {static_cast<std::int32_t>(n), k};
        }
    }

    Decision run(const Byte* from) {
        begin_set();
        add(program_.start, 0, from == text_, false);
        std::int32_t current = finish_set();
        if (current == MATCHED) return Decision::MATCH;
        for (const Byte* p = from; *p != 0; ++p) {
            std::int32_t next = transitions_[256 * static_cast<std::size_t>(current) + *p];
            if (next == UNKNOWN) {
                next = step(current, *p);
                if (next == UNKNOWN) return Decision::UNDECIDED;
            }
            if (next == MATCHED) return Decision::MATCH;
            current = next;
        }
        return sets_[static_cast<std::size_t>(current)].matches_at_nul ? Decision::MATCH : Decision::NO_MATCH;
    }

private:
    struct Set {
        std::vector<std::int32_t> states;  // sorted
        bool matches_at_nul = false;       // a way through "_" reaches the end if this position is the NUL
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
    const Byte* text_;
    const bool unanchored_;
    std::vector<Owner> owner_;
    std::vector<std::uint32_t> listed_;  // per state: the generation of the set it was last put in
    std::vector<std::uint32_t> walked_;  // per node and mode: the generation it was last followed in
    std::uint32_t generation_ = 0;
    std::vector<Set> sets_;
    std::map<std::pair<std::vector<std::int32_t>, bool>, std::int32_t> known_;
    std::vector<std::int32_t> transitions_;
    int flushes_ = 0;
    std::vector<Item> work_;

    // The set being built.
    Set building_;
    bool matched_ = false;

    std::int32_t state_of(std::int32_t n, std::int32_t step) const {
        const Node& node = nodes_[n];
        if (step == 0) return n;
        return node.op == D_PLUS ? node.repeating_state : node.literal_states + step - 1;
    }

    void begin_set() {
        ++generation_;
        building_ = Set{};
        matched_ = false;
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
            switch (node.op) {
                case D_END:
                    if (past) {
                        building_.matches_at_nul = true;
                    } else {
                        matched_ = true;
                    }
                    break;
                case D_LINE_START:
                    if (at_start) work_.push_back({node.next, 0, past});
                    break;
                case D_LINE_END:
                    work_.push_back({node.next, 0, true});
                    break;
                case D_SET:
                case D_CHAR:
                case D_LITERAL:
                    if (!past) keep(item.node, 0);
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
                default:  // D_GROUP_START, D_GROUP_END
                    work_.push_back({node.next, 0, past});
                    break;
            }
        }
    }

    // The index of the set built, MATCHED when it reached the end, or
    // UNKNOWN when the cache gave up.
    std::int32_t finish_set() {
        if (matched_) return MATCHED;
        std::sort(building_.states.begin(), building_.states.end());
        auto key = std::make_pair(building_.states, building_.matches_at_nul);
        const auto found = known_.find(key);
        if (found != known_.end()) return found->second;
        if (sets_.size() == MAX_SETS) {
            if (++flushes_ > MAX_FLUSHES) return UNKNOWN;
            sets_.clear();
            known_.clear();
            transitions_.clear();
        }
        const auto index = static_cast<std::int32_t>(sets_.size());
        sets_.push_back(std::move(building_));
        known_.emplace(std::move(key), index);
        transitions_.resize(transitions_.size() + 256, UNKNOWN);
        return index;
    }

    // The set after `from` takes byte c, at a position after the first.
    std::int32_t step(std::int32_t from, Byte c) {
        // Copied: a flush may drop the set.
        const std::vector<std::int32_t> states = sets_[static_cast<std::size_t>(from)].states;
        begin_set();
        for (std::int32_t id : states) {
            const Owner owner = owner_[static_cast<std::size_t>(id)];
            const Node& node = nodes_[owner.node];
            switch (node.op) {
                case D_SET:
                    if (program_.table(node.table)[c]) add(node.next, 0, false, false);
                    break;
                case D_CHAR:
                    if (c == node.byte) add(node.next, 0, false, false);
                    break;
                case D_LITERAL:
                    if (c == program_.texts[static_cast<std::size_t>(node.text + owner.step)]) {
                        if (owner.step + 1 < node.length) {
                            keep(owner.node, owner.step + 1);
                        } else {
                            add(node.next, 0, false, false);
                        }
                    }
                    break;
                case D_STAR:
                    if (program_.table(node.table)[c]) {
                        keep(owner.node, 0);
                        add(node.next, 0, false, false);
                    }
                    break;
                default:  // D_PLUS
                    if (program_.table(node.table)[c]) add(owner.node, 1, false, false);
                    break;
            }
        }
        if (unanchored_) add(program_.start, 0, false, false);
        const std::size_t sets_before = sets_.size();
        const std::int32_t next = finish_set();
        // After a flush the old set's row is gone; the new set's row is
        // filled as the search meets its bytes.
        if (next != UNKNOWN && sets_.size() >= sets_before)
            transitions_[256 * static_cast<std::size_t>(from) + c] = next;
        return next;
    }
};

}  // namespace

Decision decide(const Program& program, const StartBytes& start_bytes, Subject& subject, const Byte* from) {
    return Decider(program, start_bytes, subject).run(from);
}

}  // namespace regexp_internal
