/*
 * Splits configuration lines into names and values, and separately replaces "$name$" references in
 * text. ReadDefinition passes its line through CutComment first and leaves references in the value
 * untouched. ExpandVariables starts the recursive Expand, which asks the caller's lookup for each
 * name and appends to one shared Expansion. No state is kept between calls.
 */
#include "host/shell_text.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Deep enough for a theme's folder variables, which name each other a
// level or two deep.
constexpr int MAX_DEPTH = 8;

void Expand(const std::string& text, const VariableLookup& lookup, int depth, std::size_t outerOrigin,
            Expansion& out)
{
    const bool outer = depth == 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // Inside a value, each byte maps to the outermost "$": with x defined as "12", "a$x$b"
        // gives "a12b" and origins 0, 1, 1, 4.
        const std::size_t origin = outer ? pos : outerOrigin;
        if (text[pos] != '$') {
            out.text += text[pos];
            out.origin.push_back(origin);
            ++pos;
            continue;
        }
        const std::size_t close = text.find('$', pos + 1);
        if (close == std::string::npos) {
            if (outer) {
                out.unclosed.push_back(pos);
            }
            // In a nested value this ends that value only; the text around its reference is still
            // expanded.
            return;
        }
        const std::string name = text.substr(pos + 1, close - pos - 1);
        std::string value;
        if (name.empty()) {
            out.text += '$';
            out.origin.push_back(origin);
        } else if (lookup(name, value)) {
            // The limit ends cycles: if X is "$X$", the value found at depth 8 is appended as it
            // stands, leaving a literal "$X$".
            if (depth < MAX_DEPTH) {
                Expand(value, lookup, depth + 1, origin, out);
            } else {
                out.text += value;
                out.origin.insert(out.origin.end(), value.size(), origin);
            }
        } else if (outer) {
            out.undefined.push_back(name);
        }
        pos = close + 1;
    }
}

} // namespace

std::string CutComment(const std::string& line, std::size_t* cutAt)
{
    char quote = 0;
    int brackets = 0;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (quote != 0) {
            // Only the same kind of quote closes it, and brackets inside quotes are not counted.
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            // A stray "]" is ignored, so the count cannot go below zero and hide a later ";".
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
            return line.substr(0, end);
        }
    }
    if (cutAt != nullptr) {
        *cutAt = std::string::npos;
    }
    return line;
}

bool ReadDefinition(const std::string& line, std::string& name, std::string& value)
{
    const std::string kept = CutComment(line);
    std::size_t start = 0;
    while (start < kept.size() && IsBlank(kept[start])) {
        ++start;
    }
    // A blank line gives 0, which fails the letter test; name and value are then left unchanged.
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
    // The size test stops a lone quote from serving as both ends. From Foo "a b" ; note, the name
    // is Foo and the value is a b.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return true;
}

Expansion ExpandVariables(const std::string& text, const VariableLookup& lookup)
{
    Expansion out;
    Expand(text, lookup, 0, 0, out);
    return out;
}
