// TEMPORARY placeholders until the dispatch/method-record work lands; delete this file then.
#include "veskPrivate.h"
// Both object commands fail with one fixed message and chain lookup finds nothing, yet a method
// added to a single object is really recorded in that object's table. Such a record holds a
// reference to its name until it is freed.
int PublicObjectCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const *) { Tcl_SetResult(interp, (char *) "method dispatch is not built yet", TCL_STATIC); return TCL_ERROR; }
int PrivateObjectCmd(ClientData c, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv) { return PublicObjectCmd(c, interp, objc, objv); }
CallChain *GetCallChain(Foundation *, Object *, Tcl_Obj *, int, Tcl_HashTable *) { return NULL; }
void ReleaseCallChain(CallChain *) {}
int InvokeChainEntry(Tcl_Interp *, CallChain *, int, Tcl_Obj *const *) { return TCL_OK; }
static void FreeMethod(char *p) { Method *m = (Method *) p; if (m->name) Tcl_DecrRefCount(m->name); VeskFree(m); }
Method *Tcl_NewMethod(Tcl_Interp *, Object *oPtr, Tcl_Obj *nameObj, int isPublic, const MethodType *typePtr, ClientData cd) {
  int isNew; Tcl_HashEntry *h = Tcl_CreateHashEntry(&oPtr->methods, (char *) nameObj, &isNew);
  Method *m = VeskAllocRecord(Method); m->name = nameObj; Tcl_IncrRefCount(nameObj); Tcl_SetHashValue(h, m);
  // The mask keeps the two low bits of isPublic, so 1 stays 1 and 5 also becomes 1.
  m->type = typePtr; m->clientData = cd; m->flags = isPublic & 3; m->declaringObject = oPtr; oPtr->epoch++; return m; }
Method *Tcl_NewClassMethod(Tcl_Interp *, Class *, Tcl_Obj *, int, const MethodType *, ClientData) { return NULL; }
// NULL is accepted. FreeMethod runs at once unless the record is under Tcl_Preserve, in which case
// it waits for the last Tcl_Release.
void VeskReleaseMethod(Method *m) { if (m) Tcl_EventuallyFree(m, FreeMethod); }
void VeskAddCoreMethod(Tcl_Interp *, Class *, const CoreMethodEntry *) {}
