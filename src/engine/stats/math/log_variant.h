/* Arm optimized-routines' log (the one glibc ships) under the name
   VELMORA_LOG_NAME. Included by log_fma.c, built for FMA hardware as glibc's
   own FMA variant is, and by log_plain.c for other processors. */
#include <math.h>
#define log VELMORA_LOG_NAME
#include <log.c> /* third_party/optimized-routines/math */
