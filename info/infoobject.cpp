/*
 * infoobject.cpp --
 *
 *	The making of the two introspection ensembles ::ka::InfoObject and
 *	::ka::InfoClass and their entries in Tcl's own "info" ensemble, and the
 *	table of the eight subcommands of "info object" (class, definition,
 *	filters, forward, isa, methods, mixins and vars) with those of them
 *	that "info class" lacks. They only read records.
 */

#include "infoShared.h"

#include <limits.h>

static int
InfoObjectClassCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = subjectPtr->object;

    if (objc == 2) {
	Tcl_SetObjResult(interp,
		ObjectNameValue(interp, oPtr->selfClass->object));
	return TCL_OK;
    }

    Class *clsPtr = InfoResolveClass(interp, objv[2], "object ");

    if (clsPtr == NULL) {
	return TCL_ERROR;
    }

    /*
     * The object is of the class through one of its per-object mixins or
     * through its own class, directly or by inheritance.
     */

    int isOfClass = 0;

    for (int i = 0; i < oPtr->numMixins && !isOfClass; i++) {
	isOfClass = VeskIsReachable(clsPtr, oPtr->mixins[i]);
    }
    if (!isOfClass) {
	isOfClass = VeskIsReachable(clsPtr, oPtr->selfClass);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(isOfClass != 0));
    return TCL_OK;
}

/*
 * The categories of "isa", in the order of their indices.
 */

static const char *const isaCategories[] = {
    "class", "metaclass", "mixin", "object", "typeof", NULL
};
enum IsaCategory {
    ISA_CLASS, ISA_METACLASS, ISA_MIXIN, ISA_OBJECT, ISA_TYPEOF
};

/*
 * The class word of "isa mixin" and "isa typeof": it must name a class, or
 * the message is "non-classes cannot be " + what.
 */

static Class *
IsaClassWord(Tcl_Interp *interp, Tcl_Obj *wordObj, const char *what)
{
    Object *oPtr = Tcl_GetObjectFromObj(interp, wordObj);

    if (oPtr == NULL) {
	return NULL;
    }
    if (oPtr->asClass == NULL) {
	Tcl_AppendResult(interp, "non-classes cannot be ", what, NULL);
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "CLASS",
		TclGetString(wordObj), NULL);
    }
    return oPtr->asClass;
}

static int
InfoObjectIsaCmd(Tcl_Interp *interp, const InfoSubject *, int objc,
	Tcl_Obj *const *objv)
{
    int index;

    if (Tcl_GetIndexFromObj(interp, objv[1], isaCategories, "category", 0,
	    &index) != TCL_OK) {
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_GetObjectFromObj(interp, objv[2]);

    if (index == ISA_OBJECT) {
	if (oPtr == NULL) {
	    Tcl_ResetResult(interp);
	}
	Tcl_SetObjResult(interp, Tcl_NewIntObj(oPtr != NULL));
	return TCL_OK;
    }
    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    /*
     * "class" and "metaclass" take the object only, "mixin" and "typeof" a
     * class word after it.
     */

    int wantedCount = (index == ISA_MIXIN || index == ISA_TYPEOF) ? 4 : 3;

    if (objc != wantedCount) {
	Tcl_WrongNumArgs(interp, 2, objv,
		wantedCount == 4 ? "objName className" : "objName");
	return TCL_ERROR;
    }

    int isa = 0;

    switch ((enum IsaCategory) index) {
    case ISA_CLASS:
	isa = (oPtr->asClass != NULL);
	break;
    case ISA_METACLASS:
	isa = (oPtr->asClass != NULL && VeskIsReachable(
		GetFoundation(interp)->classClass, oPtr->asClass));
	break;
    case ISA_MIXIN: {
	Class *clsPtr = IsaClassWord(interp, objv[3], "mixins");

	if (clsPtr == NULL) {
	    return TCL_ERROR;
	}
	for (int i = 0; i < oPtr->numMixins && !isa; i++) {
	    isa = (oPtr->mixins[i] == clsPtr);
	}
	break;
    }
    case ISA_TYPEOF: {
	Class *clsPtr = IsaClassWord(interp, objv[3], "types");

	if (clsPtr == NULL) {
	    return TCL_ERROR;
	}
	isa = (VeskIsReachable(clsPtr, oPtr->selfClass) != 0);
	break;
    }
    default:
	Tcl_Panic("unexpected fallthrough");
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(isa));
    return TCL_OK;
}

/*
 * The options of "methods", in the order of their indices.
 */

static const char *const methodsOptions[] = {
    "-all", "-private", "-recurse", NULL
};
enum MethodsOption {
    METHODS_ALL, METHODS_PRIVATE, METHODS_RECURSE
};

static int
InfoObjectMethodsCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int objc, Tcl_Obj *const *objv)
{
    Object *oPtr = subjectPtr->object;
    int mask = METHOD_PUBLIC;
    int recurse = 0;

    for (int i = 2; i < objc; i++) {
	int index;

	if (Tcl_GetIndexFromObj(interp, objv[i], methodsOptions, "option", 0,
		&index) != TCL_OK) {
	    return TCL_ERROR;
	}
	switch ((enum MethodsOption) index) {
	case METHODS_ALL:
	    mask = 0;
	    break;
	case METHODS_PRIVATE:
	    mask = METHOD_PRIVATE;
	    break;
	case METHODS_RECURSE:
	    recurse = 1;
	    break;
	}
    }

    Tcl_Obj *listObj = Tcl_NewObj();

    if (!recurse) {
	InfoAppendMethodNames(listObj, oPtr->methods, mask);
    } else {
	/*
	 * The listing's mask bits have the values of the call flags:
	 * METHOD_PUBLIC lists public names only, as CHAIN_PUBLIC does, and
	 * METHOD_PRIVATE admits class-private methods, as CHAIN_PRIVATE
	 * does. The names point into the methods tables, so they are copied
	 * before anything can change those.
	 */

	static_assert(METHOD_PUBLIC == CHAIN_PUBLIC
		&& METHOD_PRIVATE == CHAIN_PRIVATE,
		"a listing's mask serves as the call flags");

	const char **names;
	int numNames = CollectMethodNames(interp, oPtr, mask, &names);

	for (int i = 0; i < numNames; i++) {
	    Tcl_ListObjAppendElement(NULL, listObj,
		    Tcl_NewStringObj(names[i], -1));
	}
	if (numNames > 0) {
	    VeskFree(names);
	}
    }
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

/*
 * Lists the variables of the object's namespace that hold a value (a scalar
 * with a value, an array or a link) and are marked as namespace variables;
 * a variable that was only declared, or was unset but is still referenced,
 * has no value and is left out.
 */

static int
InfoObjectVarsCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	int objc, Tcl_Obj *const *objv)
{
    const char *pattern = (objc == 3) ? TclGetString(objv[2]) : NULL;
    Namespace *nsPtr = (Namespace *) subjectPtr->object->namespacePtr;
    Tcl_HashTable *tablePtr = &nsPtr->varTable.table;
    Tcl_Obj *listObj = Tcl_NewObj();
    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(tablePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	/*
	 * Tcl 8.6 keeps each namespace variable in a VarInHash whose hash
	 * entry is embedded after the Var, keyed by the name value; the
	 * table's custom key type means Tcl_GetHashKey cannot be used.
	 */

	Var *varPtr = (Var *) ((char *) hPtr - offsetof(VarInHash, entry));
	Tcl_Obj *nameObj = hPtr->key.objPtr;

	if (TclIsVarUndefined(varPtr) || !TclIsVarNamespaceVar(varPtr)) {
	    continue;
	}
	if (pattern == NULL
		|| Tcl_StringMatch(TclGetString(nameObj), pattern)) {
	    Tcl_ListObjAppendElement(NULL, listObj, nameObj);
	}
    }
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

/*
 * "isa" reads its category word first and so resolves its object itself.
 */

static const InfoSubcommand infoObjectSubcommands[] = {
    {"::ka::InfoObject::class", INFO_OBJECT, 2, 3,
	    "objName ?className?", InfoObjectClassCmd},
    {"::ka::InfoObject::definition", INFO_OBJECT, 3, 3,
	    "objName methodName", InfoDefinitionCmd},
    {"::ka::InfoObject::filters", INFO_OBJECT, 2, 2,
	    "objName", InfoFiltersCmd},
    {"::ka::InfoObject::forward", INFO_OBJECT, 3, 3,
	    "objName methodName", InfoForwardCmd},
    {"::ka::InfoObject::isa", INFO_NO_SUBJECT, 3, INT_MAX,
	    "category objName ?arg ...?", InfoObjectIsaCmd},
    {"::ka::InfoObject::methods", INFO_OBJECT, 2, 5,
	    "objName ?options...?", InfoObjectMethodsCmd},
    {"::ka::InfoObject::mixins", INFO_OBJECT, 2, 2,
	    "objName", InfoMixinsCmd},
    {"::ka::InfoObject::vars", INFO_OBJECT, 2, 3,
	    "objName ?pattern?", InfoObjectVarsCmd},
    {NULL, INFO_NO_SUBJECT, 0, 0, NULL, NULL}
};

/*
 * Makes the namespace nsName, an ensemble of the same name over it that
 * accepts unique prefixes, exports every lower-case command of it, and
 * creates the commands of the table there, each running its row.
 */

static void
MakeInfoEnsemble(Tcl_Interp *interp, const char *nsName,
	const InfoSubcommand *tablePtr)
{
    Tcl_Namespace *nsPtr = Tcl_CreateNamespace(interp, nsName, NULL, NULL);

    Tcl_CreateEnsemble(interp, nsPtr->fullName, nsPtr, TCL_ENSEMBLE_PREFIX);
    Tcl_Export(interp, nsPtr, "[a-z]*", 1);
    for (; tablePtr->name != NULL; tablePtr++) {
	Tcl_CreateObjCommand(interp, tablePtr->name, InfoSubcommandCmd,
		(ClientData) tablePtr, NULL);
    }
}

void
InstallInfoEnsembles(Tcl_Interp *interp)
{
    MakeInfoEnsemble(interp, "::ka::InfoObject", infoObjectSubcommands);
    MakeInfoEnsemble(interp, "::ka::InfoClass", infoClassSubcommands);

    /*
     * Plug both into "info" when it is an ensemble with a mapping
     * dictionary; otherwise they stay reachable under their own names only.
     * Existing "object" and "class" entries are replaced.
     */

    Tcl_Command infoCmd = Tcl_FindCommand(interp, "info", NULL,
	    TCL_GLOBAL_ONLY);
    Tcl_Obj *mapDict;

    if (infoCmd == NULL || !Tcl_IsEnsemble(infoCmd)
	    || Tcl_GetEnsembleMappingDict(NULL, infoCmd, &mapDict) != TCL_OK
	    || mapDict == NULL) {
	return;
    }
    if (Tcl_IsShared(mapDict)) {
	mapDict = Tcl_DuplicateObj(mapDict);
    }
    Tcl_DictObjPut(NULL, mapDict, Tcl_NewStringObj("object", -1),
	    Tcl_NewStringObj("::ka::InfoObject", -1));
    Tcl_DictObjPut(NULL, mapDict, Tcl_NewStringObj("class", -1),
	    Tcl_NewStringObj("::ka::InfoClass", -1));
    Tcl_SetEnsembleMappingDict(interp, infoCmd, mapDict);
}
