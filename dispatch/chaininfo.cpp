/*
 * chaininfo.cpp --
 *
 *	The description of the call chain that a call would run, for the
 *	extension table: the chain is the one GetCallChain hands a call with
 *	the same name and visibility, built (or found) by the same code, and
 *	is described entry by entry as {kind declarer type}. For a class, the
 *	chain is the one an instance with no definitions of its own would
 *	get.
 */

#include "veskPrivate.h"

/*
 * The name a method's type goes by in the description: procedural methods
 * are "method", every other type its own name.
 */

static const char *
DescribedTypeName(const Method *mPtr)
{
    return (mPtr->type == &procedureMethodType) ? "method"
	    : mPtr->type->name;
}

static Tcl_Obj *
DescribeChain(Tcl_Interp *interp, const CallChain *chainPtr)
{
    Tcl_Obj *listObj = Tcl_NewObj();

    for (int i = 0; i < chainPtr->numEntries; i++) {
	const ChainEntry *entryPtr = &chainPtr->entries[i];
	const Method *mPtr = entryPtr->method;
	Object *declarerPtr = (mPtr->declaringClass != NULL)
		? mPtr->declaringClass->object : mPtr->declaringObject;
	const char *kind = entryPtr->isFilter ? "filter"
		: (chainPtr->flags & CHAIN_UNKNOWN) ? "unknown" : "method";
	Tcl_Obj *words[3] = {
	    Tcl_NewStringObj(kind, -1),
	    ObjectNameValue(interp, declarerPtr),
	    Tcl_NewStringObj(DescribedTypeName(mPtr), -1)
	};

	Tcl_ListObjAppendElement(NULL, listObj, Tcl_NewListObj(3, words));
    }
    return listObj;
}

/*
 * Exactly one of oPtr and clsPtr is given. Returns a list value (empty when
 * not even "unknown" would run); it never fails.
 */

Tcl_Obj *
VeskDescribeCallChain(Tcl_Interp *interp, Object *oPtr, Class *clsPtr,
	Tcl_Obj *nameObj, int isPrivate)
{
    Object instance;

    if (oPtr == NULL) {
	/*
	 * An instance of the class with nothing of its own: only the fields
	 * the chain builder reads of an object are set. Nothing is cached
	 * for it, and the chain is released before the record goes.
	 */

	memset(&instance, 0, sizeof(instance));
	instance.selfClass = clsPtr;
	instance.methods = EmptyMethodTable();
	instance.serial = -1;
	oPtr = &instance;
    }

    /*
     * A fresh name value: the caller's keeps whatever it carries.
     */

    Tcl_Obj *freshName = Tcl_NewStringObj(TclGetString(nameObj), -1);

    Tcl_IncrRefCount(freshName);
    CallChain *chainPtr = GetCallChain(interp, oPtr, freshName,
	    isPrivate ? 0 : CHAIN_PUBLIC, NULL, NULL);
    Tcl_DecrRefCount(freshName);

    Tcl_Obj *listObj = (chainPtr != NULL) ? DescribeChain(interp, chainPtr)
	    : Tcl_NewObj();

    if (chainPtr != NULL) {
	ReleaseCallChain(chainPtr);
    }
    return listObj;
}
