#pragma once
// An INI file with profile semantics: sections and keys are matched without regard to
// case, every write reaches the file at once, missing sections and keys are created in
// the order in which they are first written, and the rest of the file keeps its layout.
#include <string>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return FileName_; }

    // Reads give the default for a missing section, key or file.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // A value that does not read as a 32-bit decimal integer gives the default.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Booleans are read as integers: non-zero is true.
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Writes return false when the file cannot be written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, int value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);

    // Between BeginUpdate and EndUpdate writes change the file in memory only; EndUpdate
    // writes it once and returns false when it cannot. Saving every option this way costs
    // one write to disk instead of one per key.
    void BeginUpdate() { ++UpdateDepth_; }
    bool EndUpdate();

    // Parses a whole decimal integer (optional sign, surrounding blanks); false otherwise.
    static bool ParseInteger(const std::string& text, int& value);

private:
    struct Line {
        std::string Text;  // the line as it stands in the file
        std::string Key;   // for key lines: the key, else empty
        std::string Value; // for key lines: the value
        bool IsSection = false;
        std::string Section; // for section lines: the section name
    };

    void Load();
    bool Save() const;
    int FindSection(const std::string& section) const;
    int FindKey(int sectionLine, const std::string& key) const;

    std::string FileName_;
    std::vector<Line> Lines_;
    int UpdateDepth_ = 0;
};
