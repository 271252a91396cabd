// A unified diff of two texts, line by line, for --dry-run.
#include "host/unified_diff.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t CONTEXT = 3;

// The search's trace keeps one row per difference, so its memory grows
// with the square of MAX_DIFFERENCES; its time with the lines it compares.
constexpr int MAX_DIFFERENCES = 1000;
constexpr long long MAX_STEPS = 20'000'000;

enum class Op : char { Same, Remove, Add };

// Each line with its LF, if it has one.
std::vector<std::string_view> SplitLines(const std::string& text)
{
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t lf = text.find('\n', begin);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        lines.emplace_back(text.data() + begin, end - begin);
        begin = end;
    }
    return lines;
}

// The furthest x that a path of d differences reaches on diagonal k
// (x - y = k), from the furthest points of d - 1 differences in previous;
// -1 when no path of d differences reaches the diagonal inside the grid.
// down: the last step adds a line of b, rather than removing one of a.
struct Reach {
    int x;
    bool down;
};

Reach Extend(const std::vector<int>& previous, int d, int k, int n, int m)
{
    // previous[j + d - 1] holds diagonal j, for j from -(d - 1) to d - 1.
    auto at = [&](int j) { return j < -(d - 1) || j > d - 1 ? -1 : previous[static_cast<std::size_t>(j + d - 1)]; };
    const int fromAbove = at(k + 1);
    const int fromLeft = at(k - 1);
    const int downX = fromAbove >= 0 && fromAbove - k <= m ? fromAbove : -1;
    const int rightX = fromLeft >= 0 && fromLeft + 1 <= n ? fromLeft + 1 : -1;
    return downX > rightX ? Reach{downX, true} : Reach{rightX, false};
}

// The shortest script that turns a into b, or false when finding it would
// take more than the bounds allow.
bool ShortestEdit(const std::vector<int>& a, const std::vector<int>& b, std::vector<Op>& script)
{
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    // trace[d]: the furthest x on each diagonal -d..d after d differences.
    std::vector<std::vector<int>> trace;
    long long steps = 0;
    for (int d = 0; d <= std::min(n + m, MAX_DIFFERENCES); ++d) {
        std::vector<int> row(static_cast<std::size_t>(2 * d + 1), -1);
        for (int k = -d; k <= d; k += 2) {
            const int reached = d == 0 ? 0 : Extend(trace.back(), d, k, n, m).x;
            if (reached < 0) {
                continue;
            }
            int x = reached;
            int y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            steps += 1 + x - reached;
            row[static_cast<std::size_t>(k + d)] = x;
            if (x == n && y == m) {
                trace.push_back(std::move(row));
                // Back from the end, one difference at a time.
                std::vector<Op> reversed;
                for (int back = d; back > 0; --back) {
                    const int diagonal = x - y;
                    const Reach reach = Extend(trace[static_cast<std::size_t>(back - 1)], back, diagonal, n, m);
                    for (; x > reach.x; --x, --y) {
                        reversed.push_back(Op::Same);
                    }
                    reversed.push_back(reach.down ? Op::Add : Op::Remove);
                    if (reach.down) {
                        --y;
                    } else {
                        --x;
                    }
                }
                for (; x > 0; --x) {
                    reversed.push_back(Op::Same);
                }
                script.insert(script.end(), reversed.rbegin(), reversed.rend());
                return true;
            }
            if (steps > MAX_STEPS) {
                return false;
            }
        }
        trace.push_back(std::move(row));
    }
    return false;
}

// The script for the lines between the common beginning and end: line
// numbers stand for the lines, so that comparing two is one comparison.
void EditMiddle(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b, std::size_t first,
                std::size_t aEnd, std::size_t bEnd, std::vector<Op>& script)
{
    std::unordered_map<std::string_view, int> numbers;
    auto number = [&](const std::vector<std::string_view>& lines, std::size_t end) {
        std::vector<int> numbered;
        numbered.reserve(end - first);
        for (std::size_t i = first; i < end; ++i) {
            numbered.push_back(numbers.emplace(lines[i], static_cast<int>(numbers.size())).first->second);
        }
        return numbered;
    };
    const std::vector<int> aNumbers = number(a, aEnd);
    const std::vector<int> bNumbers = number(b, bEnd);
    if (!ShortestEdit(aNumbers, bNumbers, script)) {
        script.insert(script.end(), aEnd - first, Op::Remove);
        script.insert(script.end(), bEnd - first, Op::Add);
    }
}

void AppendLine(std::string& out, char prefix, std::string_view line)
{
    out += prefix;
    out.append(line.data(), line.size());
    if (line.empty() || line.back() != '\n') {
        out += "\n\\ No newline at end of file\n";
    }
}

// A hunk's start as diff counts it: the first line's number, or for a
// side without lines the number of the line before the hunk.
std::size_t HunkStart(std::size_t index, std::size_t count)
{
    return count == 0 ? index : index + 1;
}

} // namespace

std::string UnifiedDiff(const std::string& label, const std::string& before, const std::string& after)
{
    if (before == after) {
        return "";
    }
    const std::vector<std::string_view> a = SplitLines(before);
    const std::vector<std::string_view> b = SplitLines(after);
    std::size_t prefix = 0;
    while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) {
        ++prefix;
    }
    std::size_t suffix = 0;
    while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
           a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) {
        ++suffix;
    }
    std::vector<Op> script(prefix, Op::Same);
    EditMiddle(a, b, prefix, a.size() - suffix, b.size() - suffix, script);
    script.insert(script.end(), suffix, Op::Same);

    // Each hunk covers one or more runs of changes that lie at most
    // 2 * CONTEXT unchanged lines apart, and CONTEXT lines around them.
    std::string out = "--- " + label + "\n+++ " + label + "\n";
    std::size_t op = 0;
    std::size_t aLine = 0;
    std::size_t bLine = 0;
    while (op < script.size()) {
        std::size_t change = op;
        while (change < script.size() && script[change] == Op::Same) {
            ++change;
        }
        if (change == script.size()) {
            break;
        }
        const std::size_t start = change - std::min(CONTEXT, change - op);
        aLine += start - op;
        bLine += start - op;
        std::size_t end = change;
        for (;;) {
            while (end < script.size() && script[end] != Op::Same) {
                ++end;
            }
            std::size_t same = end;
            while (same < script.size() && script[same] == Op::Same) {
                ++same;
            }
            if (same == script.size() || same - end > 2 * CONTEXT) {
                end = std::min(end + CONTEXT, script.size());
                break;
            }
            end = same;
        }
        std::size_t aCount = 0;
        std::size_t bCount = 0;
        for (std::size_t i = start; i < end; ++i) {
            aCount += script[i] != Op::Add;
            bCount += script[i] != Op::Remove;
        }
        out += "@@ -" + std::to_string(HunkStart(aLine, aCount)) + "," + std::to_string(aCount) + " +" +
               std::to_string(HunkStart(bLine, bCount)) + "," + std::to_string(bCount) + " @@\n";
        // Within a run of changes the removed lines come first.
        for (std::size_t i = start; i < end;) {
            if (script[i] == Op::Same) {
                AppendLine(out, ' ', a[aLine]);
                ++aLine;
                ++bLine;
                ++i;
                continue;
            }
            std::size_t runEnd = i;
            while (runEnd < end && script[runEnd] != Op::Same) {
                ++runEnd;
            }
            for (std::size_t j = i; j < runEnd; ++j) {
                if (script[j] == Op::Remove) {
                    AppendLine(out, '-', a[aLine++]);
                }
            }
            for (std::size_t j = i; j < runEnd; ++j) {
                if (script[j] == Op::Add) {
                    AppendLine(out, '+', b[bLine++]);
                }
            }
            i = runEnd;
        }
        op = end;
    }
    return out;
}
