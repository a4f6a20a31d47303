/*
 * property.cpp --
 *
 *	The definition subcommand "property": reads a declaration into an
 *	option record, refusing what could never work (a name that is no
 *	simple variable name, a switch without its value, an empty validator)
 *	when it is declared rather than when it is used.
 */

#include "utilInt.h"
#include <string.h>

/*
 * Reads the switches after the name into the record.
 */

static int
ParsePropertySwitches(Tcl_Interp *interp, int objc, Tcl_Obj *const *objv,
	Property *propPtr)
{
    static const char *const switches[] = {
	"-default", "-readonly", "-validate", NULL
    };
    enum { SW_DEFAULT, SW_READONLY, SW_VALIDATE };

    for (int i = 2; i < objc; i++) {
	int index, length;

	if (Tcl_GetIndexFromObj(interp, objv[i], switches, "switch", 0,
		&index) != TCL_OK) {
	    return TCL_ERROR;
	}
	if (index == SW_READONLY) {
	    propPtr->readOnly = true;
	    continue;
	}
	if (i + 1 == objc) {
	    Tcl_SetObjResult(interp, Tcl_ObjPrintf("value for \"%s\" missing",
		    switches[index]));
	    Tcl_SetErrorCode(interp, "VESK", "PROPERTY", "VALUE",
		    switches[index], NULL);
	    return TCL_ERROR;
	}
	i++;
	if (index == SW_DEFAULT) {
	    propPtr->defaultValue = ObjRef(objv[i]);
	    continue;
	}
	if (Tcl_ListObjLength(interp, objv[i], &length) != TCL_OK) {
	    return TCL_ERROR;
	}

	/*
	 * An empty prefix would run each value as a command: refused here,
	 * where the mistake is, rather than at every configure.
	 */

	if (length == 0) {
	    Tcl_SetObjResult(interp, Tcl_NewStringObj("bad value for "
		    "\"-validate\": must be a non-empty command prefix", -1));
	    Tcl_SetErrorCode(interp, "VESK", "PROPERTY", "VALUE", "-validate",
		    NULL);
	    return TCL_ERROR;
	}
	propPtr->validator = ObjRef(objv[i]);
    }
    return TCL_OK;
}

/*
 * property name ?-default value? ?-validate cmdPrefix? ?-readonly?
 *
 * Declares (or declares again, in the same place) a property of the class
 * being defined.
 */

int
DefinePropertyCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv,
		"name ?-default value? ?-validate cmdPrefix? ?-readonly?");
	return TCL_ERROR;
    }

    Object *oPtr;
    Class *clsPtr = DefinedClass(interp, &oPtr, "only classes have properties",
	    "PROPERTY");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }
    if (CheckSimpleName(interp, objv[1], "property", "PROPERTY") != TCL_OK) {
	return TCL_ERROR;
    }

    PropertyRef prop(new Property);

    prop->name = ObjRef(objv[1]);
    prop->option = ObjRef(Tcl_ObjPrintf("-%s", Tcl_GetString(objv[1])));
    if (ParsePropertySwitches(interp, objc, objv, prop.get()) != TCL_OK) {
	return TCL_ERROR;
    }
    if (DeclareOption(interp, oPtr, clsPtr, prop) != TCL_OK) {
	return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
