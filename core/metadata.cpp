/*
 * metadata.cpp --
 *
 *	Typed values that native extensions attach to objects and classes,
 *	keyed by the address of their MetadataType and released through it.
 */

#include "veskPrivate.h"

/*
 * Releases every attached value through its type's deleteProc, then the
 * table itself; used when the owner is torn down.
 */

void
ReleaseMetadataTable(Tcl_HashTable **tablePtrPtr)
{
    Tcl_HashTable *tablePtr = *tablePtrPtr;
    Tcl_HashSearch search;

    if (tablePtr == NULL) {
	return;
    }
    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(tablePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	const MetadataType *typePtr = (const MetadataType *)
		Tcl_GetHashKey(tablePtr, hPtr);

	typePtr->deleteProc(Tcl_GetHashValue(hPtr));
    }
    Tcl_DeleteHashTable(tablePtr);
    VeskFree(tablePtr);
    *tablePtrPtr = NULL;
}
