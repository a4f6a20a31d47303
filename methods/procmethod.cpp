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

#include "veskPrivate.h"
#include <stddef.h>

/*
 * Per-call record. It lives on Tcl's evaluation stack for the length of one
 * call, below the call frame, which Tcl allocates above it and frees first.
 */

typedef struct MethodFrameData {
    CallFrame *framePtr;	/* Frame pushed for the body while it is
				 * alive; NULL before and after. */
    VeskErrorLineProc *errorLineProc;
				/* Error-line writer of this call. */
    Tcl_Obj *methodName;	/* Procedure name handed to Tcl: the method's
				 * name, or the Foundation's constructorName
				 * or destructorName. Held by its owner. */
    Command command;		/* Surrogate command of the procedure: no hash
				 * entry, so "info frame" reads the frame
				 * information from its clientData. */
    ExtraFrameInfo frameInfo;	/* "method" and "class"/"object" entries. */
    Method *mPtr;		/* Method being run; the chain's run holds
				 * it. */
    Tcl_Obj *declarerName;	/* Name of the method's declarer, taken with
				 * one reference when the call starts, so the
				 * frame information and the error line can
				 * still name a declarer that the body has
				 * destroyed. */
    int skip;			/* Words before the method's arguments. */
    Command *savedCmdPtr;	/* The procedure's cmdPtr before this call:
				 * the surrogate of the call of the same
				 * procedure that this one interrupted, or
				 * NULL. */
} MethodFrameData;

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
 * Names of objects and methods in error lines are cut to this many bytes,
 * followed by "...".
 */

#define ERROR_NAME_LIMIT 60

/*
 * The error line written when the root class's constructor passes on an
 * error of its definition script: no constructor line is added then.
 */

#define ROOT_CONSTRUCTOR_ERROR_LINE 0xdeadbeefU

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
 * same bytecode. Otherwise the body is compiled in the namespace it runs
 * in. Command names in the bytecode are resolved when it runs, in the
 * namespace of the running frame.
 */

static int
CompilesAlike(Tcl_Interp *interp, Namespace *runNsPtr, Namespace *nsPtr)
{
    if (runNsPtr->resolverEpoch != nsPtr->resolverEpoch
	    || runNsPtr->cmdTable.numEntries > 1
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
    return 1;
}

static Tcl_Namespace *
CompileNamespace(Tcl_Interp *interp, Tcl_Namespace *runNsPtr)
{
    Tcl_Namespace *bodyNsPtr = GetFoundation(interp)->bodyNamespace;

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
     * No command owns the procedure: each call points cmdPtr at its own
     * surrogate command while it runs.
     */

    procPtr->cmdPtr = NULL;
    RecordBodyLocation(interp, procPtr);
    *procPtrPtr = procPtr;
    return TCL_OK;
}

Method *
VeskMakeProcObjectMethod(Tcl_Interp *interp, Object *oPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	const MethodType *typePtr, ClientData clientData, Proc **procPtrPtr)
{
    if (MakeProc(interp, TclGetString(nameObj), argsObj, bodyObj,
	    procPtrPtr) != TCL_OK) {
	return NULL;
    }
    return Tcl_NewMethod(interp, oPtr, nameObj, flags, typePtr, clientData);
}

Method *
VeskMakeProcClassMethod(Tcl_Interp *interp, Class *clsPtr, int flags,
	Tcl_Obj *nameObj, const char *procName, Tcl_Obj *argsObj,
	Tcl_Obj *bodyObj, const MethodType *typePtr, ClientData clientData,
	Proc **procPtrPtr)
{
    if (MakeProc(interp, procName, argsObj, bodyObj, procPtrPtr) != TCL_OK) {
	return NULL;
    }
    return Tcl_NewClassMethod(interp, clsPtr, nameObj, flags, typePtr,
	    clientData);
}

static ProcMethod *
NewProcMethodRecord(int flags)
{
    ProcMethod *pmPtr = VeskAllocRecord(ProcMethod);

    pmPtr->version = 0;
    pmPtr->flags = flags & PM_DECLARER_NAMESPACE;
    return pmPtr;
}

Method *
VeskNewProcMethod(Tcl_Interp *interp, Object *oPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	ProcMethod **pmPtrPtr)
{
    int numArgs;

    if (Tcl_ListObjLength(interp, argsObj, &numArgs) != TCL_OK) {
	return NULL;
    }

    ProcMethod *pmPtr = NewProcMethodRecord(flags);
    Method *mPtr = VeskMakeProcObjectMethod(interp, oPtr, flags, nameObj,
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
VeskNewProcClassMethod(Tcl_Interp *interp, Class *clsPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	ProcMethod **pmPtrPtr)
{
    Tcl_Obj *noArgsObj = NULL;
    const char *procName;

    if (argsObj == NULL) {
	/*
	 * A destructor takes no arguments.
	 */

	noArgsObj = Tcl_NewObj();
	Tcl_IncrRefCount(noArgsObj);
	argsObj = noArgsObj;
	procName = "<destructor>";
    } else {
	int numArgs;

	if (Tcl_ListObjLength(interp, argsObj, &numArgs) != TCL_OK) {
	    return NULL;
	}
	procName = (nameObj == NULL) ? "<constructor>" : TclGetString(nameObj);
    }

    ProcMethod *pmPtr = NewProcMethodRecord(flags);
    Method *mPtr = VeskMakeProcClassMethod(interp, clsPtr, flags, nameObj,
	    procName, argsObj, bodyObj, &procedureMethodType, pmPtr,
	    &pmPtr->procPtr);

    if (noArgsObj != NULL) {
	Tcl_DecrRefCount(noArgsObj);
    }
    if (mPtr == NULL) {
	VeskFree(pmPtr);
	return NULL;
    }
    if (pmPtrPtr != NULL) {
	*pmPtrPtr = pmPtr;
    }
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

/*
 * Runs inside Tcl_NRCallObjProc with the per-call record as client data.
 * TclNRInterpProcCore binds the formal arguments from the frame's words
 * after skip and schedules the body; the callback it leaves behind writes
 * the error line on failure and pops and frees the frame (and its compiled
 * locals) before Tcl_NRCallObjProc returns.
 */

static int
RunProcMethodBody(ClientData clientData, Tcl_Interp *interp, int,
	Tcl_Obj *const *)
{
    MethodFrameData *dataPtr = (MethodFrameData *) clientData;

    return TclNRInterpProcCore(interp, dataPtr->methodName, dataPtr->skip,
	    dataPtr->errorLineProc);
}

static int
InvokeProcMethod(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    ProcMethod *pmPtr = (ProcMethod *) clientData;
    Method *mPtr = context->entries[context->index].method;
    Object *declarerPtr = DeclarerOf(mPtr);
    Proc *procPtr = pmPtr->procPtr;
    int frameKind, result;

    /*
     * The body runs in the object's namespace (or the declarer's), which a
     * native method earlier in the chain may have destroyed.
     */

    Tcl_Namespace *nsPtr = LiveObjectNamespace(interp,
	    (pmPtr->flags & PM_DECLARER_NAMESPACE) ? declarerPtr
	    : context->object);

    if (nsPtr == NULL) {
	return TCL_ERROR;
    }

    /*
     * The body may redefine or delete this method, which deletes the
     * ProcMethod at once. Only its hooks read the record once the body has
     * started (frameInfoProc while it runs, afterBodyProc after it), so only
     * a record with hooks is held, keeping it and its hookData (released at
     * the record's final free) for them; a plain method's call takes no hold.
     * The procedure gets a reference of this call's own so that its cmdPtr
     * can be put back when the body has returned.
     */

    bool hasHooks = pmPtr->beforeBodyProc != NULL
	    || pmPtr->afterBodyProc != NULL || pmPtr->frameInfoProc != NULL;
    PreserveGuard procMethodHold(hasHooks ? pmPtr : NULL);

    procPtr->refCount++;

    MethodFrameData *dataPtr = (MethodFrameData *)
	    TclStackAlloc(interp, sizeof(MethodFrameData));

    if (context->flags & CHAIN_CONSTRUCTOR) {
	dataPtr->methodName = GetFoundation(interp)->constructorName;
	frameKind = FRAME_IS_METHOD | FRAME_IS_CONSTRUCTOR;
	dataPtr->errorLineProc = ConstructorErrorLine;
    } else if (context->flags & CHAIN_DESTRUCTOR) {
	dataPtr->methodName = GetFoundation(interp)->destructorName;
	frameKind = FRAME_IS_METHOD | FRAME_IS_DESTRUCTOR;
	dataPtr->errorLineProc = DestructorErrorLine;
    } else {
	dataPtr->methodName = mPtr->name;
	frameKind = FRAME_IS_METHOD;
	dataPtr->errorLineProc = MethodErrorLine;
    }
    if (pmPtr->errorLineProc != NULL) {
	dataPtr->errorLineProc = pmPtr->errorLineProc;
    }
    dataPtr->mPtr = mPtr;
    dataPtr->declarerName = ObjectNameValue(interp, declarerPtr);
    Tcl_IncrRefCount(dataPtr->declarerName);
    dataPtr->skip = context->skip;
    if (context->flags & CHAIN_UNKNOWN) {
	/*
	 * The first formal argument of "unknown" receives the missing
	 * method's name.
	 */

	dataPtr->skip--;
    }

    memset(&dataPtr->command, 0, sizeof(Command));
    dataPtr->command.nsPtr = (Namespace *) nsPtr;
    dataPtr->command.clientData = &dataPtr->frameInfo;
    dataPtr->frameInfo.length = 2;

    /*
     * Calls of the same method nest and share the procedure: each points
     * cmdPtr at its own surrogate and puts back the one of the call it
     * interrupted, whose surrogate is still alive below this one.
     */

    dataPtr->framePtr = NULL;
    dataPtr->savedCmdPtr = procPtr->cmdPtr;
    procPtr->cmdPtr = &dataPtr->command;

    const char *procName = TclGetString(dataPtr->methodName);

    result = TclProcCompileProc(interp, procPtr, procPtr->bodyPtr,
	    (Namespace *) CompileNamespace(interp, nsPtr),
	    "body of method", procName);
    if (result != TCL_OK) {
	goto done;
    }

    result = TclPushStackFrame(interp, (Tcl_CallFrame **) &dataPtr->framePtr,
	    nsPtr, frameKind | FRAME_IS_PROC);
    if (result != TCL_OK) {
	goto done;
    }
    dataPtr->framePtr->clientData = context;
    dataPtr->framePtr->objc = objc;
    dataPtr->framePtr->objv = objv;
    dataPtr->framePtr->procPtr = procPtr;

    dataPtr->frameInfo.fields[0].name = "method";
    dataPtr->frameInfo.fields[0].proc = NULL;
    dataPtr->frameInfo.fields[0].clientData = dataPtr->methodName;
    dataPtr->frameInfo.fields[1].name = DeclarerWord(mPtr);
    if (pmPtr->frameInfoProc != NULL) {
	dataPtr->frameInfo.fields[1].proc = pmPtr->frameInfoProc;
	dataPtr->frameInfo.fields[1].clientData = pmPtr;
    } else {
	dataPtr->frameInfo.fields[1].proc = NULL;
	dataPtr->frameInfo.fields[1].clientData = dataPtr->declarerName;
    }

    if (pmPtr->beforeBodyProc != NULL) {
	/*
	 * A hook that stores nothing through the flag lets the body run.
	 */

	int finished = 0;

	result = pmPtr->beforeBodyProc(pmPtr->hookData, interp, context,
		(Tcl_CallFrame *) dataPtr->framePtr, &finished);
	if (result != TCL_OK || finished) {
	    TclPopStackFrame(interp);
	    dataPtr->framePtr = NULL;
	    goto done;
	}
    }

    /*
     * Tcl 8.6 runs procedure bodies through its non-recursive engine and
     * does not export TclObjInterpProcCore; Tcl_NRCallObjProc runs the body
     * to completion here instead. The frame pushed above sits on Tcl's
     * evaluation stack over this call's record; TclNRInterpProcCore puts
     * the compiled locals over the frame, and Tcl pops the frame and frees
     * locals and frame (its completion callback does, or the core itself
     * when binding the arguments fails) before Tcl_NRCallObjProc returns.
     * This call then frees only its own record, so the stack is released
     * in reverse order of allocation.
     */

    result = Tcl_NRCallObjProc(interp, RunProcMethodBody, dataPtr, objc,
	    objv);
    dataPtr->framePtr = NULL;

    if (hasHooks && pmPtr->afterBodyProc != NULL) {
	result = pmPtr->afterBodyProc(pmPtr->hookData, interp, context,
		context->object->namespacePtr, result);
    }

  done:
    procPtr->cmdPtr = dataPtr->savedCmdPtr;
    TclProcDeleteProc(procPtr);
    Tcl_DecrRefCount(dataPtr->declarerName);
    TclStackFree(interp, dataPtr);
    return result;
}

/*
 * The per-call record of the call that pushed a method frame, or NULL when
 * no procedural call of this file did. The running calls of one procedure
 * are linked from its cmdPtr (the innermost call's surrogate, a field of
 * that call's record) through each record's savedCmdPtr; the frame is that
 * of an inner call unless "uplevel" has made an outer one current.
 */

static MethodFrameData *
CallDataOfFrame(CallFrame *framePtr)
{
    if (framePtr->procPtr == NULL) {
	return NULL;
    }
    for (Command *cmdPtr = framePtr->procPtr->cmdPtr; cmdPtr != NULL; ) {
	MethodFrameData *dataPtr = (MethodFrameData *)
		((char *) cmdPtr - offsetof(MethodFrameData, command));

	if (cmdPtr->clientData != &dataPtr->frameInfo) {
	    return NULL;
	}
	if (dataPtr->framePtr == framePtr) {
	    return dataPtr;
	}
	cmdPtr = dataPtr->savedCmdPtr;
    }
    return NULL;
}

Tcl_Obj *
VeskFrameDeclarerName(CallFrame *framePtr)
{
    MethodFrameData *dataPtr = CallDataOfFrame(framePtr);

    return (dataPtr == NULL) ? NULL : dataPtr->declarerName;
}

/*
 * The per-call record of the body that failed: Tcl calls the error-line
 * writers with the body's frame still current.
 */

static MethodFrameData *
RunningCallData(Tcl_Interp *interp)
{
    MethodFrameData *dataPtr =
	    CallDataOfFrame(((Interp *) interp)->varFramePtr);

    if (dataPtr == NULL) {
	Tcl_Panic("error line of a method without its call");
    }
    return dataPtr;
}

/*
 * A name as shown in an error line: whole, or its first ERROR_NAME_LIMIT
 * bytes followed by "...".
 */

typedef struct ShownName {
    int length;
    const char *bytes;
    const char *suffix;
} ShownName;

static ShownName
ShowName(Tcl_Obj *nameObj)
{
    ShownName shown;

    shown.bytes = Tcl_GetStringFromObj(nameObj, &shown.length);
    shown.suffix = "";
    if (shown.length > ERROR_NAME_LIMIT) {
	shown.length = ERROR_NAME_LIMIT;
	shown.suffix = "...";
    }
    return shown;
}

static void
MethodErrorLine(Tcl_Interp *interp, Tcl_Obj *)
{
    MethodFrameData *dataPtr = RunningCallData(interp);
    ShownName declarer = ShowName(dataPtr->declarerName);
    ShownName method = ShowName(dataPtr->mPtr->name);

    Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
	    "\n    (%s \"%.*s%s\" method \"%.*s%s\" line %d)",
	    DeclarerWord(dataPtr->mPtr), declarer.length, declarer.bytes,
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
    MethodFrameData *dataPtr = RunningCallData(interp);
    ShownName declarer = ShowName(dataPtr->declarerName);

    Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
	    "\n    (%s \"%.*s%s\" %s line %d)", DeclarerWord(dataPtr->mPtr),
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
