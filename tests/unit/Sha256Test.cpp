// The digest of a saved picture: the standard's known answers, whether the bytes arrive at
// once or in uneven pieces, and the digest read while more bytes still come.
#include "web/Sha256.h"

#include <gtest/gtest.h>

TEST(Sha256, KnownAnswersWholeOrInPieces) {
    const struct {
        std::string Bytes;
        const char* Hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        TSha256 whole;
        whole.Add(c.Bytes.data(), c.Bytes.size());
        EXPECT_EQ(whole.Hex(), c.Hex);
        TSha256 pieces;
        for (size_t at = 0, step = 1; at < c.Bytes.size(); at += step, step = step * 3 + 1)
            pieces.Add(c.Bytes.data() + at, std::min(step, c.Bytes.size() - at));
        EXPECT_EQ(pieces.Hex(), c.Hex);
        pieces.Reset();
        pieces.Add("abc", 3);
        EXPECT_EQ(pieces.Hex(), cases[1].Hex);
        pieces.Add("", 0);
        EXPECT_EQ(pieces.Hex(), cases[1].Hex); // reading the digest ends nothing
    }
}
