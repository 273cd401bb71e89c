// The Node-API header as the frame sees it. The test-only fault-injection
// build reroutes every call through a layer that can be armed to fail.
#pragma once

#include <node_api.h>

#ifdef STRICTCODEC_FAULT_INJECTION
#include "fault_layer.h"
#endif
