/*
 * objcmd.cpp --
 *
 *	The two commands of every object, its public command and its private
 *	"my", and the core they share: get the call chain for the object and
 *	the method name, run it (optionally from the entry of a given class),
 *	and give the chain back to the object's cache and to the name value so
 *	that the next call with the same name finds it.
 *
 *	The commands run on Tcl 8.6's non-recursive engine: the core starts
 *	the chain and returns, and a callback gives the chain back once the
 *	run has ended, so a method body may yield from a coroutine, tailcall,
 *	or recurse as deep as the interpreter's nesting limit allows without
 *	using C stack per call. The recursive entry points (the commands'
 *	objProc and VeskObjectCmdCore for native callers) run the same core in
 *	a nested trampoline.
 */

#include "veskPrivate.h"

/*
 * The arguments of one call of the core, for the recursive entry point,
 * which hands them through a nested trampoline.
 */

typedef struct ObjectCall {
    Object *oPtr;
    int flags;
    Tcl_HashTable **cachePtrPtr;
    Class *startCls;
} ObjectCall;

static Tcl_NRPostProc FinishObjectCall;

int
PublicObjectNRCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = (Object *) clientData;

    return NRObjectCmdCore(oPtr, interp, objc, objv, CHAIN_PUBLIC, NULL,
	    NULL);
}

int
PrivateObjectNRCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = (Object *) clientData;

    return NRObjectCmdCore(oPtr, interp, objc, objv, 0, NULL, NULL);
}

int
PublicObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return Tcl_NRCallObjProc(interp, PublicObjectNRCmd, clientData, objc,
	    objv);
}

int
PrivateObjectCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return Tcl_NRCallObjProc(interp, PrivateObjectNRCmd, clientData, objc,
	    objv);
}

/*
 * Runs the chain from the first non-filter entry whose method was declared
 * by startCls itself. The run owns the chain's position; its end puts the
 * position back at rest.
 */

static int
NRInvokeFromClass(Tcl_Interp *interp, CallChain *chainPtr, Class *startCls,
	int objc, Tcl_Obj *const *objv)
{
    int index = 0;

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
    return NRInvokeChainEntry(interp, chainPtr, objc, objv);
}

/*
 * The entry of a chain cache for a method name, made (empty) when the table
 * has none. A new entry is keyed by a copy of the name's string, never by
 * the name value itself: the value is given the chain too (see
 * GiveChainBack), and a value that is a key lives as long as the table, so
 * the chain it last carried, and the record that chain holds, would stay
 * with the key after its script had gone and the entry had moved on to a
 * newer chain; in the table of a class that outlives its callers, such as
 * the root class, for good. Nothing calls through the copy, so it carries
 * nothing.
 */

static Tcl_HashEntry *
ChainCacheEntry(Tcl_HashTable *tablePtr, Tcl_Obj *nameObj)
{
    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(tablePtr, (char *) nameObj);

    if (hPtr == NULL) {
	int length, isNew;
	const char *name = Tcl_GetStringFromObj(nameObj, &length);

	hPtr = Tcl_CreateHashEntry(tablePtr,
		(char *) Tcl_NewStringObj(name, length), &isNew);
	Tcl_SetHashValue(hPtr, NULL);
    }
    return hPtr;
}

/*
 * Gives the caller's reference to the chain back after a call. An "unknown"
 * chain and one built while a filter ran are never cached, nothing of a
 * destroyed object's caches or a dismantled class's may be touched (their
 * teardowns release them), and a chain that the call's own doings made
 * stale is simply dropped: the change that made it stale may have released
 * the very table its entry was in. Otherwise the chain fills its cache
 * entry: the one found when the chain was got, or, for a chain that had
 * none (slotPtr NULL), one made now in the native caller's table when it has
 * one, or in the object's cache (ObjectChainCache, which makes the table at
 * its first chain worth caching); and the name value gets a reference of its
 * own. When a nested call of the same name has filled the entry already,
 * this reference is simply dropped. A chain that came from the name value
 * itself (no slot, no entry to make) is in place, and its caller simply
 * drops its reference; this procedure is kept out of line so that such a
 * call, the common one, saves no registers for it.
 */

[[gnu::noinline]] static void
GiveChainBack(Object *oPtr, Tcl_Obj *nameObj, CallChain *chainPtr,
	Tcl_HashEntry *slotPtr, Tcl_HashTable **cachePtrPtr)
{
    if ((chainPtr->flags & (CHAIN_UNKNOWN | CHAIN_NO_FILTERS))
	    || (oPtr->flags & OBJ_DYING)
	    || !ChainIsCurrent(chainPtr, oPtr, chainPtr->flags)
	    || (chainPtr->sharedClass != NULL
		    && (chainPtr->sharedClass->flags & CLS_DYING))) {
	ReleaseCallChain(chainPtr);
	return;
    }
    if (slotPtr == NULL) {
	if (cachePtrPtr == NULL) {
	    cachePtrPtr = ObjectChainCache(oPtr, chainPtr->flags);
	    if (*cachePtrPtr == NULL) {
		*cachePtrPtr = (Tcl_HashTable *) VeskAlloc(
			sizeof(Tcl_HashTable));
		Tcl_InitObjHashTable(*cachePtrPtr);
	    }
	} else if (*cachePtrPtr == NULL) {
	    ReleaseCallChain(chainPtr);
	    return;
	}
	slotPtr = ChainCacheEntry(*cachePtrPtr, nameObj);
    }
    if (Tcl_GetHashValue(slotPtr) != NULL) {
	ReleaseCallChain(chainPtr);
	return;
    }
    Tcl_SetHashValue(slotPtr, chainPtr);
    AttachChainToName(nameObj, chainPtr);
}

/*
 * The last word of the give-back callback: the object's filter mark before
 * the call, and whether the third word is the cache entry to fill (or NULL)
 * or the cache to make one in.
 */

#define CALL_MAKES_ENTRY	0x1
static_assert((CALL_MAKES_ENTRY & OBJ_IN_FILTER) == 0,
	"the give-back bit is not the filter mark");

int
NRObjectCmdCore(Object *oPtr, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv, int flags, Tcl_HashTable **cachePtrPtr,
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
    int chainFlags = flags | (oPtr->flags & OBJ_IN_FILTER);
    int finishFlags = oPtr->flags & OBJ_IN_FILTER;
    void *givePtr = NULL;
    CallChain *chainPtr = ChainCarriedBy(nameObj, oPtr, chainFlags);

    if (chainPtr == NULL) {
	Tcl_HashEntry *slotPtr;

	chainPtr = GetCallChain(interp, oPtr, nameObj, chainFlags,
		cachePtrPtr, &slotPtr);
	givePtr = slotPtr;
	if (slotPtr == NULL) {
	    givePtr = cachePtrPtr;
	    finishFlags |= CALL_MAKES_ENTRY;
	}
    }

    if (chainPtr == NULL) {
	Tcl_AppendResult(interp, "impossible to invoke method \"",
		TclGetString(nameObj),
		"\": no defined method or unknown method", NULL);
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "METHOD",
		TclGetString(nameObj), NULL);
	return TCL_ERROR;
    }

    /*
     * The call starts a run of the chain and holds the object from here to
     * the give-back, so its record stays readable when a method destroys
     * it. The run and the hold belong to the callback, which runs however
     * the run ends (also when a coroutine suspended in it is deleted). The
     * name is objv[1], which the caller keeps for the length of the
     * command. A shared chain runs on whichever object the run starts on.
     */

    HoldRecord(oPtr);
    chainPtr->object = oPtr;
    BeginChainRun(chainPtr);
    Tcl_NRAddCallback(interp, FinishObjectCall, chainPtr, nameObj, givePtr,
	    INT2PTR(finishFlags));
    if (startCls == NULL) {
	return NRInvokeChainEntry(interp, chainPtr, objc, objv);
    }
    return NRInvokeFromClass(interp, chainPtr, startCls, objc, objv);
}

static int
FinishObjectCall(ClientData data[], Tcl_Interp *, int result)
{
    CallChain *chainPtr = (CallChain *) data[0];
    Object *oPtr = chainPtr->object;
    int finishFlags = PTR2INT(data[3]);

    oPtr->flags = (oPtr->flags & ~OBJ_IN_FILTER)
	    | (finishFlags & OBJ_IN_FILTER);
    EndChainRun(chainPtr);
    if (data[2] == NULL && !(finishFlags & CALL_MAKES_ENTRY)) {
	ReleaseCallChain(chainPtr);
    } else if (finishFlags & CALL_MAKES_ENTRY) {
	GiveChainBack(oPtr, (Tcl_Obj *) data[1], chainPtr, NULL,
		(Tcl_HashTable **) data[2]);
    } else {
	GiveChainBack(oPtr, (Tcl_Obj *) data[1], chainPtr,
		(Tcl_HashEntry *) data[2], NULL);
    }
    LetGoRecord(oPtr);
    return result;
}

static int
RunObjectCall(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    ObjectCall *callPtr = (ObjectCall *) clientData;

    return NRObjectCmdCore(callPtr->oPtr, interp, objc, objv, callPtr->flags,
	    callPtr->cachePtrPtr, callPtr->startCls);
}

/*
 * The native entry point: a caller's own cache table (or none) stands in
 * for the object's and its class's. No table is made for the caller, so
 * the parameter's own slot serves as the table's location.
 */

int
VeskObjectCmdCore(Object *oPtr, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv, int flags, Tcl_HashTable *cachePtr,
	Class *startCls)
{
    ObjectCall call = { oPtr, flags, &cachePtr, startCls };

    return Tcl_NRCallObjProc(interp, RunObjectCall, &call, objc, objv);
}
