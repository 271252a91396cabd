// How the shell reads a line of a theme's configuration before a module
// sees any of it: a ";" comment is cut off, and "$name$" in a bang's
// arguments is replaced by the variable's value. galdric reads its script
// lines and bangs by these rules, its host library expands variables by
// them, and galdric check reads a theme's files by them, so that what
// works through galdric works the same in the shell.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The line up to its first ";" that stands outside double or single
// quotes and outside [ ] brackets, without the blanks (spaces and TABs)
// before that ";". cutAt, when given, receives the position of the ";",
// or npos when the line has no comment.
std::string CutComment(const std::string& line, std::size_t* cutAt = nullptr);
// The same cut without a copy: the length of the line that CutComment
// keeps, for a caller that cuts a line of its own in place.
std::size_t KeptLength(const std::string& line, std::size_t* cutAt = nullptr);

// A line of a configuration file that defines a variable: "Name value",
// the line cut at its comment, the value without the blanks around it and
// without one pair of double quotes around it; a name alone defines it
// empty (which switches a setting on). Only a name that begins with a
// letter or "_" is defined, so that "*Module", "!Bang" and "#" lines are
// none. False for a line that defines nothing.
bool ReadDefinition(const std::string& line, std::string& name, std::string& value);

// Answers whether a variable is defined, and its value.
using VariableLookup = std::function<bool(const std::string& name, std::string& value)>;

// Where a stretch of the expanded text comes from: from `at` in the text
// on (up to the next stretch), the source bytes from `source` on, one for
// one, or (variable) the value of the variable whose opening "$" is at
// `source`, every byte of it standing for that "$".
struct OriginRun {
    std::size_t at = 0;
    std::size_t source = 0;
    bool variable = false;
};

struct Expansion {
    std::string text;
    // The stretches of text in order, the first at 0; one per piece of
    // source or value rather than one entry per byte, so that a long
    // argument costs a few words beside its text.
    std::vector<OriginRun> runs;
    // The position in the source that byte pos of text stands for: its
    // own, or the opening "$" of the variable whose value it is part of.
    std::size_t Origin(std::size_t pos) const;
    // The positions of the "$" that had no closing one.
    std::vector<std::size_t> unclosed;
    // The names of the variables that were defined nowhere, in order, also
    // those in the value of another, and the origin of each: its own
    // opening "$", or that of the variable whose value holds it.
    std::vector<std::string> undefined;
    std::vector<std::size_t> undefinedAt;
};

// "$name$" becomes the variable's value, itself expanded in turn (a few
// levels deep, so that a variable that names itself ends); a variable
// defined nowhere becomes nothing; "$$" becomes "$"; a "$" with no closing
// one is dropped with the rest of the text after it.
Expansion ExpandVariables(const std::string& text, const VariableLookup& lookup);

// The text passed on as it is: every byte its own origin.
Expansion Unexpanded(const std::string& text);
