/*
 * teardown.cpp --
 *
 *	Destruction of objects and classes. ObjectCommandTrace runs when an
 *	object's command is renamed (drops the cached name) or deleted (runs
 *	the destructors, destroys what depends on a class, deletes the
 *	namespace). ReleaseClassContents destroys or forgets the classes and
 *	objects that depend on a class. ObjectNamespaceGone, the namespace's
 *	delete callback, unlinks the records from the graph, releases what they
 *	own and hands them to Tcl_EventuallyFree.
 */

#include "veskPrivate.h"

/*
 * Runs the destructor chain of oPtr with the interpreter's state saved
 * around it; a failing destructor is reported as a background error and
 * does not stop the teardown.
 */

static void
RunDestructors(Tcl_Interp *interp, Object *oPtr)
{
    CallChain *chainPtr = GetCallChain(GetFoundation(interp), oPtr, NULL,
	    CHAIN_DESTRUCTOR, NULL);

    if (chainPtr == NULL) {
	return;
    }
    chainPtr->flags |= CHAIN_DESTRUCTOR;
    chainPtr->skip = 0;

    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    if (InvokeChainEntry(interp, chainPtr, 0, NULL) != TCL_OK) {
	Tcl_BackgroundError(interp);
    }
    Tcl_RestoreInterpState(interp, state);
    ReleaseCallChain(chainPtr);
}

void
ObjectCommandTrace(ClientData clientData, Tcl_Interp *interp,
	const char *, const char *, int flags)
{
    Object *oPtr = (Object *) clientData;

    if (flags & TCL_TRACE_RENAME) {
	if (oPtr->cachedName != NULL) {
	    Tcl_DecrRefCount(oPtr->cachedName);
	    oPtr->cachedName = NULL;
	}
	return;
    }

    PreserveGuard objectHold(oPtr);
    oPtr->flags |= OBJ_DYING;

    if (!Tcl_InterpDeleted(interp)) {
	RunDestructors(interp, oPtr);
    }

    /*
     * The class record is held across the cascade: destroying its
     * dependents runs scripts that may reach this class again.
     */

    PreserveGuard classHold(oPtr->asClass);
    if (oPtr->asClass != NULL) {
	ReleaseClassContents(interp, oPtr);
    }

    /*
     * ObjectNamespaceGone runs from here, or later when the last frame still
     * active in the namespace is popped.
     */

    Tcl_DeleteNamespace(oPtr->namespacePtr);
}

/*
 * Detaches a growable array from its owner (so that changes made by the
 * cascade find it empty) and deletes the command of each element that is
 * not already dying. Elements are held while the cascade runs.
 */

template <typename T>
static void
DestroyDetached(Tcl_Interp *interp, int *numPtr, int *sizePtr, T ***arrayPtr,
	bool (*isDying)(T *), Object *(*objectOf)(T *))
{
    int count = *numPtr;
    T **array = *arrayPtr;

    *numPtr = 0;
    *sizePtr = 0;
    *arrayPtr = NULL;
    for (int i = 0; i < count; i++) {
	Tcl_Preserve(array[i]);
    }
    for (int i = 0; i < count; i++) {
	if (!isDying(array[i]) && interp != NULL) {
	    Tcl_DeleteCommandFromToken(interp, objectOf(array[i])->command);
	}
	Tcl_Release(array[i]);
    }
    if (array != NULL) {
	VeskFree(array);
    }
}

static bool
ClassIsDying(Class *clsPtr)
{
    return (clsPtr->flags & CLS_DYING) != 0;
}

static Object *
ObjectOfClass(Class *clsPtr)
{
    return clsPtr->object;
}

static bool
ObjectIsDying(Object *oPtr)
{
    return (oPtr->flags & OBJ_DYING) != 0;
}

static Object *
ObjectItself(Object *oPtr)
{
    return oPtr;
}

/*
 * Drops the references of a counted array of filter names.
 */

static void
ReleaseFilters(int *numPtr, Tcl_Obj ***filtersPtr)
{
    if (*numPtr == 0) {
	return;
    }
    for (int i = 0; i < *numPtr; i++) {
	Tcl_DecrRefCount((*filtersPtr)[i]);
    }
    VeskFree(*filtersPtr);
    *filtersPtr = NULL;
    *numPtr = 0;
}

void
ReleaseClassContents(Tcl_Interp *interp, Object *oPtr)
{
    Class *clsPtr = oPtr->asClass;

    DestroyDetached(interp, &clsPtr->numMixinUsers, &clsPtr->sizeMixinUsers,
	    &clsPtr->mixinUsers, ClassIsDying, ObjectOfClass);
    DestroyDetached(interp, &clsPtr->numSubclasses, &clsPtr->sizeSubclasses,
	    &clsPtr->subclasses, ClassIsDying, ObjectOfClass);
    DestroyDetached(interp, &clsPtr->numInstances, &clsPtr->sizeInstances,
	    &clsPtr->instances, ObjectIsDying, ObjectItself);
    ReleaseFilters(&clsPtr->numFilters, &clsPtr->filters);
    ReleaseMetadataTable(&clsPtr->metadata);
}

/*
 * Releases every method of a methods table, then the table.
 */

static void
ReleaseMethodTable(Tcl_HashTable *tablePtr)
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(tablePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	VeskReleaseMethod((Method *) Tcl_GetHashValue(hPtr));
    }
    Tcl_DeleteHashTable(tablePtr);
}

static void
ReleaseChainCache(Tcl_HashTable *tablePtr)
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(tablePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	CallChain *chainPtr = (CallChain *) Tcl_GetHashValue(hPtr);

	if (chainPtr != NULL) {
	    ReleaseCallChain(chainPtr);
	}
    }
    Tcl_DeleteHashTable(tablePtr);
}

void
ObjectNamespaceGone(ClientData clientData)
{
    Object *oPtr = (Object *) clientData;
    Class *clsPtr = oPtr->asClass;
    bool heldHere = false;

    if (!(oPtr->flags & OBJ_DYING)) {
	/*
	 * The namespace is being deleted directly, not through the command:
	 * no destructor runs and the class's dependents are only forgotten.
	 */

	heldHere = true;
	Tcl_Preserve(oPtr);
	if (clsPtr != NULL) {
	    Tcl_Preserve(clsPtr);
	    ReleaseClassContents(NULL, oPtr);
	}
    }
    oPtr->flags |= OBJ_DYING;

    if (!(oPtr->flags & OBJ_IS_ROOT)) {
	UnlinkInstance(oPtr, oPtr->selfClass);
    }
    for (int i = 0; i < oPtr->numMixins; i++) {
	UnlinkInstance(oPtr, oPtr->mixins[i]);
    }
    if (oPtr->numMixins != 0) {
	VeskFree(oPtr->mixins);
	oPtr->mixins = NULL;
	oPtr->numMixins = 0;
    }
    ReleaseFilters(&oPtr->numFilters, &oPtr->filters);
    ReleaseMethodTable(&oPtr->methods);
    ReleaseChainCache(&oPtr->publicChainCache);
    ReleaseChainCache(&oPtr->privateChainCache);
    if (oPtr->cachedName != NULL) {
	Tcl_DecrRefCount(oPtr->cachedName);
	oPtr->cachedName = NULL;
    }
    ReleaseMetadataTable(&oPtr->metadata);

    if (clsPtr != NULL && !(oPtr->flags & OBJ_IS_ROOT)) {
	ReleaseMetadataTable(&clsPtr->metadata);
	clsPtr->flags |= CLS_DYING;
	ReleaseFilters(&clsPtr->numFilters, &clsPtr->filters);
	for (int i = 0; i < clsPtr->numMixins; i++) {
	    if (!ClassIsDying(clsPtr->mixins[i])) {
		UnlinkMixinUser(clsPtr, clsPtr->mixins[i]);
	    }
	}
	if (clsPtr->numMixins != 0) {
	    VeskFree(clsPtr->mixins);
	    clsPtr->mixins = NULL;
	    clsPtr->numMixins = 0;
	}
	for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	    if (!ClassIsDying(clsPtr->superclasses[i])) {
		UnlinkSubclass(clsPtr, clsPtr->superclasses[i]);
	    }
	}
	if (clsPtr->numSuperclasses != 0) {
	    VeskFree(clsPtr->superclasses);
	    clsPtr->superclasses = NULL;
	    clsPtr->numSuperclasses = 0;
	}
	if (clsPtr->subclasses != NULL) {
	    VeskFree(clsPtr->subclasses);
	    clsPtr->subclasses = NULL;
	}
	clsPtr->numSubclasses = clsPtr->sizeSubclasses = 0;
	if (clsPtr->instances != NULL) {
	    VeskFree(clsPtr->instances);
	    clsPtr->instances = NULL;
	}
	clsPtr->numInstances = clsPtr->sizeInstances = 0;
	if (clsPtr->mixinUsers != NULL) {
	    VeskFree(clsPtr->mixinUsers);
	    clsPtr->mixinUsers = NULL;
	}
	clsPtr->numMixinUsers = clsPtr->sizeMixinUsers = 0;
	if (clsPtr->ancestors != NULL) {
	    VeskFree(clsPtr->ancestors);
	    clsPtr->ancestors = NULL;
	}
	clsPtr->numAncestors = 0;
	ReleaseMethodTable(&clsPtr->methods);
	VeskReleaseMethod(clsPtr->constructor);
	clsPtr->constructor = NULL;
	VeskReleaseMethod(clsPtr->destructor);
	clsPtr->destructor = NULL;
	Tcl_EventuallyFree(clsPtr, VESK_DYNAMIC);
    }
    Tcl_EventuallyFree(oPtr, VESK_DYNAMIC);

    if (heldHere) {
	if (clsPtr != NULL) {
	    Tcl_Release(clsPtr);
	}
	Tcl_Release(oPtr);
    }
}
