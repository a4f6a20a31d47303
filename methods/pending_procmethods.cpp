// TEMPORARY placeholders until the procedural-method/next/self work lands; delete this file then.
#include "veskPrivate.h"
int NextObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const *) { return TCL_ERROR; }
int SelfObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const *) { return TCL_ERROR; }
Method *VeskNewProcClassMethod(Tcl_Interp *, Class *, int, Tcl_Obj *, Tcl_Obj *, Tcl_Obj *, ProcMethod **) { return NULL; }
Proc *VeskMethodProc(Method *) { return NULL; }
