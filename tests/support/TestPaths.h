#pragma once
// Where the tests find the source tree, the build and the test pictures.
#include <string>

inline std::string SourceDir() {
    return KESTRA_SOURCE_DIR;
}
inline std::string BuildDir() {
    return KESTRA_BUILD_DIR;
}
// The program and its read-only templates, as the build leaves them.
inline std::string ProgramFile() {
    return BuildDir() + "/bin/kestra";
}
inline std::string StagedShareDir() {
    return BuildDir() + "/share/kestra";
}
inline std::string SchemaFile() {
    return KESTRA_SCHEMA_FILE;
}
inline std::string TestDataDir() {
    return KESTRA_TEST_DATA_DIR;
}
