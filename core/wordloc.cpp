/*
 * wordloc.cpp --
 *
 *	Where a script handed to a command was written in its source. The
 *	commands that evaluate a script they were given (::ka::define with a
 *	definition script, the eval method) hand Tcl the command frame and
 *	word the script was written as, so that line numbers in it count from
 *	its place in the source file: "info frame" in it, and the source
 *	locations that the procedures and methods it defines record, as with
 *	Tcl's own eval and namespace eval.
 */

#include "veskPrivate.h"

/*
 * Tcl 8.6 records the literal words of every command that is running, with
 * the command frame and word index they were written at: in the
 * interpreter's lineLAPtr table for commands evaluated from a script's
 * text, in its lineLABCPtr table for commands invoked from bytecode. A
 * bytecode frame's pc is that of the command it invoked until the command
 * returns, so the frame names the command the word belongs to for as long
 * as the entry is there. A script value that a procedure or method passed on (the
 * root class's constructor passes the definition script of "::ka::class
 * create D {...}" to ::ka::define) is found there too, at the word of the
 * outer command where it was written, for as long as that command runs.
 * A value without a string was made by the program and has no location.
 * The variable frame must be the caller's (the commands call this before
 * they push a frame of their own).
 *
 * On success *framePtr is a copy of that frame, for an evaluation that
 * the caller starts while the frame lives (Tcl copies an invoker's frame
 * before it evaluates).
 */

/*
 * Tcl 8.6 fills the lineLABCPtr table only while it debugs frames, so a
 * script that a method body hands on from bytecode (the usual case: the
 * root class's constructor, reached from a sourced file) is not there. A
 * script that is an argument of the method running in the current
 * variable frame was written, when the method was called by a command of
 * the caller's, as that command's word: the command frame of that command
 * is the first one down the stack that runs in another call frame than the
 * method's, and it is taken when its words are the method frame's words
 * (the method was called by it directly, not by something that rewrote
 * them).
 */

static bool
MethodArgumentLocation(Tcl_Interp *interp, Tcl_Obj *scriptObj,
	CmdFrame *framePtr, int *wordPtr)
{
    Interp *iPtr = (Interp *) interp;
    CallFrame *methodFramePtr = iPtr->varFramePtr;

    if (methodFramePtr == NULL
	    || !(methodFramePtr->isProcCallFrame & FRAME_IS_METHOD)) {
	return false;
    }

    CallChain *chainPtr = (CallChain *) methodFramePtr->clientData;
    int word = -1;

    for (int i = chainPtr->skip; i < methodFramePtr->objc; i++) {
	if (methodFramePtr->objv[i] == scriptObj) {
	    word = i;
	    break;
	}
    }
    if (word < 0) {
	return false;
    }

    CmdFrame *callerPtr = iPtr->cmdFramePtr;

    while (callerPtr != NULL && callerPtr->framePtr == methodFramePtr) {
	callerPtr = callerPtr->nextPtr;
    }
    if (!VeskCommandWordLocation(callerPtr, methodFramePtr->objc, word,
	    framePtr)) {
	return false;
    }
    *wordPtr = word;
    return true;
}

/*
 * Whether word "word" of the command that a command frame runs was written
 * literally in a source file, for a command of objc words (a command frame
 * of another number of words runs another command than the caller thinks):
 * *framePtr is then a copy of the frame, as above.
 */

bool
VeskCommandWordLocation(CmdFrame *cmdFramePtr, int objc, int word,
	CmdFrame *framePtr)
{
    if (cmdFramePtr == NULL) {
	return false;
    }

    /*
     * The words' lines of a bytecode frame are computed on a copy, which
     * then holds a reference to the file's path.
     */

    CmdFrame lines = *cmdFramePtr;

    if (lines.type == TCL_LOCATION_BC) {
	TclGetSrcInfoForPc(&lines);
	if (lines.type == TCL_LOCATION_SOURCE) {
	    Tcl_DecrRefCount(lines.data.eval.path);
	}
    }
    if (lines.type != TCL_LOCATION_SOURCE || lines.nline != objc
	    || word >= objc || lines.line[word] < 0) {
	return false;
    }
    *framePtr = *cmdFramePtr;
    return true;
}

bool
VeskScriptWordLocation(Tcl_Interp *interp, Tcl_Obj *scriptObj,
	CmdFrame *framePtr, int *wordPtr)
{
    Interp *iPtr = (Interp *) interp;

    if (scriptObj->bytes == NULL) {
	return false;
    }

    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(iPtr->lineLAPtr,
	    (char *) scriptObj);

    if (hPtr != NULL) {
	CFWord *cfwPtr = (CFWord *) Tcl_GetHashValue(hPtr);

	*framePtr = *cfwPtr->framePtr;
	*wordPtr = cfwPtr->word;
	return true;
    }
    hPtr = Tcl_FindHashEntry(iPtr->lineLABCPtr, (char *) scriptObj);
    if (hPtr != NULL) {
	CFWordBC *cfwPtr = (CFWordBC *) Tcl_GetHashValue(hPtr);

	*framePtr = *cfwPtr->framePtr;
	*wordPtr = cfwPtr->word;
	return true;
    }
    return MethodArgumentLocation(interp, scriptObj, framePtr, wordPtr);
}
