// Expands a replacement template from the last successful search. The
// destination grows as needed, so no template overruns it. A slot whose text
// holds a NUL has changed since the search: the expansion stops before it,
// keeps what came before, and reports "damaged match string".
#include "regexp/error.h"
#include "regexp/node_program.h"

#include <cstring>

void regsub(const regexp* record, const char* source, std::string& dest) {
    if (record == nullptr || source == nullptr) {
        regexp_error("NULL parm to regsub");
        return;
    }
    if (regexp_internal::code_of(record)[0] != PROGRAM_MAGIC) {
        regexp_error("damaged regexp fed to regsub");
        return;
    }
    dest.clear();
    for (const char* p = source; *p != '\0'; ++p) {
        int slot;
        if (*p == '&') {
            slot = 0;
        } else if (*p == '\\' && p[1] >= '0' && p[1] <= '9') {
            slot = *++p - '0';
        } else {
            if (*p == '\\' && (p[1] == '\\' || p[1] == '&')) ++p;
            dest.push_back(*p);
            continue;
        }
        const char* start = record->match_start[slot];
        const char* end = record->match_end[slot];
        if (start == nullptr || end == nullptr || end <= start) continue;
        const std::size_t length = static_cast<std::size_t>(end - start);
        const void* nul = std::memchr(start, '\0', length);
        if (nul != nullptr) {
            // The subject changed since the search: keep what was expanded.
            dest.append(start, static_cast<const char*>(nul));
            regexp_error("damaged match string");
            return;
        }
        dest.append(start, length);
    }
}
