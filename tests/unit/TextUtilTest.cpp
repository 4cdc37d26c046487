/*
 * Checks the text helpers used on result pages: crossing lists of strings, cutting a field between
 * markers, taking text after the last separator, telling a URL's host, country code and generic
 * domain, and URL escaping. Most tests are tables of cases, each row with its inputs and expected
 * results, and the streamed text names the row that failed. ExtractBetween is run both on a plain
 * string and on a TPageText, and both forms must find the same field and leave the same rest.
 */
#include "core/Errors.h"
#include "engines/PageText.h"

#include <gtest/gtest.h>

using TList = std::vector<std::string>;

// A is the outer loop, so {u1, u2} by {&a, &b} gives u1&a, u1&b, u2&a, u2&b; an empty side gives
// an empty result.
TEST(TextUtil, CrossAppend) {
    struct Case {
        TList A, B, Crossed;
    } cases[] = {
        {{"u"}, {"&a", "&b"}, {"u&a", "u&b"}},
        {{"u1", "u2"}, {"&a", "&b"}, {"u1&a", "u1&b", "u2&a", "u2&b"}},
        {{"u1", "u2"}, {}, {}},
        {{}, {"&a"}, {}},
        {{"d", "d"}, {"x"}, {"dx", "dx"}}, // duplicates are kept
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrossAppend(c.A, c.B), c.Crossed);
}

// Walks a page with both overloads; they must agree step by step.
TEST(TextUtil, ExtractBetweenWalksThePage) {
    // The first pass finds "1" and leaves "</a><a>2</a>", the second finds "2" and leaves "</a>".
    std::string text = "x<a>1</a><a>2</a>";
    TPageText page(text);
    std::string field, pageField;
    for (const char* expected : {"1", "2"}) {
        EXPECT_TRUE(ExtractBetween(text, "<a>", "</a>", field));
        EXPECT_TRUE(ExtractBetween(page, "<a>", "</a>", pageField));
        EXPECT_EQ(field, expected);
        EXPECT_EQ(pageField, expected);
        EXPECT_EQ(page.Text(), text);
        EXPECT_EQ(text.rfind("</a>", 0), 0u); // the text now begins with the end marker
    }
    EXPECT_EQ(text, "</a>");
    // Nothing more: neither text nor field changes.
    field = pageField = "kept";
    // A failed search leaves both the text and the field as they were.
    EXPECT_FALSE(ExtractBetween(text, "<a>", "</a>", field));
    EXPECT_FALSE(ExtractBetween(page, "<a>", "</a>", pageField));
    EXPECT_EQ(field, "kept");
    EXPECT_EQ(pageField, "kept");
    EXPECT_EQ(text, "</a>");
    EXPECT_EQ(page.Text(), "</a>");
}

// "<a>b<" with start "<a" and end "a": the end is searched only from position 2, finds no "a" in
// ">b<", and nothing changes; "aXa" with "a" for both markers finds "X" and leaves "a".
TEST(TextUtil, ExtractBetweenMarkerCases) {
    struct Case {
        const char *Text, *Start, *End;
        bool Found;
        const char *Field, *Rest;
    } cases[] = {
        {"e..s..", "s", "e", false, "", "e..s.."}, // end only before start
        {"abc", "", "c", false, "", "abc"},        // an empty marker is never found
        {"abc", "a", "", false, "", "abc"},
        {"[]x", "[", "]", true, "", "]x"}, // empty field
        // The end marker is searched after the whole start marker, not inside it.
        {"<a>b<", "<a", "a", false, "", "<a>b<"},
        {"aXa", "a", "a", true, "X", "a"},
        {"pre<b>one</b>two</b>", "<b>", "</b>", true, "one", "</b>two</b>"},
    };
    for (const Case& c : cases) {
        std::string text = c.Text, field;
        TPageText page{std::string(c.Text)};
        std::string pageField;
        EXPECT_EQ(ExtractBetween(text, c.Start, c.End, field), c.Found) << c.Text;
        EXPECT_EQ(ExtractBetween(page, c.Start, c.End, pageField), c.Found) << c.Text;
        EXPECT_EQ(field, c.Field) << c.Text;
        EXPECT_EQ(pageField, c.Field) << c.Text;
        EXPECT_EQ(text, c.Rest) << c.Text;
        EXPECT_EQ(page.Text(), c.Rest) << c.Text;
    }
}

// After EraseFront(3) "abcabc" is "abc", so "c" is at 2 again; erasing more than is left empties
// the page; an empty needle gives npos.
TEST(TextUtil, PageTextFindAndEraseFront) {
    TPageText page(std::string("abcabc"));
    EXPECT_EQ(page.Find("c"), 2u);
    EXPECT_EQ(page.Find("c", 3), 5u);
    EXPECT_EQ(page.Find(""), TPageText::npos);
    page.EraseFront(3);
    EXPECT_EQ(page.View(), "abc");
    EXPECT_EQ(page.Find("c"), 2u); // positions count in the remaining text
    EXPECT_TRUE(page.Contains("bc"));
    page.EraseFront(100);
    EXPECT_TRUE(page.Empty());
    EXPECT_EQ(page.Find("a"), TPageText::npos);
    page.Assign("new");
    EXPECT_EQ(page.Text(), "new");
}

// An empty separator gives the text back whole; "aaa" with "aa" drops the first "aa" and stops, as
// "a" holds no "aa".
TEST(TextUtil, TextAfterLast) {
    struct Case {
        const char *Text, *Sep, *After;
    } cases[] = {
        {"http://h/a/b/pic.jpg", "/", "pic.jpg"},
        {"pic.jpg", "/", "pic.jpg"},
        {"a/b/", "/", ""},
        {"abc", "", "abc"},
        {"aaa", "aa", "a"}, // each pass drops up to the first occurrence
        {"x::y::z", "::", "z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextAfterLast(c.Text, c.Sep), c.After) << c.Text << " " << c.Sep;
}

TEST(TextUtil, HostAndDomainClassification) {
    struct Case {
        const char *Url, *Host, *Country, *Generic;
    } cases[] = {
        {"x://HOST/a/b", "HOST", "", ""},
        {"HOST/a", "", "", ""},
        {"x://HOST", "", "", ""},
        {"http://user@www.a.com:8080/p", "user@www.a.com:8080", "", ""},
        {"http://www.a.com/p", "www.a.com", "", "com"},
        {"http://www.a.co.uk/p", "www.a.co.uk", "uk", "co"},
        {"http://www.a.com.au/p", "www.a.com.au", "au", "com"},
        {"http://www.a.de/p", "www.a.de", "de", ""},
        {"http://www.a.DE/p", "www.a.DE", "DE", ""},
        {"http://www.a.gov/p", "www.a.gov", "", ""},
        {"http://a.INFO/p", "a.INFO", "", "info"},
        {"http://a.Net.jp/p", "a.Net.jp", "jp", "net"},
        {"http://x.ne.jp/", "x.ne.jp", "jp", "ne"},
        {"http://a.ed/", "a.ed", "ed", ""}, // the country code leaves "a"
        {"http://.co/", ".co", "co", ""},   // three characters or fewer: no generic word
        {"http://ab/", "ab", "", ""},
        {"http://.b/", ".b", "", ""},
        {"http://a.b.biz.fr/", "a.b.biz.fr", "fr", "biz"},
        {"http://a.travel/", "a.travel", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostOf(c.Url), c.Host) << c.Url;
        EXPECT_EQ(CountryCodeOf(c.Url), c.Country) << c.Url;
        EXPECT_EQ(GenericDomainOf(c.Url), c.Generic) << c.Url;
    }
}

// Letters, digits and "!$'()*-.@_" pass unchanged; a space becomes "+", every other byte "%" with
// two upper-case hex digits.
TEST(TextUtil, UrlEncode) {
    struct Case {
        std::string Plain, Encoded;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"\xE9", "%E9"},
        {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
        {"~/:&=+", "%7E%2F%3A%26%3D%2B"},
        {std::string("\0\n\x7F", 3), "%00%0A%7F"},
        {"%", "%25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncode(c.Plain), c.Encoded) << c.Encoded;
}

// One pass turns "%2b" into a plain "+" but "+" into a space, and "%%" into one "%"; an escape
// without two hex digits throws EUrlDecodeError.
TEST(TextUtil, UrlDecode) {
    struct Case {
        std::string Encoded, Plain;
    } cases[] = {
        {"%41%2b+", "A+ "},
        {"%%", "%"},
        {"100%%", "100%"},
        {"%e9%E9", "\xE9\xE9"},
        {"%00", std::string(1, '\0')},
        {"a~/:", "a~/:"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlDecode(c.Encoded), c.Plain) << c.Encoded;
    // Field values are decoded twice: the second pass finishes escapes and "+".
    EXPECT_EQ(UrlDecode(UrlDecode("%41%2b+")), "A  ");
    EXPECT_EQ(UrlDecode(UrlDecode("%2520")), " ");
    for (const char* bad : {"100%", "%zz", "%4", "%4g", "a%g1", "%"})
        EXPECT_THROW(UrlDecode(bad), EUrlDecodeError) << bad;
}

// All 256 byte values, zero and the high bytes included, must come back unchanged.
TEST(TextUtil, EncodeDecodeRoundTripsEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}
