/*
 * instance.cpp --
 *
 *	Tcl_NewObjectInstance, the one way objects come into being after
 *	bootstrap: allocation, class membership, the requested command name,
 *	promotion to a class when the class is a metaclass, and the constructor
 *	chain run with the interpreter's state saved around it.
 */

#include "veskPrivate.h"

/*
 * Gives a freshly made object the requested command name. The name is split
 * without creating namespaces: when its namespace part names no existing
 * namespace the object silently keeps its generated name. Returns TCL_ERROR
 * with the message in the interpreter when the name is already taken; the
 * caller then destroys the object.
 */

static int
ApplyRequestedName(Tcl_Interp *interp, Object *oPtr, const char *name)
{
    Tcl_Obj *currentName = Tcl_NewObj();
    Namespace *nsPtr, *altNsPtr, *cxtNsPtr;
    const char *simpleName;
    int code = TCL_OK;

    Tcl_IncrRefCount(currentName);
    Tcl_GetCommandFullName(interp, oPtr->command, currentName);
    TclGetNamespaceForQualName(interp, name, NULL, TCL_NAMESPACE_ONLY,
	    &nsPtr, &altNsPtr, &cxtNsPtr, &simpleName);

    if (nsPtr != NULL && simpleName != NULL) {
	Tcl_Obj *requested = Tcl_NewStringObj(nsPtr->fullName, -1);

	Tcl_IncrRefCount(requested);
	if (nsPtr != (Namespace *) Tcl_GetGlobalNamespace(interp)) {
	    Tcl_AppendToObj(requested, "::", 2);
	}
	Tcl_AppendToObj(requested, simpleName, -1);

	/*
	 * A name that resolves to the generated one (the namespace name passed
	 * as the object name too) needs no rename.
	 */

	if (strcmp(TclGetString(requested), TclGetString(currentName)) != 0
		&& TclRenameCommand(interp, TclGetString(currentName),
		name) != TCL_OK) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, "can't create object \"", name,
		    "\": command already exists with that name", NULL);
	    code = TCL_ERROR;
	}
	Tcl_DecrRefCount(requested);
    }
    Tcl_DecrRefCount(currentName);
    return code;
}

/*
 * Runs the constructor chain of a new object. The object is held across the
 * chain and until its command has been deleted after a failure, since the
 * constructor may destroy it or its class. Returns TCL_OK with the caller's
 * interpreter state restored, or TCL_ERROR with the constructor's error (or
 * an error saying the constructor destroyed the object) in the interpreter;
 * in that case the object has been destroyed.
 */

static int
RunConstructors(Tcl_Interp *interp, Object *oPtr, int objc,
	Tcl_Obj *const *objv, int skip)
{
    CallChain *chainPtr = GetCallChain(GetFoundation(interp), oPtr, NULL,
	    CHAIN_CONSTRUCTOR, NULL);

    if (chainPtr == NULL) {
	return TCL_OK;
    }

    RecordHold objectHold(oPtr);
    Tcl_Obj *nameObj = ObjectNameValue(interp, oPtr);

    /*
     * The name is kept for the message about an object that its own
     * constructor destroyed: the teardown drops the object's cached copy.
     */

    Tcl_IncrRefCount(nameObj);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);

    chainPtr->flags |= CHAIN_CONSTRUCTOR;
    chainPtr->skip = skip;
    int code = InvokeChainEntry(interp, chainPtr, objc, objv);
    ReleaseCallChain(chainPtr);

    if (oPtr->flags & OBJ_DYING) {
	/*
	 * The constructor destroyed the object. An error it raised is kept;
	 * otherwise the caller learns why it gets no object.
	 */

	Tcl_DiscardInterpState(state);
	if (code == TCL_OK) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, "object \"", TclGetString(nameObj),
		    "\" was destroyed by its constructor", NULL);
	}
	code = TCL_ERROR;
    } else if (code != TCL_OK) {
	Tcl_DiscardInterpState(state);
	Tcl_DeleteCommandFromToken(interp, oPtr->command);
    } else {
	Tcl_RestoreInterpState(interp, state);
    }
    Tcl_DecrRefCount(nameObj);
    return code == TCL_OK ? TCL_OK : TCL_ERROR;
}

Object *
Tcl_NewObjectInstance(Tcl_Interp *interp, Class *clsPtr, const char *name,
	const char *nsName, int objc, Tcl_Obj *const *objv, int skip)
{
    Foundation *fPtr = GetFoundation(interp);

    /*
     * An instance made while its class is being torn down would outlive the
     * class's lists of dependents, which teardown has already detached.
     * CLS_DYING is tested first: once it is set the class's object may be
     * gone.
     */

    if ((clsPtr->flags & CLS_DYING) || (clsPtr->object->flags & OBJ_DYING)) {
	Tcl_ResetResult(interp);
	Tcl_AppendResult(interp, "can't create object: its class is being "
		"destroyed", NULL);
	return NULL;
    }

    Object *oPtr = MakeObject(interp, NULL, nsName);

    oPtr->selfClass = clsPtr;
    LinkInstance(oPtr, clsPtr, &oPtr->classListing);

    if (name != NULL && ApplyRequestedName(interp, oPtr, name) != TCL_OK) {
	Tcl_DeleteCommandFromToken(interp, oPtr->command);
	return NULL;
    }

    if (VeskIsReachable(fPtr->classClass, clsPtr)) {
	Class *newClsPtr = MakeClass(interp, oPtr, fPtr);

	oPtr->selfClass = clsPtr;
	LinkSubclass(newClsPtr, fPtr->objectClass,
		ClassArrayListings(newClsPtr->superclasses, 1));
    }

    if (objc >= 0 && RunConstructors(interp, oPtr, objc, objv, skip)
	    != TCL_OK) {
	return NULL;
    }
    return oPtr;
}
