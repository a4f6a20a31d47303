/*
 * objcmd.cpp --
 *
 *	The two commands of every object, its public command and its private
 *	"my", and the core they share: get the call chain for the object and
 *	the method name, run it (optionally from the entry of a given class),
 *	and give the chain back to the object's cache and to the name value so
 *	that the next call with the same name finds it.
 */

#include "veskPrivate.h"

int
PublicObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = (Object *) clientData;

    return VeskObjectCmdCore(oPtr, interp, objc, objv, CHAIN_PUBLIC,
	    &oPtr->publicChainCache, NULL);
}

int
PrivateObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = (Object *) clientData;

    return VeskObjectCmdCore(oPtr, interp, objc, objv, 0,
	    &oPtr->privateChainCache, NULL);
}

/*
 * Runs the chain from the first non-filter entry, at or after its position,
 * whose method was declared by startCls itself.
 *
 * Such a run does not begin at the first entry, so InvokeChainEntry takes no
 * holds for it; it gets the same ones here, so that a method deleted while it
 * runs stays allocated until the run ends. The chain may also be running
 * further out (it can hang on a name value while an outer call runs its
 * first entry), so its position is put back as it was found.
 */

static int
InvokeFromClass(Tcl_Interp *interp, CallChain *chainPtr, Class *startCls,
	int objc, Tcl_Obj *const *objv)
{
    int savedIndex = chainPtr->index;
    int index = savedIndex;

    while (index < chainPtr->numEntries
	    && (chainPtr->entries[index].isFilter
	    || chainPtr->entries[index].method->declaringClass != startCls)) {
	index++;
    }
    if (index >= chainPtr->numEntries) {
	Tcl_SetResult(interp, (char *) "no valid method implementation",
		TCL_STATIC);
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "METHOD",
		TclGetString(objv[1]), NULL);
	return TCL_ERROR;
    }

    chainPtr->index = index;
    if (index != 0) {
	PreserveChainMethods(chainPtr);
    }
    int result = InvokeChainEntry(interp, chainPtr, objc, objv);
    if (index != 0) {
	ReleaseChainMethods(chainPtr);
    }
    chainPtr->index = savedIndex;
    return result;
}

/*
 * Gives the caller's reference to the chain back after a call. An "unknown"
 * chain is never cached, nothing of a destroyed object's caches may be
 * touched (its teardown deletes them), and a native caller may pass no
 * cache at all. Otherwise the chain fills the
 * reservation that GetCallChain left in the cache, and the name value gets
 * a reference of its own; when there is no reservation, or a nested call of
 * the same name has filled it already, this reference is simply dropped.
 */

static void
GiveChainBack(Object *oPtr, Tcl_Obj *nameObj, CallChain *chainPtr,
	Tcl_HashTable *cachePtr)
{
    if ((chainPtr->flags & CHAIN_UNKNOWN) || (oPtr->flags & OBJ_DYING)
	    || cachePtr == NULL) {
	ReleaseCallChain(chainPtr);
	return;
    }

    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(cachePtr, (char *) nameObj);

    if (hPtr == NULL || Tcl_GetHashValue(hPtr) != NULL) {
	ReleaseCallChain(chainPtr);
	return;
    }
    Tcl_SetHashValue(hPtr, chainPtr);
    chainPtr->index = 0;
    AttachChainToName(nameObj, chainPtr);
}

int
VeskObjectCmdCore(Object *oPtr, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv, int flags, Tcl_HashTable *cachePtr,
	Class *startCls)
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "method ?arg ...?");
	return TCL_ERROR;
    }

    /*
     * A call made while a filter of this object runs is built without
     * filters: the object's mark has the value of the call flag.
     */

    Tcl_Obj *nameObj = objv[1];
    CallChain *chainPtr = GetCallChain(GetFoundation(interp), oPtr, nameObj,
	    flags | (oPtr->flags & OBJ_IN_FILTER), cachePtr);

    if (chainPtr == NULL) {
	Tcl_AppendResult(interp, "impossible to invoke method \"",
		TclGetString(nameObj),
		"\": no defined method or unknown method", NULL);
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "METHOD",
		TclGetString(nameObj), NULL);
	return TCL_ERROR;
    }

    /*
     * The object is held across the run and the give-back, so its record
     * stays readable when a method destroys it.
     */

    PreserveGuard objectHold(oPtr);
    int result;

    if (startCls == NULL) {
	result = InvokeChainEntry(interp, chainPtr, objc, objv);
    } else {
	result = InvokeFromClass(interp, chainPtr, startCls, objc, objv);
    }
    GiveChainBack(oPtr, nameObj, chainPtr, cachePtr);
    return result;
}
