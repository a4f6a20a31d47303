/*
 * instance.cpp --
 *
 *	Tcl_NewObjectInstance, the one way objects come into being after
 *	bootstrap: allocation, class membership, the requested command name,
 *	promotion to a class when the class is a metaclass, and the constructor
 *	chain run with the interpreter's state saved around it, bracketed by the
 *	construction hooks that clients set on the classes of the object's
 *	way (core/constructhook.cpp); and the same creation on Tcl 8.6's
 *	non-recursive engine for the creation methods, whose constructors may
 *	yield.
 */

#include "veskPrivate.h"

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
 * The constructor chain of a new object runs with the construction hooks of
 * its class's way (if any) before and after it, in three steps:
 * StartConstruction (the hooks before, the chain to run), the chain (run by
 * the caller: recursively for native callers of Tcl_NewObjectInstance, on
 * the non-recursive engine for the creation methods), and EndConstruction
 * (the hooks after, and the outcome). The record of a creation between the
 * steps lives on the caller's stack or, on the engine, on Tcl's evaluation
 * stack, so it holds nothing that needs a destructor.
 *
 * The object is held from the start to the end and until its command has
 * been deleted after a failure, since the constructor or a hook may
 * destroy it or its class; the end gives that hold up.
 */

#define CONSTRUCTION_FEW_HOOKS 4

typedef struct Construction {
    Object *oPtr;
    CallChain *chainPtr;	/* The chain to run, or NULL. */
    Tcl_Obj *nameObj;		/* Held for the message about an object that
				 * its own constructor destroyed: the
				 * teardown drops the object's cached copy. */
    Tcl_InterpState state;	/* The caller's, restored on success; NULL
				 * when no constructor runs. */
    const VeskConstructHook **hooks;
				/* The creation's own list of the way's
				 * hooks (a hook may redefine the class graph,
				 * and so the class's cache of them):
				 * fewHooks, or allocated for more. */
    const VeskConstructHook *fewHooks[CONSTRUCTION_FEW_HOOKS];
    int numHooks;
    int numBefore;		/* Hooks that accepted the object. */
    int hasConstructor;
    int code;			/* Of the hooks before the chain. */
    int objc;
    Tcl_Obj *const *objv;
    int skip;
    int wasInFilter;		/* The object's filter mark before the run
				 * on the engine. */
} Construction;

/*
 * Returns false when there is nothing to run (no constructor, no hook): the
 * creation is then complete. Otherwise the record is set up, with the
 * chain to run or none (a hook failed, or destroyed the object).
 */

static bool
StartConstruction(Tcl_Interp *interp, Object *oPtr, int objc,
	Tcl_Obj *const *objv, int skip, Construction *cPtr)
{
    CallChain *chainPtr = GetCallChain(interp, oPtr, NULL, CHAIN_CONSTRUCTOR,
	    NULL, NULL);
    int hasConstructor = (chainPtr != NULL);
    int numHooks;
    const VeskConstructHook *const *wayHooks = ClassWayHooks(
	    GetFoundation(interp), oPtr->selfClass, &numHooks);

    if (!hasConstructor && numHooks == 0) {
	return false;
    }

    cPtr->hooks = cPtr->fewHooks;
    if (numHooks > CONSTRUCTION_FEW_HOOKS) {
	cPtr->hooks = (const VeskConstructHook **)
		VeskAlloc(numHooks * sizeof(VeskConstructHook *));
    }
    if (numHooks > 0) {
	memcpy(cPtr->hooks, wayHooks, numHooks * sizeof(VeskConstructHook *));
    }
    cPtr->numHooks = numHooks;
    cPtr->numBefore = 0;
    HoldRecord(oPtr);
    cPtr->oPtr = oPtr;
    cPtr->nameObj = ObjectNameValue(interp, oPtr);
    Tcl_IncrRefCount(cPtr->nameObj);

    /*
     * Constructors run inside the saved interpreter state. Hooks alone
     * leave the result as they found it themselves (veskExt.h), which
     * spares a creation without constructors the cost of the saving.
     */

    cPtr->state = hasConstructor ? Tcl_SaveInterpState(interp, TCL_OK) : NULL;
    cPtr->hasConstructor = hasConstructor;
    cPtr->code = TCL_OK;
    cPtr->objc = objc;
    cPtr->objv = objv;
    cPtr->skip = skip;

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
	while (cPtr->numBefore < numHooks && cPtr->code == TCL_OK
		&& !(oPtr->flags & OBJ_DYING)) {
	    const VeskConstructHook *hookPtr = cPtr->hooks[cPtr->numBefore];

	    cPtr->code = hookPtr->proc(hookPtr->clientData, interp, oPtr,
		    VESK_CONSTRUCT_BEFORE, hasConstructor, objc, objv, skip);
	    cPtr->numBefore += (cPtr->code == TCL_OK);
	}
	chainPtr = (cPtr->code == TCL_OK && !(oPtr->flags & OBJ_DYING)
		&& (hasConstructor || fPtr->epoch != epoch))
		? GetCallChain(interp, oPtr, NULL, CHAIN_CONSTRUCTOR, NULL,
			NULL)
		: NULL;
    }
    if (chainPtr != NULL) {
	chainPtr->flags |= CHAIN_CONSTRUCTOR;
	chainPtr->skip = skip;
    }
    cPtr->chainPtr = chainPtr;
    return true;
}

/*
 * Takes the chain's completion code (or the hooks', when no chain ran) and
 * returns TCL_OK with the caller's interpreter state restored, or TCL_ERROR
 * with the constructor's error (or an error saying the constructor
 * destroyed the object) in the interpreter; in that case the object has
 * been destroyed. A constructor whose coroutine was deleted while it was
 * suspended fails the creation in the same way, except that the object's
 * destructors do not run: the coroutine's stack is being unwound and runs
 * no more scripts.
 */

static int
EndConstruction(Tcl_Interp *interp, Construction *cPtr, int code)
{
    Object *oPtr = cPtr->oPtr;

    if (cPtr->chainPtr != NULL) {
	ReleaseCallChain(cPtr->chainPtr);
	cPtr->chainPtr = NULL;
    }

    /*
     * Every hook that accepted the object hears the end, in reverse order,
     * also of a failed creation (a hook may have state to undo).
     */

    while (cPtr->numBefore > 0) {
	const VeskConstructHook *hookPtr = cPtr->hooks[--cPtr->numBefore];
	int hookCode = hookPtr->proc(hookPtr->clientData, interp, oPtr,
		VESK_CONSTRUCT_AFTER, cPtr->hasConstructor, cPtr->objc,
		cPtr->objv, cPtr->skip);

	if (code == TCL_OK) {
	    code = hookCode;
	}
    }
    if (cPtr->hooks != cPtr->fewHooks) {
	VeskFree(cPtr->hooks);
    }

    if (oPtr->flags & OBJ_DYING) {
	/*
	 * The constructor destroyed the object. An error it raised is kept;
	 * otherwise the caller learns why it gets no object.
	 */

	DiscardSavedState(cPtr->state);
	if (code == TCL_OK) {
	    Tcl_ResetResult(interp);
	    Tcl_AppendResult(interp, "object \"", TclGetString(cPtr->nameObj),
		    "\" was destroyed by its constructor", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "CREATE", "DESTROYED",
		    TclGetString(cPtr->nameObj), NULL);
	}
	code = TCL_ERROR;
    } else if (code != TCL_OK) {
	DiscardSavedState(cPtr->state);
	if (((Interp *) interp)->execEnvPtr->rewind) {
	    VeskDestroyWithoutDestructors(interp, oPtr);
	} else {
	    Tcl_DeleteCommandFromToken(interp, oPtr->command);
	}
    } else if (cPtr->state != NULL) {
	Tcl_RestoreInterpState(interp, cPtr->state);
    }
    Tcl_DecrRefCount(cPtr->nameObj);
    LetGoRecord(oPtr);
    return code == TCL_OK ? TCL_OK : TCL_ERROR;
}

/*
 * The recursive run, for native callers.
 */

static int
RunConstructors(Tcl_Interp *interp, Object *oPtr, int objc,
	Tcl_Obj *const *objv, int skip)
{
    Construction construction;

    if (!StartConstruction(interp, oPtr, objc, objv, skip, &construction)) {
	return TCL_OK;
    }

    int code = construction.code;

    if (construction.chainPtr != NULL) {
	code = InvokeChainEntry(interp, construction.chainPtr, objc, objv);
    }
    return EndConstruction(interp, &construction, code);
}

/*
 * Makes the object of a new instance, before its constructors: allocation,
 * class membership, the requested name, promotion to a class. NULL with
 * the message in the interpreter when the class is dying or the name is
 * refused.
 */

static Object *
MakeInstanceObject(Tcl_Interp *interp, Class *clsPtr, const char *name,
	const char *nsName)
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
    return oPtr;
}

Object *
Tcl_NewObjectInstance(Tcl_Interp *interp, Class *clsPtr, const char *name,
	const char *nsName, int objc, Tcl_Obj *const *objv, int skip)
{
    Object *oPtr = MakeInstanceObject(interp, clsPtr, name, nsName);

    if (oPtr == NULL || (objc >= 0
	    && RunConstructors(interp, oPtr, objc, objv, skip) != TCL_OK)) {
	return NULL;
    }
    return oPtr;
}

/*
 * The creation of an instance on the non-recursive engine, for the creation
 * methods: the constructor chain runs above a tailcall point of its own, and
 * a constructor may yield from a coroutine; the object exists meanwhile as
 * it does while its constructor runs. The completion code comes to the
 * callback, which leaves the new object's name as the result on success.
 */

static Tcl_NRPostProc FinishNRConstruction;

int
VeskNRNewObjectInstance(Tcl_Interp *interp, Class *clsPtr, const char *name,
	const char *nsName, int objc, Tcl_Obj *const *objv, int skip)
{
    Object *oPtr = MakeInstanceObject(interp, clsPtr, name, nsName);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    Construction *cPtr = (Construction *)
	    TclStackAlloc(interp, sizeof(Construction));

    if (!StartConstruction(interp, oPtr, objc, objv, skip, cPtr)) {
	TclStackFree(interp, cPtr);
	Tcl_SetObjResult(interp, ObjectNameValue(interp, oPtr));
	return TCL_OK;
    }

    CallChain *chainPtr = cPtr->chainPtr;

    if (chainPtr == NULL) {
	int code = EndConstruction(interp, cPtr, cPtr->code);

	TclStackFree(interp, cPtr);
	if (code == TCL_OK) {
	    Tcl_SetObjResult(interp, ObjectNameValue(interp, oPtr));
	}
	return code;
    }

    /*
     * The run of the chain belongs to the callback, which runs however the
     * run ends (also when a coroutine suspended in a constructor is
     * deleted). The record goes last: everything the chain puts on Tcl's
     * stack lies above it.
     */

    cPtr->wasInFilter = oPtr->flags & OBJ_IN_FILTER;
    BeginChainRun(chainPtr);
    Tcl_NRAddCallback(interp, FinishNRConstruction, cPtr, NULL, NULL, NULL);
    return NRInvokeEntryAtTailcallPoint(interp, chainPtr, objc, objv);
}

static int
FinishNRConstruction(ClientData data[], Tcl_Interp *interp, int result)
{
    Construction *cPtr = (Construction *) data[0];
    Object *oPtr = cPtr->oPtr;

    oPtr->flags = (oPtr->flags & ~OBJ_IN_FILTER) | cPtr->wasInFilter;
    EndChainRun(cPtr->chainPtr);

    /*
     * A successful end leaves the object alive, held by its namespace, for
     * its name to be the result.
     */

    int code = EndConstruction(interp, cPtr, result);

    TclStackFree(interp, cPtr);
    if (code == TCL_OK) {
	Tcl_SetObjResult(interp, ObjectNameValue(interp, oPtr));
    }
    return code;
}
