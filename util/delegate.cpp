/*
 * delegate.cpp --
 *
 *	Delegation to components. A component is a variable of the object
 *	that holds a command (usually another object), read at each call, so
 *	that it can be replaced at run time. The definition subcommand
 *	"delegate" makes
 *	    delegate method name to component ?as target ...?
 *	        a class method of the delegation type that calls
 *	        {*}$component target ... args (the target is the name unless
 *	        given);
 *	    delegate method * to component ?except names?
 *	        the class's "unknown" method, so that every method the class
 *	        and the object do not define themselves goes to the component
 *	        (those left out get the usual unknown-method error);
 *	    delegate option -name to component ?as -other?
 *	    delegate option * to component ?except options?
 *	        option declarations that configure and cget pass on to the
 *	        component's configure and cget (options.cpp).
 */

#include "utilInt.h"
#include <algorithm>
#include <string.h>

/*
 * The client data of a delegated method: the component's variable, and the
 * target words (named delegation) or the names left out ("*").
 */

struct Delegation {
    ObjRef component;
    ObjRef words;		/* Named: the target words, a list. */
    ObjRef except;		/* "*": a list, or null. */
};

static void
DeleteDelegation(ClientData clientData)
{
    delete (Delegation *) clientData;
}

static int
CloneDelegation(ClientData clientData, ClientData *newPtr)
{
    *newPtr = new Delegation(*(Delegation *) clientData);
    return TCL_OK;
}

/*
 * The component's value and the command it names, or NULL with the error.
 */

static Tcl_Obj *
FindComponent(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *componentObj,
	Tcl_Command *commandPtr)
{
    Tcl_Obj *valueObj = GetObjectVar(interp, oPtr, componentObj);

    if (valueObj != NULL) {
	*commandPtr = Tcl_GetCommandFromObj(interp, valueObj);
	if (*commandPtr != NULL) {
	    return valueObj;
	}
    }

    ObjRef objName(ObjectName(interp, oPtr));
    const char *component = Tcl_GetString(componentObj);

    Tcl_ResetResult(interp);
    if (valueObj == NULL) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("component \"%s\" of object "
		"\"%s\" is not set", component, Tcl_GetString(objName.get())));
	Tcl_SetErrorCode(interp, "VESK", "DELEGATE", "UNSET", component,
		NULL);
    } else {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("component \"%s\" of object "
		"\"%s\" names no command: \"%s\"", component,
		Tcl_GetString(objName.get()), Tcl_GetString(valueObj)));
	Tcl_SetErrorCode(interp, "VESK", "DELEGATE", "NOCOMMAND", component,
		NULL);
    }
    return NULL;
}

Tcl_Obj *
ComponentCommand(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *componentObj)
{
    Tcl_Command command;

    return FindComponent(interp, oPtr, componentObj, &command);
}

/*
 * Calls the component with the given words before the arguments, on Tcl's
 * non-recursive engine: the call ends in TclNREvalObjv, so that what the
 * component runs may yield, tailcall and recurse as through a forward. It
 * is handed the command found for the component, which spares it a second
 * lookup (it looks again if the command is deleted before it runs). The
 * word array lives on Tcl's stack until the call has completed, and holds
 * the command value (the call may set the component's variable) and the
 * list of target words (it may redefine or delete this very method, whose
 * record owns that list).
 */

static Tcl_NRPostProc FinishDelegate;

static int
NRCallDelegate(Tcl_Interp *interp, Object *oPtr, const Delegation *delPtr,
	Tcl_Obj *wordsObj, int objc, Tcl_Obj *const *objv)
{
    Tcl_Command command;
    Tcl_Obj *commandObj = FindComponent(interp, oPtr,
	    delPtr->component.get(), &command);

    if (commandObj == NULL) {
	return TCL_ERROR;
    }

    Tcl_Obj **words = NULL;
    int numWords = 0;

    if (wordsObj != NULL) {
	Tcl_ListObjGetElements(NULL, wordsObj, &numWords, &words);
	Tcl_IncrRefCount(wordsObj);
    }

    int count = 1 + numWords + objc;
    Tcl_Obj **callv = (Tcl_Obj **) TclStackAlloc(interp,
	    count * sizeof(Tcl_Obj *));

    callv[0] = commandObj;
    Tcl_IncrRefCount(commandObj);
    std::copy(words, words + numWords, callv + 1);
    std::copy(objv, objv + objc, callv + 1 + numWords);
    Tcl_NRAddCallback(interp, FinishDelegate, callv, wordsObj, NULL, NULL);
    return TclNREvalObjv(interp, count, callv, 0, (Command *) command);
}

static int
FinishDelegate(ClientData data[], Tcl_Interp *interp, int result)
{
    Tcl_Obj **callv = (Tcl_Obj **) data[0];
    Tcl_Obj *wordsObj = (Tcl_Obj *) data[1];

    Tcl_DecrRefCount(callv[0]);
    TclStackFree(interp, callv);
    if (wordsObj != NULL) {
	Tcl_DecrRefCount(wordsObj);
    }
    return result;
}

static int
NRDelegatedMethodCall(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    const Delegation *delPtr = (const Delegation *) clientData;
    int skip = Tcl_ObjectContextSkippedArgs(context);

    return NRCallDelegate(interp, Tcl_ObjectContextObject(context), delPtr,
	    delPtr->words.get(), objc - skip, objv + skip);
}

/*
 * As "unknown": called by the dispatcher for a name nothing defines, the
 * name is the word before the skipped ones; called as "obj unknown name",
 * the first argument.
 */

static int
NRDelegatedUnknownCall(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    const Delegation *delPtr = (const Delegation *) clientData;
    int skip = Tcl_ObjectContextSkippedArgs(context);
    int index = strcmp(Tcl_GetString(objv[skip - 1]), "unknown") == 0
	    ? skip : skip - 1;

    if (objc <= index) {
	Tcl_WrongNumArgs(interp, skip, objv, "methodName ?arg ...?");
	return TCL_ERROR;
    }

    if (InList(delPtr->except.get(), Tcl_GetString(objv[index]))) {
	return Tcl_ObjectContextInvokeNext(interp, context, objc, objv, skip);
    }
    return NRCallDelegate(interp, Tcl_ObjectContextObject(context), delPtr,
	    NULL, objc - index, objv + index);
}

/*
 * The types' callProcs, for native callers that call them directly: the
 * same call, run to completion in a nested trampoline. Calls from scripts
 * and through Tcl_ObjectContextInvokeNext go to the NR procedures, named
 * for each interpreter by RegisterDelegationTypes.
 */

template <VeskMethodCallProc *nrProc>
static int
CallToCompletion(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    return VeskCallToCompletion(nrProc, clientData, interp, context, objc,
	    objv);
}

static const MethodType delegatedMethodType = {
    1, "delegate", CallToCompletion<NRDelegatedMethodCall>,
    DeleteDelegation, CloneDelegation
};
static const MethodType delegatedUnknownType = {
    1, "delegate", CallToCompletion<NRDelegatedUnknownCall>,
    DeleteDelegation, CloneDelegation
};

void
RegisterDelegationTypes(Tcl_Interp *interp)
{
    VeskSetMethodTypeNRProc(interp, &delegatedMethodType,
	    NRDelegatedMethodCall);
    VeskSetMethodTypeNRProc(interp, &delegatedUnknownType,
	    NRDelegatedUnknownCall);
}

/*
 * The target words of a named delegation, as values of its own. The words
 * given are often literals that the callers' scripts share (the method's
 * own name above all), and a method name value keeps the call chain of its
 * last call: were the component called with the caller's value, the two
 * chains would take turns in it and each call would look both up again.
 */

static ObjRef
OwnWords(int numWords, Tcl_Obj *const *words)
{
    ObjRef ownObj(Tcl_NewListObj(0, NULL));

    for (int i = 0; i < numWords; i++) {
	Tcl_ListObjAppendElement(NULL, ownObj.get(),
		Tcl_NewStringObj(Tcl_GetString(words[i]), words[i]->length));
    }
    return ownObj;
}

static int
DelegateUsage(Tcl_Interp *interp, Tcl_Obj *const *objv)
{
    Tcl_WrongNumArgs(interp, 1, objv, "method|option name to component "
	    "?as target ...? ?except names?");
    return TCL_ERROR;
}

/*
 * Refuses what a declaration cannot mean, with the code
 * "VESK DELEGATE kind word".
 */

static int
DelegateError(Tcl_Interp *interp, const char *kind, Tcl_Obj *wordObj,
	Tcl_Obj *messageObj)
{
    Tcl_SetObjResult(interp, messageObj);
    Tcl_SetErrorCode(interp, "VESK", "DELEGATE", kind,
	    Tcl_GetString(wordObj), NULL);
    return TCL_ERROR;
}

/*
 * delegate method|option name to component ?as target ...? ?except names?
 */

int
DefineDelegateCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    static const char *const kinds[] = {"method", "option", NULL};
    enum { KIND_METHOD, KIND_OPTION };
    int kind;

    if (objc < 5 || strcmp(Tcl_GetString(objv[3]), "to") != 0) {
	return DelegateUsage(interp, objv);
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], kinds, "kind", 0, &kind)
	    != TCL_OK) {
	return TCL_ERROR;
    }

    Object *oPtr;
    Class *clsPtr = DefinedClass(interp, &oPtr, "only classes delegate",
	    "DELEGATE");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }
    if (CheckSimpleName(interp, objv[4], "component", "DELEGATE")
	    != TCL_OK) {
	return TCL_ERROR;
    }

    const char *name = Tcl_GetString(objv[2]);
    bool wildcard = strcmp(name, "*") == 0;
    const char *tail = (objc > 5) ? Tcl_GetString(objv[5]) : "";
    ObjRef words, except;

    /*
     * The tail: nothing; "as" and target words for a named delegation;
     * "except" and one list for "*".
     */

    if (objc > 5) {
	if (strcmp(tail, wildcard ? "except" : "as") != 0 || objc == 6
		|| (wildcard && objc != 7)) {
	    return DelegateUsage(interp, objv);
	}
	int length;

	if (objc == 7 && Tcl_ListObjLength(interp, objv[6], &length)
		!= TCL_OK) {
	    return TCL_ERROR;
	}
	if (wildcard) {
	    except = ObjRef(objv[6]);
	} else {
	    words = ObjRef(objc == 7 ? objv[6] : Tcl_NewListObj(objc - 6,
		    objv + 6));
	}
    }
    if (*name == '\0') {
	return DelegateError(interp, "NAME", objv[2], Tcl_ObjPrintf(
		"bad %s name \"\": must not be empty", kinds[kind]));
    }
    if (words) {
	int length;

	Tcl_ListObjLength(NULL, words.get(), &length);
	if (length == 0) {
	    return DelegateError(interp, "TARGET", objv[2], Tcl_ObjPrintf(
		    "bad target for \"%s\": must not be empty", name));
	}
    }

    if (kind == KIND_METHOD) {
	Delegation *delPtr = new Delegation;

	delPtr->component = ObjRef(objv[4]);
	delPtr->except = except;
	if (words) {
	    Tcl_Obj **targets;
	    int numTargets;

	    Tcl_ListObjGetElements(NULL, words.get(), &numTargets, &targets);
	    delPtr->words = OwnWords(numTargets, targets);
	} else {
	    delPtr->words = OwnWords(1, &objv[2]);
	}
	if (wildcard) {
	    ObjRef unknownName(Tcl_NewStringObj("unknown", -1));

	    Tcl_NewClassMethod(interp, clsPtr, unknownName.get(), 0,
		    &delegatedUnknownType, delPtr);
	} else {
	    Tcl_NewClassMethod(interp, clsPtr, objv[2],
		    Tcl_StringMatch(name, "[a-z]*"), &delegatedMethodType,
		    delPtr);
	}
	Tcl_ResetResult(interp);
	return TCL_OK;
    }

    if (!wildcard && (name[0] != '-' || name[1] == '\0')) {
	return DelegateError(interp, "OPTION", objv[2], Tcl_ObjPrintf(
		"bad option \"%s\": must start with \"-\"", name));
    }
    if (words) {
	const char *target = Tcl_GetString(words.get());
	int length;

	Tcl_ListObjLength(NULL, words.get(), &length);
	if (length != 1 || target[0] != '-' || target[1] == '\0') {
	    return DelegateError(interp, "OPTION", words.get(), Tcl_ObjPrintf(
		    "bad option \"%s\": must start with \"-\"", target));
	}
    }

    PropertyRef prop(new Property);

    prop->option = ObjRef(objv[2]);
    prop->component = ObjRef(objv[4]);
    prop->except = except;
    if (!wildcard) {
	prop->target = words ? words : ObjRef(objv[2]);
    }
    if (DeclareOption(interp, oPtr, clsPtr, prop) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
