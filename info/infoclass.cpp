/*
 * infoclass.cpp --
 *
 *	The table of the ten subcommands of "info class", which read the Class
 *	record of a class: its constructor and destructor, its own methods,
 *	filters and mixins, its superclasses, subclasses and instances; and
 *	those of them that "info object" lacks. The table is walked by the
 *	making of the ensembles in infoobject.cpp.
 */

#include "infoShared.h"

#include <string.h>

/*
 * The constructor and the destructor: no such method gives the empty
 * result, a non-procedural one fails like "definition".
 */

static int
InfoClassConstructorCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int, Tcl_Obj *const *)
{
    Class *clsPtr = subjectPtr->cls;

    if (clsPtr->constructor == NULL) {
	return TCL_OK;
    }
    return InfoMethodDefinition(interp, clsPtr->constructor);
}

static int
InfoClassDestructorCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int, Tcl_Obj *const *)
{
    Class *clsPtr = subjectPtr->cls;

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

/*
 * The instances list holds the objects of the class and the objects that
 * mix it in per object, in the order of the back-link list.
 */

static int
InfoClassInstancesCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int objc, Tcl_Obj *const *objv)
{
    Class *clsPtr = subjectPtr->cls;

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
InfoClassMethodsCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int objc, Tcl_Obj *const *objv)
{
    Class *clsPtr = subjectPtr->cls;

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
InfoClassSubclassesCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int objc, Tcl_Obj *const *objv)
{
    Class *clsPtr = subjectPtr->cls;

    Tcl_Obj *listObj = Tcl_NewObj();

    InfoAppendClassNames(interp, listObj, clsPtr->numSubclasses,
	    clsPtr->subclasses, (objc == 3) ? TclGetString(objv[2]) : NULL);
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

static int
InfoClassSuperclassesCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int, Tcl_Obj *const *)
{
    Class *clsPtr = subjectPtr->cls;

    Tcl_Obj *listObj = Tcl_NewObj();

    InfoAppendClassNames(interp, listObj, clsPtr->numSuperclasses,
	    clsPtr->superclasses, NULL);
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

const InfoSubcommand infoClassSubcommands[] = {
    {"::ka::InfoClass::constructor", INFO_CLASS, 2, 2,
	    "className", InfoClassConstructorCmd},
    {"::ka::InfoClass::definition", INFO_CLASS, 3, 3,
	    "className methodName", InfoDefinitionCmd},
    {"::ka::InfoClass::destructor", INFO_CLASS, 2, 2,
	    "className", InfoClassDestructorCmd},
    {"::ka::InfoClass::filters", INFO_CLASS, 2, 2,
	    "className", InfoFiltersCmd},
    {"::ka::InfoClass::forward", INFO_CLASS, 3, 3,
	    "className methodName", InfoForwardCmd},
    {"::ka::InfoClass::instances", INFO_CLASS, 2, 3,
	    "className ?pattern?", InfoClassInstancesCmd},
    {"::ka::InfoClass::methods", INFO_CLASS, 2, 3,
	    "className ?-private?", InfoClassMethodsCmd},
    {"::ka::InfoClass::mixins", INFO_CLASS, 2, 2,
	    "className", InfoMixinsCmd},
    {"::ka::InfoClass::subclasses", INFO_CLASS, 2, 3,
	    "className ?pattern?", InfoClassSubclassesCmd},
    {"::ka::InfoClass::superclasses", INFO_CLASS, 2, 2,
	    "className", InfoClassSuperclassesCmd},
    {NULL, INFO_NO_SUBJECT, 0, 0, NULL, NULL}
};
