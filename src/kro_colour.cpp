#include "kro_internal.h"
