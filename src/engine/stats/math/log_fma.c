/* Built with -mfma -mavx2: the processors where glibc picks its FMA log.
   glibc's math.h tells log.c that fma is fast under -mfma; MinGW's does not,
   so it is said here, for both. */
#define HAVE_FAST_FMA 1
#define VELMORA_LOG_NAME velmora_or_log_fma
#include "engine/stats/math/log_variant.h"
