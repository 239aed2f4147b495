// The one case fold of chat names under each of the server's mappings, and the rule that a name
// the same under ASCII folding is the same under every mapping.
#include "common/names/case_fold.h"

#include <gtest/gtest.h>

namespace {

using names::CaseMapping;

TEST(CaseFold, EachMappingFoldsItsOwnCapitals) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool ascii, rfc1459, strict;
    };
    const Case cases[] = {
        {u"Dealer", u"dEALER", true, true, true},
        {u"[Deal]", u"{deal}", false, true, true},
        {u"A\\B", u"a|b", false, true, true},
        {u"x~", u"X^", false, true, false},
        {u"\u00c9mile", u"\u00e9mile", false, false, false},  // only ASCII letters fold
        {u"Kim", u"Kimberly", false, false, false},
        {u"", u"", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.a).toStdString());
        EXPECT_EQ(names::SameName(c.a, c.b, CaseMapping::Ascii), c.ascii);
        EXPECT_EQ(names::SameName(c.a, c.b, CaseMapping::Rfc1459), c.rfc1459);
        EXPECT_EQ(names::SameName(c.a, c.b, CaseMapping::StrictRfc1459), c.strict);
        // Whatever is one name under ASCII folding is one name under every mapping.
        if (c.ascii) {
            EXPECT_TRUE(c.rfc1459 && c.strict);
        }
        EXPECT_EQ(
            names::Folded(c.a, CaseMapping::Rfc1459) == names::Folded(c.b, CaseMapping::Rfc1459),
            c.rfc1459);
    }
}

TEST(CaseFold, MappingsByTheirAnnouncedNames) {
    EXPECT_EQ(names::CaseMappingNamed("ascii"), CaseMapping::Ascii);
    EXPECT_EQ(names::CaseMappingNamed("RFC1459"), CaseMapping::Rfc1459);
    EXPECT_EQ(names::CaseMappingNamed("strict-rfc1459"), CaseMapping::StrictRfc1459);
    EXPECT_EQ(names::CaseMappingNamed("rfc7613"), std::nullopt);
}

}  // namespace
