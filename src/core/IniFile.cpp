/*
 * Reads an INI file into a list of lines that keep their own text, so a save writes unchanged
 * lines back as they were, comments and blank lines included. Sections and keys are found by a
 * case-insensitive search of that list. A read that finds nothing, or finds an integer that does
 * not parse, gives the caller's default. Each write changes the list and saves at once, unless
 * UpdateDepth_ is above zero; EndUpdate then saves when the depth falls back to zero.
 */
#include "core/IniFile.h"

#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>

namespace {
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

TIniFile::TIniFile(std::string fileName) : FileName_(std::move(fileName)) {
    // A missing or unreadable file leaves no lines, so every read gives its default and the first
    // save creates the file.
    Load();
}

void TIniFile::Load() {
    Lines_.clear();
    std::ifstream in(FileName_, std::ios::binary);
    if (!in)
        return;
    std::string text;
    while (std::getline(in, text)) {
        // Strips the CR of CRLF endings; Save writes "\n" alone, so such a file comes back with LF
        // endings.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        Line line;
        line.Text = text;
        std::string trimmed = Trim(text);
        // "[Search] ; note" is section "Search". A line that starts with "[" but has no "]" is
        // neither section nor key and ends no section.
        if (trimmed.size() >= 2 && trimmed.front() == '[') {
            size_t close = trimmed.find(']');
            if (close != std::string::npos) {
                line.IsSection = true;
                line.Section = Trim(trimmed.substr(1, close - 1));
            }
        } else if (!trimmed.empty() && trimmed.front() != ';') {
            size_t eq = trimmed.find('=');
            if (eq != std::string::npos && eq > 0) {
                line.Key = Trim(trimmed.substr(0, eq));
                line.Value = Trim(trimmed.substr(eq + 1));
            }
        }
        Lines_.push_back(std::move(line));
    }
}

bool TIniFile::Save() const {
    QSaveFile file(QString::fromStdString(FileName_));
    // A folder that cannot take a temporary file may still hold a writable options file.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::string out;
    for (const Line& line : Lines_) {
        out += line.Text;
        out += '\n';
    }
    if (file.write(out.data(), static_cast<qint64>(out.size())) !=
        static_cast<qint64>(out.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int TIniFile::FindSection(const std::string& section) const {
    for (size_t i = 0; i < Lines_.size(); ++i) {
        if (Lines_[i].IsSection && SameText(Lines_[i].Section, section))
            return static_cast<int>(i);
    }
    return -1;
}

int TIniFile::FindKey(int sectionLine, const std::string& key) const {
    // A key belongs to its section up to the next header. When a section name appears twice, only
    // the keys under the first are found.
    for (size_t i = sectionLine + 1; i < Lines_.size() && !Lines_[i].IsSection; ++i) {
        if (!Lines_[i].Key.empty() && SameText(Lines_[i].Key, key))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    int s = FindSection(section);
    if (s < 0)
        return defaultValue;
    int k = FindKey(s, key);
    return k < 0 ? defaultValue : Lines_[k].Value;
}

// After trimming, this accepts an optional sign and decimal digits only: "12", "-7" and "+3" read,
// while "0x10", "1.5" and "" do not.
bool TIniFile::ParseInteger(const std::string& text, int& value) {
    std::string t = Trim(text);
    if (t.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size())
        return false;
    long long result = 0;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
        result = result * 10 + (t[i] - '0');
        // The loop stops once the magnitude passes INT_MAX + 1, so the long long never overflows.
        // INT_MAX + 1 survives only to become INT_MIN when the sign is negative.
        if (result > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negative)
        result = -result;
    if (result > INT_MAX || result < INT_MIN)
        return false;
    value = static_cast<int>(result);
    return true;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
    int s = FindSection(section);
    if (s < 0)
        return defaultValue;
    int k = FindKey(s, key);
    int value = defaultValue;
    if (k < 0 || !ParseInteger(Lines_[k].Value, value))
        return defaultValue;
    return value;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    // Any integer other than 0 reads as true; text such as "true" is no integer and gives the
    // default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    // A missing section is appended at the end of the file, its header written as given.
    int s = FindSection(section);
    if (s < 0) {
        Line header;
        header.IsSection = true;
        header.Section = section;
        header.Text = "[" + section + "]";
        Lines_.push_back(header);
        s = static_cast<int>(Lines_.size()) - 1;
    }
    int k = FindKey(s, key);
    if (k >= 0) {
        Lines_[k].Value = value;
        // The line is rebuilt from the stored key, so any spacing around "=" in the file is lost.
        Lines_[k].Text = Lines_[k].Key + "=" + value;
    } else {
        // New keys go after the last key line of the section, before trailing blank lines.
        size_t at = s + 1;
        // With a header, "A=1" and two blank lines, at points just past "A=1".
        for (size_t i = s + 1; i < Lines_.size() && !Lines_[i].IsSection; ++i) {
            if (!Trim(Lines_[i].Text).empty())
                at = i + 1;
        }
        Line line;
        line.Key = key;
        line.Value = value;
        line.Text = key + "=" + value;
        Lines_.insert(Lines_.begin() + static_cast<long>(at), line);
    }
    return UpdateDepth_ > 0 || Save();
}

bool TIniFile::EndUpdate() {
    // A nested EndUpdate only lowers the depth and returns true; the outermost one, or one with no
    // update open, saves.
    if (UpdateDepth_ > 0 && --UpdateDepth_ > 0)
        return true;
    return Save();
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}
