// The engine's node kinds, listed once. The node program's codes (OP_ in
// node_program.h), the decoded kinds (D_ in node.h), the lists of assertion
// and byte kinds that the strategies switch on, the decode arms of the kinds
// that take no operand (program.cpp) and what the compile fuzzer accepts
// are all expanded from these two lists, so a new kind is a row here.
//
// REGEXP_PROGRAM_KINDS(K, X) calls K(X, Name, Code, Operand, Lowering, Decoded)
// for each kind of the node program, OP_Name = Code:
//   Operand   NONE; TEXT, bytes up to a NUL after the header; NODE, the node
//             after the header; NUMBERED, none, and Code + n for group n,
//             1 <= n <= 9.
//   Lowering  DIRECT: the node becomes a D_Decoded with the node's
//             successor, and nothing else; BY_HAND: program.cpp lowers it
//             in a case of its own, mostly to a D_Decoded.
//
// REGEXP_DECODED_KINDS(K, X) calls K(X, Name, Meaning) for each decoded kind,
// D_Name, in the order of their values:
//   Meaning   ASSERTION: takes no byte, holds at some positions (node.h's
//             Assertion<D_Name> says where); BYTE: takes bytes (node.h's
//             ByteNode<D_Name> says which); STRUCTURE: shapes the walk,
//             each strategy handles it itself; PASS: resolved away before
//             a program is used.
#pragma once

#define REGEXP_PROGRAM_KINDS(K, X)                        \
    K(X, END, 0, NONE, BY_HAND, END)                      \
    K(X, LINE_START, 1, NONE, DIRECT, LINE_START)         \
    K(X, LINE_END, 2, NONE, DIRECT, LINE_END)             \
    K(X, ANY, 3, NONE, BY_HAND, SET)                      \
    K(X, IN_SET, 4, TEXT, BY_HAND, SET)                   \
    K(X, NOT_IN_SET, 5, TEXT, BY_HAND, SET)               \
    K(X, ALTERNATIVE, 6, NODE, BY_HAND, CHOICE)           \
    K(X, LOOP_BACK, 7, NONE, DIRECT, PASS)                \
    K(X, LITERAL, 8, TEXT, BY_HAND, CHAR)                 \
    K(X, EMPTY, 9, NONE, DIRECT, PASS)                    \
    K(X, STAR, 10, NODE, BY_HAND, STAR)                   \
    K(X, PLUS, 11, NODE, BY_HAND, PLUS)                   \
    K(X, GROUP_START, 20, NUMBERED, BY_HAND, GROUP_START) \
    K(X, GROUP_END, 30, NUMBERED, BY_HAND, GROUP_END)

#define REGEXP_DECODED_KINDS(K, X)                                                    \
    K(X, END, STRUCTURE)                                                              \
    K(X, LINE_START, ASSERTION) /* "^" */                                             \
    K(X, LINE_END, ASSERTION)   /* "_" */                                             \
    K(X, SET, BYTE)             /* one byte of a 256-entry table (never the NUL) */   \
    K(X, CHAR, BYTE)            /* one literal byte */                                \
    K(X, LITERAL, BYTE)         /* a literal of two or more bytes */                  \
    K(X, CHOICE, STRUCTURE)     /* try `way`, then `next_way` */                      \
    K(X, STAR, STRUCTURE)                                                             \
    K(X, PLUS, STRUCTURE)                                                             \
    K(X, GROUP_START, STRUCTURE)                                                      \
    K(X, GROUP_END, STRUCTURE)                                                        \
    K(X, BAD_KIND, STRUCTURE)    /* a byte the node program never holds */            \
    K(X, BROKEN_LINK, STRUCTURE) /* a successor that is missing */                    \
    K(X, PASS, PASS)             /* OP_EMPTY, OP_LOOP_BACK, a one-way OP_ALTERNATIVE */

// X(D_Name) for each decoded kind of one meaning.
#define REGEXP_ASSERTION_KINDS(X) REGEXP_DECODED_KINDS(REGEXP_IF_ASSERTION, X)
#define REGEXP_BYTE_KINDS(X) REGEXP_DECODED_KINDS(REGEXP_IF_BYTE, X)

#define REGEXP_IF_ASSERTION(X, Name, Meaning) REGEXP_IF_ASSERTION_##Meaning(X, Name)
#define REGEXP_IF_ASSERTION_ASSERTION(X, Name) X(D_##Name)
#define REGEXP_IF_ASSERTION_BYTE(X, Name)
#define REGEXP_IF_ASSERTION_STRUCTURE(X, Name)
#define REGEXP_IF_ASSERTION_PASS(X, Name)

#define REGEXP_IF_BYTE(X, Name, Meaning) REGEXP_IF_BYTE_##Meaning(X, Name)
#define REGEXP_IF_BYTE_ASSERTION(X, Name)
#define REGEXP_IF_BYTE_BYTE(X, Name) X(D_##Name)
#define REGEXP_IF_BYTE_STRUCTURE(X, Name)
#define REGEXP_IF_BYTE_PASS(X, Name)
