// TEMPORARY placeholders until the native-interface work lands; delete this file then.
#include "veskPrivate.h"
int CopyCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const *) { return TCL_ERROR; }
const void *const veskStubRecordPtr = NULL;
