// Headers of the top-level types listed in toplevel.def.
#pragma once

#include "connectivity/generic_model.h"
#include "connectivity/generic_structure.h"
#include "connectivity/generic_stream.h"
#include "connectivity/control_signal.h"
#include "connectivity/connection.h"
#include "domains/domain.h"
#include "distributions/distribution.h"
