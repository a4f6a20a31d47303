/*
 * members.cpp --
 *
 *	The definition subcommands that give a class or an object its
 *	members: constructor, destructor, method, forward, export, unexport
 *	and the self. forms of the last four. They decide the table (by the
 *	target rule), the visibility (by the method's name) and the epoch; the
 *	records themselves come from the method constructors.
 */

#include "veskPrivate.h"

/*
 * The method flags of a method made here: public exactly when its name
 * starts with a lowercase ASCII letter.
 */

static int
VisibilityOfName(Tcl_Obj *nameObj)
{
    return Tcl_StringMatch(TclGetString(nameObj), "[a-z]*")
	    ? METHOD_PUBLIC : 0;
}

static int
IsEmptyBody(Tcl_Obj *bodyObj)
{
    int length;

    Tcl_GetStringFromObj(bodyObj, &length);
    return length == 0;
}

/*
 * Replaces or removes the constructor (argsObj not NULL) or the destructor
 * of the class being defined. A definition that fails leaves the previous
 * one in place; an empty body removes it without looking at the arguments.
 */

static int
DefineLifecycleMethod(Tcl_Interp *interp, Tcl_Obj *argsObj, Tcl_Obj *bodyObj)
{
    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }
    if (oPtr->asClass == NULL) {
	return DefineRefuseNonClass(interp, oPtr,
		(argsObj != NULL) ? "constructors" : "destructors");
    }

    Class *clsPtr = oPtr->asClass;
    Method **slotPtr = (argsObj != NULL)
	    ? &clsPtr->constructor : &clsPtr->destructor;
    Method *newPtr = NULL;

    if (!IsEmptyBody(bodyObj)) {
	newPtr = VeskNewProcClassMethod(interp, clsPtr, METHOD_PUBLIC, NULL,
		argsObj, bodyObj, NULL);
	if (newPtr == NULL) {
	    return TCL_ERROR;
	}
    }
    VeskReleaseMethod(*slotPtr);
    *slotPtr = newPtr;
    return TCL_OK;
}

int
DefineConstructorCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc != 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "arguments body");
	return TCL_ERROR;
    }
    return DefineLifecycleMethod(interp, objv[1], objv[2]);
}

int
DefineDestructorCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "body");
	return TCL_ERROR;
    }
    return DefineLifecycleMethod(interp, NULL, objv[1]);
}

/*
 * The methods table of the target, for adding or removing entries: the
 * object's own (made now if it still has the shared empty one), or its
 * class's (the target rule gives the class's only for a class).
 */

static Tcl_HashTable *
TargetMethods(Object *oPtr, int perObject)
{
    assert(perObject || oPtr->asClass != NULL);
    return perObject ? ObjectMethodTable(oPtr) : &oPtr->asClass->methods;
}

int
DefineMethodCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc != 4) {
	Tcl_WrongNumArgs(interp, 1, objv, "name args body");
	return TCL_ERROR;
    }

    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    int perObject = DefineTargetsObject(clientData, oPtr);

    if (!IsEmptyBody(objv[3])) {
	int flags = VisibilityOfName(objv[1]);
	Method *mPtr = perObject
		? VeskNewProcMethod(interp, oPtr, flags, objv[1], objv[2],
			objv[3], NULL)
		: VeskNewProcClassMethod(interp, oPtr->asClass, flags,
			objv[1], objv[2], objv[3], NULL);

	return (mPtr != NULL) ? TCL_OK : TCL_ERROR;
    }

    /*
     * An empty body deletes the entry, whatever its kind. The epoch advances
     * so that no cached chain can run the released record again.
     */

    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(TargetMethods(oPtr, perObject),
	    (char *) objv[1]);

    if (hPtr != NULL) {
	Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);

	Tcl_DeleteHashEntry(hPtr);
	VeskReleaseMethod(mPtr);
	AdvanceDefineEpoch(interp, oPtr, perObject);
    }
    return TCL_OK;
}

int
DefineForwardCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc < 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "name cmdName ?arg ...?");
	return TCL_ERROR;
    }

    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    int perObject = DefineTargetsObject(clientData, oPtr);
    int flags = VisibilityOfName(objv[1]);
    Tcl_Obj *prefixObj = Tcl_NewListObj(objc - 2, objv + 2);

    /*
     * The forward takes its own reference to the prefix; this one keeps the
     * list alive across the call and lets it go afterwards either way.
     */

    Tcl_IncrRefCount(prefixObj);
    Method *mPtr = perObject
	    ? VeskNewForwardMethod(interp, oPtr, flags, objv[1], prefixObj)
	    : VeskNewForwardClassMethod(interp, oPtr->asClass, flags,
		    objv[1], prefixObj);
    Tcl_DecrRefCount(prefixObj);
    return (mPtr != NULL) ? TCL_OK : TCL_ERROR;
}

/*
 * Sets (export) or clears (unexport) the public bit of each named entry of
 * the target's table. A name with no entry gets a visibility-only record:
 * no type, no implementation, filed under and naming the key value itself.
 */

static int
SetVisibility(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv, int makePublic)
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "name ?name ...?");
	return TCL_ERROR;
    }

    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    int perObject = DefineTargetsObject(clientData, oPtr);
    Tcl_HashTable *tablePtr = TargetMethods(oPtr, perObject);

    for (int i = 1; i < objc; i++) {
	int isNew;
	Method *mPtr = VeskMethodRecord(tablePtr, objv[i], &isNew);

	if (makePublic) {
	    mPtr->flags |= METHOD_PUBLIC;
	} else {
	    mPtr->flags &= ~METHOD_PUBLIC;
	}
    }
    AdvanceDefineEpoch(interp, oPtr, perObject);
    return TCL_OK;
}

int
DefineExportCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return SetVisibility(clientData, interp, objc, objv, 1);
}

int
DefineUnexportCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    return SetVisibility(clientData, interp, objc, objv, 0);
}
