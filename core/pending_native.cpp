// TEMPORARY weak placeholders for exported functions other folders have not landed yet, so the stub tables link; delete this file then.
#include "veskPrivate.h"
// A weak definition gives way to an ordinary one of the same name at link time, without a
// duplicate-symbol error.
#define W __attribute__((weak))
// Only the namespace name and the class shape the result; the unnamed parameters are not read.
W Object *Tcl_NewObjectInstance(Tcl_Interp *interp, Class *clsPtr, const char *, const char *nsName, int, Tcl_Obj *const *, int) { Object *o = MakeObject(interp, NULL, nsName); o->selfClass = clsPtr; LinkInstance(o, clsPtr); return o; }
W Class *Tcl_MethodDeclarerClass(Method *m) { return m->declaringClass; }
W Object *Tcl_MethodDeclarerObject(Method *m) { return m->declaringObject; }
// The mask leaves 0 or 1 whatever other bits are set: flags 5 gives 1, flags 6 gives 0.
W int Tcl_MethodIsPublic(Method *m) { return m->flags & 1; }
// The ClientData pointer is not written, so a caller must not read through it after this 0.
W int Tcl_MethodIsType(Method *, const MethodType *, ClientData *) { return 0; }
// No reference is added for the caller, who must take one to keep the name.
W Tcl_Obj *Tcl_MethodName(Method *m) { return m->name; }
W int Tcl_ObjectContextIsFiltering(ObjectContext *) { return 0; }
W Method *Tcl_ObjectContextMethod(ObjectContext *) { return NULL; }
W Object *Tcl_ObjectContextObject(ObjectContext *c) { return c->object; }
W int Tcl_ObjectContextSkippedArgs(ObjectContext *c) { return c->skip; }
W int Tcl_ObjectContextInvokeNext(Tcl_Interp *, ObjectContext *, int, Tcl_Obj *const *, int) { return TCL_ERROR; }
W Object *VeskGetDefineCmdContext(Tcl_Interp *) { return NULL; }
// The Proc pointer stays unwritten along with the NULL result.
W Method *VeskMakeProcObjectMethod(Tcl_Interp *, Object *, int, Tcl_Obj *, Tcl_Obj *, Tcl_Obj *, const MethodType *, ClientData, Proc **) { return NULL; }
W Method *VeskMakeProcClassMethod(Tcl_Interp *, Class *, int, Tcl_Obj *, const char *, Tcl_Obj *, Tcl_Obj *, const MethodType *, ClientData, Proc **) { return NULL; }
W Method *VeskNewProcMethod(Tcl_Interp *, Object *, int, Tcl_Obj *, Tcl_Obj *, Tcl_Obj *, ProcMethod **) { return NULL; }
W int VeskObjectCmdCore(Object *, Tcl_Interp *, int, Tcl_Obj *const *, int, Tcl_HashTable *, Class *) { return TCL_ERROR; }
