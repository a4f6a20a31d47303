// TEMPORARY placeholders until the define work lands; delete this file then.
#include "veskPrivate.h"
int DefineObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const *) { return TCL_ERROR; }
const DefineSubcommand defineSubcommands[] = {{NULL, NULL, 0}};
