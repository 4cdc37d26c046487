#pragma once
// Where the tests find the source tree, the build and the test pictures.
#include <string>

inline std::string SourceDir() { return KESTRA_SOURCE_DIR; }
inline std::string BuildDir() { return KESTRA_BUILD_DIR; }
inline std::string SchemaFile() { return KESTRA_SCHEMA_FILE; }
inline std::string TestDataDir() { return KESTRA_TEST_DATA_DIR; }
