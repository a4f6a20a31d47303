/*
 * invoke.cpp --
 *
 *	Running a call chain one entry at a time: the run of the entry at the
 *	chain's position, the continuation to the next entry for native
 *	callers, the holds that keep a chain's methods allocated for the whole
 *	of an outermost run, and the four queries of the running call context.
 */

#include "veskPrivate.h"

/*
 * Holds every method of the chain, in order, so that a method deleted while
 * the chain runs stays allocated (and reachable by continuing) until the run
 * that took the holds ends. The declaring class of each class method, and
 * the class whose filter list named a filter entry, are held too: a script
 * run by an earlier entry may destroy them, and later entries (and "self
 * filter") must still be able to read them and see that they are gone.
 */

void
PreserveChainMethods(CallChain *chainPtr)
{
    for (int i = 0; i < chainPtr->numEntries; i++) {
	ChainEntry *entryPtr = &chainPtr->entries[i];

	Tcl_Preserve(entryPtr->method);
	if (entryPtr->method->declaringClass != NULL) {
	    Tcl_Preserve(entryPtr->method->declaringClass);
	}
	if (entryPtr->filterDeclarer != NULL) {
	    Tcl_Preserve(entryPtr->filterDeclarer);
	}
    }
}

void
ReleaseChainMethods(CallChain *chainPtr)
{
    for (int i = 0; i < chainPtr->numEntries; i++) {
	ChainEntry *entryPtr = &chainPtr->entries[i];

	if (entryPtr->filterDeclarer != NULL) {
	    Tcl_Release(entryPtr->filterDeclarer);
	}
	if (entryPtr->method->declaringClass != NULL) {
	    Tcl_Release(entryPtr->method->declaringClass);
	}
	Tcl_Release(entryPtr->method);
    }
}

int
InvokeChainEntry(Tcl_Interp *interp, CallChain *chainPtr, int objc,
	Tcl_Obj *const *objv)
{
    int index = chainPtr->index;
    ChainEntry *entryPtr = &chainPtr->entries[index];
    Method *mPtr = entryPtr->method;
    Object *oPtr = chainPtr->object;

    /*
     * A run from the first entry is an outermost run. The object itself is
     * held by whoever started the run, so its flags stay writable even when
     * the method destroys it.
     */

    if (index == 0) {
	PreserveChainMethods(chainPtr);
    }

    /*
     * A class dismantled while the run went on (an earlier entry destroyed
     * it and the whole cascade has finished) has released its methods' and
     * its namespace's state; none of its methods may run any more.
     */

    if (mPtr->declaringClass != NULL
	    && (mPtr->declaringClass->flags & CLS_DYING)) {
	if (index == 0) {
	    ReleaseChainMethods(chainPtr);
	}
	Tcl_AppendResult(interp, "the class declaring the method has been "
		"destroyed", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DELETED", "CLASS", NULL);
	return TCL_ERROR;
    }

    /*
     * The object's filter mark belongs to the innermost running entry:
     * calls made while a filter (or any entry of a chain built without
     * filters) runs are built without filters in their turn.
     */

    int wasInFilter = oPtr->flags & OBJ_IN_FILTER;

    if (entryPtr->isFilter || (chainPtr->flags & CHAIN_NO_FILTERS)) {
	oPtr->flags |= OBJ_IN_FILTER;
    } else {
	oPtr->flags &= ~OBJ_IN_FILTER;
    }

    int result = mPtr->type->callProc(mPtr->clientData, interp, chainPtr,
	    objc, objv);

    oPtr->flags = (oPtr->flags & ~OBJ_IN_FILTER) | wasInFilter;
    if (index == 0) {
	ReleaseChainMethods(chainPtr);
    }
    return result;
}

int
Tcl_ObjectContextInvokeNext(Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv, int skip)
{
    CallChain *chainPtr = context;

    if (chainPtr->index + 1 >= chainPtr->numEntries) {
	return TCL_OK;
    }

    /*
     * The position and skip count are put back afterwards, so the calling
     * entry sees the same context after each continuation and may continue
     * more than once.
     */

    int savedIndex = chainPtr->index;
    int savedSkip = chainPtr->skip;

    chainPtr->index++;
    chainPtr->skip = skip;
    int result = InvokeChainEntry(interp, chainPtr, objc, objv);
    chainPtr->index = savedIndex;
    chainPtr->skip = savedSkip;
    return result;
}

/*
 * The context queries read the chain and change nothing; they are valid
 * while an entry of the chain runs.
 */

Method *
Tcl_ObjectContextMethod(ObjectContext *context)
{
    return context->entries[context->index].method;
}

int
Tcl_ObjectContextIsFiltering(ObjectContext *context)
{
    return context->entries[context->index].isFilter;
}

int
Tcl_ObjectContextSkippedArgs(ObjectContext *context)
{
    return context->skip;
}

Object *
Tcl_ObjectContextObject(ObjectContext *context)
{
    return context->object;
}
