/*
 * infoShared.cpp --
 *
 *	What "info object" and "info class" share: the procedure that runs a
 *	row of their subcommand tables, the subcommands both have
 *	(definition, forward, filters, mixins), and the steps both take:
 *	resolving a word to a class, finding a method in one methods table,
 *	the definition rendering of a procedural method, and the list helpers
 *	over method tables and object and class names. None of them runs a
 *	script, so the records they read cannot go away meanwhile.
 */

#include "infoShared.h"

Class *
InfoResolveClass(Tcl_Interp *interp, Tcl_Obj *wordObj, const char *leading)
{
    Object *oPtr = Tcl_GetObjectFromObj(interp, wordObj);

    if (oPtr == NULL) {
	return NULL;
    }
    if (oPtr->asClass == NULL) {
	RefuseNotAClass(interp, leading, TclGetString(wordObj));
	return NULL;
    }
    return oPtr->asClass;
}

/*
 * Looks a method name up in one methods table only (no inheritance). NULL
 * with "unknown method ..." left in the result when there is no entry.
 */

static Method *
FindOwnMethod(Tcl_Interp *interp, Tcl_HashTable *methodsPtr,
	Tcl_Obj *nameObj)
{
    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(methodsPtr, (char *) nameObj);

    if (hPtr == NULL) {
	Tcl_AppendResult(interp, "unknown method \"", TclGetString(nameObj),
		"\"", NULL);
	Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "METHOD",
		TclGetString(nameObj), NULL);
	return NULL;
    }
    return (Method *) Tcl_GetHashValue(hPtr);
}

/*
 * The error code of a method whose kind has no definition or no prefix to
 * show: what is missing, then the method's name (constructors and
 * destructors have none).
 */

static void
SetUnavailableCode(Tcl_Interp *interp, const char *what, Method *mPtr)
{
    Tcl_SetErrorCode(interp, "VESK", "LOOKUP", what,
	    (mPtr->name != NULL) ? TclGetString(mPtr->name) : NULL, NULL);
}

Proc *
InfoMethodProc(Tcl_Interp *interp, Method *mPtr)
{
    Proc *procPtr = VeskMethodProc(mPtr);

    if (procPtr == NULL) {
	Tcl_AppendResult(interp,
		"definition not available for this kind of method", NULL);
	SetUnavailableCode(interp, "DEFINITION", mPtr);
    }
    return procPtr;
}

/*
 * A fresh value, so that a result never shares the procedure's body value
 * and its bytecode.
 */

Tcl_Obj *
InfoBodyValue(Proc *procPtr)
{
    int bodyLength;
    const char *body = Tcl_GetStringFromObj(procPtr->bodyPtr, &bodyLength);

    return Tcl_NewStringObj(body, bodyLength);
}

/*
 * The rendering is {argument-list body}: each formal argument (the compiled
 * locals marked VAR_ARGUMENT, in declaration order, "args" included) is a
 * list of its name and, when it has one, its default.
 */

int
InfoMethodDefinition(Tcl_Interp *interp, Method *mPtr)
{
    Proc *procPtr = InfoMethodProc(interp, mPtr);

    if (procPtr == NULL) {
	return TCL_ERROR;
    }

    Tcl_Obj *argsObj = Tcl_NewObj();

    for (CompiledLocal *localPtr = procPtr->firstLocalPtr; localPtr != NULL;
	    localPtr = localPtr->nextPtr) {
	if (!(localPtr->flags & VAR_ARGUMENT)) {
	    continue;
	}

	Tcl_Obj *argObjs[2];
	int numArgObjs = 1;

	argObjs[0] = Tcl_NewStringObj(localPtr->name, localPtr->nameLength);
	if (localPtr->defValuePtr != NULL) {
	    argObjs[numArgObjs++] = localPtr->defValuePtr;
	}
	Tcl_ListObjAppendElement(NULL, argsObj,
		Tcl_NewListObj(numArgObjs, argObjs));
    }

    Tcl_Obj *resultObjs[2] = { argsObj, InfoBodyValue(procPtr) };

    Tcl_SetObjResult(interp, Tcl_NewListObj(2, resultObjs));
    return TCL_OK;
}

/*
 * Sets the result to a forwarded method's prefix list, or fails with
 * "prefix argument list not available for this kind of method".
 */

static int
ForwardPrefix(Tcl_Interp *interp, Method *mPtr)
{
    Tcl_Obj *prefixObj = VeskMethodForwardPrefix(mPtr);

    if (prefixObj == NULL) {
	Tcl_AppendResult(interp,
		"prefix argument list not available for this kind of method",
		NULL);
	SetUnavailableCode(interp, "FORWARD", mPtr);
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, prefixObj);
    return TCL_OK;
}

/*
 * Visibility-only records (no type) are skipped: they change how a name
 * inherited from elsewhere is seen but define nothing in this table.
 */

void
InfoAppendMethodNames(Tcl_Obj *listObj, Tcl_HashTable *methodsPtr, int mask)
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(methodsPtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);

	if (mPtr->type != NULL && (mPtr->flags & mask) == mask) {
	    Tcl_ListObjAppendElement(NULL, listObj,
		    (Tcl_Obj *) Tcl_GetHashKey(methodsPtr, hPtr));
	}
    }
}

/*
 * Appends an object's name to a listing of related objects (instances,
 * subclasses, superclasses, mixins). An object whose command is gone is
 * left out: its name may already be another object's, while a method still
 * running on it (suspended in a coroutine, say) keeps it in its classes'
 * lists. Until then, while destructors run (its own, and those of
 * everything a class's destruction takes with it), it is listed where it
 * was.
 */

void
InfoAppendObjectName(Tcl_Interp *interp, Tcl_Obj *listObj, Object *oPtr,
	const char *pattern)
{
    if (oPtr->flags & OBJ_UNNAMED) {
	return;
    }

    Tcl_Obj *nameObj = ObjectNameValue(interp, oPtr);

    if (pattern == NULL || Tcl_StringMatch(TclGetString(nameObj), pattern)) {
	Tcl_ListObjAppendElement(NULL, listObj, nameObj);
    }
}

void
InfoAppendClassNames(Tcl_Interp *interp, Tcl_Obj *listObj, int numClasses,
	Class *const *classes, const char *pattern)
{
    for (int i = 0; i < numClasses; i++) {
	InfoAppendObjectName(interp, listObj, classes[i]->object, pattern);
    }
}

/*
 * Finds a method in the subject's own methods table, as FindOwnMethod
 * does, and sets the result with one of the renderings above.
 */

static int
DescribeOwnMethod(Tcl_Interp *interp, const InfoSubject *subjectPtr,
	Tcl_Obj *nameObj, int (*render)(Tcl_Interp *, Method *))
{
    Method *mPtr = FindOwnMethod(interp, subjectPtr->methods, nameObj);

    if (mPtr == NULL) {
	return TCL_ERROR;
    }
    return render(interp, mPtr);
}

int
InfoDefinitionCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr, int,
	Tcl_Obj *const *objv)
{
    return DescribeOwnMethod(interp, subjectPtr, objv[2],
	    InfoMethodDefinition);
}

int
InfoForwardCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr, int,
	Tcl_Obj *const *objv)
{
    return DescribeOwnMethod(interp, subjectPtr, objv[2], ForwardPrefix);
}

int
InfoFiltersCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr, int,
	Tcl_Obj *const *)
{
    Tcl_SetObjResult(interp, Tcl_NewListObj(subjectPtr->numFilters,
	    subjectPtr->filters));
    return TCL_OK;
}

int
InfoMixinsCmd(Tcl_Interp *interp, const InfoSubject *subjectPtr, int,
	Tcl_Obj *const *)
{
    Tcl_Obj *listObj = Tcl_NewObj();

    InfoAppendClassNames(interp, listObj, subjectPtr->numMixins,
	    subjectPtr->mixins, NULL);
    Tcl_SetObjResult(interp, listObj);
    return TCL_OK;
}

/*
 * The own lists of the subject: an object's per-object ones, or a class's.
 * An object's methods table may be the shared empty one.
 */

static inline Tcl_HashTable *
OwnMethods(Object *oPtr)
{
    return oPtr->methods;
}

static inline Tcl_HashTable *
OwnMethods(Class *clsPtr)
{
    return &clsPtr->methods;
}

template <typename T>
static void
TakeOwnLists(InfoSubject *subjectPtr, T *recordPtr)
{
    subjectPtr->methods = OwnMethods(recordPtr);
    subjectPtr->numFilters = recordPtr->numFilters;
    subjectPtr->filters = recordPtr->filters;
    subjectPtr->numMixins = recordPtr->numMixins;
    subjectPtr->mixins = recordPtr->mixins;
}

/*
 * Resolves the subject word: under "info object" a plain lookup, under
 * "info class" a word that must name a class. 0 on failure, with the
 * lookup's message left.
 */

static int
ResolveSubject(Tcl_Interp *interp, InfoSubjectKind kind, Tcl_Obj *wordObj,
	InfoSubject *subjectPtr)
{
    *subjectPtr = InfoSubject();
    switch (kind) {
    case INFO_NO_SUBJECT:
	return 1;
    case INFO_CLASS: {
	Class *clsPtr = InfoResolveClass(interp, wordObj, "");

	if (clsPtr == NULL) {
	    return 0;
	}
	subjectPtr->object = clsPtr->object;
	subjectPtr->cls = clsPtr;
	TakeOwnLists(subjectPtr, clsPtr);
	return 1;
    }
    case INFO_OBJECT: {
	Object *oPtr = Tcl_GetObjectFromObj(interp, wordObj);

	if (oPtr == NULL) {
	    return 0;
	}
	subjectPtr->object = oPtr;
	TakeOwnLists(subjectPtr, oPtr);
	return 1;
    }
    }
    Tcl_Panic("unknown kind of info subject");
    return 0;
}

int
InfoSubcommandCmd(ClientData clientData, Tcl_Interp *interp, int objc,
	Tcl_Obj *const *objv)
{
    const InfoSubcommand *rowPtr = (const InfoSubcommand *) clientData;
    InfoSubject subject;

    if (objc < rowPtr->minCount || objc > rowPtr->maxCount) {
	Tcl_WrongNumArgs(interp, 1, objv, rowPtr->usage);
	return TCL_ERROR;
    }
    if (!ResolveSubject(interp, rowPtr->subjectKind, objv[1], &subject)) {
	return TCL_ERROR;
    }
    return rowPtr->proc(interp, &subject, objc, objv);
}
