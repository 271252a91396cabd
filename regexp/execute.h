// The frame of a search around its strategy: the checks of the arguments,
// the prefilters and what a search leaves in the tables. regexp_execute
// runs it with the engine's own choice of strategy (regexp/execute.cpp);
// the tests run it with one strategy each, to hold them to each other.
#pragma once

#include "regexp/analysis.h"
#include "regexp/program.h"
#include "regexp/record_state.h"
#include "regexp/regexp.h"
#include "regexp/scan.h"

namespace regexp_internal {

// The first position at which the search that the hints describe runs an
// attempt, or null when they rule out every attempt: the subject lacks
// must_text, or, without an anchor, start_char. Every attempt clears the
// tables, so this alone sets what a failed search leaves in them. It is
// looked for once, and only when a strategy or the tables need it.
class HintedStart {
public:
    HintedStart(const regexp& record, bool has_must_text, const Byte* subject)
        : record_(record), has_must_text_(has_must_text), subject_(subject) {}

    const Byte* position() {
        if (!known_) {
            if (!has_must_text_) {
                position_ = nullptr;
            } else if (record_.anchored || record_.start_char == 0) {
                position_ = subject_;
            } else {
                position_ = find_byte(subject_, static_cast<Byte>(record_.start_char));
            }
            known_ = true;
        }
        return position_;
    }

private:
    const regexp& record_;
    const bool has_must_text_;
    const Byte* const subject_;
    bool known_ = false;
    const Byte* position_ = nullptr;
};

// What a strategy searches with.
struct Search {
    RecordState& state;
    const Program& program;
    const SearchAids& aids;
    Subject& subject;
    HintedStart& hinted;
    bool hints_lead;  // the record has a must_text, a start character or the anchor
    const Byte* must_text_at;  // where the prefilter found must_text; null without one
};

// The first position where a match can begin, from where the hints allow
// or from where the must run bounds the start if that is further on; null
// when the prefilters rule out every attempt. Every strategy tries the
// starts from there.
const Byte* first_attempt(const Search& search);

// True and the slots filled (slot 0 the whole match, slot n group n, null
// when unset) when the subject holds a match.
using Strategy = bool (*)(const Search& search, const Byte** starts, const Byte** ends);

// regexp_execute with another strategy.
int execute_with(regexp* record, const char* subject, Strategy strategy);

}  // namespace regexp_internal
