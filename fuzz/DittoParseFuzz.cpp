// The Ditto adapter's ParseNext on any page.
#include "AdapterFuzz.h"
#include "web/DittoDownloadThread.h"

KESTRA_ADAPTER_FUZZ_TARGET(TDittoDownloadThread)
