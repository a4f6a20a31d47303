/*
 * records.cpp --
 *
 *	The per-interpreter Foundation lookup and the six helpers that keep the
 *	paired lists of the class graph in step. The three growable arrays
 *	(instances, subclasses, mixinUsers) grow by eight entries, never shrink,
 *	and lose an entry by moving the last one into its slot.
 */

#include "veskPrivate.h"

/*
 * Every method call needs the Foundation, and the associated-data lookup
 * hashes its string key each time, so each thread remembers the last
 * interpreter it asked for. An interpreter is only used by the thread that
 * made it, and ForgetFoundation (called as the Foundation is released, on
 * that thread) clears the entry, so it never names a freed record. The
 * entry takes the initial-exec model: its 16 bytes come from the static TLS
 * that the C library keeps for modules loaded later, so reading it calls
 * nothing, and no dynamic TLS block of the library is left behind once Tcl
 * unloads it (LeakSanitizer's exit scan reads those and fails on them).
 */

static thread_local struct {
    Tcl_Interp *interp;
    Foundation *fPtr;
} lastFoundation __attribute__((tls_model("initial-exec")));

Foundation *
GetFoundation(Tcl_Interp *interp)
{
    if (interp == lastFoundation.interp) {
	return lastFoundation.fPtr;
    }

    /*
     * No association (not loaded, or already released while the
     * interpreter is being deleted) is not remembered.
     */

    Foundation *fPtr = (Foundation *)
	    Tcl_GetAssocData(interp, VESK_FOUNDATION_KEY, NULL);

    if (fPtr != NULL) {
	lastFoundation.interp = interp;
	lastFoundation.fPtr = fPtr;
    }
    return fPtr;
}

void
ForgetFoundation(Tcl_Interp *interp)
{
    if (interp == lastFoundation.interp) {
	lastFoundation.interp = NULL;
	lastFoundation.fPtr = NULL;
    }
}

/*
 * One of the namespaces the Foundation names (::ka, ::ka::define,
 * ::ka::Helpers), or NULL once a script has deleted it: a deleted namespace
 * is no longer found under its name, and its record may be freed, so the
 * pointer is only compared, never followed, until the lookup has found it.
 */

Tcl_Namespace *
LiveSystemNamespace(Tcl_Interp *interp, Tcl_Namespace *nsPtr,
	const char *name)
{
    if (Tcl_FindNamespace(interp, name, NULL, TCL_GLOBAL_ONLY) != nsPtr) {
	return NULL;
    }
    return nsPtr;
}

/*
 * Appends elemPtr to a growable array of pointers. No duplicate check: an
 * element appended twice is listed twice.
 */

template <typename T>
static void
AppendToGrowable(int *numPtr, int *sizePtr, T ***arrayPtr, T *elemPtr)
{
    if (*numPtr >= *sizePtr) {
	*sizePtr += 8;
	if (*sizePtr == 8) {
	    *arrayPtr = (T **) VeskAlloc(sizeof(T *) * 8);
	} else {
	    *arrayPtr = (T **) VeskRealloc(*arrayPtr,
		    sizeof(T *) * (size_t) *sizePtr);
	}
    }
    (*arrayPtr)[(*numPtr)++] = elemPtr;
}

/*
 * Removes the first occurrence of elemPtr; the old last entry takes its slot
 * and the capacity stays.
 */

template <typename T>
static void
RemoveFromGrowable(int *numPtr, T **array, T *elemPtr)
{
    for (int i = 0; i < *numPtr; i++) {
	if (array[i] == elemPtr) {
	    --*numPtr;
	    if (i < *numPtr) {
		array[i] = array[*numPtr];
	    }
	    array[*numPtr] = NULL;
	    return;
	}
    }
}

void
LinkInstance(Object *oPtr, Class *clsPtr)
{
    AppendToGrowable(&clsPtr->numInstances, &clsPtr->sizeInstances,
	    &clsPtr->instances, oPtr);
}

void
UnlinkInstance(Object *oPtr, Class *clsPtr)
{
    RemoveFromGrowable(&clsPtr->numInstances, clsPtr->instances, oPtr);
}

void
LinkSubclass(Class *subPtr, Class *superPtr)
{
    AppendToGrowable(&superPtr->numSubclasses, &superPtr->sizeSubclasses,
	    &superPtr->subclasses, subPtr);
}

void
UnlinkSubclass(Class *subPtr, Class *superPtr)
{
    RemoveFromGrowable(&superPtr->numSubclasses, superPtr->subclasses, subPtr);
}

void
LinkMixinUser(Class *userPtr, Class *mixinPtr)
{
    AppendToGrowable(&mixinPtr->numMixinUsers, &mixinPtr->sizeMixinUsers,
	    &mixinPtr->mixinUsers, userPtr);
}

void
UnlinkMixinUser(Class *userPtr, Class *mixinPtr)
{
    RemoveFromGrowable(&mixinPtr->numMixinUsers, mixinPtr->mixinUsers,
	    userPtr);
}
