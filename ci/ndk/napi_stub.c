// A stand-in for a library that defines napi_* (an embedded libnode.so, or
// a host's Node-API shim): one empty function for each name the addon
// imports, enough for the linker to resolve them against this library and
// record it as DT_NEEDED. Never loaded.
#define NAPI_IMPORT(name) void name(void) {}
#include "napi_imports.inc"
