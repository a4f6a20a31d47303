/*
 * invoke.cpp --
 *
 *	Running a call chain one entry at a time: the run of the entry at the
 *	chain's position on Tcl 8.6's non-recursive engine, the same run above
 *	a tailcall point of its own (so that "tailcall" in the entry's body has
 *	a place to splice into) and as a nested, recursive run for native
 *	callers and for constructors and destructors, the continuation to the
 *	next entry for native callers, the start and end of a run (which holds
 *	the chain's methods), the object's filter mark, and the four queries
 *	of the running call context.
 *
 *	Procedural, forwarded and built-in methods have non-recursive
 *	implementations of their own (a built-in one runs on the engine where
 *	its table row says so), and so have the clients' method types whose
 *	NR call procedure the client named (through the extension table); the
 *	entry of any other method type calls its callProc, whose C code
 *	cannot be suspended, as with any C command of Tcl that is not written
 *	for the non-recursive engine.
 */

#include "veskPrivate.h"
#include <atomic>

/*
 * Holds every method of the chain, in order, so that a method deleted while
 * the chain runs stays allocated (and reachable by continuing) until the run
 * ends. The declaring class of each class method, and the class whose
 * filter list named a filter entry, are held too: a script run by an earlier
 * entry may destroy them, and later entries (and "self filter") must still
 * be able to read them and see that they are gone.
 */

static void
HoldChainMethods(CallChain *chainPtr)
{
    for (int i = 0; i < chainPtr->numEntries; i++) {
	ChainEntry *entryPtr = &chainPtr->entries[i];

	assert(entryPtr->method->type != NULL);
	assert(entryPtr->isFilter || entryPtr->filterDeclarer == NULL);
	HoldRecord(entryPtr->method);
	if (entryPtr->method->declaringClass != NULL) {
	    HoldRecord(entryPtr->method->declaringClass);
	}
	if (entryPtr->filterDeclarer != NULL) {
	    HoldRecord(entryPtr->filterDeclarer);
	}
    }
}

static void
LetGoChainMethods(CallChain *chainPtr)
{
    for (int i = 0; i < chainPtr->numEntries; i++) {
	ChainEntry *entryPtr = &chainPtr->entries[i];

	if (entryPtr->filterDeclarer != NULL) {
	    LetGoRecord(entryPtr->filterDeclarer);
	}
	if (entryPtr->method->declaringClass != NULL) {
	    LetGoRecord(entryPtr->method->declaringClass);
	}
	LetGoRecord(entryPtr->method);
    }
}

/*
 * A run of a chain: from the call that starts it at rest to its end. The
 * run owns the chain's position and skip count (GetCallChain hands a
 * running chain to no other call) and holds the chain's methods. Whoever
 * starts the run also holds the chain's object, so its flags stay writable
 * even when a method destroys it.
 */

void
BeginChainRun(CallChain *chainPtr)
{
    assert(!chainPtr->isRunning);
    chainPtr->isRunning = 1;
    HoldChainMethods(chainPtr);
}

void
EndChainRun(CallChain *chainPtr)
{
    assert(chainPtr->isRunning);
    LetGoChainMethods(chainPtr);
    chainPtr->index = 0;
    chainPtr->isRunning = 0;
}

/*
 * The object's filter mark belongs to the innermost running entry: calls
 * made while a filter (or any entry of a chain built without filters) runs
 * are built without filters in their turn. Whoever runs an entry puts the
 * mark back when it returns: "next" by marking for its own entry again, a
 * run's starter by restoring what the mark was before.
 */

void
SetEntryFilterMark(CallChain *chainPtr)
{
    Object *oPtr = chainPtr->object;

    if (chainPtr->entries[chainPtr->index].isFilter
	    || (chainPtr->flags & CHAIN_NO_FILTERS)) {
	oPtr->flags |= OBJ_IN_FILTER;
    } else {
	oPtr->flags &= ~OBJ_IN_FILTER;
    }
}

/*
 * A client's method type that runs on the engine, and its NR call
 * procedure, named for one interpreter (extension table). The types are
 * few, so the Foundation keeps them in a plain array.
 */

typedef struct NRTypeEntry {
    const MethodType *type;
    VeskMethodCallProc *nrProc;
} NRTypeEntry;

void
VeskSetMethodTypeNRProc(Tcl_Interp *interp, const MethodType *typePtr,
	VeskMethodCallProc *nrProc)
{
    Foundation *fPtr = GetFoundation(interp);
    int i = 0;

    while (i < fPtr->numNRTypes && fPtr->nrTypes[i].type != typePtr) {
	i++;
    }
    if (nrProc == NULL) {
	if (i < fPtr->numNRTypes) {
	    fPtr->nrTypes[i] = fPtr->nrTypes[--fPtr->numNRTypes];
	}
	return;
    }
    if (i == fPtr->numNRTypes) {
	fPtr->nrTypes = (NRTypeEntry *) VeskRealloc(fPtr->nrTypes,
		(i + 1) * sizeof(NRTypeEntry));
	fPtr->nrTypes[i].type = typePtr;
	fPtr->numNRTypes++;
    }
    fPtr->nrTypes[i].nrProc = nrProc;
}

/*
 * Calls the running entry's method, of a client's type: through the NR call
 * procedure the client named for the type in the interpreter, else through
 * its callProc, which runs to completion.
 */

static int
InvokeClientMethod(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    const MethodType *typePtr = context->entries[context->index].method->type;
    Foundation *fPtr = context->foundation;

    for (int i = 0; i < fPtr->numNRTypes; i++) {
	if (fPtr->nrTypes[i].type == typePtr) {
	    return fPtr->nrTypes[i].nrProc(clientData, interp, context, objc,
		    objv);
	}
    }
    return typePtr->callProc(clientData, interp, context, objc, objv);
}

/*
 * The procedure that runs a method of the type on the engine: the system's
 * own types' non-recursive implementations, checked first so that their
 * calls never look at the clients' registrations, else InvokeClientMethod.
 */

static inline VeskMethodCallProc *
NRCallProcOf(const MethodType *typePtr)
{
    if (typePtr == &procedureMethodType) {
	return NRInvokeProcMethod;
    }
    if (typePtr == &forwardMethodType) {
	return NRInvokeForwardMethod;
    }
    if (typePtr == &coreMethodType) {
	return NRInvokeCoreMethod;
    }
    return InvokeClientMethod;
}

/*
 * Runs a method type's non-recursive implementation to completion in a
 * nested trampoline: the callProc of the types that have one (the clients'
 * too, through the extension table), for native callers.
 */

typedef struct NRMethodCall {
    VeskMethodCallProc *nrProc;
    ClientData clientData;
    ObjectContext *context;
} NRMethodCall;

static int
RunNRMethodCall(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    NRMethodCall *callPtr = (NRMethodCall *) clientData;

    return callPtr->nrProc(callPtr->clientData, interp, callPtr->context,
	    objc, objv);
}

int
VeskCallToCompletion(VeskMethodCallProc *nrProc, ClientData clientData,
	Tcl_Interp *interp, ObjectContext *context, int objc,
	Tcl_Obj *const *objv)
{
    NRMethodCall call = { nrProc, clientData, context };

    return Tcl_NRCallObjProc(interp, RunNRMethodCall, &call, objc, objv);
}

/*
 * Runs the entry at the chain's position, within a run.
 */

int
NRInvokeChainEntry(Tcl_Interp *interp, CallChain *chainPtr, int objc,
	Tcl_Obj *const *objv)
{
    Method *mPtr = chainPtr->entries[chainPtr->index].method;

    assert(chainPtr->isRunning);

    /*
     * A class dismantled while the run went on (an earlier entry destroyed
     * it and the whole cascade has finished) has released its methods' and
     * its namespace's state; none of its methods may run any more.
     */

    if (mPtr->declaringClass != NULL
	    && (mPtr->declaringClass->flags & CLS_DYING)) {
	Tcl_AppendResult(interp, "the class declaring the method has been "
		"destroyed", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DELETED", "CLASS", NULL);
	return TCL_ERROR;
    }
    SetEntryFilterMark(chainPtr);

    return NRCallProcOf(mPtr->type)(mPtr->clientData, interp, chainPtr,
	    objc, objv);
}

/*
 * Tailcall points. For every command it evaluates, Tcl's engine keeps a
 * callback under the command's own that ends the evaluation: it counts the
 * nesting level down and runs the command that a body's "tailcall" has
 * spliced into it, in the frame current then, its result becoming the
 * command's. A method reached through "next", and a constructor or
 * destructor, is not a command that the interpreter evaluated, so its entry
 * is run above a tailcall point of its own: a tailcall in its body then
 * runs as soon as the method returns, in the frame of the method's caller,
 * with the method's result, as a proc's would; and there always is a place
 * to splice into. The point counts as a nested evaluation against the
 * interpreter's recursion limit.
 *
 * There are two ways to make one. The fast way pushes a callback of Tcl's
 * own end-of-command procedure directly. Tcl does not export that
 * procedure (its own command redirectors push it through an internal
 * routine), so it is learnt once per process at load, by evaluating a
 * command of this file's and reading the callback that TclNREvalObjv left
 * under the command's dispatch; the shape of Tcl's callback stack is
 * checked on the way. Where the check fails (a Tcl whose engine keeps its
 * callbacks otherwise), the entry is run as a surrogate command of its
 * own, evaluated by TclNREvalObjv, which pushes that callback itself
 * (about 450 instructions more per "next"). The environment variable
 * VESK_TEST_TAILCALL set to "surrogate" when the library is first loaded
 * forces the second way; it is there for the tests, which run on both.
 */

static std::atomic<bool> tailcallWayChosen;
static std::atomic<Tcl_NRPostProc *> commandEndProc;	/* NULL: the
							 * surrogate way. */

static int
ProbeCmd(ClientData clientData, Tcl_Interp *, int, Tcl_Obj *const *)
{
    *(int *) clientData = 1;
    return TCL_OK;
}

/*
 * Evaluates a probe command and returns the end-of-command procedure that
 * Tcl left under its dispatch, or NULL when the stack did not have the
 * expected shape. The interpreter is left as it was.
 */

static Tcl_NRPostProc *
LearnCommandEndProc(Tcl_Interp *interp)
{
    Interp *iPtr = (Interp *) interp;
    NRE_callback *rootPtr = TOP_CB(interp);
    NRE_callback *deferredPtr = iPtr->deferredCallbacks;
    int levels = iPtr->numLevels;
    int ran = 0;
    Command command;
    Tcl_Obj *wordObj = Tcl_NewStringObj("probe", -1);

    memset(&command, 0, sizeof(Command));
    command.refCount = 1;
    command.nsPtr = iPtr->globalNsPtr;
    command.objProc = ProbeCmd;
    command.objClientData = &ran;
    command.nreProc = ProbeCmd;
    Tcl_IncrRefCount(wordObj);
    iPtr->deferredCallbacks = NULL;
    (void) TclNREvalObjv(interp, 1, &wordObj, TCL_EVAL_NOERR, &command);

    NRE_callback *dispatchPtr = TOP_CB(interp);
    NRE_callback *endPtr = (dispatchPtr != rootPtr)
	    ? dispatchPtr->nextPtr : NULL;
    bool plausible = endPtr != NULL && endPtr->nextPtr == rootPtr
	    && endPtr->data[0] == NULL && endPtr->data[1] == NULL
	    && iPtr->numLevels == levels + 1;
    Tcl_NRPostProc *procPtr = plausible ? endPtr->procPtr : NULL;
    int result = TclNRRunCallbacks(interp, TCL_OK, rootPtr);

    plausible = plausible && ran && result == TCL_OK
	    && iPtr->numLevels == levels && TOP_CB(interp) == rootPtr;
    iPtr->deferredCallbacks = deferredPtr;
    Tcl_DecrRefCount(wordObj);
    Tcl_ResetResult(interp);
    return plausible ? procPtr : NULL;
}

void
VeskChooseTailcallWay(Tcl_Interp *interp)
{
    if (tailcallWayChosen.load(std::memory_order_acquire)) {
	return;
    }

    const char *forced = getenv("VESK_TEST_TAILCALL");
    bool surrogate = (forced != NULL && strcmp(forced, "surrogate") == 0);

    commandEndProc.store(surrogate ? NULL : LearnCommandEndProc(interp),
	    std::memory_order_relaxed);
    tailcallWayChosen.store(true, std::memory_order_release);
}

/*
 * The surrogate: a command record of the call's own, in no namespace, on
 * Tcl's evaluation stack below everything the entry allocates there; it
 * goes once the command has returned. Its command starts with one
 * reference, so that Tcl's own references (taken by traces) never free it.
 * Interpreter-wide execution traces see the words of the call ("next" and
 * its arguments, the creating command's) or, for a destructor, its name;
 * the entry receives the call's own.
 */

typedef struct EntryCommand {
    Command command;		/* The surrogate; its objClientData is this
				 * record. */
    CallChain *chainPtr;
    int objc;			/* The words the entry receives. */
    Tcl_Obj *const *objv;
} EntryCommand;

static int
RunEntryCommand(ClientData clientData, Tcl_Interp *interp, int,
	Tcl_Obj *const *)
{
    EntryCommand *ecPtr = (EntryCommand *) clientData;

    return NRInvokeChainEntry(interp, ecPtr->chainPtr, ecPtr->objc,
	    ecPtr->objv);
}

static int
RunEntryCommandRecursively(ClientData clientData, Tcl_Interp *interp,
	int objc, Tcl_Obj *const *objv)
{
    return Tcl_NRCallObjProc(interp, RunEntryCommand, clientData, objc, objv);
}

static int
FreeEntryCommand(ClientData data[], Tcl_Interp *interp, int result)
{
    TclStackFree(interp, data[0]);
    return result;
}

int
NRInvokeEntryAsCommand(Tcl_Interp *interp, CallChain *chainPtr, int objc,
	Tcl_Obj *const *objv)
{
    EntryCommand *ecPtr = (EntryCommand *)
	    TclStackAlloc(interp, sizeof(EntryCommand));

    memset(&ecPtr->command, 0, sizeof(Command));
    ecPtr->command.refCount = 1;
    ecPtr->command.nsPtr = ((Interp *) interp)->globalNsPtr;
    ecPtr->command.objProc = RunEntryCommandRecursively;
    ecPtr->command.objClientData = ecPtr;
    ecPtr->command.nreProc = RunEntryCommand;
    ecPtr->chainPtr = chainPtr;
    ecPtr->objc = objc;
    ecPtr->objv = objv;
    Tcl_NRAddCallback(interp, FreeEntryCommand, ecPtr, NULL, NULL, NULL);
    if (objc == 0) {
	return TclNREvalObjv(interp, 1, &chainPtr->foundation->destructorName,
		TCL_EVAL_NOERR, &ecPtr->command);
    }
    return TclNREvalObjv(interp, objc, objv, TCL_EVAL_NOERR,
	    &ecPtr->command);
}

int
NRInvokeEntryAtLearntPoint(Tcl_Interp *interp, CallChain *chainPtr,
	int objc, Tcl_Obj *const *objv)
{
    Tcl_NRAddCallback(interp, commandEndProc.load(std::memory_order_relaxed),
	    NULL, NULL, NULL, NULL);
    ((Interp *) interp)->numLevels++;
    return NRInvokeChainEntry(interp, chainPtr, objc, objv);
}

bool
VeskTailcallPointIsLearnt(void)
{
    return commandEndProc.load(std::memory_order_relaxed) != NULL;
}

/*
 * Either way, as chosen at load ("next" makes the choice once, when it is
 * created).
 */

int
NRInvokeEntryAtTailcallPoint(Tcl_Interp *interp, CallChain *chainPtr,
	int objc, Tcl_Obj *const *objv)
{
    if (!VeskTailcallPointIsLearnt()) {
	return NRInvokeEntryAsCommand(interp, chainPtr, objc, objv);
    }
    return NRInvokeEntryAtLearntPoint(interp, chainPtr, objc, objv);
}

/*
 * The recursive run of the entry at the chain's position: constructors and
 * destructors, whose sequences around them are C code, and native callers.
 * A body cannot yield through it ("cannot yield: C stack busy"). A chain at
 * rest is run from here to its end; the caller holds its object.
 */

typedef struct EntryRun {
    CallChain *chainPtr;
    int objc;
    Tcl_Obj *const *objv;
} EntryRun;

static int
StartEntryRun(ClientData clientData, Tcl_Interp *interp, int,
	Tcl_Obj *const *)
{
    EntryRun *runPtr = (EntryRun *) clientData;

    return NRInvokeEntryAtTailcallPoint(interp, runPtr->chainPtr,
	    runPtr->objc, runPtr->objv);
}

int
InvokeChainEntry(Tcl_Interp *interp, CallChain *chainPtr, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = chainPtr->object;
    int wasInFilter = oPtr->flags & OBJ_IN_FILTER;
    bool startsRun = !chainPtr->isRunning;
    EntryRun run = { chainPtr, objc, objv };

    if (startsRun) {
	BeginChainRun(chainPtr);
    }
    int result = Tcl_NRCallObjProc(interp, StartEntryRun, &run, 0, NULL);

    oPtr->flags = (oPtr->flags & ~OBJ_IN_FILTER) | wasInFilter;
    if (startsRun) {
	EndChainRun(chainPtr);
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
