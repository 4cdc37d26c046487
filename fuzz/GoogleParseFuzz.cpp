// The Google adapter's ParseNext on any page.
#include "AdapterFuzz.h"
#include "web/GoolgeDownloadThread.h"

KESTRA_ADAPTER_FUZZ_TARGET(TGoolgeDownloadThread)
