// A priority-ordered simulation of the decoded program, in the manner of a
// Pike VM. All threads advance together, one subject byte at a time, and
// the list of one position holds them in the order in which backtracking
// would try them, each thread with its own group slots. A state (a node,
// with the byte reached inside a literal, or whether a "+" has repeated yet)
// goes on the list of a position at most once: a later thread that reaches
// it would do what the earlier one does, and backtracking tries the earlier
// one first. When a thread reaches the end of the program, the threads
// behind it are dropped and the ones before it run on, since backtracking
// would prefer a match they find; the search ends when none is left. A new
// attempt joins the list, behind every thread already on it, at each
// position where a match can begin, until a match is found.
//
// So it finds the match that backtracking finds, in work bounded by states x
// (subject length + 1) and in memory of one list entry and its slots per
// state, whatever the length of the subject. The search turns to it when the
// backtracker's marks or stack would outgrow their caps.
#include "regexp/simulate.h"

#include "regexp/error.h"
#include "regexp/regexp.h"
#include "regexp/work.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace regexp_internal {
namespace {

using Thread = SimulationMemory::Thread;
using ThreadList = SimulationMemory::ThreadList;
using Work = SimulationMemory::Work;

class Simulation {
public:
    Simulation(const Program& program, const StartBytes& start_bytes, Subject& subject, SimulationMemory& memory)
        : program_(program),
          start_bytes_(start_bytes),
          nodes_(program.nodes.data()),
          operands_(program.operands()),
          text_(subject.text()),
          subject_(subject),
          memory_(memory) {}

    // True and the slots filled on a match.
    bool run(const Byte* from, const Byte** starts, const Byte** ends) {
        const auto states = static_cast<std::size_t>(program_.simulation_states);
        memory_.listed.assign(states, 0);
        if (memory_.work.size() < 2 * states + 2) memory_.work.resize(2 * states + 2);
        std::uint32_t generation = 1;
        // A thread's slots: where its attempt began, then the starts and the
        // ends of the program's groups.
        const int width = 1 + 2 * program_.groups;
        ThreadList* current = &memory_.lists[0];
        ThreadList* following = &memory_.lists[1];
        current->reserve(states, static_cast<std::size_t>(width));
        following->reserve(states, static_cast<std::size_t>(width));
        bool matched = false;
        const std::size_t slot_bytes = sizeof(const Byte*) * static_cast<std::size_t>(width);
        const Byte* best[2 * SUBMATCH_SLOTS + 1];
        const Byte* best_end = nullptr;
        const Byte* slots[2 * SUBMATCH_SLOTS + 1];
        const Byte* pending = first_start(start_bytes_, subject_, from);
        for (const Byte* p = from;; ++p) {
            if (!matched) {
                if (pending != nullptr && pending < p) pending = next_start(start_bytes_, subject_, p);
                if (current->count == 0) {
                    if (pending == nullptr) break;
                    if (pending != p) {
                        p = pending;
                        ++generation;
                    }
                }
                if (pending == p) {
                    for (int slot = 1; slot < width; ++slot) slots[slot] = nullptr;
                    slots[0] = p;
                    add(*current, generation, program_.start, 0, p, slots);
                }
            }
            ++generation;
            following->count = 0;
            const Byte c = *p;
            count_steps(current->count);
            for (std::size_t i = 0; i < current->count; ++i) {
                const Thread thread = current->threads[i];
                const Node& node = nodes_[thread.node];
                const Byte* const* own = current->slots.data() + thread.slots;
                std::int32_t to_node = -1;
                std::int32_t to_step = 0;
                switch (node.op) {
                    case D_END:
                        matched = true;
                        std::memcpy(best, own, slot_bytes);
                        best_end = p;
                        break;
#define REGEXP_BYTE_STEP(kind) \
    case kind: \
        if (takes<kind>(operands_, node, thread.step, c)) \
            take_state(thread, node, ByteNode<kind>::states(node), to_node, to_step); \
        break;
                    REGEXP_BYTE_KINDS(REGEXP_BYTE_STEP)
#undef REGEXP_BYTE_STEP
                    case D_STAR:
                        if (table(node.table)[c]) to_node = thread.node;
                        break;
                    default:  // D_PLUS
                        if (table(node.table)[c]) {
                            to_node = thread.node;
                            to_step = 1;
                        }
                        break;
                }
                if (node.op == D_END) break;
                if (to_node >= 0) {
                    std::memcpy(slots, own, slot_bytes);
                    add(*following, generation, to_node, to_step, p + 1, slots);
                }
            }
            std::swap(current, following);
            if (c == 0 || (matched && current->count == 0)) break;
        }
        if (!matched) return false;
        starts[0] = best[0];
        ends[0] = best_end;
        for (int slot = 1; slot < SUBMATCH_SLOTS; ++slot) {
            const bool used = slot <= program_.groups;
            starts[slot] = used ? best[slot] : nullptr;
            ends[slot] = used ? best[program_.groups + slot] : nullptr;
        }
        return true;
    }

private:
    const Program& program_;
    const StartBytes& start_bytes_;
    const Node* nodes_;
    const Operands operands_;
    const Byte* text_;
    Subject& subject_;
    SimulationMemory& memory_;

    const std::uint8_t* table(std::int32_t index) const { return operands_.table(index); }

    std::int32_t state_id(std::int32_t n, std::int32_t step) const {
        const Node& node = nodes_[n];
        if (step == 0) return n;
        return node.op == D_PLUS ? node.repeating_state : node.later_states + step - 1;
    }

    // Where a thread at a byte node goes once its state has taken its byte:
    // the node's next state, or after its last the node's successor.
    static void take_state(const Thread& thread, const Node& node, std::int32_t states, std::int32_t& to_node,
                           std::int32_t& to_step) {
        if (thread.step + 1 < states) {
            to_node = thread.node;
            to_step = thread.step + 1;
        } else {
            to_node = node.next;
        }
    }

    // Adds the threads that the program reaches from (n, step) at position p
    // without consuming, in backtracking order; `slots` is restored on return.
    void add(ThreadList& list, std::uint32_t generation, std::int32_t n, std::int32_t step, const Byte* p,
             const Byte** slots) {
        // Every state is expanded once per position and pushes at most two
        // items, so the work stack never outgrows twice the states.
        Work* work = memory_.work.data();
        std::size_t top = 0;
        std::uint32_t* listed = memory_.listed.data();
        const int width = 1 + 2 * program_.groups;
        auto push_work = [&](const Work& item) {
            assert(top < memory_.work.size());
            work[top++] = item;
        };
        work[top++] = {n, step, 0, nullptr};
        while (top > 0) {
            // Fields are read one by one: the item was just stored field by
            // field, and a wider load of it would stall.
            --top;
            const std::int32_t item_step = work[top].step;
            if (item_step < 0) {
                slots[work[top].slot] = work[top].old;
                continue;
            }
            const std::int32_t item_node = work[top].node;
            const std::int32_t id = state_id(item_node, item_step);
            if (listed[static_cast<std::size_t>(id)] == generation) continue;
            listed[static_cast<std::size_t>(id)] = generation;
            count_steps(1);
            const Node& node = nodes_[item_node];
            auto keep = [&]() {
                const auto at = static_cast<std::int32_t>(list.count * static_cast<std::size_t>(width));
                list.threads[list.count++] = {item_node, item_step, at};
                std::memcpy(list.slots.data() + at, slots, sizeof(const Byte*) * static_cast<std::size_t>(width));
            };
            switch (node.op) {
#define REGEXP_BYTE_STATE(kind) case kind:
                REGEXP_BYTE_KINDS(REGEXP_BYTE_STATE)
#undef REGEXP_BYTE_STATE
                case D_END:
                    keep();
                    break;
#define REGEXP_ASSERTION_STATE(kind) \
    case kind: \
        if (Assertion<kind>::holds(text_, p)) push_work({node.next, 0, 0, nullptr}); \
        break;
                REGEXP_ASSERTION_KINDS(REGEXP_ASSERTION_STATE)
#undef REGEXP_ASSERTION_STATE
                case D_PLUS:
                    if (node.uncountable) {
                        regexp_error("internal foulup");
                        break;
                    }
                    keep();
                    if (item_step == 1 && (node.lookahead == 0 || *p == node.lookahead))
                        push_work({node.next, 0, 0, nullptr});
                    break;
                case D_STAR:
                    if (node.uncountable) {
                        regexp_error("internal foulup");
                    } else {
                        keep();
                    }
                    if (node.lookahead == 0 || *p == node.lookahead) push_work({node.next, 0, 0, nullptr});
                    break;
                case D_CHOICE:
                    push_work({node.next_way, 0, 0, nullptr});
                    push_work({node.way, 0, 0, nullptr});
                    break;
                case D_GROUP_START:
                case D_GROUP_END: {
                    const int slot = node.op == D_GROUP_START ? node.slot : program_.groups + node.slot;
                    push_work({0, -1, slot, slots[slot]});
                    slots[slot] = p;
                    push_work({node.next, 0, 0, nullptr});
                    break;
                }
                case D_BAD_KIND:
                    regexp_error("memory corruption");
                    break;
                default:
                    regexp_error("corrupted pointers");
                    break;
            }
        }
    }
};

}  // namespace

bool simulate(const Program& program, const StartBytes& start_bytes, Subject& subject, const Byte* from,
              SimulationMemory& memory, const Byte** starts, const Byte** ends) {
    return Simulation(program, start_bytes, subject, memory).run(from, starts, ends);
}

}  // namespace regexp_internal
