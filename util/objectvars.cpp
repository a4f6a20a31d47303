/*
 * objectvars.cpp --
 *
 *	Reading and setting an object's variables by their simple names,
 *	shared by the native parts of Vesk::util and Vesk::tk (each compiles
 *	this file in): the creation and configuration paths set variables of
 *	objects that are still being made, where resolving a qualified name
 *	for each would cost more than the work itself.
 */

#include "utilInt.h"
#include <stddef.h>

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
