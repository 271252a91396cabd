// The letter case of a byte of the shell's texts. The shell hands over
// bytes of its code page, so which bytes are letters, and which letter is
// another's other case, is the code page's to say, not ASCII's: in code
// page 1252 the byte of "Ö" is the upper case of the byte of "ö".
#pragma once

namespace letter_case {

struct CasePair {
    char lower;
    char upper;
};

// The lower and the upper case of byte, one of which is byte itself; both
// are byte when it has no other case of one byte. The ASCII letters pair
// as in ASCII everywhere. Other bytes pair as the code page has it on
// Windows when it is a single-byte one (in a multi-byte code page a byte
// may be the second half of a character, so only ASCII pairs there), and
// as the letters of Latin-1 elsewhere.
CasePair CasesOf(char byte);

} // namespace letter_case
