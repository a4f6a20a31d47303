// TEMPORARY placeholders until the lifecycle/built-in-method work lands; delete this file then.
#include "veskPrivate.h"
const CoreMethodEntry objectMethods[] = {{NULL, 0, NULL}};
const CoreMethodEntry classMethods[] = {{NULL, 0, NULL}};
int CollectMethodNames(Object *, int, const char ***) { return 0; }
