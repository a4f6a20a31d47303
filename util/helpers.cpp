/*
 * helpers.cpp --
 *
 *	The native helpers of the package's script part, in
 *	::ka::util::Helpers: making an object without running its
 *	constructors (for the scripts that serialize makes), naming an
 *	object's namespace and running the prefixes that callback makes;
 *	and the evaluation of a command made of words that the native part
 *	uses to reach the introspection commands and validators.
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
	Tcl_SetObjResult(interp, Tcl_ObjPrintf(
		"object \"%s\" no longer exists", Tcl_GetString(objv[2])));
	Tcl_SetErrorCode(interp, "VESK", "DELETED", "OBJECT",
		Tcl_GetString(objv[2]), NULL);
	return TCL_ERROR;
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
