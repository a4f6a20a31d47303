/*
 * metadata.cpp --
 *
 *	Typed values that native extensions attach to objects and classes,
 *	keyed by the address of their MetadataType and released through it.
 *	An owner's table is made on the first non-null value and stays,
 *	possibly empty, until the owner is torn down. Objects and classes share
 *	the routines here; the exported functions only pick the owner's table.
 */

#include "veskPrivate.h"

static ClientData
GetMetadata(Tcl_HashTable *tablePtr, const MetadataType *typePtr)
{
    if (tablePtr == NULL) {
	return NULL;
    }

    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(tablePtr, (char *) typePtr);

    return (hPtr == NULL) ? NULL : Tcl_GetHashValue(hPtr);
}

/*
 * Attaches value for typePtr, or removes the kind when value is NULL. The
 * table is brought up to date before a replaced or removed value goes to
 * the client's deleteProc, so a deleteProc that reads or sets metadata of
 * the same owner finds a consistent table. Setting the value that is
 * already attached changes nothing: releasing it would leave the table
 * holding a released value.
 */

static void
SetMetadata(Tcl_HashTable **tablePtrPtr, const MetadataType *typePtr,
	ClientData value)
{
    Tcl_HashTable *tablePtr = *tablePtrPtr;

    if (tablePtr == NULL) {
	if (value == NULL) {
	    return;
	}
	tablePtr = (Tcl_HashTable *) VeskAlloc(sizeof(Tcl_HashTable));
	Tcl_InitHashTable(tablePtr, TCL_ONE_WORD_KEYS);
	*tablePtrPtr = tablePtr;
    }

    if (value == NULL) {
	Tcl_HashEntry *hPtr = Tcl_FindHashEntry(tablePtr, (char *) typePtr);

	if (hPtr != NULL) {
	    ClientData oldValue = Tcl_GetHashValue(hPtr);

	    Tcl_DeleteHashEntry(hPtr);
	    typePtr->deleteProc(oldValue);
	}
	return;
    }

    int isNew;
    Tcl_HashEntry *hPtr = Tcl_CreateHashEntry(tablePtr, (char *) typePtr,
	    &isNew);

    if (isNew) {
	Tcl_SetHashValue(hPtr, value);
	return;
    }

    ClientData oldValue = Tcl_GetHashValue(hPtr);

    if (oldValue != value) {
	Tcl_SetHashValue(hPtr, value);
	typePtr->deleteProc(oldValue);
    }
}

ClientData
Tcl_ObjectGetMetadata(Object *oPtr, const MetadataType *typePtr)
{
    return (oPtr->extrasPtr == NULL) ? NULL
	    : GetMetadata(oPtr->extrasPtr->metadata, typePtr);
}

void
Tcl_ObjectSetMetadata(Object *oPtr, const MetadataType *typePtr,
	ClientData value)
{
    if (value != NULL || oPtr->extrasPtr != NULL) {
	SetMetadata(&ObjectExtrasOf(oPtr)->metadata, typePtr, value);
    }
}

ClientData
Tcl_ClassGetMetadata(Class *clsPtr, const MetadataType *typePtr)
{
    return GetMetadata(clsPtr->metadata, typePtr);
}

void
Tcl_ClassSetMetadata(Class *clsPtr, const MetadataType *typePtr,
	ClientData value)
{
    SetMetadata(&clsPtr->metadata, typePtr, value);
}

/*
 * Attaches to a copy what the kinds of the source's values allow: each
 * kind with a cloneProc that gives a non-null value. Other kinds are left
 * out of the copy.
 */

void
CloneMetadataTable(Tcl_HashTable *sourcePtr, Tcl_HashTable **targetPtrPtr)
{
    Tcl_HashSearch search;

    if (sourcePtr == NULL) {
	return;
    }
    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(sourcePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	const MetadataType *typePtr = (const MetadataType *)
		Tcl_GetHashKey(sourcePtr, hPtr);

	if (typePtr->cloneProc == NULL) {
	    continue;
	}

	ClientData value = typePtr->cloneProc(Tcl_GetHashValue(hPtr));

	if (value != NULL) {
	    SetMetadata(targetPtrPtr, typePtr, value);
	}
    }
}

/*
 * Releases every attached value through its type's deleteProc, then the
 * table itself; used when the owner is torn down. Each entry leaves the
 * table before its deleteProc runs, as a replaced value does in
 * SetMetadata: a deleteProc may attach or remove values of the same owner,
 * and the walk starts over from the first entry left, so that what it
 * attaches is released too and nothing is released twice.
 */

void
ReleaseMetadataTable(Tcl_HashTable **tablePtrPtr)
{
    Tcl_HashTable *tablePtr = *tablePtrPtr;
    Tcl_HashSearch search;
    Tcl_HashEntry *hPtr;

    if (tablePtr == NULL) {
	return;
    }
    while ((hPtr = Tcl_FirstHashEntry(tablePtr, &search)) != NULL) {
	const MetadataType *typePtr = (const MetadataType *)
		Tcl_GetHashKey(tablePtr, hPtr);
	ClientData value = Tcl_GetHashValue(hPtr);

	Tcl_DeleteHashEntry(hPtr);
	typePtr->deleteProc(value);
    }
    Tcl_DeleteHashTable(tablePtr);
    VeskFree(tablePtr);
    *tablePtrPtr = NULL;
}
