#pragma once
// Writes pictures' records for reuse, in one of three forms:
//   Csv:   RFC 4180 (CRLF line ends, fields quoted when they hold a comma, quote or line end,
//          quotes doubled), UTF-8, a header row;
//   Jsonl: one JSON object a line, UTF-8;
//   Html:  a credits page to publish as it is: per picture its thumbnail and the credit the
//          licences' own guidance asks for ("Title" by Creator, licensed under Licence, from
//          the landing page), linked where there is an address; pictures of unknown licence
//          listed apart under a warning at the top.
// CSV and JSON Lines carry the same columns (ColumnNames). Paths are written relative to
// the export's folder ("../" where needed), so the export stays valid when moved with the
// pictures.
#include "core/CreditRecord.h"

#include <ostream>
#include <string>
#include <vector>

enum class TExportFormat { Csv, Jsonl, Html };

// "csv", "jsonl", "html" (any case); false for anything else.
bool ParseExportFormat(const std::string& text, TExportFormat& format);

class TCreditExport {
public:
    // baseDir: the folder paths are written relative to. title: the page's heading (Html).
    TCreditExport(std::ostream& out, TExportFormat format, std::string baseDir, std::string title);
    // The header (Csv, Html); unknownLicenses: how many pictures of unknown licence will be
    // added (Html warns of them at the top).
    void Begin(int unknownLicenses);
    void Add(const TCreditRecord& record);
    // The rest of the page (Html: the pictures of unknown licence come last, apart).
    void End();

    static const std::vector<std::string>& ColumnNames();
    // The licence as people write it: "CC BY-SA 4.0" for the code "by-sa" and version "4.0";
    // other names as given, with the version when it is not part of the name yet.
    static std::string LicenseText(const TPictureProvenance& provenance);

private:
    std::vector<std::string> Fields(const TCreditRecord& record) const;
    std::string Relative(const std::string& path) const;
    void WriteCredit(const TCreditRecord& record);

    std::ostream& Out_;
    TExportFormat Format_;
    std::string BaseDir_;
    std::string Title_;
    std::vector<TCreditRecord> Unknown_; // Html: held back for their own list
};
