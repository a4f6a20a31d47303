/*
 * listing.cpp --
 *
 *	The sorted list of the method names an object answers to, for the
 *	built-in "unknown" and "info object methods". The names are those
 *	that a call with the same flags would run: every name defined
 *	anywhere the object's call chains can reach (the object itself, its
 *	mixins, its class, and the mixins and superclasses of each class met)
 *	is put to the chain builder, which decides as for a call; the names
 *	it would run come out once each, in byte order.
 */

#include "veskPrivate.h"
#include <stdlib.h>

/*
 * Enters the names of one methods table into the set of candidates.
 */

static void
EnterTableNames(Tcl_HashTable *tablePtr, Tcl_HashTable *namesPtr)
{
    Tcl_HashSearch search;
    int isNew;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(tablePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	Tcl_CreateHashEntry(namesPtr, Tcl_GetHashKey(tablePtr, hPtr), &isNew);
    }
}

/*
 * Enters the names of a class and of every class its mixins and
 * superclasses lead to, each class once however many ways lead to it.
 */

static void
EnterClassNames(Class *clsPtr, Tcl_HashTable *seenPtr,
	Tcl_HashTable *namesPtr)
{
    int isNew;

    Tcl_CreateHashEntry(seenPtr, (char *) clsPtr, &isNew);
    if (!isNew) {
	return;
    }
    EnterTableNames(&clsPtr->methods, namesPtr);
    for (int i = 0; i < clsPtr->numMixins; i++) {
	EnterClassNames(clsPtr->mixins[i], seenPtr, namesPtr);
    }
    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	EnterClassNames(clsPtr->superclasses[i], seenPtr, namesPtr);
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

/*
 * The names are the string forms of the keys of the methods tables, valid
 * while those methods exist; the caller frees the array.
 */

int
CollectMethodNames(Tcl_Interp *interp, Object *oPtr, int flags,
	const char ***stringsPtr)
{
    Foundation *fPtr = GetFoundation(interp);
    Tcl_HashTable names, seen;
    Tcl_HashSearch search;
    int count = 0;

    Tcl_InitObjHashTable(&names);
    Tcl_InitHashTable(&seen, TCL_ONE_WORD_KEYS);
    EnterTableNames(oPtr->methods, &names);
    for (int i = 0; i < oPtr->numMixins; i++) {
	EnterClassNames(oPtr->mixins[i], &seen, &names);
    }
    EnterClassNames(oPtr->selfClass, &seen, &names);
    Tcl_DeleteHashTable(&seen);

    if (names.numEntries > 0) {
	const char **strings = (const char **)
		VeskAlloc(sizeof(const char *) * names.numEntries);

	for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(&names, &search);
		hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	    Tcl_Obj *nameObj = (Tcl_Obj *) Tcl_GetHashKey(&names, hPtr);

	    if (MethodNameIsCallable(fPtr, oPtr, nameObj, flags)) {
		strings[count++] = TclGetString(nameObj);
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
