// The Yahoo adapter's ParseNext on any page.
#include "AdapterFuzz.h"
#include "web/YahooDownloadThread.h"

KESTRA_ADAPTER_FUZZ_TARGET(TYahooDownloadThread)
