// Substitution: template syntax, unset groups, and the damaged-input cases.
#include "regexp_test_support.h"

#include <cstring>

namespace {

// Each test compiles a pattern, runs regexp_execute so that the record holds the match, and then
// has regsub expand a template from it into a std::string. The record points into the subject
// instead of copying it, so the subject must stay alive and unchanged until regsub returns.
struct SubstitutionCase {
    const char* pattern;
    const char* subject;
    const char* source;
    std::string expected;
};

TEST(Regsub, ExpandsTemplates) {
    const SubstitutionCase cases[] = {
        {"(fo+)=(.*)", "foo=1", "\\2=\\1", "1=foo"},
        {"b+", "abbbc", "[&]", "[bbb]"},
        {"b+", "abbbc", "[\\0]", "[bbb]"},
        {"b", "abc", "&&&", "bbb"},
        {"(x)|b", "abc", "<\\1>", "<>"},
        {"b", "abc", "\\9", ""},
        {"b", "abc", "\\&\\\\\\n\\", "&\\\\n\\"},
        {"b", "abc", "", ""},
        {"b", "abc", "plain text", "plain text"},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", "\\9\\8\\1\\0", "ihaabcdefghi"},
        {"x*", "abc", "<&>", "<>"},
    };
    for (const SubstitutionCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.source);
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(regexp_execute(record.get(), c.subject), 1);
        // Old contents show that regsub replaces dest, even for an empty template.
        std::string dest = "previous contents";
        regsub(record.get(), c.source, dest);
        EXPECT_EQ(dest, c.expected);
    }
}

TEST(Regsub, ExpansionIsNeverCut) {
    const std::string line(4095, 'q');
    RegexpPtr record = regexp_compile(".*");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(regexp_execute(record.get(), line.c_str()), 1);
    std::string dest;
    // Two copies of the 4095-byte match make 8190 bytes.
    regsub(record.get(), "&&", dest);
    EXPECT_EQ(dest, line + line);
}

TEST(Regsub, ReportsDamage) {
    ErrorLog log;
    RegexpPtr record = regexp_compile("(b+)c");
    ASSERT_NE(record, nullptr);
    char subject[] = "abbbcd";
    ASSERT_EQ(regexp_execute(record.get(), subject), 1);

    std::string dest = "untouched";
    regsub(nullptr, "&", dest);
    regsub(record.get(), nullptr, dest);
    EXPECT_EQ(dest, "untouched");
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"NULL parm to regsub", "NULL parm to regsub"}));

    // The subject changed after the search: the copy stops at the new NUL.
    subject[2] = '\0';
    log.messages().clear();
    // Group 1 spans offsets 1 to 4, so only the b at offset 1 is copied; the closing > is never
    // written.
    regsub(record.get(), "<\\1>", dest);
    EXPECT_EQ(dest, "<b");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"damaged match string"});

    // This comes last because the record stays damaged; regsub must refuse it before touching
    // dest.
    regexp_internal::code_of(record.get())[0] = 0;
    log.messages().clear();
    dest = "untouched";
    regsub(record.get(), "&", dest);
    EXPECT_EQ(dest, "untouched");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"damaged regexp fed to regsub"});
}

}  // namespace
