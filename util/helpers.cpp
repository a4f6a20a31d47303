/*
 * helpers.cpp --
 *
 *	The native helpers of the package's script part, in
 *	::ka::util::Helpers: making an object without running its
 *	constructors (for the scripts that serialize makes), naming an
 *	object's namespace and running the prefixes that callback makes; the
 *	command ::ka::util::callchain; and what the native part shares: the
 *	evaluation of a command made of words (for validators and
 *	components), an object's name and list membership (an object's
 *	variables by their simple names are objectvars.cpp's).
 */

#include "utilInt.h"
#include <string.h>

int
EvalWords(Tcl_Interp *interp, std::initializer_list<Tcl_Obj *> words)
{
    std::vector<ObjRef> held(words.begin(), words.end());
    std::vector<Tcl_Obj *> objv(words);

    return Tcl_EvalObjv(interp, (int) objv.size(), objv.data(),
	    TCL_EVAL_GLOBAL);
}

/*
 * The refusal of a call whose object is gone: it goes by the name it had
 * when the caller learnt it (a callback made, a configure begun).
 */

int
ObjectGone(Tcl_Interp *interp, Tcl_Obj *nameObj)
{
    Tcl_ResetResult(interp);
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("object \"%s\" no longer exists",
	    Tcl_GetString(nameObj)));
    Tcl_SetErrorCode(interp, "VESK", "DELETED", "OBJECT",
	    Tcl_GetString(nameObj), NULL);
    return TCL_ERROR;
}

/*
 * Whether a list holds the word; a null or malformed list holds none.
 */

bool
InList(Tcl_Obj *listObj, const char *word)
{
    Tcl_Obj **elements;
    int count;

    if (listObj == NULL || Tcl_ListObjGetElements(NULL, listObj, &count,
	    &elements) != TCL_OK) {
	return false;
    }
    for (int i = 0; i < count; i++) {
	if (strcmp(Tcl_GetString(elements[i]), word) == 0) {
	    return true;
	}
    }
    return false;
}

Tcl_Obj *
ObjectName(Tcl_Interp *interp, Object *oPtr)
{
    Tcl_Obj *nameObj = Tcl_NewObj();

    Tcl_GetCommandFullName(interp, Tcl_GetObjectCommand(oPtr), nameObj);
    return nameObj;
}

/*
 * Resolves a word to a class, with a message and the code the core gives
 * the same refusal when it names a plain object.
 */

static Class *
ClassFromObj(Tcl_Interp *interp, Tcl_Obj *nameObj)
{
    Object *oPtr = Tcl_GetObjectFromObj(interp, nameObj);
    Class *clsPtr = oPtr ? Tcl_GetObjectAsClass(oPtr) : NULL;

    if (oPtr != NULL && clsPtr == NULL) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("\"%s\" is not a class",
		Tcl_GetString(nameObj)));
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "CLASS",
		Tcl_GetString(nameObj), NULL);
    }
    return clsPtr;
}

/*
 * ::ka::util::Helpers::instantiate className objName
 *
 * Makes an instance of the class under the name, which must be fully
 * qualified, without running any constructor and returns the name of its
 * namespace. The object system refuses a name in a namespace that does not
 * exist.
 */

int
InstantiateCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "className objName");
	return TCL_ERROR;
    }

    Class *clsPtr = ClassFromObj(interp, objv[1]);

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_NewObjectInstance(interp, clsPtr,
	    Tcl_GetString(objv[2]), NULL, -1, NULL, 0);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(
	    Tcl_GetObjectNamespace(oPtr)->fullName, -1));
    return TCL_OK;
}

/*
 * ::ka::util::Helpers::objectNamespace objName
 */

int
ObjectNamespaceCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "objName");
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_GetObjectFromObj(interp, objv[1]);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(
	    Tcl_GetObjectNamespace(oPtr)->fullName, -1));
    return TCL_OK;
}

/*
 * ::ka::util::callchain objName methodName ?-private?
 * ::ka::util::callchain -class className methodName ?-private?
 *
 * The implementations a call would run, in calling order, as
 * {kind declarer type} entries: the chain the object system builds for the
 * call (public, or with -private as through "my"); for a class, the chain
 * of an instance that has nothing of its own.
 */

int
CallchainCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    bool forClass = objc > 1 && strcmp(Tcl_GetString(objv[1]), "-class") == 0;
    int first = forClass ? 2 : 1;
    bool isPrivate = objc == first + 3
	    && strcmp(Tcl_GetString(objv[first + 2]), "-private") == 0;

    if (objc != first + 2 + isPrivate) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"?-class? name methodName ?-private?");
	return TCL_ERROR;
    }

    Object *oPtr = NULL;
    Class *clsPtr = NULL;

    if (forClass) {
	clsPtr = ClassFromObj(interp, objv[first]);
	if (clsPtr == NULL) {
	    return TCL_ERROR;
	}
    } else {
	oPtr = Tcl_GetObjectFromObj(interp, objv[first]);
	if (oPtr == NULL) {
	    return TCL_ERROR;
	}
    }
    Tcl_SetObjResult(interp, VeskDescribeCallChain(interp, oPtr, clsPtr,
	    objv[first + 1], isPrivate));
    return TCL_OK;
}

/*
 * ::ka::util::Helpers::callBack myCommand name method ?arg ...?
 *
 * Runs a prefix made by callback: the method call through the object's
 * "my" command, fully qualified, evaluated on the non-recursive engine in
 * the caller's frame, so that the method's caller is the prefix's caller
 * (as with a tail call); once the object is destroyed, an error naming the
 * object as it was named when the prefix was made. The command word is the
 * prefix's own value, which keeps the resolved command from call to call;
 * the words are one list, held by the evaluation until the call completes.
 */

int
CallBackNRCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    if (objc < 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "myCommand name method ?arg ...?");
	return TCL_ERROR;
    }
    if (Tcl_GetCommandFromObj(interp, objv[1]) == NULL) {
	return ObjectGone(interp, objv[2]);
    }

    ObjRef words(Tcl_NewListObj(1, &objv[1]));

    Tcl_ListObjReplace(NULL, words.get(), 1, 0, objc - 3, objv + 3);
    return Tcl_NREvalObj(interp, words.get(), 0);
}

int
CallBackCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return Tcl_NRCallObjProc(interp, CallBackNRCmd, clientData, objc, objv);
}
