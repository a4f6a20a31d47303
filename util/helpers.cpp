/*
 * helpers.cpp --
 *
 *	The native helpers of the package's script part, in
 *	::ka::util::Helpers: making an object without running its
 *	constructors (for the scripts that serialize makes) and naming an
 *	object's namespace; the command ::ka::util::callchain; and what the
 *	native part shares: the evaluation of a command made of words (for
 *	validators and components), reading and setting an object's
 *	variables by their simple names, and an object's name.
 */

#include "utilInt.h"
#include <stddef.h>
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
 * An object's variables are found in its namespace's variable table by
 * their simple names, without resolving a qualified name each time (the
 * table is keyed by name values). The variable procedures of Tcl's
 * internal interface do the reading and writing, so traces run and an
 * undefined variable reads as none, as through Tcl_ObjGetVar2.
 */

static Tcl_Var
VarOfEntry(Tcl_HashEntry *hPtr)
{
    /*
     * The table's entries are the hash entries inside VarInHash records.
     */

    return (Tcl_Var) ((char *) hPtr - offsetof(VarInHash, entry));
}

Tcl_Obj *
GetObjectVar(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *nameObj)
{
    Namespace *nsPtr = (Namespace *) Tcl_GetObjectNamespace(oPtr);
    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(&nsPtr->varTable.table,
	    (char *) nameObj);

    if (hPtr == NULL) {
	return NULL;
    }
    return TclPtrGetVar(interp, VarOfEntry(hPtr), NULL,
	    nameObj, NULL, 0);
}

Tcl_Obj *
SetObjectVar(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *nameObj,
	Tcl_Obj *valueObj)
{
    Namespace *nsPtr = (Namespace *) Tcl_GetObjectNamespace(oPtr);
    int isNew;
    Tcl_HashEntry *hPtr = Tcl_CreateHashEntry(&nsPtr->varTable.table,
	    (char *) nameObj, &isNew);

    return TclPtrSetVar(interp, VarOfEntry(hPtr), NULL,
	    nameObj, NULL, valueObj, TCL_LEAVE_ERR_MSG);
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
 * Resolves a word to a class, with a message when it names a plain object.
 */

static Class *
ClassFromObj(Tcl_Interp *interp, Tcl_Obj *nameObj)
{
    Object *oPtr = Tcl_GetObjectFromObj(interp, nameObj);
    Class *clsPtr = oPtr ? Tcl_GetObjectAsClass(oPtr) : NULL;

    if (oPtr != NULL && clsPtr == NULL) {
	Tcl_SetObjResult(interp, Tcl_ObjPrintf("\"%s\" is not a class",
		Tcl_GetString(nameObj)));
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
