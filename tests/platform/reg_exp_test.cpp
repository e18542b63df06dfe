/*
 * Tests the RegExp object made by CreateRegExp: UTF-16 match offsets, dialect rules, submatches,
 * invalid patterns, replacement tokens, the engine's match limit, the lifetime of match
 * collections, and the need for COM. Make sets the three flags and then the pattern on a new
 * object. Matches runs Execute and flattens the collection into value and first-index pairs. The
 * file-scope ComScope sets up COM for the thread that constructs static objects, and the last test
 * checks that creation fails on a thread without it.
 */
#include "platform/regex/reg_exp.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"

namespace melvara::platform {
namespace {

// Automation objects are made and used where COM is initialised.
const ComScope kCom;

// Global defaults to true, so every match is collected unless a case clears it. The field order,
// ignoreCase, multiline and global, is the order used by brace triples such as {false, true,
// true}.
struct Flags {
    bool ignoreCase = false;
    bool multiline = false;
    bool global = true;
};

// Does not check the result of CreateRegExp for null, so it relies on COM already being set up on
// this thread.
std::unique_ptr<RegExp> Make(std::u16string_view pattern, Flags flags = {}) {
    auto regExp = CreateRegExp();
    regExp->SetIgnoreCase(flags.ignoreCase);
    regExp->SetMultiline(flags.multiline);
    regExp->SetGlobal(flags.global);
    regExp->SetPattern(pattern);
    return regExp;
}

struct Found {
    std::u16string value;
    int firstIndex;
    bool operator==(const Found&) const = default;
};

// A null collection records a test failure and still yields an empty vector, because the loop
// condition checks matches before each use.
std::vector<Found> Matches(RegExp& regExp, std::u16string_view subject) {
    std::vector<Found> found;
    const auto matches = regExp.Execute(std::u16string(subject));
    EXPECT_NE(matches, nullptr);
    // Item(i) is used without a check because i stays below Count().
    for (int i = 0; matches && i < matches->Count(); ++i) {
        found.push_back(
            {std::u16string(matches->Item(i)->Value()), matches->Item(i)->FirstIndex()});
    }
    return found;
}

TEST(RegExp, OffsetsAreUtf16UnitsAndEmptyMatchesAdvanceByOneCharacter) {
    struct Case {
        const char* name;
        std::u16string pattern;
        std::u16string subject;
        std::vector<Found> expected;
    };
    const std::vector<Case> cases = {
        {"after CJK", u"b+", u"\u4E2D\u6587bb", {{u"bb", 2}}},
        // U+1F600 is two UTF-16 units.
        {"after a surrogate pair", u"x", u"\U0001F600x", {{u"x", 2}}},
#if !defined(_WIN32)
        // The system's object takes a pair as two characters; and under wine
        // a global search that ends on an empty match never returns.
        {"empty matches around a run", u"a*", u"baaa", {{u"", 0}, {u"aaa", 1}, {u"", 4}}},
        {"empty matches step over a pair", u"", u"\U0001F600", {{u"", 0}, {u"", 2}}},
        {"dot spans one pair", u".", u"\U0001F600", {{u"\U0001F600", 0}}},
#endif
        // A lone surrogate is matched as U+FFFD, in its own place.
        {"lone surrogate",
         u".",
         std::u16string{u'a', static_cast<char16_t>(0xD800), u'b'},
         {{u"a", 0}, {u"\uFFFD", 1}, {u"b", 2}}},
    };
    // Each case gets a fresh object with default flags, so global is on. In the "a*" case on
    // "baaa", the results are empty at 0, "aaa" at 1 and empty at 4: after an empty match the
    // search moves one character on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto regExp = Make(c.pattern);
        EXPECT_EQ(Matches(*regExp, c.subject), c.expected);
    }
}

TEST(RegExp, DialectDetails) {
    struct Case {
        const char* name;
        std::u16string pattern;
        Flags flags;
        std::u16string subject;
        std::vector<std::u16string> expected;
    };
    const std::vector<Case> cases = {
        {"\\w is ASCII only", u"\\w+", {}, u"\u4E2D_a1\u00E9", {u"_a1"}},
        {"dot stops at CR and at LF", u"a.+", {}, u"a\r\nab\ra\nac", {u"ab", u"ac"}},
        {"$ only at the very end", u"c$", {}, u"abc\n", {}},
        {"$ at each line end when multi-line",
         u"c$",
         {false, true, true},
         u"abc\nc\r\nc\rc",
         {u"c", u"c", u"c", u"c"}},
        {"^ after each line end when multi-line",
         u"^c",
         {false, true, true},
         u"c\r\nc\rc\nc",
         {u"c", u"c", u"c", u"c"}},
#if !defined(_WIN32)
        // wine's object folds ASCII letters only; Windows' own is not checked here.
        {"case folding beyond ASCII", u"\u00E9", {true, false, true}, u"\u00C9", {u"\u00C9"}},
#endif
        {"\\u escapes", u"\\u4E2D", {}, u"\u4E2D", {u"\u4E2D"}},
        {"lazy repetition", u"<(.+?)>", {}, u"<a><b>", {u"<a>", u"<b>"}},
        {"first match only", u"a", {false, false, false}, u"aaa", {u"a"}},
    };
    // Only the matched values are compared here, so the dialect cases do not depend on offsets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto regExp = Make(c.pattern, c.flags);
        std::vector<std::u16string> values;
        for (const Found& f : Matches(*regExp, c.subject)) {
            values.push_back(f.value);
        }
        EXPECT_EQ(values, c.expected);
    }
}

// On "b", group 1 takes no part in the match but still counts, as "" at index 0. SubMatches
// indexes are zero-based, so Item(1) is the second group. Indexes past either end give nullopt for
// both submatches and matches.
TEST(RegExp, GroupsIncludeThoseThatDidNotTakePart) {
    auto regExp = Make(u"(a)|(b)");
    const auto matches = regExp->Execute(u"b");
    ASSERT_NE(matches, nullptr);
    ASSERT_EQ(matches->Count(), 1);
    const SubMatches groups = matches->Item(0)->GetSubMatches();
    ASSERT_EQ(groups.Count(), 2);
    EXPECT_EQ(*groups.Item(0), u"");
    EXPECT_EQ(*groups.Item(1), u"b");
    EXPECT_EQ(groups.Item(2), std::nullopt);
    EXPECT_EQ(groups.Item(-1), std::nullopt);
    EXPECT_EQ(matches->Item(1), std::nullopt);
    EXPECT_EQ(matches->Item(-1), std::nullopt);
}

// A pattern that fails to compile makes Execute return null and Replace return nullopt. Setting a
// new pattern clears the failure, and the second Execute on the same subject gives the same count
// again.
TEST(RegExp, InvalidPatternFailsUntilThePatternChanges) {
    auto regExp = Make(u"(ab");
    EXPECT_EQ(regExp->Execute(u"ab"), nullptr);
    EXPECT_EQ(regExp->Replace(u"ab", u"x"), std::nullopt);
    regExp->SetPattern(u"(ab)");
    ASSERT_NE(regExp->Execute(u"ab"), nullptr);
    EXPECT_EQ(regExp->Execute(u"ab")->Count(), 1);
}

// With "^b" and no flags, "a\nB" has no match. With both flags on, "B" matches at index 2, after
// 'a' and the line feed. The getters report the values that were set, and the pattern is
// unchanged.
TEST(RegExp, PropertyChangesTakeEffectOnTheNextRun) {
    auto regExp = Make(u"^b");
    EXPECT_TRUE(Matches(*regExp, u"a\nB").empty());
    regExp->SetMultiline(true);
    regExp->SetIgnoreCase(true);
    EXPECT_EQ(Matches(*regExp, u"a\nB"), (std::vector<Found>{{u"B", 2}}));
    EXPECT_TRUE(regExp->IgnoreCase());
    EXPECT_TRUE(regExp->Multiline());
    EXPECT_EQ(regExp->Pattern(), u"^b");
}

TEST(RegExp, ReplacementSyntax) {
    struct Case {
        const char* name;
        std::u16string pattern;
        bool global;
        std::u16string subject;
        std::u16string replacement;
        std::u16string expected;
    };
    // Twelve groups, so that "$12" and "$1" followed by a digit can be told apart.
    const std::u16string twelve = u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)";
    // In the twelve-group case "$12" means group 12. With only one group it reads as $1 followed
    // by a literal '2', so "a" becomes "a2". "$3" with no third group, "$0", "$x" and a final '$'
    // are all copied literally.
    const std::vector<Case> cases = {
        {"groups", u"(\\w)(\\w)", true, u"ab cd", u"$2$1", u"ba dc"},
        {"first only", u"(\\w)(\\w)", false, u"ab cd", u"$2$1", u"ba cd"},
        {"dollar, whole, before, after", u"b", true, u"abc", u"[$$|$&|$`|$']", u"a[$|b|a|c]c"},
        {"two-digit group", twelve, true, u"abcdefghijkl", u"$12", u"l"},
        {"one digit then a literal", u"(a)", true, u"a", u"$12", u"a2"},
        {"missing group, $0, stray and final $", u"(a)", true, u"a", u"$3$0$x$", u"$3$0$x$"},
        {"unset group is empty", u"(a)|(b)", true, u"b", u"<$1>", u"<>"},
#if !defined(_WIN32)
        {"empty matches", u"a*", true, u"baaa", u"X", u"XbXX"},  // never returns under wine
#endif
        {"CJK", u"\u6B4C(\\d)", true, u"\u6B4C1\u548C\u6B4C2", u"\u66F2$1",
         u"\u66F21\u548C\u66F22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case folding and multi-line flags are off, and only global comes from the case.
        auto regExp = Make(c.pattern, {false, false, c.global});
        EXPECT_EQ(regExp->Replace(c.subject, c.replacement), c.expected);
    }
}

#if !defined(_WIN32)
// The system's object has no such limit: on Windows this search does not end.
TEST(RegExp, SearchThatHitsTheEnginesLimitFailsWhole) {
    // Nested repetition that cannot match: exponential backtracking that only
    // the match limit ends, after "x" has already matched.
    auto regExp = Make(u"x|(a+)+$");
    // The subject is 'x', then forty 'a', then '!'. "(a+)+$" fails at the '!' only after
    // exponential backtracking. Execute is expected to return null even though "x" matched at 0:
    // hitting the limit discards the whole result.
    const std::u16string subject = u"x" + std::u16string(40, u'a') + u"!";
    EXPECT_EQ(regExp->Execute(subject), nullptr);
    EXPECT_EQ(regExp->Replace(subject, u"y"), std::nullopt);
    // The object stays usable.
    regExp->SetPattern(u"x");
    // The limit does not disable the object; the next pattern still runs.
    ASSERT_NE(regExp->Execute(subject), nullptr);
}
#endif

// The subject is moved into Execute and goes out of scope, and the object is reset. The collection
// must still hold its values and offsets. The first match is "bbb" at 1, where the unset "(c)?"
// reads as "". The second match is "bc", whose second group is "c".
TEST(RegExp, MatchesStayValidWhileTheCollectionLives) {
    auto regExp = Make(u"(b+)(c)?");
    std::shared_ptr<const MatchCollection> matches;
    {
        std::u16string subject = u"abbbd" + std::u16string(64, u'x') + u"bc";
        matches = regExp->Execute(std::move(subject));
    }
    regExp.reset();
    ASSERT_NE(matches, nullptr);
    ASSERT_EQ(matches->Count(), 2);
    EXPECT_EQ(matches->Item(0)->Value(), u"bbb");
    EXPECT_EQ(matches->Item(0)->FirstIndex(), 1);
    EXPECT_EQ(*matches->Item(0)->GetSubMatches().Item(1), u"");
    EXPECT_EQ(*matches->Item(1)->GetSubMatches().Item(1), u"c");
}

TEST(RegExp, LongLazyScanOverSeveralMegabytesCompletes) {
    // A lazy group that has to run across the whole subject before it finds its end.
    const std::u16string subject = u"<" + std::u16string(6 * 1024 * 1024, u'\u4E2D') + u">";
    auto regExp = Make(u"<(.*?)>");
    const auto matches = regExp->Execute(subject);
    ASSERT_NE(matches, nullptr);
    ASSERT_EQ(matches->Count(), 1);
    EXPECT_EQ(matches->Item(0)->GetSubMatches().Item(0)->size(), 6u * 1024 * 1024);
}

// The lambda captures by reference, and join completes before the flags are read. createdWithout
// starts as true, so a thread that never ran would still fail the test.
TEST(RegExp, IsCreatedOnlyWhereComIsInitialised) {
    bool createdWithout = true;
    bool createdWith = false;
    std::thread([&] {
        createdWithout = CreateRegExp() != nullptr;
        const ComScope com;
        createdWith = CreateRegExp() != nullptr;
    }).join();
    EXPECT_FALSE(createdWithout);
    EXPECT_TRUE(createdWith);
}

}  // namespace
}  // namespace melvara::platform
