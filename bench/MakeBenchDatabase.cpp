// Fills a copy of the delivered database with a large harvest for DatabaseBench:
// 1,000,000 pictures over 10 searches, one of them with 500,000.
//
//     build/bench/MakeBenchDatabase /tmp/kestra-bench/Kestra.mdb
//
// Values spread as real harvests spread them: identifiers fall with the time each picture
// was found (as NewPictureId draws them), most pictures have a thumbnail and many a source
// picture, sizes and dimensions cluster around the common picture sizes, JPEG dominates,
// names repeat across hosts. The generator is seeded, so every run makes the same file.
#include "TestPaths.h"
#include "core/DateTime.h"
#include "core/Globals.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace {
// Builds a benchmark database by copying the delivered database file to the given path and filling
// the copy with seeded random searches and pictures. main copies and opens the file, then
// TGenerator::Run inserts the Search rows, prepares one Picture insert statement and binds and
// steps it once per picture, all inside a single transaction. Each picture's found time rises
// linearly through its search's span, and its identifier is drawn from that time and checked
// against every identifier already used. The fixed seed on the Mersenne Twister makes the
// generator draw the same sequence of values on every run.
constexpr int SearchCount = 10;
// Pictures per search: the first is the large one.
constexpr int PicturesPerSearch[SearchCount] = {500000, 200000, 100000, 80000, 50000,
                                                30000,  20000,  10000,  7000,  3000};

class TGenerator {
public:
    explicit TGenerator(sqlite3* db) : Db_(db) {}

    void Run() {
        // With the journal off and syncing off, the million inserts run as one unprotected bulk
        // transaction; a negative cache_size is in kibibytes, so about 400 MB of page cache. The
        // write-ahead journal mode is set back only after COMMIT.
        Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-400000; BEGIN");
        for (int s = 0; s < SearchCount; ++s)
            AddSearch(s + 1);
        // Insert_ must be prepared before the first AddPicture, which binds to it.
        Prepare();
        // Harvests run side by side over two years; each picture is found at a time of its
        // own, and its identifier falls with that time.
        TDateTime start = 44000.0;
        // Each search gets its own start, up to 300 days after 44000, and span of 20 to 430 days.
        // For a 500,000-picture search with span 400, picture 250,000 is found at first + 200.
        for (int s = 0; s < SearchCount; ++s) {
            TDateTime first = start + Uniform(0, 300);
            TDateTime span = Uniform(20, 430);
            for (int n = 0; n < PicturesPerSearch[s]; ++n)
                AddPicture(s + 1, first + span * n / PicturesPerSearch[s]);
        }
        // The statement is released before COMMIT ends the transaction.
        sqlite3_finalize(Insert_);
        Exec("COMMIT; PRAGMA journal_mode=WAL");
    }

private:
    // Any failure prints the statement and SQLite's message and ends the process, leaving the
    // copied file half filled.
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(Db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, error ? error : "");
            std::exit(1);
        }
    }

    double Uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(Random_);
    }
    // Returns 0 to count - 1 inclusive, so count must be at least 1.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(Random_); }
    bool Chance(double p) { return Uniform(0, 1) < p; }

    // Odd ids get PicNamePattern '0' and even ids '1'; every search shares the same date and page
    // numbers.
    void AddSearch(int id) {
        std::string sql = "insert into Search(SearchId, SearchName, SearchKeyword, SearchDate, "
                          "PicNamePattern, GooglePageNum, YahooPageNum) values (" +
                          std::to_string(id) + ", 'Search " + std::to_string(id) + "', 'keyword " +
                          std::to_string(id) + "', 44000.5, '" + (id % 2 ? "0" : "1") +
                          "', 120, 80)";
        Exec(sql.c_str());
    }

    void Prepare() {
        const char* sql =
            "insert into Picture(PictureId, SearchId, SrcPicHeight, SrcPicWidth, SrcPicSize, "
            "SrcPicUrl, SrcPicReferUrl, SrcPicDownloadDate, SrcPicCreationDate, SrcPicBPP, "
            "SrcPicType, IsSrcPicDownloading, ThumbUrl, ThumbDownloadDate, ThumbType, PicName, "
            "SaveAs) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 0, ?12, ?13, ?14, "
            "?15, ?16)";
        if (sqlite3_prepare_v2(Db_, sql, -1, &Insert_, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(Db_));
            std::exit(1);
        }
    }

    // An identifier as NewPictureId draws it at found, redrawn on a collision.
    int32_t NewId(TDateTime found) {
        for (;;) {
            // The draw passes 0 to 39998 to PictureIdAt and loops until it gets an identifier not
            // yet in Ids_, which spans all searches, so identifiers stay unique across the
            // database.
            int32_t id = PictureIdAt(found, Pick(39999));
            if (Ids_.insert(id).second)
                return id;
        }
    }

    void Dimensions(int& width, int& height) {
        static const int common[][2] = {{1024, 768},  {800, 600},   {640, 480}, {1920, 1080},
                                        {1280, 1024}, {1600, 1200}, {320, 240}, {1280, 800}};
        // 8% get 0 x 0; of the rest, 55% (about 51% overall) take one of the eight common sizes
        // and the others get 50 to 3049 by 50 to 2449.
        if (Chance(0.08)) { // the engine gave none
            width = height = 0;
        } else if (Chance(0.55)) {
            const int* size = common[Pick(8)];
            width = size[0], height = size[1];
        } else {
            width = 50 + Pick(3000);
            height = 50 + Pick(2400);
        }
    }

    // Empty text is stored as NULL, so the empty last entry of types yields a NULL SrcPicType.
    // SQLITE_TRANSIENT makes SQLite copy the text, which the temporary strings passed here need.
    void BindText(int index, const std::string& text) {
        if (text.empty())
            sqlite3_bind_null(Insert_, index);
        else
            sqlite3_bind_text(Insert_, index, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    }
    // With probability nullChance the column is NULL, otherwise the date. BindDate(8, 0, 0.7)
    // therefore stores NULL 70% of the time and 0 the other 30%.
    void BindDate(int index, TDateTime date, double nullChance) {
        if (Chance(nullChance))
            sqlite3_bind_null(Insert_, index);
        else
            sqlite3_bind_double(Insert_, index, date);
    }

    void AddPicture(int searchId, TDateTime found) {
        static const char* types[] = {"JPG", "JPG", "JPG", "JPG", "JPG", "JPG",
                                      "JPG", "GIF", "PNG", "GIF", "PNG", ""};
        static const char* extensions[] = {".jpg", ".jpg", ".jpeg", ".JPG", ".jpg", ".jpg",
                                           ".jpg", ".gif", ".png",  ".gif", ".png", ".bmp"};
        static const char* words[] = {"kestrel", "falcon", "bird", "sky",  "nest",  "wing",
                                      "photo",   "img",    "DSC",  "pic",  "wall",  "hawk",
                                      "Nature",  "flight", "hunt", "prey", "field", "tower"};
        static const char* tlds[] = {"com",   "com", "com",    "net", "org",  "de",
                                     "co.uk", "fr",  "com.au", "edu", "info", "nl"};
        // One kind indexes both types and extensions, so the stored type matches the file name;
        // kind 11 pairs ".bmp" with a NULL type.
        int kind = Pick(12);
        std::string host = "www.site" + std::to_string(Pick(20000)) + "." + tlds[Pick(12)];
        std::string name =
            std::string(words[Pick(18)]) + "_" + std::to_string(Pick(5000)) + extensions[kind];
        int width, height;
        Dimensions(width, height);
        // Sizes are log-uniform between 8 and 4000, so small values are as likely per factor of
        // ten as large ones; 15% are 0.
        int size = Chance(0.15) ? 0 : int(std::exp(Uniform(std::log(8.0), std::log(4000.0))));
        bool thumb = Chance(0.9), source = Chance(0.6);
        TDateTime thumbDate = found + Uniform(0.00001, 0.002);
        TDateTime sourceDate = thumbDate + Uniform(0.00001, 0.01);

        // Reset keeps earlier bindings, so every parameter is bound again below for each picture.
        sqlite3_reset(Insert_);
        sqlite3_bind_int(Insert_, 1, NewId(found));
        sqlite3_bind_int(Insert_, 2, searchId);
        sqlite3_bind_int(Insert_, 3, height);
        sqlite3_bind_int(Insert_, 4, width);
        sqlite3_bind_int(Insert_, 5, size);
        BindText(6, "http://" + host + "/images/" + std::to_string(Pick(300)) + "/" + name);
        BindText(7, "http://" + host + "/gallery/page" + std::to_string(Pick(2000)) + ".html");
        if (source)
            BindDate(8, sourceDate, 0.0);
        else
            BindDate(8, 0, 0.7); // not downloaded: Null or 0
        if (source)
            BindDate(9, found - Uniform(0, 3000), 0.3); // no Last-Modified for some
        else
            sqlite3_bind_null(Insert_, 9);
        // With a source, depth is 24 in 85% of pictures and otherwise 8 or 32 evenly; without one
        // it is 0.
        sqlite3_bind_int(Insert_, 10, source ? (Chance(0.85) ? 24 : (Chance(0.5) ? 8 : 32)) : 0);
        BindText(11, types[kind]);
        BindText(12, "http://thumbs.example/t?q=" + std::to_string(Pick(1 << 30)));
        if (thumb)
            BindDate(13, thumbDate, 0.0);
        else
            BindDate(13, 0, 0.5);
        BindText(14, "JPG");
        BindText(15, name);
        // SaveAs is set only when the source was downloaded; otherwise the empty string binds as
        // NULL.
        BindText(16, source ? name : "");
        if (sqlite3_step(Insert_) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(Db_));
            std::exit(1);
        }
    }

    sqlite3* Db_;
    sqlite3_stmt* Insert_ = nullptr;
    std::mt19937 Random_{20240317};
    std::unordered_set<int32_t> Ids_;
};
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <new database file>\n", argv[0]);
        return 2;
    }
    std::string target = argv[1];
    std::string delivered = BuildDir() + "/share/kestra/" + DatabaseFileName;
    std::error_code error;
    // A failure here is not checked on its own; copy_file then fails and sets error.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    std::filesystem::copy_file(delivered, target, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
        std::fprintf(stderr, "cannot copy %s: %s\n", delivered.c_str(), error.message().c_str());
        return 1;
    }
    sqlite3* db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so the file must exist, which the copy above ensures.
    if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", target.c_str());
        return 1;
    }
    TGenerator(db).Run();
    sqlite3_close(db);
    std::printf("%s: 1,000,000 pictures over %d searches\n", target.c_str(), SearchCount);
    return 0;
}
