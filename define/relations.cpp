/*
 * relations.cpp --
 *
 *	The definition subcommands that set how a class or an object relates
 *	to other classes: filter, mixin, superclass, self.class and the self.
 *	forms of filter and mixin. Each replaces a whole list; every word is
 *	resolved and checked before anything changes, the back-links on the
 *	other side are kept in step with the link helpers, and the epoch that
 *	stales cached call chains is advanced.
 */

#include "messages.h"

/*
 * Resolves one word to a live object. An object whose destruction has begun
 * is refused: its teardown unlinks it from the graph, so a link made to it
 * now would outlive the record.
 */

static Object *
GetLiveObject(Tcl_Interp *interp, Tcl_Obj *wordObj)
{
    Object *oPtr = Tcl_GetObjectFromObj(interp, wordObj);

    if (oPtr != NULL && (oPtr->flags & OBJ_DYING)) {
	Tcl_AppendResult(interp, TclGetString(wordObj),
		" refers to an object that is being destroyed", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "DYING",
		TclGetString(wordObj), NULL);
	return NULL;
    }
    return oPtr;
}

int
DefineFilterCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    int perObject = DefineTargetsObject(clientData, oPtr);
    int *numPtr = perObject ? &oPtr->numFilters : &oPtr->asClass->numFilters;
    Tcl_Obj ***filtersPtr = perObject
	    ? &oPtr->filters : &oPtr->asClass->filters;

    ReleaseFilterNames(numPtr, filtersPtr);

    /*
     * The names are kept as given: they are looked up as methods only when
     * a call chain is built, and need not name anything now.
     */

    if (objc > 1) {
	*filtersPtr = (Tcl_Obj **) VeskAlloc(sizeof(Tcl_Obj *) * (objc - 1));
	for (int i = 1; i < objc; i++) {
	    (*filtersPtr)[i - 1] = objv[i];
	    Tcl_IncrRefCount(objv[i]);
	}
	*numPtr = objc - 1;
    }
    AdvanceDefineEpoch(interp, oPtr, perObject);
    return TCL_OK;
}

int
DefineMixinCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    int perObject = DefineTargetsObject(clientData, oPtr);
    int numMixins = objc - 1;
    Class **mixins = NULL;

    mixins = NewClassArray(numMixins);
    for (int i = 0; i < numMixins; i++) {
	Object *mixinPtr = GetLiveObject(interp, objv[i + 1]);

	if (mixinPtr == NULL) {
	    VeskFree(mixins);
	    return TCL_ERROR;
	}
	if (mixinPtr->asClass == NULL) {
	    RefuseNotAClass(interp, "may only mix in classes; ",
		    TclGetString(objv[i + 1]));
	    VeskFree(mixins);
	    return TCL_ERROR;
	}

	/*
	 * Class mixins and superclasses form one graph that is walked
	 * recursively, so it must stay free of cycles: a class may not mix
	 * in itself or a class from which it can be reached.
	 */

	if (!perObject && VeskIsReachable(oPtr->asClass, mixinPtr->asClass)) {
	    Tcl_AppendResult(interp, "attempt to form circular dependency "
		    "graph", NULL);
	    Tcl_SetErrorCode(interp, "VESK", "DEFINE", "CYCLE",
		    TclGetString(objv[i + 1]), NULL);
	    VeskFree(mixins);
	    return TCL_ERROR;
	}
	mixins[i] = mixinPtr->asClass;
    }

    if (perObject) {
	SetObjectMixins(oPtr, numMixins, mixins);
    } else {
	SetClassMixins(oPtr->asClass, numMixins, mixins);
    }
    AdvanceDefineEpoch(interp, oPtr, perObject);
    return TCL_OK;
}

int
DefineSuperclassCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "className ?className ...?");
	return TCL_ERROR;
    }

    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }
    if (oPtr->asClass == NULL) {
	return DefineRefuseNonClass(interp, oPtr, "superclasses");
    }

    Foundation *fPtr = GetFoundation(interp);

    if (oPtr == fPtr->objectClass->object) {
	Tcl_AppendResult(interp, "may not modify the superclass of the root "
		"object", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "ROOT", "::ka::object",
		NULL);
	return TCL_ERROR;
    }

    Class *clsPtr = oPtr->asClass;
    int numSupers = objc - 1;
    Class **supers = NewClassArray(numSupers);

    for (int i = 0; i < numSupers; i++) {
	Object *superPtr = GetLiveObject(interp, objv[i + 1]);
	const char *refusal = NULL;
	const char *kind = "DEFINE", *rule = NULL;

	if (superPtr == NULL) {
	    VeskFree(supers);
	    return TCL_ERROR;
	}
	if (superPtr->asClass == NULL) {
	    refusal = "only a class can be a superclass";
	    kind = "LOOKUP";
	    rule = "CLASS";
	} else {
	    for (int j = 0; j < i; j++) {
		if (supers[j] == superPtr->asClass) {
		    refusal = "class should only be a direct superclass once";
		    rule = "DUPLICATE";
		    break;
		}
	    }
	    if (refusal == NULL
		    && VeskIsReachable(clsPtr, superPtr->asClass)) {
		refusal = "attempt to form circular dependency graph";
		rule = "CYCLE";
	    }
	}
	if (refusal != NULL) {
	    Tcl_AppendResult(interp, refusal, NULL);
	    Tcl_SetErrorCode(interp, "VESK", kind, rule,
		    TclGetString(objv[i + 1]), NULL);
	    VeskFree(supers);
	    return TCL_ERROR;
	}
	supers[i] = superPtr->asClass;
    }

    SetSuperclasses(clsPtr, numSupers, supers);
    fPtr->epoch++;
    return TCL_OK;
}

int
DefineSelfClassCmd(ClientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    Object *oPtr = VeskGetDefineCmdContext(interp);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    Foundation *fPtr = GetFoundation(interp);

    if (oPtr == fPtr->objectClass->object) {
	Tcl_AppendResult(interp, "may not modify the class of the root object",
		NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "ROOT", "::ka::object",
		NULL);
	return TCL_ERROR;
    }
    if (oPtr == fPtr->classClass->object) {
	Tcl_AppendResult(interp, "may not modify the class of the class of "
		"classes", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "ROOT", "::ka::class", NULL);
	return TCL_ERROR;
    }
    if (objc != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "className");
	return TCL_ERROR;
    }

    Object *classObjPtr = GetLiveObject(interp, objv[1]);

    if (classObjPtr == NULL) {
	return TCL_ERROR;
    }
    if (classObjPtr->asClass == NULL) {
	Tcl_AppendResult(interp, "the class of an object must be a class",
		NULL);
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "CLASS",
		TclGetString(objv[1]), NULL);
	return TCL_ERROR;
    }

    Class *newPtr = classObjPtr->asClass;
    int isClass = (oPtr->asClass != NULL);
    int makesClasses = VeskIsReachable(fPtr->classClass, newPtr);

    if (isClass != makesClasses) {
	Tcl_AppendResult(interp, "may not change a ", isClass ? "" : "non-",
		"class object into a ", isClass ? "non-" : "",
		"class object", NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "KIND",
		TclGetString(objv[1]), NULL);
	return TCL_ERROR;
    }

    if (newPtr == oPtr->selfClass) {
	return TCL_OK;
    }

    /*
     * Either class may also be one of the object's per-object mixins;
     * SetObjectClass moves those listings too, so that the object stays
     * listed exactly as teardown expects to find it.
     */

    SetObjectClass(oPtr, newPtr);
    AdvanceDefineEpoch(interp, oPtr, !isClass);
    return TCL_OK;
}
