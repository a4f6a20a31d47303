/*
 * copy.cpp --
 *
 *	Copying an object: Tcl_CopyObjectInstance, which makes a new instance
 *	of the source's class (without running a constructor) and gives it
 *	copies of the source's per-object methods, mixins, filters, flags and
 *	metadata and, for a class, of its class definition; and the command
 *	::ka::copy that scripts use.
 */

#include "methodOwner.h"

/*
 * A fresh array holding the count elements of array, or NULL when there
 * are none. The elements themselves are shared, not copied.
 */

template <typename T>
static T **
DuplicateArray(int count, T *const *array)
{
    if (count == 0) {
	return NULL;
    }

    T **copyPtr = (T **) VeskAlloc(sizeof(T *) * (size_t) count);

    memcpy(copyPtr, array, sizeof(T *) * (size_t) count);
    return copyPtr;
}

/*
 * A fresh class array (NewClassArray) holding the count classes of array,
 * with no listings yet.
 */

static Class **
DuplicateClassArray(int count, Class *const *array)
{
    Class **copyPtr = NewClassArray(count);

    if (count != 0) {
	memcpy(copyPtr, array, sizeof(Class *) * (size_t) count);
    }
    return copyPtr;
}

static int
AnyClassDying(int count, Class *const *classes)
{
    for (int i = 0; i < count; i++) {
	if (ClassTeardownBegun(classes[i])) {
	    return 1;
	}
    }
    return 0;
}

/*
 * Filter names are shared between source and copy, each array holding its
 * own reference.
 */

static void
CopyFilterNames(int count, Tcl_Obj *const *filters, int *countPtr,
	Tcl_Obj ***filtersPtr)
{
    *filtersPtr = DuplicateArray(count, filters);
    *countPtr = count;
    for (int i = 0; i < count; i++) {
	Tcl_IncrRefCount(filters[i]);
    }
}

/*
 * Works out the client data of the copy of mPtr: the type's cloneProc makes
 * it where there is one, otherwise the copy shares the source's word. A
 * visibility-only record has none. Returns 0 when the cloneProc refuses,
 * in which case the method is left out of the copy.
 */

static int
CloneMethodData(Method *mPtr, ClientData *clientDataPtr)
{
    *clientDataPtr = NULL;
    if (mPtr->type == NULL) {
	return 1;
    }
    if (mPtr->type->cloneProc == NULL) {
	*clientDataPtr = mPtr->clientData;
	return 1;
    }
    return mPtr->type->cloneProc(mPtr->clientData, clientDataPtr) == TCL_OK;
}

/*
 * Copies one method onto the copy object or class (the owner). Only the
 * public bit carries over.
 */

template <typename Owner>
static Method *
CopyMethod(Tcl_Interp *interp, Owner *ownerPtr, Method *mPtr,
	Tcl_Obj *nameObj)
{
    ClientData clientData;

    if (!CloneMethodData(mPtr, &clientData)) {
	return NULL;
    }
    return NewOwnedMethod(interp, ownerPtr, nameObj,
	    mPtr->flags & METHOD_PUBLIC, mPtr->type, clientData);
}

/*
 * Copies every method of a methods table onto the owner, under the same
 * names.
 */

template <typename Owner>
static void
CopyMethodTable(Tcl_Interp *interp, Owner *ownerPtr, Tcl_HashTable *tablePtr)
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(tablePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	CopyMethod(interp, ownerPtr, (Method *) Tcl_GetHashValue(hPtr),
		(Tcl_Obj *) Tcl_GetHashKey(tablePtr, hPtr));
    }
}

/*
 * Gives the class copy the definition of its source: flags, superclasses,
 * filters, mixins, methods, constructor, destructor and metadata. The copy
 * is a fresh class: its only link is to the root object class as its
 * superclass, and it has no mixins, filters or methods of its own yet.
 */

static void
CopyClassDefinition(Tcl_Interp *interp, Class *clsPtr, Class *copyPtr)
{
    copyPtr->flags = clsPtr->flags;

    SetSuperclasses(copyPtr, clsPtr->numSuperclasses,
	    DuplicateClassArray(clsPtr->numSuperclasses,
	    clsPtr->superclasses));

    CopyFilterNames(clsPtr->numFilters, clsPtr->filters,
	    &copyPtr->numFilters, &copyPtr->filters);

    SetClassMixins(copyPtr, clsPtr->numMixins,
	    DuplicateClassArray(clsPtr->numMixins, clsPtr->mixins));

    CopyMethodTable(interp, copyPtr, &clsPtr->methods);
    if (clsPtr->constructor != NULL) {
	copyPtr->constructor = CopyMethod(interp, copyPtr,
		clsPtr->constructor, NULL);
    }
    if (clsPtr->destructor != NULL) {
	copyPtr->destructor = CopyMethod(interp, copyPtr,
		clsPtr->destructor, NULL);
    }

    CloneMetadataTable(clsPtr->metadata, &copyPtr->metadata);
    copyPtr->constructHook = clsPtr->constructHook;

    /*
     * The copy's class graph was changed after creation; chains and
     * ancestor lists computed in between must not be reused.
     */

    GetFoundation(interp)->epoch++;
}

/*
 * Leaves the message of a refused copy, with the error code naming the rule
 * and the source.
 */

static Object *
RefuseCopy(Tcl_Interp *interp, Object *oPtr, const char *message,
	const char *rule)
{
    Tcl_AppendResult(interp, message, NULL);
    Tcl_SetErrorCode(interp, "VESK", "CREATE", rule,
	    TclGetString(ObjectNameValue(interp, oPtr)), NULL);
    return NULL;
}

Object *
Tcl_CopyObjectInstance(Tcl_Interp *interp, Object *oPtr,
	const char *targetName, const char *targetNamespaceName)
{
    Foundation *fPtr = GetFoundation(interp);

    if (targetName == NULL && oPtr->asClass != NULL) {
	return RefuseCopy(interp, oPtr,
		"must supply a name when copying a class", "NONAME");
    }
    if (oPtr->asClass == fPtr->classClass) {
	return RefuseCopy(interp, oPtr, "may not clone the class of classes",
		"ROOT");
    }

    /*
     * A class's copy is an instance of the same class, so it is a class
     * only while the root class is reachable from there. A script can
     * break that after the source was made; refuse before anything is
     * created rather than copy a class definition into an object that has
     * no class record.
     */

    if (oPtr->asClass != NULL
	    && !VeskIsReachable(fPtr->classClass, oPtr->selfClass)) {
	return RefuseCopy(interp, oPtr, "may not clone a class whose class "
		"no longer makes classes", "METACLASS");
    }

    /*
     * The copy is linked into the source's mixins and, for a class, into its
     * superclasses and class mixins. One of them being torn down has its
     * lists detached already, and would be released while still naming the
     * copy; its own class is tested by Tcl_NewObjectInstance.
     */

    if (AnyClassDying(oPtr->numMixins, oPtr->mixins) || (oPtr->asClass != NULL
	    && (AnyClassDying(oPtr->asClass->numSuperclasses,
		    oPtr->asClass->superclasses)
	    || AnyClassDying(oPtr->asClass->numMixins,
		    oPtr->asClass->mixins)))) {
	return RefuseCopy(interp, oPtr, "can't copy object: a class it "
		"depends on is being destroyed", "DYING");
    }

    Object *copyPtr = Tcl_NewObjectInstance(interp, oPtr->selfClass,
	    targetName, targetNamespaceName, -1, NULL, -1);

    if (copyPtr == NULL) {
	return NULL;
    }

    CopyMethodTable(interp, copyPtr, oPtr->methods);

    /*
     * A fresh copy has no mixins. Its own class already lists it among its
     * instances, so mixing that class in does not link it a second time.
     */

    SetObjectMixins(copyPtr, oPtr->numMixins,
	    DuplicateClassArray(oPtr->numMixins, oPtr->mixins));

    CopyFilterNames(oPtr->numFilters, oPtr->filters, &copyPtr->numFilters,
	    &copyPtr->filters);

    copyPtr->flags = (copyPtr->flags & ~OBJ_COPY_FLAGS_MASK)
	    | (oPtr->flags & OBJ_COPY_FLAGS_MASK);

    /*
     * The constructor's calls got the chains of a plain instance; with the
     * source's mixins and filters the copy may have definitions of its own.
     */

    AdvanceObjectEpoch(copyPtr);
    if (oPtr->extrasPtr != NULL && oPtr->extrasPtr->metadata != NULL) {
	CloneMetadataTable(oPtr->extrasPtr->metadata,
		&ObjectExtrasOf(copyPtr)->metadata);
    }

    if (oPtr->asClass != NULL) {
	CopyClassDefinition(interp, oPtr->asClass, copyPtr->asClass);
    }
    return copyPtr;
}

int
CopyCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const *objv)
{
    if (objc < 2 || objc > 3) {
	Tcl_WrongNumArgs(interp, 1, objv, "sourceName ?targetName?");
	return TCL_ERROR;
    }

    Object *oPtr = Tcl_GetObjectFromObj(interp, objv[1]);

    if (oPtr == NULL) {
	return TCL_ERROR;
    }

    Object *copyPtr;

    if (objc == 2) {
	copyPtr = Tcl_CopyObjectInstance(interp, oPtr, NULL, NULL);
    } else {
	/*
	 * A relative target name is taken in the current namespace. The
	 * global namespace's name already ends in the separator; doubling it
	 * would reach the same command but show "::::name" in messages.
	 */

	const char *targetName = TclGetString(objv[2]);
	Tcl_Namespace *currentPtr = Tcl_GetCurrentNamespace(interp);
	Tcl_DString qualified;

	Tcl_DStringInit(&qualified);
	if (targetName[0] != ':' || targetName[1] != ':') {
	    Tcl_DStringAppend(&qualified, currentPtr->fullName, -1);
	    if (currentPtr != Tcl_GetGlobalNamespace(interp)) {
		Tcl_DStringAppend(&qualified, "::", 2);
	    }
	}
	Tcl_DStringAppend(&qualified, targetName, -1);
	copyPtr = Tcl_CopyObjectInstance(interp, oPtr,
		Tcl_DStringValue(&qualified), NULL);
	Tcl_DStringFree(&qualified);
    }

    if (copyPtr == NULL) {
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, ObjectNameValue(interp, copyPtr));
    return TCL_OK;
}
