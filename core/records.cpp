/*
 * records.cpp --
 *
 *	The per-interpreter Foundation lookup and the six helpers that keep the
 *	paired lists of the class graph in step. The three growable arrays
 *	(instances, subclasses, mixinUsers) grow by eight entries, never shrink,
 *	and lose an entry by moving the last one into its slot.
 */

#include "veskPrivate.h"

Foundation *
GetFoundation(Tcl_Interp *interp)
{
    return (Foundation *) Tcl_GetAssocData(interp, VESK_FOUNDATION_KEY, NULL);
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
