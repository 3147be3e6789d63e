#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/short_names.h"

namespace talliver::dos::host {
namespace {

struct Case {
    std::string host;
    std::string alias;
};

std::vector<std::string> aliases_of(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<std::string> out;
    for (const ShortName& s : assign_short_names(views)) out.emplace_back(s.data());
    return out;
}

void expect_aliases(const std::vector<Case>& cases) {
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.host);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string> got = aliases_of(names);
    for (const Case& c : cases) {
        const auto at = std::find(sorted.begin(), sorted.end(), c.host) - sorted.begin();
        EXPECT_EQ(got[static_cast<std::size_t>(at)], c.alias) << "host name \"" << c.host << "\"";
    }
}

TEST(ShortNames, OneDirectoryOfEveryKind) {
    expect_aliases({
        {"README.TXT", "README.TXT"},    // valid: kept
        {"readme.txt", "README~1.TXT"},  // case-only, but taken
        {"Makefile", "MAKEFILE"},        // case-only
        {"notes.md", "NOTES.MD"},
        {"A.B", "A.B"},
        {"x", "X"},
        {"My Document.docx", "MYDOCU~1.DOC"},  // blank dropped, extension cut
        {"My Documents.docx", "MYDOCU~2.DOC"},
        {".profile", "PROFIL~1"},               // leading dot dropped
        {"a+b,c;d=e[f]g.txt", "A_B_C_~1.TXT"},  // refused characters
        {"archive.tar.gz", "ARCHIV~1.GZ"},      // inner dots dropped
        {"caf\xc3\xa9.txt", "CAF_~1.TXT"},      // one "_" for a UTF-8 character
        {"tab\there", "TAB_HE~1"},              // control byte
        {"\x01\x7f", "__~1"},
        {"FOO.", "FOO~1"},
        {"TOOLONGNAME", "TOOLON~1"},
        {"verylongfilename.c", "VERYLO~1.C"},
        {"...", "_~1"},
    });
}

TEST(ShortNames, TildeNumbersSkipNamesAlreadyTaken) {
    expect_aliases({
        {"MYDOCU~1.DOC", "MYDOCU~1.DOC"},
        {"My Document.docx", "MYDOCU~2.DOC"},
        {"My Documents.docx", "MYDOCU~3.DOC"},
        {"mydocu~4.doc", "MYDOCU~4.DOC"},  // case-only names come before numbering
        {"My Documentz.docx", "MYDOCU~5.DOC"},
    });
}

TEST(ShortNames, LongRunsShortenTheBaseForMoreDigits) {
    std::vector<Case> cases;
    for (int i = 1; i <= 12; ++i) {
        char host[32];
        std::snprintf(host, sizeof host, "longfilename%02d.txt", i);
        const std::string alias =
            i < 10 ? "LONGFI~" + std::to_string(i) + ".TXT" : "LONGF~" + std::to_string(i) + ".TXT";
        cases.push_back({host, alias});
    }
    expect_aliases(cases);
}

TEST(ShortNames, ManyCollisionsStayUniqueAndQuick) {
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) names.push_back("common prefix " + std::to_string(i));
    const std::vector<std::string> got = aliases_of(names);
    std::vector<std::string> unique = got;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
    for (const std::string& a : got) EXPECT_TRUE(is_valid_short_name(a)) << a;
}

TEST(ShortNames, ValidNames) {
    for (const char* ok : {"A", "README.TXT", "12345678.123", "A-B_C~1.$$$", "{X}.!"})
        EXPECT_TRUE(is_valid_short_name(ok)) << ok;
    for (const char* bad :
         {"", "readme.txt", "123456789", "A.1234", "A.", ".A", "A B", "A+B", "A.B.C", "\xc3\xa9"})
        EXPECT_FALSE(is_valid_short_name(bad)) << bad;
}

TEST(ShortNames, CreationNamesAreUpperCaseAndCutAsDosCutsThem) {
    std::string host;
    ASSERT_TRUE(creation_name("file-inv.tlv", host));
    EXPECT_EQ(host, "FILE-INV.TLV");
    ASSERT_TRUE(creation_name("longfilename.text", host));
    EXPECT_EQ(host, "LONGFILE.TEX");
    for (const char* bad : {"", "A*.TXT", "A?", "A+B", "A B"})
        EXPECT_FALSE(creation_name(bad, host)) << bad;
}

TEST(ShortNames, PatternsMatchAsInDirectoryEntries) {
    struct Match {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Match table[] = {
        {"*.*", "README.TXT", true},
        {"*.*", "MAKEFILE", true},
        {"*", "MAKEFILE", true},
        {"*", "README.TXT", false},
        {"*.TXT", "README.TXT", true},
        {"*.txt", "README.TXT", true},
        {"READ?E.*", "README.TXT", true},
        {"R*.T?T", "README.TXT", true},
        {"A?.C", "A.C", true},
        {"A?.C", "AB.C", true},
        {"A?.C", "ABC.C", false},
        {"FOO", "FOOBAR", false},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"R*X.TXT", "README.TXT", true},
    };
    for (const Match& m : table)
        EXPECT_EQ(fcb_matches(fcb_form(m.pattern), fcb_form(m.name)), m.matches)
            << m.pattern << " against " << m.name;
}

// Only ASCII letters fold: the code page's accented letters above 7Fh are
// other names in either case, as DOS keeps them.
TEST(ShortNames, NamesAreTheSameButForTheCaseOfAsciiLetters) {
    using Names = std::pair<std::string, std::string>;
    const std::vector<Names> same = {
        {"readme.txt", "README.TXT"}, {"Util", "UTIL"}, {"CAF\x82", "CAF\x82"}, {"", ""}};
    const std::vector<Names> different = {
        {"README.TXT", "README.TX"},
        {"README.TXT", "README.TXU"},
        {"CAF\x82", "CAF\x90"},  // é and É
        {"a{", "A["},            // bytes 20h apart that are no letters
    };
    for (const auto& [a, b] : same) {
        EXPECT_TRUE(same_dos_name(a, b)) << a << " against " << b;
        EXPECT_TRUE(same_dos_name(b, a)) << b << " against " << a;
    }
    for (const auto& [a, b] : different) {
        EXPECT_FALSE(same_dos_name(a, b)) << a << " against " << b;
        EXPECT_FALSE(same_dos_name(b, a)) << b << " against " << a;
    }
}

}  // namespace
}  // namespace talliver::dos::host
