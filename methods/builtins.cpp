/*
 * builtins.cpp --
 *
 *	The built-in methods every object and class inherits: the class
 *	methods of the root object class (destroy, eval, unknown, variable,
 *	varname) and of the root class (create, new, createWithNamespace), as
 *	the two static tables that the load sequence installs as core methods.
 *	Each implementation reads the called object and the count of leading
 *	words that are not its arguments from the call context.
 */

#include "messages.h"

/*
 * The class methods can reach a plain object that mixes the root class in;
 * such an object cannot make instances.
 */

static int
RefuseNonClass(Tcl_Interp *interp, Object *oPtr)
{
    if (oPtr->asClass != NULL) {
	return 0;
    }
    RefuseNotAClass(interp, "object ",
	    TclGetString(ObjectNameValue(interp, oPtr)));
    return 1;
}

/*
 * Makes an instance of the called class on the non-recursive engine (its
 * constructors may yield) and leaves its name as the result.
 */

static int
MakeInstance(Tcl_Interp *interp, Object *oPtr, const char *name,
	const char *nsName, int objc, Tcl_Obj *const *objv, int skip)
{
    return VeskNRNewObjectInstance(interp, oPtr->asClass, name, nsName, objc,
	    objv, skip);
}

/*
 * The string of a name argument, or NULL after reporting that it is empty.
 */

static const char *
NonEmptyName(Tcl_Interp *interp, Tcl_Obj *objPtr, const char *what)
{
    int length;
    const char *name = Tcl_GetStringFromObj(objPtr, &length);

    if (length == 0) {
	RefuseEmptyName(interp, what);
	return NULL;
    }
    return name;
}

static int
ClassCreate(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);

    if (RefuseNonClass(interp, oPtr)) {
	return TCL_ERROR;
    }
    if (objc - skip < 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "objectName ?arg ...?");
	return TCL_ERROR;
    }

    const char *name = NonEmptyName(interp, objv[skip], "object");

    if (name == NULL) {
	return TCL_ERROR;
    }
    return MakeInstance(interp, oPtr, name, NULL, objc, objv, skip + 1);
}

static int
ClassCreateWithNamespace(ClientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);

    if (RefuseNonClass(interp, oPtr)) {
	return TCL_ERROR;
    }
    if (objc - skip < 2) {
	Tcl_WrongNumArgs(interp, skip, objv,
		"objectName namespaceName ?arg ...?");
	return TCL_ERROR;
    }

    const char *name = NonEmptyName(interp, objv[skip], "object");

    if (name == NULL) {
	return TCL_ERROR;
    }

    const char *nsName = NonEmptyName(interp, objv[skip + 1], "namespace");

    if (nsName == NULL) {
	return TCL_ERROR;
    }
    return MakeInstance(interp, oPtr, name, nsName, objc, objv, skip + 2);
}

static int
ClassNew(ClientData, Tcl_Interp *interp, ObjectContext *context, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);

    if (RefuseNonClass(interp, oPtr)) {
	return TCL_ERROR;
    }
    return MakeInstance(interp, oPtr, NULL, NULL, objc, objv,
	    Tcl_ObjectContextSkippedArgs(context));
}

/*
 * Deleting the command starts the object's destruction. An object that is
 * already dying (a destructor, or a method still running after the object
 * was destroyed, calling destroy again) is left alone: its command may
 * already be gone, and its token with it.
 */

static int
ObjectDestroy(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);

    if (objc != skip) {
	Tcl_WrongNumArgs(interp, skip, objv, NULL);
	return TCL_ERROR;
    }
    if (!Tcl_ObjectDeleted(oPtr)) {
	Tcl_DeleteCommandFromToken(interp, Tcl_GetObjectCommand(oPtr));
    }
    return TCL_OK;
}

/*
 * Runs a script in a plain namespace frame of the object's namespace, on
 * the non-recursive engine as "namespace eval" does: the script may yield,
 * and recursion through it is bounded by the nesting limit. The frame
 * carries the words of the eval call. A script of one word counts its lines
 * from where it was written (core/wordloc.cpp), in the command that called
 * the method when it was not handed on; several words are concatenated
 * into a new script, as "namespace eval" does.
 */

static Tcl_NRPostProc FinishObjectEval;

static int
ObjectEval(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);
    Tcl_CallFrame *framePtr;

    if (objc - 1 < skip) {
	Tcl_WrongNumArgs(interp, skip, objv, "arg ?arg ...?");
	return TCL_ERROR;
    }
    Tcl_Namespace *nsPtr = LiveObjectNamespace(interp, oPtr);

    if (nsPtr == NULL) {
	return TCL_ERROR;
    }

    CmdFrame where;
    CmdFrame *invokerPtr = NULL;
    int word = 0;
    Tcl_Obj *scriptObj;

    if (objc - skip == 1) {
	scriptObj = objv[skip];
	if (VeskScriptWordLocation(interp, scriptObj, &where, &word)) {
	    invokerPtr = &where;
	} else if (VeskCommandWordLocation(((Interp *) interp)->cmdFramePtr,
		objc, skip, &where)) {
	    invokerPtr = &where;
	    word = skip;
	}
    } else {
	scriptObj = Tcl_ConcatObj(objc - skip, objv + skip);
    }

    /*
     * The script is held until the evaluation has ended: a concatenation
     * has no other holder.
     */

    Tcl_IncrRefCount(scriptObj);
    if (TclPushStackFrame(interp, &framePtr, nsPtr, FRAME_KIND_EVAL)
	    != TCL_OK) {
	Tcl_DecrRefCount(scriptObj);
	return TCL_ERROR;
    }
    ((CallFrame *) framePtr)->objc = objc;
    ((CallFrame *) framePtr)->objv = objv;

    /*
     * The label is held: the script may rename or destroy the object, which
     * drops the object's own reference to its name.
     */

    Tcl_Obj *labelObj = (context->flags & CHAIN_PUBLIC)
	    ? ObjectNameValue(interp, oPtr) : Tcl_NewStringObj("my", 2);

    Tcl_IncrRefCount(labelObj);
    Tcl_NRAddCallback(interp, FinishObjectEval, labelObj, scriptObj, NULL,
	    NULL);
    return TclNREvalObjEx(interp, scriptObj, 0, invokerPtr, word);
}

static int
FinishObjectEval(ClientData data[], Tcl_Interp *interp, int result)
{
    Tcl_Obj *labelObj = (Tcl_Obj *) data[0];

    if (result == TCL_ERROR) {
	Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf(
		"\n    (in \"%s eval\" script line %d)",
		TclGetString(labelObj), Tcl_GetErrorLine(interp)));
    }
    TclPopStackFrame(interp);
    Tcl_DecrRefCount(labelObj);
    Tcl_DecrRefCount((Tcl_Obj *) data[1]);
    return result;
}

/*
 * Reports a call of a method the object does not have, listing the methods
 * the caller could have meant. When the dispatcher runs it for a missing
 * method, the missing name is the word just before the skipped count.
 */

static int
ObjectUnknown(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);
    int index = (context->flags & CHAIN_UNKNOWN) ? skip - 1 : skip;
    int listFlags = context->flags & (CHAIN_PUBLIC | CHAIN_PRIVATE);
    const char **names;

    if (objc < index + 1) {
	Tcl_WrongNumArgs(interp, index, objv, "methodName ?arg ...?");
	return TCL_ERROR;
    }

    int count = CollectMethodNames(interp, oPtr, listFlags, &names);

    if (count == 0) {
	Tcl_AppendResult(interp, "object \"",
		TclGetString(ObjectNameValue(interp, oPtr)),
		(listFlags & CHAIN_PUBLIC) ? "\" has no visible methods"
		: "\" has no methods",
		NULL);
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "METHOD",
		TclGetString(objv[index]), NULL);
	return TCL_ERROR;
    }

    Tcl_AppendResult(interp, "unknown method \"", TclGetString(objv[index]),
	    "\": must be ", NULL);
    for (int i = 0; i < count; i++) {
	if (i > 0) {
	    Tcl_AppendResult(interp, (i == count - 1) ? " or " : ", ", NULL);
	}
	Tcl_AppendResult(interp, names[i], NULL);
    }
    VeskFree(names);
    Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "METHOD",
	    TclGetString(objv[index]), NULL);
    return TCL_ERROR;
}

/*
 * Looks a name up as a variable of the object's namespace by lending that
 * namespace to the current variable frame for the lookup. Tcl 8.6 always has
 * a variable frame (the global frame at the bottom), so there is always one
 * to lend it to.
 */

static Var *
LookupObjectVar(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *nameObj,
	int flags, const char *operation, int createElement, Var **arrayPtrPtr)
{
    CallFrame *framePtr = ((Interp *) interp)->varFramePtr;
    Namespace *savedNsPtr = framePtr->nsPtr;

    framePtr->nsPtr = (Namespace *) oPtr->namespacePtr;
    Var *varPtr = TclObjLookupVar(interp, nameObj, NULL,
	    TCL_NAMESPACE_ONLY | flags, operation, 1, createElement,
	    arrayPtrPtr);
    framePtr->nsPtr = savedNsPtr;
    return varPtr;
}

/*
 * Links local variables of the running method to variables of the object's
 * namespace. Outside a method body (in an eval script, for instance) there
 * are no locals to link, and it does nothing.
 */

static int
ObjectVariable(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);
    CallFrame *framePtr = ((Interp *) interp)->varFramePtr;

    if (objc - skip < 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "varName ?varName ...?");
	return TCL_ERROR;
    }
    if (!(framePtr->isProcCallFrame & FRAME_IS_METHOD)) {
	return TCL_OK;
    }
    if (LiveObjectNamespace(interp, oPtr) == NULL) {
	return TCL_ERROR;
    }

    for (int i = skip; i < objc; i++) {
	Tcl_Obj **elements;
	int numElements;

	if (Tcl_ListObjGetElements(interp, objv[i], &numElements,
		&elements) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (numElements != 1 && numElements != 2) {
	    Tcl_AppendResult(interp, "argument must be list of one or two "
		    "variable names", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "VARIABLE", "FORMAT",
		    TclGetString(objv[i]), NULL);
	    return TCL_ERROR;
	}

	Tcl_Obj *sourceObj = elements[0];
	const char *localName = TclGetString(elements[numElements - 1]);

	if (strstr(localName, "::") != NULL) {
	    Tcl_AppendResult(interp, "variable name \"", localName,
		    "\" illegal: must not contain namespace separator", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "VARIABLE", "SEPARATOR",
		    localName, NULL);
	    return TCL_ERROR;
	}

	Var *arrayPtr;
	Var *varPtr = LookupObjectVar(interp, oPtr, sourceObj, 0, "define", 0,
		&arrayPtr);

	if (varPtr == NULL || arrayPtr != NULL) {
	    TclVarErrMsg(interp, TclGetString(sourceObj), NULL, "define",
		    "name refers to an element in an array");
	    Tcl_SetErrorCode(interp, "VESK", "VARIABLE", "ELEMENT",
		    TclGetString(sourceObj), NULL);
	    return TCL_ERROR;
	}
	TclSetVarNamespaceVar(varPtr);
	if (TclPtrMakeUpvar(interp, varPtr, localName, 0, -1) != TCL_OK) {
	    return TCL_ERROR;
	}
    }
    return TCL_OK;
}

static int
ObjectVarname(ClientData, Tcl_Interp *interp, ObjectContext *context,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = Tcl_ObjectContextObject(context);
    int skip = Tcl_ObjectContextSkippedArgs(context);
    Var *arrayPtr;

    if (objc - skip != 1) {
	Tcl_WrongNumArgs(interp, skip, objv, "varName");
	return TCL_ERROR;
    }
    if (LiveObjectNamespace(interp, oPtr) == NULL) {
	return TCL_ERROR;
    }

    Var *varPtr = LookupObjectVar(interp, oPtr, objv[skip],
	    TCL_LEAVE_ERR_MSG, "refer to", 1, &arrayPtr);

    if (varPtr == NULL) {
	return TCL_ERROR;
    }

    /*
     * Tcl 8.6 writes no name for an array element (elements belong to no
     * namespace), so an element is named by its array's full name and its
     * key in parentheses.
     */

    Tcl_Obj *resultObj = Tcl_NewObj();

    if (arrayPtr == NULL) {
	Tcl_GetVariableFullName(interp, (Tcl_Var) varPtr, resultObj);
    } else {
	Tcl_GetVariableFullName(interp, (Tcl_Var) arrayPtr, resultObj);
	Tcl_AppendToObj(resultObj, "(", 1);
	Tcl_AppendObjToObj(resultObj, ((VarInHash *) varPtr)->entry.key.objPtr);
	Tcl_AppendToObj(resultObj, ")", 1);
    }
    Tcl_SetObjResult(interp, resultObj);
    return TCL_OK;
}

const CoreMethodEntry objectMethods[] = {
    {"destroy",	1, ObjectDestroy, 0},
    {"eval",	0, ObjectEval, 1},
    {"unknown",	0, ObjectUnknown, 0},
    {"variable", 0, ObjectVariable, 0},
    {"varname",	0, ObjectVarname, 0},
    {NULL, 0, NULL, 0}
};

const CoreMethodEntry classMethods[] = {
    {"create",	1, ClassCreate, 1},
    {"new",	1, ClassNew, 1},
    {"createWithNamespace", 0, ClassCreateWithNamespace, 1},
    {NULL, 0, NULL, 0}
};
