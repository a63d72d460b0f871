/*
 * Checks the text built by arrivalNotice for newly arrived velkins: a summary that counts them
 * all, and a body with one "sender: subject" line for each of the first three, with markup escaped
 * and a leading "[T] " removed.
 */
#include <gtest/gtest.h>

#include "core/ArrivalNotice.h"
#include "tests/support/QtPrinters.h"

namespace {

TEST(ArrivalNotice, CountsAllAndShowsTheFirstThreeAsPlainText) {
    struct Case {
        const char* name;
        QList<ArrivedVelkin> velkins;
        QString summary;
        QString body;
    };
    // Escaping is applied to text that already looks escaped, so "&amp;" becomes "&amp;amp;". With
    // four velkins the summary says 4 while the body stops after the third.
    const Case cases[] = {
        {"one",
         {{"Ann <ann@x.test>", "[T] Lunch at noon?"}},
         "1 new velkin",
         "Ann &lt;ann@x.test&gt;: Lunch at noon?"},
        {"markup and entities stay text",
         {{"bob@x.test", "[T] <b>bold</b> & <a href='x'>link</a> &amp;"}},
         "1 new velkin",
         "bob@x.test: &lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href='x'&gt;link&lt;/a&gt; &amp;amp;"},
        {"only a leading mark goes",
         {{"cy@x.test", "no mark [T] inside"}},
         "1 new velkin",
         "cy@x.test: no mark [T] inside"},
        {"four: the first three",
         {{"a@x.test", "[T] one"},
          {"b@x.test", "[T] two"},
          {"c@x.test", "[T] three"},
          {"d@x.test", "[T] four"}},
         "4 new velkins",
         "a@x.test: one\nb@x.test: two\nc@x.test: three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArrivalNotice notice = arrivalNotice(c.velkins);
        EXPECT_EQ(notice.summary, c.summary);
        EXPECT_EQ(notice.body, c.body);
    }
}

}  // namespace
