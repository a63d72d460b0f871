/*
 * Checks how a mailto link is turned into a list of recipients and a subject. Tables of links go
 * through one helper that reads a link and compares both fields, covering the standard's examples,
 * the program's own rules for lists and prefixes, and links that try to smuggle in line breaks.
 * Texts that are not mailto links must give no value at all.
 */
#include <gtest/gtest.h>

#include "core/MailtoLink.h"
#include "tests/support/QtPrinters.h"

namespace {

// An empty subject stands for a link without one, as a null and an empty QString compare equal.
struct Case {
    const char* name;
    const char* link;
    QStringList recipients;
    QString subject;
};

// The trace names the row, since the failures are reported from inside this helper and not from
// the table.
void expectReads(const Case& c) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.link);
    const std::optional<MailtoLink> read = readMailtoLink(QString::fromUtf8(c.link));
    // Has to be fatal: the lines below dereference the optional. It leaves this helper only, so
    // the caller's loop goes on with the next row.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->recipients, c.recipients);
    EXPECT_EQ(read->subject, c.subject);
}

TEST(MailtoLink, ReadsTheExamplesOfRfc6068) {
    // Body and unknown headers are dropped, while cc and to addresses join those of the path, path
    // first. Escapes are decoded once: "%25" gives a plain "%", and "%3F" gives a "?" that belongs
    // to the address and does not start the header fields. The encoded word "=?utf-8?Q?...?=" is
    // not decoded further.
    const Case cases[] = {
        {"6.1 plain", "mailto:chris@example.com", {"chris@example.com"}, {}},
        {"6.1 subject",
         "mailto:infobot@example.com?subject=current-issue",
         {"infobot@example.com"},
         "current-issue"},
        {"6.1 body only",
         "mailto:infobot@example.com?body=send%20current-issue",
         {"infobot@example.com"},
         {}},
        {"6.1 body of two lines",
         "mailto:infobot@example.com?body=send%20current-issue%0D%0Asend%20index",
         {"infobot@example.com"},
         {}},
        {"6.1 other header",
         "mailto:list@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E",
         {"list@example.org"},
         {}},
        {"6.1 cc",
         "mailto:joe@example.com?cc=bob@example.com&body=hello",
         {"joe@example.com", "bob@example.com"},
         {}},
        {"6.1 encoded %", "mailto:gorby%25kremvax@example.com", {"gorby%kremvax@example.com"}, {}},
        {"6.1 encoded ?",
         "mailto:unlikely%3Faddress@example.com?blat=foop",
         {"unlikely?address@example.com"},
         {}},
        {"6.1 encoded &", "mailto:Mike%26family@example.org", {"Mike&family@example.org"}, {}},
        {"6.2 quoted @", "mailto:%22not%40me%22@example.org", {"\"not@me\"@example.org"}, {}},
        {"6.2 quoted backslash",
         "mailto:%22oh%5C%5Cno%22@example.org",
         {"\"oh\\\\no\"@example.org"},
         {}},
        {"6.2 quoted quotes",
         "mailto:%22%5C%5C%5C%22it's%5C%20ugly%5C%5C%5C%22%22@example.org",
         {"\"\\\\\\\"it's\\ ugly\\\\\\\"\"@example.org"},
         {}},
        {"6.3 UTF-8 subject",
         "mailto:user@example.org?subject=caf%C3%A9",
         {"user@example.org"},
         "caf\u00e9"},
        {"6.3 encoded word kept as typed",
         "mailto:user@example.org?subject=%3D%3Futf-8%3FQ%3Fcaf%3DC3%3DA9%3F%3D",
         {"user@example.org"},
         "=?utf-8?Q?caf=C3=A9?="},
        {"6.3 UTF-8 domain",
         "mailto:user@%E7%B4%8D%E8%B1%86.example.org?subject=Test&body=NATTO",
         {"user@\u7d0d\u8c46.example.org"},
         "Test"},
        {"2 list in the path",
         "mailto:addr1@an.example,addr2@an.example",
         {"addr1@an.example", "addr2@an.example"},
         {}},
        {"2 list in to=",
         "mailto:?to=addr1@an.example,addr2@an.example",
         {"addr1@an.example", "addr2@an.example"},
         {}},
        {"2 path and to=",
         "mailto:addr1@an.example?to=addr2@an.example",
         {"addr1@an.example", "addr2@an.example"},
         {}},
    };
    for (const Case& c : cases) expectReads(c);
}

TEST(MailtoLink, FoldsEveryAddressIntoTheRecipientsAndTakesTheSubject) {
    // An encoded comma separates addresses just as a bare one does, but a comma between double
    // quotes does not, so "a,b"@x.org stays one recipient. The "[T] " prefix is taken off at the
    // very start and only with its blank: "[T] Lunch?" gives "Lunch?", while "[T]Lunch" is left
    // alone. Plus signs are not turned into blanks, and "%zz" or a cut-off "%4" stays as written
    // beside escapes that do decode.
    const Case cases[] = {
        {"header names in any case",
         "MAILTO:ann@x.org?SUBJECT=Lunch&Cc=bob@x.org&BcC=eve@x.org",
         {"ann@x.org", "bob@x.org", "eve@x.org"},
         "Lunch"},
        {"blanks around the commas, an encoded comma",
         "mailto:ann@x.org%2C%20bob@x.org?to=carol@x.org%20,%20dan@x.org",
         {"ann@x.org", "bob@x.org", "carol@x.org", "dan@x.org"},
         {}},
        {"a comma inside quotes",
         "mailto:%22a,b%22@x.org,bob@x.org",
         {"\"a,b\"@x.org", "bob@x.org"},
         {}},
        {"each address once, empty ones dropped",
         "mailto:ann@x.org,,?cc=ann@x.org&bcc=",
         {"ann@x.org"},
         {}},
        {"no address at all", "mailto:?subject=Hello", {}, "Hello"},
        {"the velkin prefix goes",
         "mailto:ann@x.org?subject=%5BT%5D%20Lunch%3F",
         {"ann@x.org"},
         "Lunch?"},
        {"only a leading prefix goes",
         "mailto:ann@x.org?subject=Re:%20[T]%20Lunch",
         {"ann@x.org"},
         "Re: [T] Lunch"},
        {"a prefix without its blank stays",
         "mailto:ann@x.org?subject=[T]Lunch",
         {"ann@x.org"},
         "[T]Lunch"},
        {"the first subject counts",
         "mailto:ann@x.org?subject=one&subject=two",
         {"ann@x.org"},
         "one"},
        {"a plus is a plus", "mailto:ann+velkin@x.org?subject=1+1", {"ann+velkin@x.org"}, "1+1"},
        {"the fragment is not the link's",
         "mailto:ann@x.org?subject=Hi#bob@x.org",
         {"ann@x.org"},
         "Hi"},
        {"a field without = is ignored", "mailto:ann@x.org?subject&to", {"ann@x.org"}, {}},
        {"a broken escape stays as written",
         "mailto:ann@x.org?subject=100%25%20and%zz%4",
         {"ann@x.org"},
         "100% and%zz%4"},
    };
    for (const Case& c : cases) expectReads(c);
}

// A link comes from any web page: nothing it holds may end a line of what the composer sends.
TEST(MailtoLink, AHostileLinkAddsNoLine) {
    // Each CR, LF or NUL comes out as one blank, so CR LF leaves two: "Hi  Bcc: ...". The text
    // behind it stays visible in the same value instead of becoming a header or command of its
    // own. A header name split by a CR is no longer "subject", so its value is not taken.
    const Case cases[] = {
        {"CR LF in the subject",
         "mailto:ann@x.org?subject=Hi%0D%0ABcc:%20eve@evil.example",
         {"ann@x.org"},
         "Hi  Bcc: eve@evil.example"},
        {"NUL and LF in an address",
         "mailto:ann@x.org%00%0ARCPT%20TO:eve@evil.example",
         {"ann@x.org  RCPT TO:eve@evil.example"},
         {}},
        {"CR in a header name", "mailto:ann@x.org?sub%0Dject=Hi", {"ann@x.org"}, {}},
        {"a bare CR in to=",
         "mailto:?to=ann@x.org%0Deve@evil.example",
         {"ann@x.org eve@evil.example"},
         {}},
    };
    for (const Case& c : cases) {
        expectReads(c);
        // Read again because the helper does not hand back its result; this loop checks the
        // characters themselves, whatever the expected texts say.
        const std::optional<MailtoLink> read = readMailtoLink(QString::fromUtf8(c.link));
        ASSERT_TRUE(read.has_value());
        // The subject is appended to the recipients so that one loop covers both fields.
        for (const QString& value : read->recipients + QStringList{read->subject})
            for (const QChar bad : {QChar('\r'), QChar('\n'), QChar(0)})
                EXPECT_FALSE(value.contains(bad)) << c.name;
    }
}

TEST(MailtoLink, OtherTextsAreNoLink) {
    // The scheme must start the text and be followed by its colon: "mailto" alone and a link
    // behind a leading blank are both refused. A web address with a to= field does not count
    // either.
    for (const char* text :
         {"", "bob@x.org", "mailto", "http://x.org/?to=bob@x.org", " mailto:bob@x.org", "send"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readMailtoLink(QString::fromUtf8(text)).has_value());
    }
}

}  // namespace
