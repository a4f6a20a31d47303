// TEMPORARY placeholders until the introspection work lands; delete this file then.
#include "veskPrivate.h"
void InstallInfoEnsembles(Tcl_Interp *) {}
