/*
 * instance.cpp --
 *
 *	Tcl_NewObjectInstance, the one way objects come into being after
 *	bootstrap: allocation, class membership, the requested command name,
 *	promotion to a class when the class is a metaclass, and the constructor
 *	chain run with the interpreter's state saved around it, bracketed by the
 *	construction hooks that clients set on the classes of the object's
 *	way (core/constructhook.cpp).
 */

#include "veskPrivate.h"
#include <vector>

/*
 * Replaces the result with the message of a creation refused for a reason
 * that concerns the requested name, with the error code naming the rule and
 * the name; built here alone.
 */

static void
RefuseName(Tcl_Interp *interp, const char *name, const char *reason,
	const char *rule)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, "can't create object \"", name, "\": ", reason,
	    NULL);
    Tcl_SetErrorCode(interp, "VESK", "CREATE", rule, name, NULL);
}

void
RefuseEmptyName(Tcl_Interp *interp, const char *what)
{
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, what, " name must not be empty", NULL);
    Tcl_SetErrorCode(interp, "VESK", "CREATE", "EMPTY", what, NULL);
}

/*
 * Splits a requested command name, without creating namespaces, into its
 * namespace and its last part, before anything is made: a namespace that
 * does not exist and an empty last part (as in "::" or "a::") are refused
 * with the message in the interpreter.
 */

static int
ResolveRequestedName(Tcl_Interp *interp, const char *name,
	Namespace **nsPtrPtr, const char **simpleNamePtr)
{
    Namespace *altNsPtr, *cxtNsPtr;

    TclGetNamespaceForQualName(interp, name, NULL, TCL_NAMESPACE_ONLY,
	    nsPtrPtr, &altNsPtr, &cxtNsPtr, simpleNamePtr);
    if (*nsPtrPtr == NULL) {
	RefuseName(interp, name, "unknown namespace", "NAMESPACE");
	return TCL_ERROR;
    }
    if (*simpleNamePtr == NULL || **simpleNamePtr == '\0') {
	RefuseEmptyName(interp, "object");
	return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * The fully qualified command name of a requested name, split by
 * ResolveRequestedName, in a string that the caller frees; NULL with the
 * message in the interpreter when a command of that name exists. The
 * object's command is then made under that name, which nothing made in
 * between can take.
 */

static bool
RequestedCommandName(Tcl_Interp *interp, const char *name,
	Namespace *nsPtr, const char *simpleName, Tcl_DString *fullNamePtr)
{
    if (Tcl_FindHashEntry(&nsPtr->cmdTable, simpleName) != NULL) {
	RefuseName(interp, name, "command already exists with that name",
		"EXISTS");
	return false;
    }
    Tcl_DStringInit(fullNamePtr);
    Tcl_DStringAppend(fullNamePtr, nsPtr->fullName, -1);
    if (nsPtr != (Namespace *) Tcl_GetGlobalNamespace(interp)) {
	Tcl_DStringAppend(fullNamePtr, "::", 2);
    }
    Tcl_DStringAppend(fullNamePtr, simpleName, -1);
    return true;
}

static void
DiscardSavedState(Tcl_InterpState state)
{
    if (state != NULL) {
	Tcl_DiscardInterpState(state);
    }
}

/*
 * Runs the constructor chain of a new object, with the construction hooks
 * of its class's way (if any) before and after it. The object is held
 * across the chain and until its command has been deleted after a failure,
 * since the constructor or a hook may destroy it or its class. Returns
 * TCL_OK with the caller's interpreter state restored, or TCL_ERROR with
 * the constructor's error (or an error saying the constructor destroyed
 * the object) in the interpreter; in that case the object has been
 * destroyed.
 */

static int
RunConstructors(Tcl_Interp *interp, Object *oPtr, int objc,
	Tcl_Obj *const *objv, int skip)
{
    CallChain *chainPtr = GetCallChain(interp, oPtr, NULL, CHAIN_CONSTRUCTOR,
	    NULL, NULL);
    int hasConstructor = (chainPtr != NULL);
    int numHooks;
    const VeskConstructHook *const *wayHooks = ClassWayHooks(
	    GetFoundation(interp), oPtr->selfClass, &numHooks);

    if (!hasConstructor && numHooks == 0) {
	return TCL_OK;
    }

    /*
     * A hook may redefine the class graph, and so the class's cache of
     * hooks: the creation keeps its own list.
     */

    const VeskConstructHook *fewHooks[4];
    std::vector<const VeskConstructHook *> manyHooks;
    const VeskConstructHook **hooks = fewHooks;

    if (numHooks > 4) {
	manyHooks.assign(wayHooks, wayHooks + numHooks);
	hooks = manyHooks.data();
    } else if (numHooks > 0) {
	memcpy(fewHooks, wayHooks, numHooks * sizeof(VeskConstructHook *));
    }
    RecordHold objectHold(oPtr);
    Tcl_Obj *nameObj = ObjectNameValue(interp, oPtr);

    /*
     * The name is kept for the message about an object that its own
     * constructor destroyed: the teardown drops the object's cached copy.
     */

    Tcl_IncrRefCount(nameObj);

    /*
     * Constructors run inside the saved interpreter state. Hooks alone
     * leave the result as they found it themselves (veskExt.h), which
     * spares a creation without constructors the cost of the saving.
     */

    Tcl_InterpState state = hasConstructor
	    ? Tcl_SaveInterpState(interp, TCL_OK) : NULL;
    int code = TCL_OK;
    int numBefore = 0;

    if (numHooks > 0) {
	/*
	 * The hooks may run scripts that redefine constructors, and a chain
	 * holds its methods only while it runs: the chain that runs is built
	 * after them. Without a constructor before, there can be one after
	 * only if a class-level definition moved the epoch.
	 */

	Foundation *fPtr = GetFoundation(interp);
	int epoch = fPtr->epoch;

	if (chainPtr != NULL) {
	    ReleaseCallChain(chainPtr);
	}
	while (numBefore < numHooks && code == TCL_OK
		&& !(oPtr->flags & OBJ_DYING)) {
	    const VeskConstructHook *hookPtr = hooks[numBefore];

	    code = hookPtr->proc(hookPtr->clientData, interp, oPtr,
		    VESK_CONSTRUCT_BEFORE, hasConstructor, objc, objv, skip);
	    numBefore += (code == TCL_OK);
	}
	chainPtr = (code == TCL_OK && !(oPtr->flags & OBJ_DYING)
		&& (hasConstructor || fPtr->epoch != epoch))
		? GetCallChain(interp, oPtr, NULL, CHAIN_CONSTRUCTOR, NULL,
			NULL)
		: NULL;
    }
    if (chainPtr != NULL) {
	chainPtr->flags |= CHAIN_CONSTRUCTOR;
	chainPtr->skip = skip;
	code = InvokeChainEntry(interp, chainPtr, objc, objv);
	ReleaseCallChain(chainPtr);
    }

    /*
     * Every hook that accepted the object hears the end, in reverse order,
     * also of a failed creation (a hook may have state to undo).
     */

    while (numBefore > 0) {
	const VeskConstructHook *hookPtr = hooks[--numBefore];
	int hookCode = hookPtr->proc(hookPtr->clientData, interp, oPtr,
		VESK_CONSTRUCT_AFTER, hasConstructor, objc, objv, skip);

	if (code == TCL_OK) {
	    code = hookCode;
	}
    }

    if (oPtr->flags & OBJ_DYING) {
	/*
	 * The constructor destroyed the object. An error it raised is kept;
	 * otherwise the caller learns why it gets no object.
	 */

	DiscardSavedState(state);
	if (code == TCL_OK) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, "object \"", TclGetString(nameObj),
		    "\" was destroyed by its constructor", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "CREATE", "DESTROYED",
		    TclGetString(nameObj), NULL);
	}
	code = TCL_ERROR;
    } else if (code != TCL_OK) {
	DiscardSavedState(state);
	Tcl_DeleteCommandFromToken(interp, oPtr->command);
    } else if (state != NULL) {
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
	Tcl_SetErrorCode(interp, "VESK", "CREATE", "DYING", NULL);
	return NULL;
    }

    /*
     * A requested name is checked before anything is made: a refused
     * creation leaves nothing behind and runs no destructor.
     */

    Tcl_DString fullName;
    Object *oPtr;

    if (name == NULL) {
	oPtr = MakeObject(interp, NULL, nsName);
    } else {
	Namespace *nameNsPtr;
	const char *simpleName;

	if (ResolveRequestedName(interp, name, &nameNsPtr, &simpleName)
		!= TCL_OK || !RequestedCommandName(interp, name, nameNsPtr,
		simpleName, &fullName)) {
	    return NULL;
	}
	oPtr = MakeObject(interp, Tcl_DStringValue(&fullName), nsName);
	Tcl_DStringFree(&fullName);
    }
    oPtr->selfClass = clsPtr;
    LinkInstance(oPtr, clsPtr, &oPtr->classListing);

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
