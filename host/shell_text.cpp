// A line as the shell reads it: the comment cut, definitions, and $Var$ expansion.
#include "host/shell_text.h"

#include <algorithm>

namespace {

// Cuts comments off a line, splits a setting into name and value, and expands $name$ while
// recording where each byte came from. Expand calls itself for the values of variables and writes
// its output through Add, which keeps text and runs in step. Origin later uses those runs to lead
// a position in the expanded text back to the text as written.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Deep enough for a theme's folder variables, which name each other a
// level or two deep.
constexpr int MAX_DEPTH = 8;

// Adds bytes of text that stand for source on from `source` (one for one,
// or all for one "$"), joining a stretch that goes on where the last ended.
void Add(Expansion& out, const char* bytes, std::size_t size, std::size_t source, bool variable)
{
    // No run is ever empty, so each one starts at a different place in the text.
    if (size == 0) {
        return;
    }
    const OriginRun* last = out.runs.empty() ? nullptr : &out.runs.back();
    // Plain text goes on if source and output advanced together. In a$$b the $ joins a's run, but
    // b comes from 3 where 2 would follow, so it starts a new run.
    const bool goesOn = last != nullptr && last->variable == variable &&
                        (variable ? last->source == source : last->source + (out.text.size() - last->at) == source);
    if (!goesOn) {
        out.runs.push_back({out.text.size(), source, variable});
    }
    out.text.append(bytes, size);
}

// At depth 0 bytes keep their own positions. Deeper down, everything is charged to outerOrigin,
// the opening $ in the outermost text.
void Expand(const std::string& text, const VariableLookup& lookup, int depth, std::size_t outerOrigin,
            Expansion& out)
{
    const bool outer = depth == 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t dollar = std::min(text.find('$', pos), text.size());
        // A stretch without "$" goes over whole.
        if (dollar > pos) {
            Add(out, text.data() + pos, dollar - pos, outer ? pos : outerOrigin, !outer);
            pos = dollar;
            continue;
        }
        const std::size_t origin = outer ? pos : outerOrigin;
        const std::size_t close = text.find('$', pos + 1);
        // An unclosed $ drops the rest of this text only; after a variable's value, the text
        // around it goes on.
        if (close == std::string::npos) {
            if (outer) {
                out.unclosed.push_back(pos);
            }
            return;
        }
        const std::string name = text.substr(pos + 1, close - pos - 1);
        std::string value;
        if (name.empty()) {
            Add(out, "$", 1, origin, !outer);
        } else if (lookup(name, value)) {
            // The limit ends a variable that names itself: with A set to $A$, the value goes in
            // unexpanded at depth 8.
            if (depth < MAX_DEPTH) {
                Expand(value, lookup, depth + 1, origin, out);
            } else {
                Add(out, value.data(), value.size(), origin, true);
            }
        } else {
            // An undefined name adds nothing to the text. The two lists grow together, so equal
            // indexes belong together.
            out.undefined.push_back(name);
            out.undefinedAt.push_back(origin);
        }
        pos = close + 1;
    }
}

} // namespace

// Inside quotes only the same quote character ends them, and a ] without an open [ is ignored. For
// "abc  ; x" cutAt becomes 5 and the result is 3; without a comment, trailing blanks stay.
std::size_t KeptLength(const std::string& line, std::size_t* cutAt)
{
    char quote = 0;
    int brackets = 0;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']' && brackets > 0) {
            --brackets;
        } else if (c == ';' && brackets == 0) {
            if (cutAt != nullptr) {
                *cutAt = pos;
            }
            std::size_t end = pos;
            while (end > 0 && IsBlank(line[end - 1])) {
                --end;
            }
            return end;
        }
    }
    if (cutAt != nullptr) {
        *cutAt = std::string::npos;
    }
    return line.size();
}

std::string CutComment(const std::string& line, std::size_t* cutAt)
{
    return line.substr(0, KeptLength(line, cutAt));
}

// A line that does not start with a letter or underscore is refused, with name and value left
// untouched. A name alone is accepted, with an empty value.
bool ReadDefinition(const std::string& line, std::string& name, std::string& value)
{
    const std::string kept = CutComment(line);
    std::size_t start = 0;
    while (start < kept.size() && IsBlank(kept[start])) {
        ++start;
    }
    const unsigned char first = start < kept.size() ? static_cast<unsigned char>(kept[start]) : 0;
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_';
    if (!letter) {
        return false;
    }
    std::size_t nameEnd = start;
    while (nameEnd < kept.size() && !IsBlank(kept[nameEnd])) {
        ++nameEnd;
    }
    std::size_t valueStart = nameEnd;
    while (valueStart < kept.size() && IsBlank(kept[valueStart])) {
        ++valueStart;
    }
    name = kept.substr(start, nameEnd - start);
    value = kept.substr(valueStart);
    // Takes off one outer pair; the size test keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return true;
}

Expansion ExpandVariables(const std::string& text, const VariableLookup& lookup)
{
    Expansion out;
    // Most texts name no variable: the expansion is as long as the text.
    out.text.reserve(text.size());
    Expand(text, lookup, 0, 0, out);
    return out;
}

// Gives text that skips expansion the same form, so Origin answers each position with itself.
Expansion Unexpanded(const std::string& text)
{
    Expansion out;
    Add(out, text.data(), text.size(), 0, false);
    return out;
}

// The search relies on runs being in order of at, as Add appends them. With v set to ab, x$v$y
// becomes xaby: position 2 leads back to 1, the opening $, and position 3 to 4.
std::size_t Expansion::Origin(std::size_t pos) const
{
    // The last stretch that starts at or before pos.
    const auto after = std::upper_bound(runs.begin(), runs.end(), pos,
                                        [](std::size_t at, const OriginRun& run) { return at < run.at; });
    if (after == runs.begin()) {
        return 0;
    }
    const OriginRun& run = *(after - 1);
    return run.variable ? run.source : run.source + (pos - run.at);
}
