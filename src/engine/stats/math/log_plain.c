/* Built for any x86-64 processor: the log glibc uses without FMA. */
#define HAVE_FAST_FMA 0
#define VELMORA_LOG_NAME velmora_or_log_plain
#include "engine/stats/math/log_variant.h"
