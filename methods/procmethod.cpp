/*
 * procmethod.cpp --
 *
 *	Procedural methods: methods whose body is a Tcl script with a formal
 *	argument list, compiled and run by Tcl's own procedure machinery in a
 *	method frame that this file pushes on the object's namespace. Here are
 *	the creation of the procedure (with the source location of its body),
 *	the call, the three error-line writers, and the delete and clone
 *	operations of procedureMethodType.
 */

#include "messages.h"
#include "methodOwner.h"
#include <stddef.h>
#include <string.h>

/*
 * Per-call record: the method frame itself, with what the call needs while
 * the frame is alive. It lives on Tcl's evaluation stack. The frame comes
 * first, so that when Tcl pops the frame and frees it (TclNRInterpProcCore
 * and the callback it leaves behind do, after freeing the compiled locals
 * allocated above it) the whole record goes with it.
 *
 * The frame names a copy of the method's procedure that belongs to this
 * call, whose cmdPtr is the call's own surrogate command: "info frame"
 * reads a procedure frame's information through procPtr->cmdPtr, and calls
 * of one method may be alive at once in any order (nested, or suspended in
 * coroutines), so no per-call state may live in the shared procedure.
 */

typedef struct MethodFrame {
    CallFrame frame;		/* clientData is the chain. */
    Proc proc;			/* This call's copy of the procedure. */
    Command command;		/* Surrogate command of the copy: no hash
				 * entry, so "info frame" reads the frame
				 * information from its clientData. */
    ExtraFrameInfo frameInfo;	/* "method" and "class"/"object" entries. */
    Tcl_Interp *interp;
    Method *mPtr;		/* Method being run; the chain's run holds
				 * it, and with it (a class method) its
				 * class and that class's object, or (a
				 * per-object method) its object is held by
				 * the run's starter: the declarer can be
				 * named for as long as the frame lives, even
				 * when the body has destroyed it. */
} MethodFrame;

static_assert(offsetof(MethodFrame, frame) == 0,
	"Tcl frees a method frame's record through the frame's address");

static VeskMethodCallProc InvokeProcMethod;
static VeskMethodDeleteProc DeleteProcMethod;
static VeskMethodCloneProc CloneProcMethod;
static VeskErrorLineProc MethodErrorLine;
static VeskErrorLineProc ConstructorErrorLine;
static VeskErrorLineProc DestructorErrorLine;

const MethodType procedureMethodType = {
    1, "procedural method", InvokeProcMethod, DeleteProcMethod,
    CloneProcMethod
};

/*
 * The object that declared a method: the object itself for a per-object
 * method, the class's object for a class method.
 */

static Object *
DeclarerOf(Method *mPtr)
{
    if (mPtr->declaringObject != NULL) {
	return mPtr->declaringObject;
    }
    if (mPtr->declaringClass != NULL) {
	return mPtr->declaringClass->object;
    }
    Tcl_Panic("method not declared in class or object");
    return NULL;
}

/*
 * Tcl keeps one compiled body per procedure and recompiles it whenever it
 * is asked for it in another namespace than the one it was compiled in. A
 * class method runs in the namespace of each object it is called on, so
 * calling it on two objects in turn would recompile it at every call.
 * Bodies are therefore compiled in one namespace of the interpreter's own
 * (the Foundation's bodyNamespace) and run in the object's, whenever the
 * two compile alike: the compiler consults a namespace only for commands
 * that shadow compiled ones, for resolvers and along its path, and running
 * bytecode checks the namespace's resolver epoch. Two namespaces with no
 * resolvers, the same path and resolver epoch, and no command but "my"
 * (every plain object's namespace, unless a script changes it) give the
 * same bytecode; so do they when the object's namespace has a few
 * commands of its own (a megawidget's hull, say) that neither are
 * compiled inline nor hide a command that is: the compiler emits a call
 * by name for each. Otherwise the body is compiled in the namespace it
 * runs in. Command names in the bytecode are resolved when it runs, in
 * the namespace of the running frame.
 */

enum { MAX_OWN_COMMANDS_CHECKED = 4 };	/* Beyond "my"; more compile in the
					 * object's namespace, so that the
					 * check stays cheap for each call. */

static int
OwnCommandsCompileAlike(Tcl_Interp *interp, Namespace *runNsPtr,
	Namespace *nsPtr)
{
    if (runNsPtr->cmdTable.numEntries > 1 + MAX_OWN_COMMANDS_CHECKED) {
	return 0;
    }

    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(&runNsPtr->cmdTable,
	    &search); hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	const char *name = (const char *) Tcl_GetHashKey(&runNsPtr->cmdTable,
		hPtr);
	Command *cmdPtr = (Command *) Tcl_GetHashValue(hPtr);

	if (strcmp(name, "my") == 0) {
	    continue;
	}
	if (cmdPtr->compileProc != NULL) {
	    return 0;
	}

	Command *hiddenPtr = (Command *) Tcl_FindCommand(interp, name,
		(Tcl_Namespace *) nsPtr, 0);

	if (hiddenPtr != NULL && hiddenPtr->compileProc != NULL) {
	    return 0;
	}
    }
    return 1;
}

static int
CompilesAlike(Tcl_Interp *interp, Namespace *runNsPtr, Namespace *nsPtr)
{
    if (runNsPtr->resolverEpoch != nsPtr->resolverEpoch
	    || nsPtr->cmdTable.numEntries > 1
	    || runNsPtr->cmdResProc != NULL || runNsPtr->varResProc != NULL
	    || runNsPtr->compiledVarResProc != NULL
	    || ((Interp *) interp)->resolverPtr != NULL
	    || runNsPtr->commandPathLength != nsPtr->commandPathLength) {
	return 0;
    }
    for (int i = 0; i < nsPtr->commandPathLength; i++) {
	if (runNsPtr->commandPathArray[i].nsPtr
		!= nsPtr->commandPathArray[i].nsPtr) {
	    return 0;
	}
    }
    return runNsPtr->cmdTable.numEntries <= 1
	    || OwnCommandsCompileAlike(interp, runNsPtr, nsPtr);
}

static Tcl_Namespace *
CompileNamespace(Foundation *fPtr, Tcl_Interp *interp,
	Tcl_Namespace *runNsPtr)
{
    Tcl_Namespace *bodyNsPtr = fPtr->bodyNamespace;

    if (bodyNsPtr != NULL && CompilesAlike(interp, (Namespace *) runNsPtr,
	    (Namespace *) bodyNsPtr)) {
	return bodyNsPtr;
    }
    return runNsPtr;
}

/*
 * The word naming the kind of declarer in error lines and frame information.
 */

static const char *
DeclarerWord(Method *mPtr)
{
    return (mPtr->declaringObject != NULL) ? "object" : "class";
}

/*
 * Records, as Tcl's own proc command does, where the body of the procedure
 * stands in its source file, so that error lines and "info frame" inside the
 * body count lines from there. The body is the last word of the defining
 * command in every form: "method name args body", "constructor args body",
 * "destructor body", their self. forms, and the long forms that name the
 * class or object first ("::ka::define C method name args body").
 */

static void
RecordBodyLocation(Tcl_Interp *interp, Proc *procPtr)
{
    Interp *iPtr = (Interp *) interp;

    if (iPtr->cmdFramePtr == NULL) {
	return;
    }

    CmdFrame context = *iPtr->cmdFramePtr;

    if (context.type == TCL_LOCATION_BC) {
	/*
	 * Turns the copy into a source location when the bytecode knows one;
	 * a source location then holds a reference to its path.
	 */

	TclGetSrcInfoForPc(&context);
    } else if (context.type == TCL_LOCATION_SOURCE) {
	Tcl_IncrRefCount(context.data.eval.path);
    }
    if (context.type != TCL_LOCATION_SOURCE) {
	return;
    }

    int last = context.nline - 1;

    if (context.line != NULL && last >= 1 && context.line[last] >= 0) {
	/*
	 * Tcl frees this record and its line array when the procedure goes
	 * (TclProcCleanupProc), so both come from Tcl's allocator.
	 */

	CmdFrame *cfPtr = (CmdFrame *) Tcl_Alloc(sizeof(CmdFrame));
	int isNew;

	memset(cfPtr, 0, sizeof(CmdFrame));
	cfPtr->level = -1;
	cfPtr->type = context.type;
	cfPtr->line = (int *) Tcl_Alloc(sizeof(int));
	cfPtr->line[0] = context.line[last];
	cfPtr->nline = 1;
	cfPtr->framePtr = NULL;
	cfPtr->nextPtr = NULL;
	cfPtr->data.eval.path = context.data.eval.path;
	Tcl_IncrRefCount(cfPtr->data.eval.path);
	cfPtr->cmd = NULL;
	cfPtr->len = 0;

	Tcl_HashEntry *hPtr = Tcl_CreateHashEntry(iPtr->linePBodyPtr,
		(char *) procPtr, &isNew);

	Tcl_SetHashValue(hPtr, cfPtr);
    }
    Tcl_DecrRefCount(context.data.eval.path);
}

/*
 * Makes the Tcl procedure of a procedural method; TCL_ERROR with Tcl's
 * message when the formal arguments are malformed.
 */

static int
MakeProc(Tcl_Interp *interp, const char *procName, Tcl_Obj *argsObj,
	Tcl_Obj *bodyObj, Proc **procPtrPtr)
{
    Proc *procPtr;

    if (TclCreateProc(interp, NULL, procName, argsObj, bodyObj,
	    &procPtr) != TCL_OK) {
	return TCL_ERROR;
    }

    /*
     * No command owns the procedure: each call runs a copy of its own whose
     * cmdPtr names the call's surrogate command (see MethodFrame).
     */

    procPtr->cmdPtr = NULL;
    RecordBodyLocation(interp, procPtr);
    *procPtrPtr = procPtr;
    return TCL_OK;
}

/*
 * Makes the procedure and files the method under an object or a class (the
 * owner).
 */

template <typename Owner>
static Method *
MakeProcMethod(Tcl_Interp *interp, Owner *ownerPtr, int flags,
	Tcl_Obj *nameObj, const char *procName, Tcl_Obj *argsObj,
	Tcl_Obj *bodyObj, const MethodType *typePtr, ClientData clientData,
	Proc **procPtrPtr)
{
    if (MakeProc(interp, procName, argsObj, bodyObj, procPtrPtr) != TCL_OK) {
	return NULL;
    }
    return NewOwnedMethod(interp, ownerPtr, nameObj, flags, typePtr,
	    clientData);
}

Method *
VeskMakeProcObjectMethod(Tcl_Interp *interp, Object *oPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	const MethodType *typePtr, ClientData clientData, Proc **procPtrPtr)
{
    return MakeProcMethod(interp, oPtr, flags, nameObj,
	    TclGetString(nameObj), argsObj, bodyObj, typePtr, clientData,
	    procPtrPtr);
}

Method *
VeskMakeProcClassMethod(Tcl_Interp *interp, Class *clsPtr, int flags,
	Tcl_Obj *nameObj, const char *procName, Tcl_Obj *argsObj,
	Tcl_Obj *bodyObj, const MethodType *typePtr, ClientData clientData,
	Proc **procPtrPtr)
{
    return MakeProcMethod(interp, clsPtr, flags, nameObj, procName, argsObj,
	    bodyObj, typePtr, clientData, procPtrPtr);
}

/*
 * Makes a procedural method of an object or a class (the owner), with its
 * ProcMethod record; the record goes with a failed creation. One flags word
 * carries the method's visibility, which the method record keeps, and
 * PM_DECLARER_NAMESPACE, which the ProcMethod keeps.
 */

static_assert((PM_DECLARER_NAMESPACE & (METHOD_PUBLIC | METHOD_PRIVATE)) == 0,
	"the namespace choice of a procedural method is no visibility bit");

template <typename Owner>
static Method *
NewProcMethod(Tcl_Interp *interp, Owner *ownerPtr, int flags,
	Tcl_Obj *nameObj, const char *procName, Tcl_Obj *argsObj,
	Tcl_Obj *bodyObj, ProcMethod **pmPtrPtr)
{
    int numArgs;

    if (Tcl_ListObjLength(interp, argsObj, &numArgs) != TCL_OK) {
	return NULL;
    }

    ProcMethod *pmPtr = VeskAllocRecord(ProcMethod);

    pmPtr->version = 0;
    pmPtr->flags = flags & PM_DECLARER_NAMESPACE;

    Method *mPtr = MakeProcMethod(interp, ownerPtr, flags, nameObj, procName,
	    argsObj, bodyObj, &procedureMethodType, pmPtr, &pmPtr->procPtr);

    if (mPtr == NULL) {
	VeskFree(pmPtr);
	return NULL;
    }
    if (pmPtrPtr != NULL) {
	*pmPtrPtr = pmPtr;
    }
    return mPtr;
}

Method *
VeskNewProcMethod(Tcl_Interp *interp, Object *oPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	ProcMethod **pmPtrPtr)
{
    return NewProcMethod(interp, oPtr, flags, nameObj, TclGetString(nameObj),
	    argsObj, bodyObj, pmPtrPtr);
}

/*
 * A null name makes a constructor (argsObj given) or a destructor (argsObj
 * NULL: a destructor takes no arguments).
 */

Method *
VeskNewProcClassMethod(Tcl_Interp *interp, Class *clsPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	ProcMethod **pmPtrPtr)
{
    if (argsObj != NULL) {
	return NewProcMethod(interp, clsPtr, flags, nameObj,
		(nameObj == NULL) ? CONSTRUCTOR_NAME : TclGetString(nameObj),
		argsObj, bodyObj, pmPtrPtr);
    }

    Tcl_Obj *noArgsObj = Tcl_NewObj();

    Tcl_IncrRefCount(noArgsObj);
    Method *mPtr = NewProcMethod(interp, clsPtr, flags, nameObj,
	    DESTRUCTOR_NAME, noArgsObj, bodyObj, pmPtrPtr);
    Tcl_DecrRefCount(noArgsObj);
    return mPtr;
}

Proc *
VeskMethodProc(Method *mPtr)
{
    if (mPtr->type != &procedureMethodType) {
	return NULL;
    }
    return ((ProcMethod *) mPtr->clientData)->procPtr;
}

static Tcl_NRPostProc FinishProcMethod;
static Tcl_Obj *	DeclarerNameField(ClientData clientData);

/*
 * Starts the body: pushes the method frame, and leaves it to
 * TclNRInterpProcCore to bind the formal arguments from the frame's words
 * after skip, put the compiled locals over the frame and schedule the body.
 * The callback that TclNRInterpProcCore leaves behind writes the error line
 * on failure and pops and frees the frame and its locals (the core itself
 * does when binding the arguments fails); FinishProcMethod, scheduled before
 * it, runs after it. (Tcl 8.5 ran the body recursively through
 * TclObjInterpProcCore, which Tcl 8.6 no longer exports.)
 */

int
NRInvokeProcMethod(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    ProcMethod *pmPtr = (ProcMethod *) clientData;
    Method *mPtr = context->entries[context->index].method;
    Proc *procPtr = pmPtr->procPtr;
    Tcl_Obj *methodName;
    VeskErrorLineProc *errorLineProc;
    int frameKind, result;

    /*
     * The body runs in the object's namespace (or the declarer's), which a
     * native method earlier in the chain may have destroyed.
     */

    Object *runObjPtr = (pmPtr->flags & PM_DECLARER_NAMESPACE)
	    ? DeclarerOf(mPtr) : context->object;
    Tcl_Namespace *nsPtr = runObjPtr->namespacePtr;

    if (nsPtr == NULL) {
	(void) LiveObjectNamespace(interp, runObjPtr);
	return TCL_ERROR;
    }

    if (context->flags & CHAIN_CONSTRUCTOR) {
	methodName = context->foundation->constructorName;
	frameKind = FRAME_IS_METHOD | FRAME_IS_CONSTRUCTOR;
	errorLineProc = ConstructorErrorLine;
    } else if (context->flags & CHAIN_DESTRUCTOR) {
	methodName = context->foundation->destructorName;
	frameKind = FRAME_IS_METHOD | FRAME_IS_DESTRUCTOR;
	errorLineProc = DestructorErrorLine;
    } else {
	methodName = mPtr->name;
	frameKind = FRAME_IS_METHOD;
	errorLineProc = MethodErrorLine;
    }
    if (pmPtr->errorLineProc != NULL) {
	errorLineProc = pmPtr->errorLineProc;
    }

    result = TclProcCompileProc(interp, procPtr, procPtr->bodyPtr,
	    (Namespace *) CompileNamespace(context->foundation, interp, nsPtr),
	    "body of method", TclGetString(methodName));
    if (result != TCL_OK) {
	return result;
    }

    /*
     * The body may redefine or delete this method. Its ProcMethod, with the
     * procedure and the hookData, stays alive meanwhile: the run holds the
     * method record, whose old implementation a redefinition keeps while
     * runs hold it and whose deletion waits for the last hold
     * (methods/method.cpp); and Tcl counts this body's use of the copy's
     * procedure. So the call takes no hold of its own, and the hooks
     * (frameInfoProc while the body runs, afterBodyProc after it) find the
     * record they were set on.
     */

    /*
     * The copy is taken once the body is compiled, which may add compiled
     * locals to the procedure. Tcl counts the copy's calls in its refCount,
     * which starts above zero so that Tcl never cleans the copy up; of its
     * surrogate command, Tcl reads only these fields.
     */

    MethodFrame *mfPtr = (MethodFrame *)
	    TclStackAlloc(interp, sizeof(MethodFrame));

    mfPtr->proc = *procPtr;
    mfPtr->proc.refCount = 1;
    mfPtr->proc.cmdPtr = &mfPtr->command;
    mfPtr->command.hPtr = NULL;
    mfPtr->command.nsPtr = (Namespace *) nsPtr;
    mfPtr->command.clientData = &mfPtr->frameInfo;
    mfPtr->interp = interp;
    mfPtr->mPtr = mPtr;
    mfPtr->frameInfo.length = 2;
    mfPtr->frameInfo.fields[0].name = "method";
    mfPtr->frameInfo.fields[0].proc = NULL;
    mfPtr->frameInfo.fields[0].clientData = methodName;
    mfPtr->frameInfo.fields[1].name = DeclarerWord(mPtr);
    if (pmPtr->frameInfoProc != NULL) {
	mfPtr->frameInfo.fields[1].proc = pmPtr->frameInfoProc;
	mfPtr->frameInfo.fields[1].clientData = pmPtr;
    } else {
	mfPtr->frameInfo.fields[1].proc = DeclarerNameField;
	mfPtr->frameInfo.fields[1].clientData = mfPtr;
    }

    (void) Tcl_PushCallFrame(interp, (Tcl_CallFrame *) &mfPtr->frame, nsPtr,
	    frameKind | FRAME_IS_PROC);
    mfPtr->frame.clientData = context;
    mfPtr->frame.objc = objc;
    mfPtr->frame.objv = objv;
    mfPtr->frame.procPtr = &mfPtr->proc;

    if (pmPtr->beforeBodyProc != NULL) {
	/*
	 * A hook that stores nothing through the flag lets the body run.
	 */

	int finished = 0;

	result = pmPtr->beforeBodyProc(pmPtr->hookData, interp, context,
		(Tcl_CallFrame *) &mfPtr->frame, &finished);
	if (result != TCL_OK || finished) {
	    Tcl_PopCallFrame(interp);
	    TclStackFree(interp, mfPtr);
	    return result;
	}
    }

    /*
     * The first formal argument of "unknown" receives the missing method's
     * name.
     */

    int skip = context->skip;

    if (context->flags & CHAIN_UNKNOWN) {
	skip--;
    }
    if (pmPtr->afterBodyProc != NULL) {
	Tcl_NRAddCallback(interp, FinishProcMethod, pmPtr, context, NULL,
		NULL);
    }
    return TclNRInterpProcCore(interp, methodName, skip, errorLineProc);
}

/*
 * The afterBodyProc hook of a call. It runs however the body ended, also
 * when a coroutine suspended in the body is deleted and when the
 * interpreter is deleted under it; the frame is gone by then.
 */

static int
FinishProcMethod(ClientData data[], Tcl_Interp *interp, int result)
{
    ProcMethod *pmPtr = (ProcMethod *) data[0];
    ObjectContext *context = (ObjectContext *) data[1];

    return pmPtr->afterBodyProc(pmPtr->hookData, interp, context,
	    context->object->namespacePtr, result);
}

/*
 * The type's callProc, for native callers: the same call, run to completion
 * in a nested trampoline.
 */

static int
InvokeProcMethod(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    return VeskCallToCompletion(NRInvokeProcMethod, clientData, interp,
	    context, objc, objv);
}

/*
 * The record of the call that pushed a method frame, or NULL when no
 * procedural call of this file did: the frame's procedure is then not the
 * copy inside the record.
 */

static MethodFrame *
MethodFrameOf(CallFrame *framePtr)
{
    MethodFrame *mfPtr = (MethodFrame *) framePtr;

    return (framePtr->procPtr == &mfPtr->proc) ? mfPtr : NULL;
}

/*
 * The declarer's name, as the frame information shows it: read when asked,
 * so that it is the name the declarer has then, or had when it died.
 */

static Tcl_Obj *
DeclarerNameField(ClientData clientData)
{
    MethodFrame *mfPtr = (MethodFrame *) clientData;

    return ObjectNameValue(mfPtr->interp, DeclarerOf(mfPtr->mPtr));
}

/*
 * The record of the body that failed: Tcl calls the error-line writers with
 * the body's frame still current.
 */

static MethodFrame *
RunningMethodFrame(Tcl_Interp *interp)
{
    MethodFrame *mfPtr = MethodFrameOf(((Interp *) interp)->varFramePtr);

    if (mfPtr == NULL) {
	Tcl_Panic("error line of a method without its call");
    }
    return mfPtr;
}

static void
MethodErrorLine(Tcl_Interp *interp, Tcl_Obj *)
{
    MethodFrame *mfPtr = RunningMethodFrame(interp);
    ShownName declarer = ShowName(DeclarerNameField(mfPtr));
    ShownName method = ShowName(mfPtr->mPtr->name);

    Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
	    "\n    (%s \"%.*s%s\" method \"%.*s%s\" line %d)",
	    DeclarerWord(mfPtr->mPtr), declarer.length, declarer.bytes,
	    declarer.suffix, method.length, method.bytes, method.suffix,
	    ((Interp *) interp)->errorLine));
}

/*
 * Constructor and destructor lines differ only in their word; the root
 * class's constructor marks an error it passes on with a special error line,
 * and then no constructor line is added.
 */

static void
LifecycleErrorLine(Tcl_Interp *interp, const char *what)
{
    MethodFrame *mfPtr = RunningMethodFrame(interp);
    ShownName declarer = ShowName(DeclarerNameField(mfPtr));

    Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
	    "\n    (%s \"%.*s%s\" %s line %d)", DeclarerWord(mfPtr->mPtr),
	    declarer.length, declarer.bytes, declarer.suffix, what,
	    ((Interp *) interp)->errorLine));
}

static void
ConstructorErrorLine(Tcl_Interp *interp, Tcl_Obj *)
{
    if ((unsigned int) ((Interp *) interp)->errorLine
	    == ROOT_CONSTRUCTOR_ERROR_LINE) {
	return;
    }
    LifecycleErrorLine(interp, "constructor");
}

static void
DestructorErrorLine(Tcl_Interp *interp, Tcl_Obj *)
{
    LifecycleErrorLine(interp, "destructor");
}

/*
 * Final free of a ProcMethod, deferred while a call of it holds it.
 */

static void
FreeProcMethod(char *blockPtr)
{
    ProcMethod *pmPtr = (ProcMethod *) blockPtr;

    if (pmPtr->hookDataDeleteProc != NULL) {
	pmPtr->hookDataDeleteProc(pmPtr->hookData);
    }
    VeskFree(pmPtr);
}

static void
DeleteProcMethod(ClientData clientData)
{
    ProcMethod *pmPtr = (ProcMethod *) clientData;

    /*
     * Tcl frees the procedure when its last user lets go; a running body
     * holds it.
     */

    TclProcDeleteProc(pmPtr->procPtr);
    pmPtr->procPtr = NULL;
    Tcl_EventuallyFree(pmPtr, FreeProcMethod);
}

static int
CloneProcMethod(ClientData clientData, ClientData *newClientData)
{
    ProcMethod *pmPtr = (ProcMethod *) clientData;
    ProcMethod *copyPtr = VeskAllocRecord(ProcMethod);

    /*
     * The copy shares the procedure, with its compiled body and recorded
     * source location.
     */

    *copyPtr = *pmPtr;
    copyPtr->procPtr->refCount++;
    if (pmPtr->hookDataCloneProc != NULL) {
	copyPtr->hookData = pmPtr->hookDataCloneProc(pmPtr->hookData);
    }
    *newClientData = copyPtr;
    return TCL_OK;
}
