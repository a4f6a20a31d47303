/*
 * infoclass.cpp --
 *
 *	The ten subcommands of "info class", which read the Class record of a
 *	class: its constructor and destructor, its own methods, filters and
 *	mixins, its superclasses, subclasses and instances. Their table is
 *	walked by the making of the ensembles in infoobject.cpp.
 */

#include "infoShared.h"

#include <string.h>

/*
 * Checks the count of words (between minCount and maxCount, the command word
 * included) and resolves the class word objv[1]. On failure the message is
 * left and NULL returned.
 */

static Class *
ClassOfCall(Tcl_Interp *interp, int objc, Tcl_Obj *const *objv,
	int minCount, int maxCount, const char *usage)
{
    if (objc < minCount || objc > maxCount) {
	Tcl_WrongNumArgs(interp, 1, objv, usage);
	return NULL;
    }
    return InfoResolveClass(interp, objv[1], "");
}

/*
 * The constructor and the destructor: no such method gives the empty
 * result, a non-procedural one fails like "definition".
 */

static int
InfoClassConstructorCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 2, "className");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }
    if (clsPtr->constructor == NULL) {
	return TCL_OK;
    }
    return InfoMethodDefinition(interp, clsPtr->constructor);
}

static int
InfoClassDefinitionCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 3, 3,
	    "className methodName");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    return InfoDescribeMethod(interp, &clsPtr->methods, objv[2],
	    InfoMethodDefinition);
}

static int
InfoClassDestructorCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 2, "className");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }
    if (clsPtr->destructor == NULL) {
	return TCL_OK;
    }

    /*
     * The body alone, as a one-element list: a body with spaces comes back
     * braced.
     */

    Proc *procPtr = InfoMethodProc(interp, clsPtr->destructor);

    if (procPtr == NULL) {
	return TCL_ERROR;
    }

    Tcl_Obj *bodyObj = InfoBodyValue(procPtr);

    Tcl_SetObjResult(interp, Tcl_NewListObj(1, &bodyObj));
    return TCL_OK;
}

static int
InfoClassFiltersCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 2, "className");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewListObj(clsPtr->numFilters,
	    clsPtr->filters));
    return TCL_OK;
}

static int
InfoClassForwardCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 3, 3,
	    "className methodName");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    return InfoDescribeMethod(interp, &clsPtr->methods, objv[2],
	    InfoMethodForward);
}

/*
 * The instances list holds the objects of the class and the objects that
 * mix it in per object, in the order of the back-link list.
 */

static int
InfoClassInstancesCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 3,
	    "className ?pattern?");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    const char *pattern = (objc == 3) ? TclGetString(objv[2]) : NULL;
    Tcl_Obj *listObj = Tcl_NewObj();

    for (int i = 0; i < clsPtr->numInstances; i++) {
	InfoAppendObjectName(interp, listObj, clsPtr->instances[i], pattern);
    }
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

/*
 * The switch of "methods": "-localprivate" exactly selects the methods
 * marked private; "-private" or any prefix of it from "-p" on selects all of
 * the class's own methods. Anything else, shortened forms of
 * "-localprivate" included, is refused naming "-private" only.
 */

static int
InfoClassMethodsCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 3,
	    "className ?-private?");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    int mask = METHOD_PUBLIC;

    if (objc == 3) {
	int length;
	const char *word = Tcl_GetStringFromObj(objv[2], &length);

	if (length == 13 && strcmp(word, "-localprivate") == 0) {
	    mask = METHOD_PRIVATE;
	} else if (length >= 2 && length <= 8
		&& strncmp(word, "-private", (size_t) length) == 0) {
	    mask = 0;
	} else {
	    Tcl_AppendResult(interp, "unknown switch \"", word,
		    "\": must be -private", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "SWITCH", word, NULL);
	    return TCL_ERROR;
	}
    }

    Tcl_Obj *listObj = Tcl_NewObj();

    InfoAppendMethodNames(listObj, &clsPtr->methods, mask);
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

static int
InfoClassMixinsCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 2, "className");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    Tcl_Obj *listObj = Tcl_NewObj();

    InfoAppendClassNames(interp, listObj, clsPtr->numMixins, clsPtr->mixins,
	    NULL);
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

static int
InfoClassSubclassesCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 3,
	    "className ?pattern?");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    Tcl_Obj *listObj = Tcl_NewObj();

    InfoAppendClassNames(interp, listObj, clsPtr->numSubclasses,
	    clsPtr->subclasses, (objc == 3) ? TclGetString(objv[2]) : NULL);
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

static int
InfoClassSuperclassesCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Class *clsPtr = ClassOfCall(interp, objc, objv, 2, 2, "className");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    Tcl_Obj *listObj = Tcl_NewObj();

    InfoAppendClassNames(interp, listObj, clsPtr->numSuperclasses,
	    clsPtr->superclasses, NULL);
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

const InfoSubcommand infoClassSubcommands[] = {
    {"::ka::InfoClass::constructor",	InfoClassConstructorCmd},
    {"::ka::InfoClass::definition",	InfoClassDefinitionCmd},
    {"::ka::InfoClass::destructor",	InfoClassDestructorCmd},
    {"::ka::InfoClass::filters",	InfoClassFiltersCmd},
    {"::ka::InfoClass::forward",	InfoClassForwardCmd},
    {"::ka::InfoClass::instances",	InfoClassInstancesCmd},
    {"::ka::InfoClass::methods",	InfoClassMethodsCmd},
    {"::ka::InfoClass::mixins",		InfoClassMixinsCmd},
    {"::ka::InfoClass::subclasses",	InfoClassSubclassesCmd},
    {"::ka::InfoClass::superclasses",	InfoClassSuperclassesCmd},
    {NULL, NULL}
};
