/*
 * Computes SHA-256 digests through Qt's QCryptographicHash, either bit by bit through TSha256 or
 * for a whole file through FileSha256, which reads 64 KiB at a time.
 */
#include "core/Sha256.h"

#include <QCryptographicHash>
#include <fstream>
#include <vector>

TSha256::TSha256() : Hash_(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256)) {}

TSha256::~TSha256() = default;

void TSha256::Add(const char* data, size_t length) {
    Hash_->addData(QByteArrayView(data, qsizetype(length)));
}

std::string TSha256::Hex() const {
    return Hash_->resultView().toByteArray().toHex().toStdString();
}

void TSha256::Reset() {
    Hash_->reset();
}

std::string FileSha256(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    TSha256 hash;
    std::vector<char> buffer(1 << 16);
    // The gcount test also hashes the last partial chunk, which is read when read fails at end of
    // file.
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
        hash.Add(buffer.data(), size_t(in.gcount()));
    // A file that cannot be opened, or a read error, gives empty text instead of a partial digest.
    return in.bad() ? std::string() : hash.Hex();
}
