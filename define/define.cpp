/*
 * define.cpp --
 *
 *	The ::ka::define command, on the non-recursive engine, the
 *	definition frame it pushes for the length of its work, VeskGetDefineCmdContext by which the definition
 *	subcommands find the object being defined, the target rule the
 *	subcommands share, the refusal of a class-only subcommand on a plain
 *	object, and the table of the sixteen subcommands that the
 *	load sequence creates in ::ka::define.
 */

#include "messages.h"

/*
 * The definition subcommands, in the order in which they are created. The
 * last column is the per-object switch handed to each as its client data.
 */

const DefineSubcommand defineSubcommands[] = {
    {"constructor",	DefineConstructorCmd,	0},
    {"destructor",	DefineDestructorCmd,	0},
    {"export",		DefineExportCmd,	0},
    {"self.export",	DefineExportCmd,	1},
    {"filter",		DefineFilterCmd,	0},
    {"self.filter",	DefineFilterCmd,	1},
    {"forward",		DefineForwardCmd,	0},
    {"self.forward",	DefineForwardCmd,	1},
    {"method",		DefineMethodCmd,	0},
    {"self.method",	DefineMethodCmd,	1},
    {"mixin",		DefineMixinCmd,		0},
    {"self.mixin",	DefineMixinCmd,		1},
    {"superclass",	DefineSuperclassCmd,	0},
    {"unexport",	DefineUnexportCmd,	0},
    {"self.unexport",	DefineUnexportCmd,	1},
    {"self.class",	DefineSelfClassCmd,	1},
    {NULL,		NULL,			0}
};

/*
 * ::ka::define runs on Tcl's non-recursive engine, as "namespace eval"
 * does: NRDefineObjCmd pushes the definition frame and a callback that ends
 * the command, then leaves the script (or the subcommand) to the engine,
 * so that it may yield from a coroutine and nest as deeply as the
 * recursion limit allows. The callback pops the frame and lets the object
 * go; the record is held until then, because the frame names it without
 * owning it and the script may destroy it (the subcommands refuse to
 * change it once its destruction has begun). DefineObjCmd, for callers
 * that call the command's objProc, runs the same to completion.
 */

static Tcl_NRPostProc FinishDefinitionScript, FinishSubcommand;

/*
 * Starts the definition script objv[2]. Line numbers count from where the
 * script stands in its source, invokerPtr's word: where it was written as
 * a literal word, of this command or of one that handed it on (the root
 * class's constructor hands on the script of "::ka::class create name
 * script"); otherwise the caller's command frame and its word 2. The
 * location is read while the script is compiled, before this returns.
 */

static int
StartDefinitionScript(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *nameObj,
	Tcl_Obj *scriptObj, CmdFrame *invokerPtr, int word)
{
    Tcl_NRAddCallback(interp, FinishDefinitionScript, oPtr, nameObj, NULL,
	    NULL);
    return TclNREvalObjEx(interp, scriptObj, 0, invokerPtr, word);
}

static int
FinishDefinitionScript(ClientData data[], Tcl_Interp *interp, int result)
{
    if (result == TCL_ERROR) {
	ShownName name = ShowName((Tcl_Obj *) data[1]);

	Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
		"\n    (in definition script for object \"%.*s%s\" line %d)",
		name.length, name.bytes, name.suffix,
		Tcl_GetErrorLine(interp)));
    }
    TclPopStackFrame(interp);
    LetGoRecord((Object *) data[0]);
    return result;
}

/*
 * Starts one subcommand: "::ka::define obj sub arg..." becomes "sub
 * arg...", with sub resolved in ::ka::define only (a word that names no
 * subcommand, such as "set", runs as an ordinary command in the definition
 * frame).
 *
 * The ensemble-rewrite record is told that the three words "::ka::define
 * obj sub" stand for the one first word the subcommand sees, so that its
 * wrong-number-of-arguments message shows the words the caller wrote. Tcl
 * 8.6 keeps that record through TclInitRewriteEnsemble and
 * TclResetRewriteEnsemble; the reset once the call has ended clears the
 * record when this command started it, so that it never refers to these
 * words once they are gone. The words are one list, held until then.
 */

static int
StartSubcommand(Tcl_Interp *interp, Object *oPtr, Tcl_Namespace *defineNsPtr,
	int objc, Tcl_Obj *const *objv)
{
    int isRootEnsemble = TclInitRewriteEnsemble(interp, 3, 1, objv);
    Tcl_Command cmd = Tcl_FindCommand(interp, TclGetString(objv[2]),
	    defineNsPtr, TCL_NAMESPACE_ONLY);
    Tcl_Obj *firstObj;

    if (cmd != NULL) {
	firstObj = Tcl_NewObj();
	Tcl_GetCommandFullName(interp, cmd, firstObj);
    } else {
	firstObj = Tcl_DuplicateObj(objv[2]);
    }

    Tcl_Obj *wordsObj = Tcl_NewListObj(1, &firstObj);
    Tcl_Obj **words;
    int numWords;

    Tcl_ListObjReplace(NULL, wordsObj, 1, 0, objc - 3, objv + 3);
    Tcl_IncrRefCount(wordsObj);
    Tcl_ListObjGetElements(NULL, wordsObj, &numWords, &words);
    Tcl_NRAddCallback(interp, FinishSubcommand, oPtr, wordsObj,
	    INT2PTR(isRootEnsemble), NULL);
    return TclNREvalObjv(interp, numWords, words, TCL_EVAL_INVOKE, NULL);
}

static int
FinishSubcommand(ClientData data[], Tcl_Interp *interp, int result)
{
    Tcl_DecrRefCount((Tcl_Obj *) data[1]);
    TclResetRewriteEnsemble(interp, PTR2INT(data[2]));
    TclPopStackFrame(interp);
    LetGoRecord((Object *) data[0]);
    return result;
}

int
NRDefineObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "objectName arg ?arg ...?");
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_GetObjectFromObj(interp, objv[1]);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    CmdFrame where;
    CmdFrame *invokerPtr = ((Interp *) interp)->cmdFramePtr;
    int word = 2;

    if (objc == 3 && VeskScriptWordLocation(interp, objv[2], &where, &word)) {
	invokerPtr = &where;
    }

    Tcl_Namespace *defineNsPtr = LiveSystemNamespace(
	    GetFoundation(interp)->defineNamespace);
    Tcl_CallFrame *framePtr;

    if (defineNsPtr == NULL) {
	Tcl_AppendResult(interp, "namespace \"::ka::define\" has been deleted",
		NULL);
	Tcl_SetErrorCode(interp, "VESK", "DELETED", "NAMESPACE", NULL);
	return TCL_ERROR;
    }
    if (TclPushStackFrame(interp, &framePtr, defineNsPtr,
	    FRAME_KIND_DEFINE) != TCL_OK) {
	return TCL_ERROR;
    }
    ((CallFrame *) framePtr)->clientData = oPtr;
    ((CallFrame *) framePtr)->objc = objc;
    ((CallFrame *) framePtr)->objv = objv;
    HoldRecord(oPtr);
    if (objc == 3) {
	return StartDefinitionScript(interp, oPtr, objv[1], objv[2],
		invokerPtr, word);
    }
    return StartSubcommand(interp, oPtr, defineNsPtr, objc, objv);
}

int
DefineObjCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return Tcl_NRCallObjProc(interp, NRDefineObjCmd, clientData, objc, objv);
}

Object *
VeskGetDefineCmdContext(Tcl_Interp *interp)
{
    CallFrame *framePtr = ((Interp *) interp)->framePtr;

    /*
     * framePtr, not varFramePtr: "uplevel" inside a definition script moves
     * the variable frame but the definition frame stays the innermost one.
     */

    if (framePtr == NULL || framePtr->isProcCallFrame != FRAME_KIND_DEFINE) {
	Tcl_AppendResult(interp, "this command may only be called from within "
		"the context of the ::ka::define command", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "OUTSIDE", NULL);
	return NULL;
    }

    Object *oPtr = (Object *) framePtr->clientData;

    /*
     * A script may have destroyed the object, or define may be running from
     * its destructor; teardown has unlinked it (or is about to), so nothing
     * may be attached to it any more.
     */

    if (oPtr->flags & OBJ_DYING) {
	Tcl_AppendResult(interp, "may not define object \"",
		TclGetString(framePtr->objv[1]),
		"\": it is being destroyed", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "DYING",
		TclGetString(framePtr->objv[1]), NULL);
	return NULL;
    }
    return oPtr;
}

/*
 * Refuses a subcommand that only a class can take ("constructors",
 * "destructors", "superclasses") on a plain object; always TCL_ERROR.
 */

int
DefineRefuseNonClass(Tcl_Interp *interp, Object *oPtr, const char *what)
{
    Tcl_AppendResult(interp, "only classes may have ", what, " defined",
	    NULL);
    Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "CLASS",
	    TclGetString(ObjectNameValue(interp, oPtr)), NULL);
    return TCL_ERROR;
}

int
DefineTargetsObject(ClientData clientData, Object *oPtr)
{
    return PTR2INT(clientData) != 0 || oPtr->asClass == NULL;
}

void
AdvanceDefineEpoch(Tcl_Interp *interp, Object *oPtr, int perObject)
{
    if (perObject) {
	AdvanceObjectEpoch(oPtr);
    } else {
	GetFoundation(interp)->epoch++;
    }
}
