// The key under which a search remembers a source address: forms of one resource give one
// key, and what may name another resource stays apart.
#include "core/AddressKey.h"

#include <gtest/gtest.h>

TEST(AddressKey, FormsOfOneResourceShareAKey) {
    const struct {
        const char* Address;
        const char* Key;
    } cases[] = {
        {"http://pics.example.com/a.jpg", "http://pics.example.com/a.jpg"},
        {"HTTP://Pics.Example.COM/a.jpg", "http://pics.example.com/a.jpg"},
        {"http://pics.example.com:80/a.jpg", "http://pics.example.com/a.jpg"},
        {"https://pics.example.com:443/a.jpg", "https://pics.example.com/a.jpg"},
        {"http://pics.example.com:/a.jpg", "http://pics.example.com/a.jpg"},
        {"http://pics.example.com/a.jpg#top", "http://pics.example.com/a.jpg"},
        {"http://pics.example.com", "http://pics.example.com/"},
        {"http://pics.example.com?q=1", "http://pics.example.com/?q=1"},
        // Unreserved characters decoded, other escapes with upper-case digits.
        {"http://pics.example.com/%61%2D%7e.jpg", "http://pics.example.com/a-~.jpg"},
        {"http://pics.example.com/a%2fb%20c.jpg", "http://pics.example.com/a%2Fb%20c.jpg"},
        {"http://pics.example.com/%e4%b8%ad.jpg", "http://pics.example.com/%E4%B8%AD.jpg"},
        // What may change the resource stays: path case, other ports, the query, a lone "%".
        {"http://pics.example.com/A.JPG", "http://pics.example.com/A.JPG"},
        {"http://pics.example.com:8080/a.jpg", "http://pics.example.com:8080/a.jpg"},
        {"https://pics.example.com:80/a.jpg", "https://pics.example.com:80/a.jpg"},
        {"http://pics.example.com/a.jpg?size=L&x=%41", "http://pics.example.com/a.jpg?size=L&x=A"},
        {"http://pics.example.com/100%.jpg", "http://pics.example.com/100%.jpg"},
        {"http://pics.example.com/%zz.jpg", "http://pics.example.com/%zz.jpg"},
        {"http://User@Pics.Example.com/a.jpg", "http://User@pics.example.com/a.jpg"},
        {"http://[::1]:80/a.jpg", "http://[::1]/a.jpg"},
        {"http://[::1]/a.jpg", "http://[::1]/a.jpg"},
        {"no address#x", "no address"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddressKey(c.Address), c.Key) << c.Address;
}
