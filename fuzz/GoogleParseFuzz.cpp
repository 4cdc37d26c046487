// The Google adapter's ParseNext on any page.
#include "AdapterFuzz.h"

KESTRA_ADAPTER_FUZZ_TARGET("google")
