#include "platform/text/case_folding.h"

#include <gtest/gtest.h>

#include <string>

namespace melvara::platform {
namespace {

// Names that a case-insensitive disk takes for one file fold to one text;
// names it keeps apart stay apart.
TEST(FoldCase, LettersOfEveryScriptFoldAndNothingElseDoes) {
    const struct {
        std::u16string a;
        std::u16string b;
        bool same;
    } cases[] = {
        {u"Hello", u"hELLO", true},
        {u"\uFF21\uFF42", u"\uFF41\uFF22", true},    // full-width Ａｂ / ａＢ
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", true},  // Été / éTÉ
        {u"\u0394\u03B9\u03C3\u03BA\u03BF", u"\u03B4\u0399\u03A3\u039A\u039F", true},  // Greek
        {u"\u0414\u043E\u043C", u"\u0434\u041E\u041C", true},  // Cyrillic Дом / дОМ
        {u"\u751C\u871C\u871C", u"\u751C\u871C\u871C", true},  // CJK has no case
        {u"a (1).mp3", u"A (1).MP3", true},
        {u"a", u"b", false},
        {u"\u00E9", u"e", false},  // an accent is no letter case
        {u"\uFF41", u"a", false},  // full width is no letter case either
        {u"1", u"\uFF11", false},
        {u"", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.a)));
        EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.same);
        EXPECT_EQ(FoldCase(FoldCase(c.a)), FoldCase(c.a)) << "folding twice changes nothing";
    }
}

}  // namespace
}  // namespace melvara::platform
