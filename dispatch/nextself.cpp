/*
 * nextself.cpp --
 *
 *	The commands ::ka::Helpers::next, which runs the next implementation
 *	of the running call chain, and ::ka::Helpers::self, which answers
 *	questions about the running call. Both find the call through the
 *	current variable frame: a method frame, whose client data is the
 *	chain.
 */

#include "veskPrivate.h"

/*
 * The current variable frame when it is a method frame; otherwise NULL with
 * the message naming the command's word as invoked, and the error code
 * naming the command itself.
 */

static CallFrame *
CurrentMethodFrame(Tcl_Interp *interp, Tcl_Obj *wordObj,
	const char *command)
{
    CallFrame *framePtr = ((Interp *) interp)->varFramePtr;

    if (framePtr == NULL || !(framePtr->isProcCallFrame & FRAME_IS_METHOD)) {
	Tcl_AppendResult(interp, TclGetString(wordObj),
		" may only be called from inside a method", NULL);
	Tcl_SetErrorCode(interp, "VESK", "CONTEXT", command, NULL);
	return NULL;
    }
    return framePtr;
}

static Tcl_NRPostProc FinishNext;

/*
 * "next" has one non-recursive command procedure for each way of making a
 * tailcall point (dispatch/invoke.cpp); the load sequence creates the
 * command with the one of the way chosen, so that a call makes no choice.
 */

template <VeskEntryRun *runAtTailcallPoint>
static int
NRNextWith(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    Interp *iPtr = (Interp *) interp;
    CallFrame *framePtr = CurrentMethodFrame(interp, objv[0], "next");

    if (framePtr == NULL) {
	return TCL_ERROR;
    }

    CallChain *chainPtr = (CallChain *) framePtr->clientData;

    if (chainPtr->index + 1 >= chainPtr->numEntries) {
	return TCL_OK;
    }

    /*
     * The implementations of a chain standing in for a missing method find
     * that method's name at the word before the skipped count, where the
     * object command put it. Through next the name is next's first
     * argument, so one more word counts as skipped.
     */

    int skip = (chainPtr->flags & CHAIN_UNKNOWN) ? 2 : 1;

    /*
     * The next implementation runs as if called by this method's caller, so
     * its upvar, uplevel and tailcall reach the frame this method's would.
     * The position, the skip count, the current frame and the object's
     * filter mark are put back when it returns, so this method sees the
     * same context after each next.
     */

    Tcl_NRAddCallback(interp, FinishNext, chainPtr, framePtr,
	    INT2PTR(chainPtr->index), INT2PTR(chainPtr->skip));
    chainPtr->index++;
    chainPtr->skip = skip;
    iPtr->varFramePtr = framePtr->callerVarPtr;
    return runAtTailcallPoint(interp, chainPtr, objc, objv);
}

Tcl_ObjCmdProc *
NRNextObjCmdOfChosenWay(void)
{
    return VeskTailcallPointIsLearnt()
	    ? NRNextWith<NRInvokeEntryAtLearntPoint>
	    : NRNextWith<NRInvokeEntryAsCommand>;
}

static int
FinishNext(ClientData data[], Tcl_Interp *interp, int result)
{
    CallChain *chainPtr = (CallChain *) data[0];

    ((Interp *) interp)->varFramePtr = (CallFrame *) data[1];
    chainPtr->index = PTR2INT(data[2]);
    chainPtr->skip = PTR2INT(data[3]);
    SetEntryFilterMark(chainPtr);
    return result;
}

/*
 * The recursive entry point runs the command's non-recursive procedure,
 * which is its client data, in a nested trampoline.
 */

int
NextObjCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return Tcl_NRCallObjProc(interp, (Tcl_ObjCmdProc *) clientData,
	    clientData, objc, objv);
}

/*
 * The name of a method's declarer: its class's object for a class method,
 * else the object; NULL with a message for a record that has neither. The
 * methods of a running chain are held, and with them their declarers, whose
 * names stay readable (as they were when they died) after the body has
 * destroyed them.
 */

static Tcl_Obj *
DeclarerName(Tcl_Interp *interp, Method *mPtr)
{
    if (mPtr->declaringClass != NULL) {
	return ObjectNameValue(interp, mPtr->declaringClass->object);
    }
    if (mPtr->declaringObject != NULL) {
	return ObjectNameValue(interp, mPtr->declaringObject);
    }
    Tcl_AppendResult(interp, "method without declarer!", NULL);
    Tcl_SetErrorCode(interp, "VESK", "DELETED", "DECLARER", NULL);
    return NULL;
}

/*
 * The name of an entry's method as the chain presents it.
 */

static Tcl_Obj *
EntryMethodName(Tcl_Interp *interp, CallChain *chainPtr, Method *mPtr)
{
    if (chainPtr->flags & CHAIN_CONSTRUCTOR) {
	return GetFoundation(interp)->constructorName;
    }
    if (chainPtr->flags & CHAIN_DESTRUCTOR) {
	return GetFoundation(interp)->destructorName;
    }
    return mPtr->name;
}

/*
 * Sets the result to the two- or three-element list of the given values.
 */

static int
SetListResult(Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    Tcl_SetObjResult(interp, Tcl_NewListObj(objc, objv));
    return TCL_OK;
}

/*
 * Reports a method's declarer and name for "self caller", "self next" and
 * "self target", after checking that it has a declarer.
 */

static int
SetDeclarerResult(Tcl_Interp *interp, CallChain *chainPtr, Method *mPtr,
	Tcl_Obj *objectNameObj)
{
    Tcl_Obj *words[3];
    int numWords = 0;

    words[numWords] = DeclarerName(interp, mPtr);
    if (words[numWords++] == NULL) {
	return TCL_ERROR;
    }
    if (objectNameObj != NULL) {
	words[numWords++] = objectNameObj;
    }
    words[numWords++] = EntryMethodName(interp, chainPtr, mPtr);
    return SetListResult(interp, numWords, words);
}

static int
NotFiltering(Tcl_Interp *interp, const char *subcommand)
{
    Tcl_AppendResult(interp, "not inside a filtering context", NULL);
    Tcl_SetErrorCode(interp, "VESK", "CONTEXT", "self", subcommand, NULL);
    return TCL_ERROR;
}

int
SelfObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    static const char *const subcommands[] = {
	"caller", "class", "filter", "method", "namespace", "next", "object",
	"target", NULL
    };
    enum SelfSubcommand {
	SELF_CALLER, SELF_CLASS, SELF_FILTER, SELF_METHOD, SELF_NAMESPACE,
	SELF_NEXT, SELF_OBJECT, SELF_TARGET
    };
    CallFrame *framePtr = CurrentMethodFrame(interp, objv[0], "self");
    int index;

    if (framePtr == NULL) {
	return TCL_ERROR;
    }
    if (objc > 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "subcommand");
	return TCL_ERROR;
    }

    CallChain *chainPtr = (CallChain *) framePtr->clientData;
    ChainEntry *entryPtr = &chainPtr->entries[chainPtr->index];

    if (objc == 1) {
	Tcl_SetObjResult(interp, ObjectNameValue(interp, chainPtr->object));
	return TCL_OK;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], subcommands, "subcommand", 0,
	    &index) != TCL_OK) {
	return TCL_ERROR;
    }

    switch ((enum SelfSubcommand) index) {
    case SELF_CALLER: {
	CallFrame *callerPtr = framePtr->callerVarPtr;

	if (callerPtr == NULL
		|| !(callerPtr->isProcCallFrame & FRAME_IS_METHOD)) {
	    Tcl_AppendResult(interp, "caller is not an object", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "CONTEXT", "self", "caller", NULL);
	    return TCL_ERROR;
	}

	CallChain *callerChainPtr = (CallChain *) callerPtr->clientData;

	return SetDeclarerResult(interp, callerChainPtr,
		callerChainPtr->entries[callerChainPtr->index].method,
		ObjectNameValue(interp, callerChainPtr->object));
    }
    case SELF_CLASS: {
	Tcl_Obj *declarerObj = DeclarerName(interp, entryPtr->method);

	if (declarerObj == NULL) {
	    return TCL_ERROR;
	}
	Tcl_SetObjResult(interp, declarerObj);
	return TCL_OK;
    }
    case SELF_FILTER: {
	if (!entryPtr->isFilter) {
	    return NotFiltering(interp, "filter");
	}

	Tcl_Obj *words[3];

	if (entryPtr->filterDeclarer != NULL) {
	    words[0] = ObjectNameValue(interp, entryPtr->filterDeclarer->object);
	    words[1] = Tcl_NewStringObj("class", -1);
	} else {
	    words[0] = ObjectNameValue(interp, chainPtr->object);
	    words[1] = Tcl_NewStringObj("object", -1);
	}
	words[2] = entryPtr->method->name;
	return SetListResult(interp, 3, words);
    }
    case SELF_METHOD:
	Tcl_SetObjResult(interp,
		EntryMethodName(interp, chainPtr, entryPtr->method));
	return TCL_OK;
    case SELF_NAMESPACE: {
	Tcl_Namespace *nsPtr = LiveObjectNamespace(interp, chainPtr->object);

	if (nsPtr == NULL) {
	    return TCL_ERROR;
	}
	Tcl_SetObjResult(interp, Tcl_NewStringObj(nsPtr->fullName, -1));
	return TCL_OK;
    }
    case SELF_NEXT:
	if (chainPtr->index + 1 >= chainPtr->numEntries) {
	    return TCL_OK;
	}
	return SetDeclarerResult(interp, chainPtr, entryPtr[1].method, NULL);
    case SELF_OBJECT:
	Tcl_SetObjResult(interp, ObjectNameValue(interp, chainPtr->object));
	return TCL_OK;
    case SELF_TARGET: {
	if (!entryPtr->isFilter) {
	    return NotFiltering(interp, "target");
	}
	for (int i = chainPtr->index + 1; i < chainPtr->numEntries; i++) {
	    if (!chainPtr->entries[i].isFilter) {
		return SetDeclarerResult(interp, chainPtr,
			chainPtr->entries[i].method, NULL);
	    }
	}
	Tcl_Panic("filtering call chain without terminal non-filter");
    }
    }
    return TCL_OK;
}
