// Every napi_* function the addon imports, referenced from a module entry.
// Compiled freestanding for the Android triple, it shows that node_api.h
// declares them there; linked in each of the ways docs/platforms.md names,
// it shows what that link does with them. napi_imports.inc, made from the
// built addon's undefined symbols, holds one NAPI_IMPORT(name) a line.
#include <node_api.h>

#define NAPI_IMPORT(name) (const void*)&name,

NAPI_MODULE_INIT() {
  static const void* const used[] __attribute__((used)) = {
#include "napi_imports.inc"
  };
  (void)env;
  (void)used;
  return exports;
}
