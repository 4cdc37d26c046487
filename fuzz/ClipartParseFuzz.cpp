// The Clipart adapter's ParseNext on any page.
#include "AdapterFuzz.h"

KESTRA_ADAPTER_FUZZ_TARGET("clipart")
