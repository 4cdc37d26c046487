#include "web/WebAddress.h"

#include <gtest/gtest.h>

// What a "Goto" command opens for a stored address, and the scheme it sees in it.
TEST(WebAddress, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* Stored;
        const char* Scheme;
        const char* Opened;
    } cases[] = {
        // A web address is opened as it stands: its scheme never stands twice.
        {"http://img.example.com/a.jpg", "http", "http://img.example.com/a.jpg"},
        {"HTTPS://img.example.com/a.jpg", "https", "HTTPS://img.example.com/a.jpg"},
        // No scheme: "http://" goes before it; a host with a port has no scheme either.
        {"www.example.net/b.gif", "", "http://www.example.net/b.gif"},
        {"localhost:8080/c.png", "", "http://localhost:8080/c.png"},
        {"img.example.com:80", "", "http://img.example.com:80"},
        {"//cdn.example.com/d.jpg", "", "http://cdn.example.com/d.jpg"},
        // Anything else the desktop could run or open is never handed to it.
        {"file:///etc/passwd", "file", ""},
        {"file:/home/user/.ssh/id_rsa", "file", ""},
        {"javascript:alert(1)", "javascript", ""},
        {"mailto:someone@example.com", "mailto", ""},
        {"ftp://files.example.com/e.jpg", "ftp", ""},
        {"x-kestra-custom+app.v2:run", "x-kestra-custom+app.v2", ""},
        {"C:/pictures/f.jpg", "c", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(SchemeOf(c.Stored), c.Scheme);
        EXPECT_EQ(BrowsableAddress(c.Stored), c.Opened);
    }
}
