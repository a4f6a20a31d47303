/*
 * listing.cpp --
 *
 *	The sorted list of the method names an object answers to, for the
 *	built-in "unknown" and "info object methods". Names are gathered from
 *	the object, its class hierarchy and its mixins; the first definition
 *	met decides whether a name is visible, and the visible names come out
 *	in byte order.
 */

#include "veskPrivate.h"
#include <stdlib.h>

/*
 * Enters a name met in a methods table; only the first definition met sets
 * its visibility mark.
 */

static void
EnterName(Tcl_HashTable *namesPtr, Tcl_Obj *nameObj, int visible)
{
    int isNew;
    Tcl_HashEntry *hPtr = Tcl_CreateHashEntry(namesPtr, (char *) nameObj,
	    &isNew);

    if (isNew) {
	Tcl_SetHashValue(hPtr, INT2PTR(visible));
    }
}

static int
IsVisible(Method *mPtr, int flags)
{
    return !(flags & CHAIN_PUBLIC) || (mPtr->flags & METHOD_PUBLIC);
}

/*
 * Enters every method of one class's own table, visibility-only records and
 * class-private methods included.
 */

static void
EnterClassTable(Class *clsPtr, int flags, Tcl_HashTable *namesPtr)
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(&clsPtr->methods, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);

	EnterName(namesPtr, (Tcl_Obj *) Tcl_GetHashKey(&clsPtr->methods, hPtr),
		IsVisible(mPtr, flags));
    }
}

/*
 * A class's mixins first, then the class and the run of single superclasses
 * above it (whose mixins are not visited), then, where a class has several
 * superclasses, each of them with its own mixins.
 */

static void
CollectClassMethodNames(Class *clsPtr, int flags, Tcl_HashTable *namesPtr)
{
    for (int i = 0; i < clsPtr->numMixins; i++) {
	CollectClassMethodNames(clsPtr->mixins[i], flags, namesPtr);
    }
    EnterClassTable(clsPtr, flags, namesPtr);
    while (clsPtr->numSuperclasses == 1) {
	clsPtr = clsPtr->superclasses[0];
	EnterClassTable(clsPtr, flags, namesPtr);
    }
    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	CollectClassMethodNames(clsPtr->superclasses[i], flags, namesPtr);
    }
}

/*
 * The qsort ordering: Tcl's UTF-8 byte comparison over the first name and
 * its terminator, so that a name sorts before every longer name it starts.
 */

static int
CompareMethodNames(const void *a, const void *b)
{
    const char *first = *(const char *const *) a;
    const char *second = *(const char *const *) b;

    return TclpUtfNcmp2(first, second, strlen(first) + 1);
}

int
CollectMethodNames(Object *oPtr, int flags, const char ***stringsPtr)
{
    Tcl_HashTable names;
    Tcl_HashSearch search;
    Tcl_HashEntry *hPtr;
    int count = 0;

    Tcl_InitObjHashTable(&names);

    for (hPtr = Tcl_FirstHashEntry(oPtr->methods, &search); hPtr != NULL;
	    hPtr = Tcl_NextHashEntry(&search)) {
	Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);

	if ((mPtr->flags & METHOD_PRIVATE) && !(flags & CHAIN_PRIVATE)) {
	    continue;
	}
	EnterName(&names, (Tcl_Obj *) Tcl_GetHashKey(oPtr->methods, hPtr),
		IsVisible(mPtr, flags));
    }

    if (flags & CHAIN_PRIVATE) {
	Tcl_HashTable *classTablePtr = &oPtr->selfClass->methods;

	for (hPtr = Tcl_FirstHashEntry(classTablePtr, &search); hPtr != NULL;
		hPtr = Tcl_NextHashEntry(&search)) {
	    Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);

	    if (mPtr->flags & METHOD_PRIVATE) {
		EnterName(&names,
			(Tcl_Obj *) Tcl_GetHashKey(classTablePtr, hPtr), 1);
	    }
	}
    }

    CollectClassMethodNames(oPtr->selfClass, flags, &names);
    for (int i = 0; i < oPtr->numMixins; i++) {
	CollectClassMethodNames(oPtr->mixins[i], flags, &names);
    }

    if (names.numEntries > 0) {
	const char **strings = (const char **)
		VeskAlloc(sizeof(const char *) * names.numEntries);

	for (hPtr = Tcl_FirstHashEntry(&names, &search); hPtr != NULL;
		hPtr = Tcl_NextHashEntry(&search)) {
	    if (Tcl_GetHashValue(hPtr) != NULL || !(flags & CHAIN_PUBLIC)) {
		strings[count++] = TclGetString(
			(Tcl_Obj *) Tcl_GetHashKey(&names, hPtr));
	    }
	}
	if (count == 0) {
	    VeskFree(strings);
	} else {
	    qsort(strings, (size_t) count, sizeof(const char *),
		    CompareMethodNames);
	    *stringsPtr = strings;
	}
    }
    Tcl_DeleteHashTable(&names);
    return count;
}
