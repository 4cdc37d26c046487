// The Clipart adapter's ParseNext on any page.
#include "AdapterFuzz.h"
#include "web/ClipartDownloadThread.h"

KESTRA_ADAPTER_FUZZ_TARGET(TClipartDownloadThread)
