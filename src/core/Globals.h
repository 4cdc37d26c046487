#pragma once
// Process-wide state and program constants.
#include "core/DataLocation.h"
#include "core/IniOption.h"

#include <cstdint>
#include <string>
#include <vector>

// Program constants.
inline constexpr const char* StorageSubDir = "kestra-download";
inline constexpr const char* PicNameUnique = "0";
inline constexpr const char* PicNameFromUrl = "1";
inline constexpr const char* TitleSuffix = " - Kestra";
inline constexpr const char* AppTitle = "Kestra 2.0";
inline constexpr const char* AppName = "Kestra";
inline constexpr char PostfixSeparator = ';';
inline constexpr int ThumbFileThreshold = 512; // thumbnail files at or below this size are ignored
inline constexpr int SrcFileThreshold = 2048;  // source files at or below this size are ignored
inline constexpr int ThumbCellMarginX = 8;
inline constexpr int ThumbCellMarginY = 8;
// The maker's web host and its two pages.
inline constexpr const char* MakerHost = "http://www.kestra-soft.example";
inline constexpr const char* SupportPage = "/support.html";
inline constexpr const char* HomePage = "/kestra/index.htm?Kestra";

enum DownloadType { DownloadThumbAndSrc = 0, DownloadThumb = 1, DownloadSrc = 2 };
enum MatureType { MatureStrict = 0, MatureModerate = 1, MatureNone = 2 };

// The one options object.
extern TIniOptions IniOptions;

// Decimal PictureIds of the pictures that have at least one downloaded file. Touched only
// by the window thread.
extern std::vector<std::string> DownloadedPicIds;

// The program's folder with a trailing "/". Tests may point it elsewhere.
std::string ProgramDir();
void SetProgramDir(const std::string& dir);
// True while a test points the program's folder elsewhere: every file then lies there.
bool ProgramDirSet();
// Where this program's files lie (TDataLocation), decided once per program folder; a
// folder that a test set with SetProgramDir holds every file, so no test touches the
// user's folders.
TDataLocation CurrentDataLocation();

// Joins two path pieces with exactly one "/" at the seam.
std::string JoinPath(const std::string& first, const std::string& second);
// The storage root: option Dir (or the folder of the database) + "kestra-download/".
std::string GetStorageDir();

// Seeds the random generator from the clock (start-up step 1).
void SeedRandom();
// How many values the random term of a new picture identifier spreads over.
inline constexpr int PictureIdSpread = 39999;
// A new picture identifier: falls by 400000 a day, with a random term of 0 to 39998.
int32_t NewPictureId();
// The same draw at a given day number; used by NewPictureId and by tests.
int32_t PictureIdAt(double dayNumber, int randomTerm);
// A random search identifier in 0 to 32766.
int NewSearchId();
// A random integer in [low, high], drawn under the generator's lock.
int RandomInt(int low, int high);
